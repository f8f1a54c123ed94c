// Every vector kernel that this machine runs gives byte-identical results to
// the scalar form, which is the reference.
#include "kernels/kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#  include <windows.h>
#else
#  include <sys/mman.h>
#  include <unistd.h>
#endif

#include "scalar/core.hpp"

#include "format/tables.hpp"
#include "kernels/text_length.hpp"
#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace Vornak::detail {
namespace {

struct Encoded {
  std::string text;
  std::uint64_t index_after;
};

Encoded EncodeWith(const Kernel& kernel, const std::string& plain, GeneratorState generator) {
  // As long as allowed, and filled, so that a write past the result shows:
  // only the first byte after it may change.
  std::vector<char> out(2 * plain.size() + 1, '\x5A');
  Keystream keystream;
  const std::size_t length = kernel.encode(reinterpret_cast<const unsigned char*>(plain.data()),
                                           plain.size(), out.data(), generator, keystream);
  for (std::size_t i = length + 1; i < out.size(); ++i) {
    EXPECT_EQ(out[i], '\x5A') << "wrote past the result at " << i << " of " << length;
  }
  return {std::string(out.data(), length), generator.index};
}

std::string DecodeWith(const Kernel& kernel, const std::string& scrambled) {
  // Exactly as long as allowed, so that a write past it is caught by the
  // sanitizers; filled so that a missing write shows.
  const std::size_t allowed = scrambled.size();
  std::vector<unsigned char> out(allowed + 1, 0xA5);
  Keystream keystream;
  const std::size_t length =
      kernel.decode(scrambled.data(), scrambled.size(), out.data(), keystream, false);
  EXPECT_LE(length, scrambled.size());
  EXPECT_EQ(out[allowed], 0xA5) << "wrote past the end";
  return std::string(reinterpret_cast<const char*>(out.data()), length);
}

// The unit-at-a-time cores over memory, as the stream forms run them: what
// every kernel, the scalar one (a word at a time) included, must give.
Encoded EncodeByUnits(const std::string& plain, GeneratorState generator) {
  std::string out(2 * plain.size() + 1, '\0');
  Keystream keystream;
  out.resize(EncodeUnits(MemorySource(plain.data(), plain.size()), MemorySink(out.data()),
                         generator, keystream)
                 .Written());
  return {out, generator.index};
}

template <class Sink = MemorySink>
std::string DecodeByUnits(const std::string& scrambled) {
  std::string out(scrambled.size(), '\0');
  Keystream keystream;
  std::uint8_t low = 0;
  out.resize(DecodeUnits(MemorySource(scrambled.data(), scrambled.size()), Sink(out.data()),
                         keystream, low)
                 .Written());
  return out;
}

class Kernels : public ::testing::TestWithParam<const Kernel*> {
 protected:
  void SetUp() override {
    if (!KernelRuns(kernel())) {
      GTEST_SKIP() << "this processor lacks the instructions of the " << kernel().name << " kernel";
    }
    Crypto();  // fills the symbol table
  }
  const Kernel& kernel() const { return *GetParam(); }

  void ExpectSameEncoding(const std::string& plain, GeneratorState generator) {
    const Encoded expected = EncodeByUnits(plain, generator);
    const Encoded actual = EncodeWith(kernel(), plain, generator);
    ASSERT_EQ(actual.text, expected.text)
        << "length " << plain.size() << ", draw " << generator.index;
    ASSERT_EQ(actual.index_after, expected.index_after);
  }

  void ExpectSameDecoding(const std::string& scrambled) {
    ASSERT_EQ(DecodeWith(kernel(), scrambled), DecodeByUnits(scrambled))
        << "length " << scrambled.size();
  }

  // The same in place, by the form that finds the length as it goes, up to
  // the first byte that comes out 0.
  void ExpectSameDecodingInPlace(const std::string& scrambled) {
    std::string in_place = scrambled;
    Keystream same;
    const std::size_t count = kernel().decode_terminated(
        in_place.c_str(), reinterpret_cast<unsigned char*>(in_place.data()), same);
    ASSERT_EQ(in_place.substr(0, count), DecodeByUnits<MemorySinkToNul>(scrambled))
        << "length " << scrambled.size();
  }
};

using test::RandomBytes;
using test::RandomScrambled;

TEST_P(Kernels, EncodeEveryLengthAndStartingDraw) {
  std::mt19937 random(1);
  for (std::size_t length = 0; length <= 420; ++length) {
    const std::string plain = RandomBytes(random, length);
    for (std::uint64_t index : {0ull, 1ull, 2ull, 7ull, (1ull << 33) - 3}) {
      ExpectSameEncoding(plain, {static_cast<std::uint32_t>(random()), index});
    }
    // With the first draws at hand, as after a reseed.
    const auto seed = static_cast<std::uint32_t>(random());
    std::uint8_t draws[kCachedDraws];
    for (std::size_t i = 0; i < kCachedDraws; ++i) {
      draws[i] = static_cast<std::uint8_t>(EscapeGroupDraw(seed, i));
    }
    const Encoded expected = EncodeWith(scalar_kernel, plain, {seed, 0});
    const Encoded actual = EncodeWith(kernel(), plain, {seed, 0, draws});
    ASSERT_EQ(actual.text, expected.text) << "length " << length << ", draws at hand";
  }
}

TEST_P(Kernels, EncodeEveryByteValueAtEveryPosition) {
  // Short texts take a path of their own below 24 bytes.
  std::mt19937 random(2);
  for (std::size_t length : {7u, 16u, 23u, 200u}) {
    std::string plain = RandomBytes(random, length);
    for (std::size_t p = 0; p < plain.size(); ++p) {
      const char original = plain[p];
      for (int value = 0; value < 256; ++value) {
        plain[p] = static_cast<char>(value);
        ExpectSameEncoding(plain, {12345, 0});
      }
      plain[p] = original;
    }
  }
}

TEST_P(Kernels, CountEscapesGivesTheEncodedLength) {
  // Positions in the lead, at its end, inside the period, at its end, and
  // far on; lengths around every step of every kernel.
  std::mt19937 random(13);
  for (std::uint64_t position : {0ull, 3ull, 11ull, 200ull, 394ull, (1ull << 40) + 5}) {
    for (std::size_t length = 0; length <= 420; ++length) {
      const std::string plain = RandomBytes(random, length);
      std::vector<char> out(2 * length + 1);
      GeneratorState generator{7, 0};
      Keystream keystream(position);
      const std::size_t encoded =
          scalar_kernel.encode(reinterpret_cast<const unsigned char*>(plain.data()), length,
                               out.data(), generator, keystream);
      ASSERT_EQ(
          length + kernel().count_escapes(reinterpret_cast<const unsigned char*>(plain.data()),
                                          length, Keystream(position).index()),
          encoded)
          << "length " << length << " from position " << position;
    }
  }
}

TEST_P(Kernels, DecodeEveryLength) {
  std::mt19937 random(3);
  for (std::size_t length = 0; length <= 420; ++length) {
    for (int round = 0; round < 8; ++round) ExpectSameDecoding(RandomScrambled(random, length));
  }
}

TEST_P(Kernels, DecodeEveryCharacterAtEveryPosition) {
  // Short texts take a path of their own below 32 characters.
  std::mt19937 random(4);
  for (std::size_t length : {16u, 31u, 200u}) {
    std::string text = RandomScrambled(random, length);
    for (std::size_t p = 0; p < text.size(); ++p) {
      const char original = text[p];
      for (int value = 0; value < 256; ++value) {
        text[p] = static_cast<char>(value);
        ExpectSameDecoding(text);
      }
      text[p] = original;
    }
  }
}

TEST_P(Kernels, DecodeEscapeRunsAndFinalEscapes) {
  // Runs of every length around the block edges, odd and even, each ending
  // the text or followed by a symbol; also in place, where a block decoded
  // again for its runs finds what the block before leaves it in the text.
  for (std::size_t before = 0; before < 140; before += 7) {
    for (std::size_t run = 1; run < 140; ++run) {
      const std::string prefix(before, 'Q');
      const std::string escapes(run, '#');
      for (const std::string& text :
           {prefix + escapes, prefix + escapes + "A" + std::string(100, 'z')}) {
        ExpectSameDecoding(text);
        ExpectSameDecodingInPlace(text);
      }
    }
  }
}

TEST_P(Kernels, RoundTripsWithNulBytes) {
  std::mt19937 random(5);
  for (std::size_t length : {1u, 100u, 1000u, 65536u + 7}) {
    std::string plain = RandomBytes(random, length);
    for (std::size_t i = 0; i < plain.size(); i += 3) plain[i] = '\0';
    const Encoded encoded = EncodeWith(kernel(), plain, {99, 0});
    EXPECT_EQ(DecodeWith(kernel(), encoded.text), plain);
    ExpectSameDecoding(encoded.text);
  }
}

TEST_P(Kernels, ContinueFromAnyPosition) {
  // A text in two stretches, the second carrying on the keystream and the
  // draws of the first, gives what the whole text gives.
  std::mt19937 random(6);
  const std::string plain = RandomBytes(random, 1500);
  const GeneratorState start{4242, 3};
  const std::string whole = EncodeWith(scalar_kernel, plain, start).text;
  for (std::size_t split : {1u, 10u, 11u, 133u, 134u, 395u, 400u, 1000u}) {
    GeneratorState generator = start;
    Keystream keystream;
    std::string text(2 * plain.size(), '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(plain.data());
    std::size_t length = kernel().encode(bytes, split, text.data(), generator, keystream);
    length += kernel().encode(bytes + split, plain.size() - split, text.data() + length, generator,
                              keystream);
    text.resize(length);
    ASSERT_EQ(text, whole) << "split at byte " << split;

    // Decoding from the unit boundary that the split made.
    const std::size_t head = EncodeWith(scalar_kernel, plain.substr(0, split), start).text.size();
    std::string decoded(plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(decoded.data());
    Keystream units;
    std::size_t count = kernel().decode(whole.data(), head, out, units, false);
    count += kernel().decode(whole.data() + head, whole.size() - head, out + count, units, false);
    ASSERT_EQ(decoded.substr(0, count), plain) << "split at character " << head;
  }
}

TEST_P(Kernels, DecodeStopsBeforeTheFirstNul) {
  // Up to the first byte that comes out 0, and nothing written from there on.
  std::mt19937 random(7);
  for (std::size_t length : {1u, 5u, 12u, 16u, 17u, 40u, 100u, 333u, 5000u}) {
    std::string plain = RandomBytes(random, length);
    for (char& c : plain) c = c == '\0' ? 'x' : c;
    for (std::size_t nul : {std::size_t{0}, length / 2, length - 1}) {
      std::string with_nul = plain;
      with_nul[nul] = '\0';
      const std::string text = EncodeWith(scalar_kernel, with_nul, {7, 0}).text;
      std::vector<unsigned char> out(text.size(), 0xA5);
      Keystream keystream;
      const std::size_t count =
          kernel().decode(text.data(), text.size(), out.data(), keystream, true);
      ASSERT_EQ(count, nul) << "length " << length;
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)),
                plain.substr(0, nul));
      for (std::size_t i = count; i < out.size(); ++i) {
        ASSERT_EQ(out[i], 0xA5) << "wrote past the stop at " << i << ", length " << length;
      }
    }
  }
}

TEST_P(Kernels, DecodeTerminatedFindsItsLength) {
  // The NUL-terminated form finds the length a stretch at a time: texts
  // around the stretches' edges, with a NUL coming out early, late or never,
  // into a separate buffer and in place.
  std::mt19937 random(8);
  for (std::size_t length : {0u, 1u, 31u, 32u, 200u, 1100u, 1200u, 1300u, 2500u, 5000u, 9000u}) {
    std::string plain = RandomBytes(random, length);
    for (char& c : plain) c = c == '\0' ? 'x' : c;
    for (std::size_t nul : {length, length / 3, length - length / 8}) {
      std::string with_nul = plain;
      if (nul < length) with_nul[nul] = '\0';
      const std::string text = EncodeWith(scalar_kernel, with_nul, {9, 0}).text;
      std::vector<unsigned char> expected(text.size() + 1);
      Keystream keystream;
      expected.resize(kernel().decode(text.data(), text.size(), expected.data(), keystream, true));
      ASSERT_EQ(std::string(expected.begin(), expected.end()), plain.substr(0, nul));

      std::vector<unsigned char> out(text.size() + 1, 0xA5);
      Keystream apart;
      const std::size_t count = kernel().decode_terminated(text.c_str(), out.data(), apart);
      ASSERT_EQ(count, expected.size()) << "length " << length << ", NUL at " << nul;
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
      for (std::size_t i = count; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << i;

      std::string in_place = text;
      Keystream same;
      auto* buffer = reinterpret_cast<unsigned char*>(in_place.data());
      ASSERT_EQ(kernel().decode_terminated(in_place.c_str(), buffer, same), count);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer));
      EXPECT_EQ(in_place.substr(count), text.substr(count)) << "in place, past the result";
    }
  }
  // Texts that end in an escape symbol of their own, whose low symbol is
  // the character before it, at lengths around the stretches' edges.
  for (std::size_t length : {1234u, 1235u, 1236u, 2400u, 2401u, 2402u, 4000u}) {
    std::string plain = RandomBytes(random, length);
    for (char& c : plain) c = c == '\0' ? 'x' : c;
    const std::string encoded = EncodeWith(scalar_kernel, plain, {11, 0}).text;
    for (const char* end : {"#", "!#", "Q#"}) {
      const std::string text = encoded + end;
      std::vector<unsigned char> expected(text.size());
      Keystream keystream;
      expected.resize(kernel().decode(text.data(), text.size(), expected.data(), keystream, true));
      std::string in_place = text;
      Keystream same;
      auto* buffer = reinterpret_cast<unsigned char*>(in_place.data());
      ASSERT_EQ(kernel().decode_terminated(in_place.c_str(), buffer, same), expected.size())
          << "length " << text.size();
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer)) << "length " << text.size();
    }
  }
}

TEST_P(Kernels, EncodePrefixStopsShortOfTheNul) {
  // Texts at every offset within a vector, their NUL around the steps' edges
  // and around `most`: the prefix leaves 8 bytes or more before the NUL, is
  // all of `most` where the NUL lies well past it, writes nothing past twice
  // its length, and with the rest encoded after it gives what the whole text
  // gives.
  constexpr std::size_t kMost = 256;
  std::mt19937 random(10);
  std::vector<char> buffer(2 * kMost + 64);
  char* const base = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64);
  for (std::size_t offset = 0; offset < 33; ++offset) {
    for (std::size_t length = 0; length <= kMost + 160; ++length) {
      std::string plain = RandomBytes(random, length);
      for (char& c : plain) c = c == '\0' ? 'x' : c;
      char* const text = base + offset;
      std::memcpy(text, plain.c_str(), length + 1);
      for (std::uint64_t index : {0u, 1u}) {
        const GeneratorState start{77, index};
        GeneratorState generator = start;
        Keystream keystream;
        std::vector<char> out(2 * length + 2 * kMost + 1, '\x5A');
        std::size_t taken = kNotFound;
        std::size_t written =
            kernel().encode_prefix(reinterpret_cast<const unsigned char*>(text), kMost, out.data(),
                                   generator, keystream, taken);
        ASSERT_LE(taken, kMost);
        if (taken > 0) {
          ASSERT_LE(taken + 8, length) << "offset " << offset;
        }
        if (length >= kMost + 128 && index == 0) {
          ASSERT_EQ(taken, kMost) << "offset " << offset;
        }
        for (std::size_t i = 2 * taken; i < out.size(); ++i) {
          ASSERT_EQ(out[i], '\x5A') << "wrote past twice the prefix at " << i;
        }
        written += kernel().encode(reinterpret_cast<const unsigned char*>(text) + taken,
                                   length - taken, out.data() + written, generator, keystream);
        const Encoded whole = EncodeWith(scalar_kernel, plain, start);
        ASSERT_EQ(std::string(out.data(), written), whole.text)
            << "offset " << offset << ", length " << length << ", prefix " << taken;
        ASSERT_EQ(generator.index, whole.index_after);
        for (std::size_t i = written + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '\x5A') << i;
      }
    }
  }
}

TEST_P(Kernels, LengthAtEveryOffset) {
  // Aligned loads from every offset within a vector, and texts ending
  // anywhere in one; the limited scan either finds the length or says how far
  // it knows the text to hold no NUL.
  std::vector<char> buffer(1024 + 64);
  char* const base = buffer.data() + (64 - reinterpret_cast<std::uintptr_t>(buffer.data()) % 64);
  for (std::size_t offset = 0; offset < 40; ++offset) {
    for (std::size_t length = 0; length < 400; ++length) {
      std::fill(base, base + 1024, 'a');
      base[offset + length] = '\0';
      ASSERT_EQ(kernel().length(base + offset), length) << "offset " << offset;
      for (std::size_t loads : {1u, 2u, 4u, 5u, 9u}) {
        std::size_t scanned[2] = {0, 0};
        const std::size_t found[2] = {
            AlignedTextLength<BaselineLanes>(base + offset, loads, &scanned[0]),
            AlignedTextLength<BaselineLanes, 4>(base + offset, loads, &scanned[1])};
        for (int k = 0; k < 2; ++k) {
          if (found[k] == kNotFound) {
            ASSERT_GT(scanned[k], 0u);
            ASSERT_LE(scanned[k], length) << "offset " << offset << ", " << loads << " loads";
          } else {
            ASSERT_EQ(found[k], length) << "offset " << offset << ", " << loads << " loads";
          }
        }
      }
    }
  }
}

TEST_P(Kernels, CleanPrefixStopsBeforeTheFirstFault) {
  // A clean prefix holds no fault and counts its escape symbols; texts with
  // one fault (a foreign character, or an escape symbol right after one)
  // at every place around the steps, and texts with none.
  std::mt19937 random(11);
  const auto unit = [&] {
    return random() % 2 ? std::string(1, symbol_alphabet[random() % 64])
                        : std::string{escape_groups[random() % 5][random() % 3 + 1],
                                      symbol_alphabet[random() % 64]};
  };
  for (std::size_t length : {0u, 31u, 64u, 65u, 130u, 300u}) {
    std::string clean;
    while (clean.size() < length) clean += unit();
    for (std::size_t fault = 0; fault <= clean.size(); ++fault) {
      // A byte above 0x7F whose low 7 bits are a symbol's is foreign too.
      const char high_symbol = static_cast<char>(symbol_alphabet[5] | 0x80);
      for (const char bad : {'~', '\x80', high_symbol, '#'}) {
        std::string text = clean;
        std::size_t first_fault = text.size();  // none
        if (fault < text.size()) {
          // An escape symbol is a fault only right after another.
          text.insert(fault, bad == '#' ? "##" : std::string(1, bad));
          first_fault = fault + (bad == '#' ? 1 : 0);
          if (bad == '#' && fault > 0 &&
              escape_slot_table[static_cast<unsigned char>(text[fault - 1])]) {
            first_fault = fault;  // the escape before it makes the first '#' the fault
          }
        }
        std::size_t escapes = 0;
        const std::size_t prefix = kernel().clean_prefix(text.data(), text.size(), escapes);
        ASSERT_LE(prefix, first_fault) << "length " << length << ", fault at " << fault;
        std::size_t expected_escapes = 0;
        for (std::size_t i = 0; i < prefix; ++i) {
          expected_escapes += escape_slot_table[static_cast<unsigned char>(text[i])] != 0;
        }
        ASSERT_EQ(escapes, expected_escapes) << "length " << length << ", fault at " << fault;
      }
    }
  }
}

// Memory with no access on either side of a stretch, so that a read or a
// write outside the caller's buffers faults, whatever the kernel.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t size) {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
    inner_ = (size + page_ - 1) / page_ * page_;
    total_ = inner_ + 2 * page_;
#ifdef _WIN32
    base_ =
        static_cast<char*>(VirtualAlloc(nullptr, total_, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS));
    DWORD old;
    VirtualProtect(base_ + page_, inner_, PAGE_READWRITE, &old);
#else
    void* area = mmap(nullptr, total_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = area == MAP_FAILED ? nullptr : static_cast<char*>(area);
    if (base_) mprotect(base_ + page_, inner_, PROT_READ | PROT_WRITE);
#endif
  }
  ~GuardedPages() {
#ifdef _WIN32
    VirtualFree(base_, 0, MEM_RELEASE);
#else
    if (base_) munmap(base_, total_);
#endif
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const {
    return base_ != nullptr;
  }
  // Where `size` bytes end right at the guard page after them.
  char* EndingAtGuard(std::size_t size) const {
    return base_ + page_ + inner_ - size;
  }
  // Where they begin right after the guard page before them.
  char* AfterGuard() const {
    return base_ + page_;
  }

 private:
  std::size_t page_ = 0, inner_ = 0, total_ = 0;
  char* base_ = nullptr;
};

TEST_P(Kernels, StayWithinTheCallersBuffers) {
  // Texts and outputs of exactly their size, each against a page that
  // cannot be touched, at its end or at its start: every entry of the
  // kernel, at every length around its steps.
  constexpr std::size_t kLongPrefix = 4096;
  GuardedPages text_pages(8192), out_pages(2 * kLongPrefix + 8192);
  ASSERT_TRUE(text_pages.ok() && out_pages.ok());
  std::mt19937 random(12);
  for (std::size_t length = 0; length <= 300; ++length) {
    std::string plain = RandomBytes(random, length);
    for (char& c : plain) c = c == '\0' ? 'x' : c;
    const std::string expected = EncodeWith(scalar_kernel, plain, {5, 0}).text;
    for (const bool at_end : {true, false}) {
      // Encoding, from a text with its NUL at the edge.
      char* const text = at_end ? text_pages.EndingAtGuard(length + 1) : text_pages.AfterGuard();
      std::memcpy(text, plain.c_str(), length + 1);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text);
      char* const out = at_end ? out_pages.EndingAtGuard(2 * length) : out_pages.AfterGuard();
      GeneratorState generator{5, 0};
      Keystream keystream;
      const std::size_t written = kernel().encode(bytes, length, out, generator, keystream);
      ASSERT_EQ(std::string(out, written), expected) << "length " << length;
      ASSERT_EQ(length + kernel().count_escapes(bytes, length, 0), expected.size());
      ASSERT_EQ(kernel().length(text), length);
      GeneratorState prefix_generator{5, 0};
      Keystream prefix_keystream;
      std::size_t taken = 0;
      kernel().encode_prefix(bytes, length / 2, out, prefix_generator, prefix_keystream, taken);
      // A prefix as long as the exports ask for, past the NUL: the scan
      // meets it, and reads nothing past its page.
      GeneratorState long_generator{5, 0};
      Keystream long_keystream;
      kernel().encode_prefix(bytes, kLongPrefix, out_pages.AfterGuard(), long_generator,
                             long_keystream, taken);
      ASSERT_TRUE(taken == 0 || taken + 8 <= length) << "length " << length;

      // Decoding, from a scrambled text with its NUL at the edge, into
      // exactly as many bytes as the result: nothing past it is written.
      char* const scrambled =
          at_end ? text_pages.EndingAtGuard(expected.size() + 1) : text_pages.AfterGuard();
      std::memcpy(scrambled, expected.c_str(), expected.size() + 1);
      auto* decoded = reinterpret_cast<unsigned char*>(at_end ? out_pages.EndingAtGuard(length)
                                                              : out_pages.AfterGuard());
      for (const bool stop : {false, true}) {
        Keystream units;
        const std::size_t count = kernel().decode(scrambled, expected.size(), decoded, units, stop);
        ASSERT_EQ(std::string(reinterpret_cast<char*>(decoded), count), plain) << length;
      }
      Keystream units;
      const std::size_t count = kernel().decode_terminated(scrambled, decoded, units);
      ASSERT_EQ(std::string(reinterpret_cast<char*>(decoded), count), plain) << length;
      std::size_t escapes = 0;
      kernel().clean_prefix(scrambled, expected.size(), escapes);

      // A text that comes out with a 0 two thirds in: decoding that stops
      // there writes nothing past it either.
      std::string with_nul = plain;
      const std::size_t nul = 2 * length / 3;
      if (nul == length) continue;
      with_nul[nul] = '\0';
      const std::string nul_scrambled = EncodeWith(scalar_kernel, with_nul, {5, 0}).text;
      char* const nul_text =
          at_end ? text_pages.EndingAtGuard(nul_scrambled.size() + 1) : text_pages.AfterGuard();
      std::memcpy(nul_text, nul_scrambled.c_str(), nul_scrambled.size() + 1);
      auto* const stopped = reinterpret_cast<unsigned char*>(at_end ? out_pages.EndingAtGuard(nul)
                                                                    : out_pages.AfterGuard());
      Keystream nul_units;
      ASSERT_EQ(kernel().decode(nul_text, nul_scrambled.size(), stopped, nul_units, true), nul)
          << length;
      Keystream terminated_units;
      ASSERT_EQ(kernel().decode_terminated(nul_text, stopped, terminated_units), nul) << length;
      ASSERT_EQ(std::string(reinterpret_cast<char*>(stopped), nul), plain.substr(0, nul));
    }
  }
}

// Sets an environment variable for the length of a scope.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnvironment() { Set(old_.empty() ? nullptr : old_.c_str()); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void Set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value ? value : "");
#else
    if (value) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }
  const char* name_;
  std::string old_;
};

TEST(ChooseKernel, TakesTheKernelThatVornakKernelNames) {
  // Any kernel this processor runs can be forced; an unknown name, or a
  // kernel it does not run, leaves the fastest in place.
  const std::vector<const Kernel*> supported = SupportedKernels();
  for (const Kernel* kernel : supported) {
    ScopedEnvironment forced("VORNAK_KERNEL", kernel->name);
    EXPECT_EQ(&ChooseKernel(), kernel) << kernel->name;
  }
  for (const Kernel* kernel : BuiltKernels()) {
    if (KernelRuns(*kernel)) continue;
    ScopedEnvironment forced("VORNAK_KERNEL", kernel->name);
    EXPECT_EQ(&ChooseKernel(), supported.back()) << kernel->name;
  }
  for (const char* name : {"", "fastest", "AVX2"}) {
    ScopedEnvironment forced("VORNAK_KERNEL", name);
    EXPECT_EQ(&ChooseKernel(), supported.back()) << name;
  }
}

TEST(ScalarForms, MatchTheUnitCoresFromAnyPosition) {
  // The word-at-a-time forms against the unit-at-a-time cores from any
  // keystream position and draw (around the keystream's wrap, and each
  // offset within a hash), with any low symbol carried in: the reference
  // that every other kernel is held to, on machines that have no other.
  Crypto();  // fills the symbol table
  std::mt19937 random(12);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = random() % 700;
    const std::uint64_t position = random() % 2 ? random() % 800 : random();
    const GeneratorState start{static_cast<std::uint32_t>(random()), random() % 4 + position};
    const std::string plain = RandomBytes(random, length);

    GeneratorState generator = start;
    Keystream keystream(position);
    std::string text(2 * length + 1, '\0');
    text.resize(EncodeScalar(plain.data(), length, text.data(), generator, keystream));
    GeneratorState unit_generator = start;
    Keystream unit_keystream(position);
    std::string expected(2 * length + 1, '\0');
    expected.resize(EncodeUnits(MemorySource(plain.data(), length), MemorySink(expected.data()),
                                unit_generator, unit_keystream)
                        .Written());
    ASSERT_EQ(text, expected) << "length " << length << ", position " << position;
    ASSERT_EQ(generator.index, unit_generator.index);
    ASSERT_EQ(keystream.index(), unit_keystream.index());

    const std::string scrambled = random() % 2 ? text : RandomScrambled(random, length);
    const auto carried = static_cast<std::uint8_t>(random() % 64);
    std::uint8_t low = carried;
    std::uint8_t unit_low = carried;
    Keystream from(position);
    Keystream unit_from(position);
    std::string decoded(scrambled.size(), '\0');
    decoded.resize(DecodeScalar(scrambled.data(), scrambled.size(), decoded.data(), from, low));
    std::string unit_decoded(scrambled.size(), '\0');
    unit_decoded.resize(DecodeUnits(MemorySource(scrambled.data(), scrambled.size()),
                                    MemorySink(unit_decoded.data()), unit_from, unit_low)
                            .Written());
    ASSERT_EQ(decoded, unit_decoded) << "length " << scrambled.size() << ", position " << position;
    ASSERT_EQ(low, unit_low) << "length " << scrambled.size();
    ASSERT_EQ(from.index(), unit_from.index());
  }
}

std::string KernelName(const ::testing::TestParamInfo<const Kernel*>& info) {
  std::string name;
  for (char c : std::string(info.param->name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Built, Kernels, ::testing::ValuesIn(BuiltKernels()), KernelName);

}  // namespace
}  // namespace Vornak::detail
