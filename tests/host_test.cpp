// The suite of the library as a host sees it (see host_suite.hpp), run
// against the Linux shared library and, under Wine, both Windows DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "guarded_pages.hpp"
#include "host_suite.hpp"
#include "vornak.h"
#include "vornak/crypto.hpp"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

namespace vornak_test {
namespace {

TEST_F(ModuleHost, RoundTrips) {
  const std::string texts[] = {"",        "a",         "Hello, World!",
                               " \t\r\n", HighBytes(), std::string(300, 'x') + HighBytes()};
  for (const std::string& text : texts) {
    const std::string scrambled = Encode(text);
    EXPECT_GE(scrambled.size(), text.size());
    EXPECT_LE(scrambled.size(), 2 * text.size());
    EXPECT_EQ(Decode(scrambled), text);
  }
}

TEST_F(ModuleHost, WritesExactlyTheResultAndOneNul) {
  const std::string texts[] = {"", "x", "canaries", HighBytes()};
  for (const std::string& text : texts) {
    std::vector<char> out(2 * text.size() + 64, '\x55');
    encode_(text.c_str(), out.data());
    const std::size_t length = std::strlen(out.data());
    for (std::size_t i = length + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '\x55') << i;

    const std::string scrambled(out.data());
    std::vector<char> back(scrambled.size() + 64, '\x55');
    decode_(scrambled.c_str(), back.data());
    EXPECT_EQ(std::string(back.data()), text);
    for (std::size_t i = text.size() + 1; i < back.size(); ++i) ASSERT_EQ(back[i], '\x55') << i;
  }
}

TEST_F(ModuleHost, DecodedNulEndsTheResult) {
  // "ab\0cd" scrambled: decode keeps "ab" and leaves the rest of out alone.
  const std::string scrambled = Vornak::Crypto().Encode(std::string("ab\0cd", 5));
  std::vector<char> out(scrambled.size() + 1, '\x55');
  decode_(scrambled.c_str(), out.data());
  EXPECT_STREQ(out.data(), "ab");
  for (std::size_t i = 3; i < out.size(); ++i) EXPECT_EQ(out[i], '\x55') << i;
}

TEST_F(ModuleHost, InAndOutMayOverlap) {
  const std::string text = "overlapping buffers \xF0\x9F\x94\x92" + HighBytes();
  const std::size_t n = text.size();
  const std::string scrambled = Encode(text);
  // `in` starts at `shift` within one buffer, `out` at its start, and the
  // other way round.
  for (std::size_t shift : {std::size_t{0}, std::size_t{1}, n / 2, n}) {
    std::vector<char> buffer(2 * n + 1 + shift);
    std::memcpy(buffer.data() + shift, text.c_str(), n + 1);
    encode_(buffer.data() + shift, buffer.data());
    ASSERT_EQ(Decode(buffer.data()), text) << "encode, out before in by " << shift;

    std::memcpy(buffer.data(), text.c_str(), n + 1);
    encode_(buffer.data(), buffer.data() + shift);
    ASSERT_EQ(Decode(buffer.data() + shift), text) << "encode, in before out by " << shift;

    std::vector<char> back(scrambled.size() + 1 + shift);
    std::memcpy(back.data() + shift, scrambled.c_str(), scrambled.size() + 1);
    decode_(back.data() + shift, back.data());
    ASSERT_EQ(std::string(back.data()), text) << "decode, out before in by " << shift;

    std::memcpy(back.data(), scrambled.c_str(), scrambled.size() + 1);
    decode_(back.data(), back.data() + shift);
    ASSERT_EQ(std::string(back.data() + shift), text) << "decode, in before out by " << shift;
  }
}

TEST_F(ModuleHost, LongTextsDecodeInPlaceAndBeforeTheirInput) {
  // Long enough for decoding in stretches; a NUL that comes out late stops
  // it, and the bytes past the result keep what they held.
  std::mt19937 random(77);
  std::string text(20000, '\0');
  for (char& c : text) c = static_cast<char>(1 + random() % 255);
  for (std::size_t nul : {text.size(), std::size_t{15000}}) {
    std::string plain = text;
    if (nul < plain.size()) plain[nul] = '\0';
    const std::string scrambled = Vornak::Crypto().Encode(plain);
    for (std::size_t shift : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
      std::vector<char> buffer(shift + scrambled.size() + 1);
      std::memcpy(buffer.data() + shift, scrambled.c_str(), scrambled.size() + 1);
      const std::vector<char> before = buffer;
      decode_(buffer.data() + shift, buffer.data());
      ASSERT_EQ(std::string(buffer.data()), plain.substr(0, nul)) << "out before in by " << shift;
      const std::size_t end = std::min(nul, text.size()) + 1;
      ASSERT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.end(),
                             before.begin() + static_cast<std::ptrdiff_t>(end)))
          << "past the result, shift " << shift;
    }
  }
}

TEST_F(ModuleHost, LongTextsEncodeWhereverOutLies) {
  // `out` before `in` by gaps that leave the output clear of the input for
  // none, some or all of the text, then after it; each result is what a
  // separate buffer gets in the same second, and nothing past the result and
  // its NUL changes.
  std::mt19937 random(78);
  std::string text(70000, '\0');
  for (char& c : text) c = static_cast<char>(1 + random() % 255);
  const std::size_t n = text.size();
  for (std::size_t gap : {std::size_t{0}, std::size_t{1}, n / 2, n, n + 40000, 2 * n + 1, 3 * n}) {
    std::vector<char> buffer(gap + 2 * n + 1 + 64, '\x55');
    std::memcpy(buffer.data() + gap, text.c_str(), n + 1);
    const std::vector<char> before = buffer;
    const std::time_t second = std::time(nullptr);
    encode_(buffer.data() + gap, buffer.data());
    const std::string apart = Encode(text);
    const std::size_t length = std::strlen(buffer.data());
    ASSERT_EQ(Decode(buffer.data()), text) << "out before in by " << gap;
    if (std::time(nullptr) == second) {  // else the seed may differ
      ASSERT_EQ(buffer.data(), apart) << "out before in by " << gap;
    }
    ASSERT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(length + 1), buffer.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(length + 1)))
        << "past the result, gap " << gap;
  }
  // `out` after `in`: within the text (which a copy then takes), right
  // after its NUL, and past filler.
  for (std::size_t offset : {n / 3, n + 1, n + 1 + 4096}) {
    std::vector<char> buffer(offset + 2 * n + 1 + 64, '\x55');
    std::memcpy(buffer.data(), text.c_str(), n + 1);
    const std::vector<char> before = buffer;
    const std::time_t second = std::time(nullptr);
    encode_(buffer.data(), buffer.data() + offset);
    const std::string apart = Encode(text);
    const char* const result = buffer.data() + offset;
    const std::size_t end = offset + std::strlen(result) + 1;
    ASSERT_EQ(Decode(result), text) << "in before out by " << offset;
    if (std::time(nullptr) == second) {
      ASSERT_EQ(result, apart) << "in before out by " << offset;
    }
    ASSERT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(end)))
        << "past the result, offset " << offset;
  }
}

TEST_F(ModuleHost, DecodeOfGarbageStaysInItsBuffer) {
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    std::string garbage(random() % 64, '\0');
    for (char& c : garbage) c = static_cast<char>(1 + random() % 255);
    std::vector<char> out(garbage.size() + 1 + 16, '\x55');
    decode_(garbage.c_str(), out.data());
    EXPECT_LE(std::strlen(out.data()), garbage.size());
    for (std::size_t i = garbage.size() + 1; i < out.size(); ++i) {
      ASSERT_EQ(out[i], '\x55') << "wrote past strlen(in)+1 for round " << round;
    }
  }
}

TEST_F(ModuleHost, SameSecondSameTextOnEveryThread) {
  // One generator per thread: draws on one thread do not disturb another.
  const std::string text = HighBytes() + HighBytes();
  for (;;) {
    const std::time_t before = std::time(nullptr);
    std::vector<std::string> results(8);
    RunTogether(8, [&](int i) { results[static_cast<std::size_t>(i)] = Encode(text); });
    if (std::time(nullptr) != before) continue;  // the second changed: try again
    for (const std::string& result : results) EXPECT_EQ(result, results[0]);
    break;
  }
}

TEST_F(ModuleHost, FirstCallsFromManyThreadsAtOnce) {
  constexpr int kThreads = 32;
  const std::string text = "first calls " + HighBytes();
  std::vector<std::string> results(kThreads);
  RunTogether(kThreads, [&](int i) {
    results[static_cast<std::size_t>(i)] = i % 2 ? Decode(Encode(text)) : Encode(text);
  });
  for (int i = 0; i < kThreads; ++i) {
    const std::string& result = results[static_cast<std::size_t>(i)];
    EXPECT_EQ(i % 2 ? result : Decode(result), text) << "thread " << i;
  }
}

TEST_F(ModuleHost, FirstCallsFromManyThreadsOverManyLoads) {
  // Every load starts with an empty table and threads that have not drawn
  // yet: 64 of them make their first calls together, ten loads in a row.
  const std::string text = "fresh load " + HighBytes();
  for (int load = 0; load < 10; ++load) {
    TearDown();
    SetUp();
    std::vector<std::string> results(64);
    RunTogether(64, [&](int i) { results[static_cast<std::size_t>(i)] = Decode(Encode(text)); });
    for (const auto& result : results) ASSERT_EQ(result, text) << "load " << load;
  }
}

TEST_F(ModuleHost, HostGeneratorUndisturbed) {
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  Encode(HighBytes());
  EXPECT_EQ(std::rand(), expected);
}

// The functions with sizes.

std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// The text with every byte that is not printable shown as \xNN.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    }
  }
  return shown;
}

// vornak_decode as the C++ library decodes: as Decode (lenient) or as a
// strict Decoder, with the fault of FindFault.
struct Decoded {
  std::string bytes;
  std::optional<Vornak::Fault> fault;
};

Decoded ExpectedDecode(const std::string& text, unsigned flags) {
  Decoded expected{Vornak::Crypto().Decode(text), Vornak::FindFault(text)};
  if (flags == VORNAK_STRICT) {
    Vornak::Decoder decoder(Vornak::Validation::kStrict);
    std::string out(text.size() + 1, '\0');
    std::size_t n = decoder.Update(text.data(), text.size(), out.data());
    n += decoder.Finish(out.data() + n);
    out.resize(n);
    EXPECT_EQ(out, expected.bytes.substr(0, n)) << "a strict result begins the lenient one";
    expected.bytes = out;
  }
  return expected;
}

// Scrambled texts of any bytes, and malformed ones of every kind of fault,
// at the start, inside and at the end, short and past the stretches that
// the functions work in.
std::vector<std::string> TextsToDecode() {
  const Vornak::Crypto crypto;
  std::mt19937 random(31);
  const std::string long_text = crypto.Encode(RandomBytes(random, 9000));
  std::vector<std::string> texts = {"",
                                    crypto.Encode(std::string("ab\0cd", 5)),
                                    crypto.Encode(std::string(1, '\0') + HighBytes()),
                                    long_text,
                                    "!",
                                    "A!",
                                    "!#A",
                                    "A!#A",
                                    "\x01",
                                    "A\x01B",
                                    "A!\x01B",
                                    "A!!",
                                    long_text + "!",
                                    long_text.substr(0, 5000) + "\x7F" + long_text.substr(5000),
                                    long_text.substr(0, 4097) + "!#" + long_text.substr(4097)};
  for (int round = 0; round < 300; ++round) {
    std::string garbage(random() % 40, '\0');
    for (char& c : garbage) c = static_cast<char>(random() % 4 ? 0x21 + random() % 94 : random());
    texts.push_back(garbage);
  }
  return texts;
}

// A call into `capacity` bytes with canaries after them (or a null `out`):
// its return value, and what it wrote if that fits.
struct Sized {
  std::size_t size;
  std::string written;
};

template <class Call>
Sized CallSized(Call call, std::size_t capacity, bool null_out = false) {
  std::vector<char> out(capacity + 16, '\x55');
  const std::size_t size = call(null_out ? nullptr : out.data(), capacity);
  const std::size_t kept = size <= capacity && !null_out ? size : 0;
  for (std::size_t i = kept; i < out.size(); ++i) {
    EXPECT_EQ(out[i], '\x55') << "byte " << i << " of " << capacity << " changed";
  }
  return {size, std::string(out.data(), kept)};
}

TEST_F(ModuleHost, SizedEncodeOfAnyBytes) {
  // The size asked for with no buffer, nothing written with too little
  // room, and a result that both kinds of decoding read back.
  std::mt19937 random(32);
  std::vector<std::string> texts = {"", std::string(1, '\0'), std::string("a\0b\0", 4),
                                    std::string(1, '\0') + HighBytes()};
  for (std::size_t length : {1u, 63u, 2047u, 2049u, 9000u}) {
    texts.push_back(RandomBytes(random, length));
  }
  for (const std::string& text : texts) {
    const std::size_t n = text.size();
    const std::time_t second = std::time(nullptr);
    const std::string expected = Vornak::Crypto().Encode(text);
    auto call = [&](char* out, std::size_t capacity) {
      return sized_encode_(text.data(), n, out, capacity);
    };
    const std::size_t size = expected.size();
    EXPECT_EQ(CallSized(call, 0, true).size, size) << "null out, length " << n;
    for (std::size_t capacity : {std::size_t{0}, size - (size > 0), size, 2 * n, 2 * n + 9}) {
      const Sized result = CallSized(call, capacity);
      ASSERT_EQ(result.size, size) << "length " << n << ", capacity " << capacity;
      if (capacity < size) continue;
      EXPECT_EQ(Vornak::Crypto().Decode(result.written), text) << "capacity " << capacity;
      if (std::time(nullptr) == second) {  // else the seed may differ
        EXPECT_EQ(result.written, expected) << "length " << n << ", capacity " << capacity;
      }
      for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
        vornak_fault fault{1, 1};
        std::string back(n, '\0');
        back.resize(sized_decode_(result.written.data(), size, back.data(), n, flags, &fault));
        EXPECT_EQ(back, text) << "length " << n << ", flags " << flags;
        EXPECT_EQ(fault.offset, 0u);
        EXPECT_EQ(fault.kind, VORNAK_FAULT_NONE);
      }
    }
  }
  EXPECT_EQ(sized_encode_(nullptr, 0, nullptr, 0), 0u);
}

TEST_F(ModuleHost, SizedAndPlainFunctionsReadEachOther) {
  const std::string text = HighBytes();
  std::string scrambled(2 * text.size(), '\0');
  scrambled.resize(sized_encode_(text.data(), text.size(), scrambled.data(), scrambled.size()));
  EXPECT_EQ(Decode(scrambled), text);

  const std::string plain = Encode(text);
  std::string back(plain.size(), '\0');
  vornak_fault fault{1, 1};
  back.resize(
      sized_decode_(plain.data(), plain.size(), back.data(), back.size(), VORNAK_STRICT, &fault));
  EXPECT_EQ(back, text);
  EXPECT_EQ(fault.kind, VORNAK_FAULT_NONE);
}

TEST_F(ModuleHost, SizedDecodeLenientAndStrict) {
  for (const std::string& text : TextsToDecode()) {
    for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
      const Decoded expected = ExpectedDecode(text, flags);
      const std::size_t size = expected.bytes.size();
      const std::string where = Printable(text) + (flags == VORNAK_STRICT ? ", strict" : "");
      std::vector<std::size_t> capacities = {0, size, text.size(), text.size() + 3};
      if (size > 0) capacities.push_back(size - 1);
      for (std::size_t capacity : capacities) {
        vornak_fault fault{77, 77};
        auto call = [&](char* out, std::size_t room) {
          return sized_decode_(text.data(), text.size(), out, room, flags, &fault);
        };
        const Sized result = CallSized(call, capacity, capacity == 0);
        ASSERT_EQ(result.size, size) << where << ", capacity " << capacity;
        if (capacity >= size) {
          ASSERT_EQ(result.written, expected.bytes) << where;
        }
        if (expected.fault) {
          EXPECT_EQ(fault.offset, expected.fault->position) << where;
          EXPECT_EQ(fault.kind, static_cast<int>(expected.fault->kind) + 1) << where;
        } else {
          EXPECT_EQ(fault.offset, 0u) << where;
          EXPECT_EQ(fault.kind, VORNAK_FAULT_NONE) << where;
        }
      }
      // No fault asked for.
      std::string out(text.size(), '\0');
      out.resize(sized_decode_(text.data(), text.size(), out.data(), out.size(), flags, nullptr));
      EXPECT_EQ(out, expected.bytes) << where;
    }
  }
}

TEST_F(ModuleHost, SizedFaultsAreTheHeadersCodes) {
  // '!' is an escape symbol, '#' another, 0x01 a character of neither table.
  // Lenient decoding reports the fault too, and decodes as decode() does.
  const struct {
    std::string text;
    std::size_t offset;
    int kind;
    std::size_t strict_size;
    std::size_t lenient_size;  // a unit a symbol, or an escape symbol and the character after it
  } cases[] = {
      {"A!#A", 2, VORNAK_FAULT_ESCAPE_AFTER_ESCAPE, 1, 3},
      {"AB\x01", 2, VORNAK_FAULT_FOREIGN_CHARACTER, 2, 3},
      {"A!\x01", 2, VORNAK_FAULT_FOREIGN_CHARACTER, 1, 2},
      {"AB!", 2, VORNAK_FAULT_MISSING_SYMBOL, 2, 3},
  };
  for (const auto& c : cases) {
    std::string decoded[2];  // by flags: lenient, strict
    for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
      const std::size_t size = flags == VORNAK_STRICT ? c.strict_size : c.lenient_size;
      const std::string where = Printable(c.text) + (flags == VORNAK_STRICT ? ", strict" : "");
      for (std::size_t capacity : {std::size_t{0}, size - 1, size, std::size_t{8}}) {
        vornak_fault fault{};
        auto call = [&](char* out, std::size_t room) {
          return sized_decode_(c.text.data(), c.text.size(), out, room, flags, &fault);
        };
        const Sized result = CallSized(call, capacity, capacity == 0);
        EXPECT_EQ(result.size, size) << where << ", capacity " << capacity;
        EXPECT_EQ(fault.offset, c.offset) << where;
        EXPECT_EQ(fault.kind, c.kind) << where;
        if (capacity >= size) decoded[flags] = result.written;
      }
    }
    EXPECT_EQ(decoded[VORNAK_LENIENT].compare(0, c.strict_size, decoded[VORNAK_STRICT]), 0)
        << Printable(c.text);
    const std::string& lenient = decoded[VORNAK_LENIENT];
    EXPECT_EQ(lenient.substr(0, lenient.find('\0')), Decode(c.text)) << Printable(c.text);
  }
}

TEST_F(ModuleHost, SizedInAndOutMayOverlap) {
  // Short texts, and long ones whose overlap takes a copy of the input;
  // `in` at `shift` within one buffer and `out` at its start, and the other
  // way round, with the capacity the result needs.
  std::mt19937 random(33);
  for (std::size_t n : {std::size_t{300}, std::size_t{20000}}) {
    const std::string text = RandomBytes(random, n);
    const std::string scrambled = Vornak::Crypto().Encode(text);
    const std::size_t size = scrambled.size();
    for (std::size_t shift : {std::size_t{0}, std::size_t{1}, n / 2, n}) {
      std::vector<char> buffer(shift + 2 * n);
      std::memcpy(buffer.data() + shift, text.data(), n);
      ASSERT_EQ(sized_encode_(buffer.data() + shift, n, buffer.data(), size), size);
      ASSERT_EQ(Vornak::Crypto().Decode(std::string(buffer.data(), size)), text) << shift;
      std::memcpy(buffer.data(), text.data(), n);
      ASSERT_EQ(sized_encode_(buffer.data(), n, buffer.data() + shift, size), size);
      ASSERT_EQ(Vornak::Crypto().Decode(std::string(buffer.data() + shift, size)), text) << shift;

      for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
        std::memcpy(buffer.data() + shift, scrambled.data(), size);
        ASSERT_EQ(sized_decode_(buffer.data() + shift, size, buffer.data(), n, flags, nullptr), n);
        ASSERT_EQ(std::string(buffer.data(), n), text) << shift;
        std::memcpy(buffer.data(), scrambled.data(), size);
        ASSERT_EQ(sized_decode_(buffer.data(), size, buffer.data() + shift, n, flags, nullptr), n);
        ASSERT_EQ(std::string(buffer.data() + shift, n), text) << shift;
      }
    }
  }
}

TEST_F(ModuleHost, SizedCallsStayWithinTheirBuffers) {
  // Inputs and outputs of exactly their size against a page that cannot be
  // touched, after them and before them, at every length around the
  // kernels' steps, with too little room as well.
  using Vornak::test::GuardedPages;
  GuardedPages in_pages(8192), out_pages(8192);
  ASSERT_TRUE(in_pages.ok() && out_pages.ok());
  std::mt19937 random(34);
  for (std::size_t n = 0; n <= 300; ++n) {
    const std::string text = RandomBytes(random, n);
    const std::string scrambled = Vornak::Crypto().Encode(text);
    const std::string malformed = scrambled + "!";
    const std::size_t size = scrambled.size();
    for (const bool at_end : {true, false}) {
      char* in = at_end ? in_pages.EndingAtGuard(n) : in_pages.AfterGuard();
      std::memcpy(in, text.data(), n);
      for (std::size_t room : {size, size - (size > 0)}) {
        char* out = at_end ? out_pages.EndingAtGuard(room) : out_pages.AfterGuard();
        ASSERT_EQ(sized_encode_(in, n, out, room), size) << n << ", room " << room;
        if (room == size) {
          ASSERT_EQ(Vornak::Crypto().Decode(std::string(out, size)), text) << n;
        }
      }
      for (const std::string& source : {scrambled, malformed}) {
        in = at_end ? in_pages.EndingAtGuard(source.size()) : in_pages.AfterGuard();
        std::memcpy(in, source.data(), source.size());
        for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
          const std::size_t expected = ExpectedDecode(source, flags).bytes.size();
          for (std::size_t room : {expected, expected - (expected > 0)}) {
            char* out = at_end ? out_pages.EndingAtGuard(room) : out_pages.AfterGuard();
            vornak_fault fault;
            ASSERT_EQ(sized_decode_(in, source.size(), out, room, flags, &fault), expected)
                << n << ", room " << room;
            if (room == expected && source == scrambled) {
              ASSERT_EQ(std::string(out, n), text) << n;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vornak_test
