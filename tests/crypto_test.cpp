// Vornak::Crypto and its parts: keystream, tables, encoder, decoder, streams.
#include "vornak/crypto.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "format/generator.hpp"
#include "format/keystream.hpp"
#include "format/tables.hpp"
#include "test_support.hpp"

namespace Vornak {
namespace {

using detail::KeystreamByte;
using test::AllByteValues;
using test::EscapeSlot;
using test::IsAlphabetSymbol;
using test::WithinOneSecond;

// The key repeats every six positions: position 133 uses key byte 1, since 133 = 6 * 22 + 1.
std::uint8_t Key(std::uint64_t p) {
  return scramble_key[p % 6];
}

// The position counter's value at p, from its closed form.
std::uint64_t Counter(std::uint64_t p) {
  // Both branches give 10 at position 10; from there each position adds 2, so 11 gives 12 and 133
  // gives 256.
  return p <= 10 ? p : 2 * p - 10;
}

// The reference that the tests below compare with. It is worked out from the position alone, with
// no state carried from byte to byte, so a mistake in stepping cannot hide in it.
std::uint8_t ExpectedKeystream(std::uint64_t p) {
  // The cast drops the carry of the sum, as the keystream is taken modulo 256. At position 12 this
  // is 14 plus key byte 0.
  return static_cast<std::uint8_t>((Counter(p) & 0xFF) + Key(p));
}

// Only the pinned texts need this; the other expectations are computed from scramble_key and hold
// for whichever key is built in.
bool DefaultKey() {
  return scramble_key == std::array<std::uint8_t, 6>{0x5A, 0x3C, 0x96, 0x1E, 0xC3, 0x7B};
}

// Encodes `text` with the generator in a known state.
std::string EncodeWithSeed(std::uint32_t seed, const std::string& text) {
  const Crypto crypto;
  // Stored after the object is made: SameSecondSameText expects a new Crypto to start its draws
  // afresh, which would replace this seed. Index 0 makes the first byte take draw 0.
  detail::StoreThreadGenerator({seed, 0});
  return crypto.Encode(text);
}

TEST(Keystream, CounterSkipsFromPositionEleven) {
  struct Case {
    std::uint64_t position;
    std::uint64_t counter;
  };
  // The counters are written out rather than taken from Counter(), so this table also checks the
  // closed form, on both sides of the change after position 10.
  const Case cases[] = {{0, 0}, {1, 1}, {2, 2},   {3, 3},   {4, 4},   {5, 5},     {6, 6},    {7, 7},
                        {8, 8}, {9, 9}, {10, 10}, {11, 12}, {12, 14}, {133, 256}, {134, 258}};
  for (const Case& c : cases) {
    EXPECT_EQ(KeystreamByte(c.position), static_cast<std::uint8_t>(c.counter + Key(c.position)))
        << "position " << c.position;
  }
  // Positions 6 and 12 both use key byte 0; 133 wraps the low counter bits to
  // 0 and 134 to 2.
  EXPECT_EQ(KeystreamByte(6), static_cast<std::uint8_t>(6 + scramble_key[0]));
  EXPECT_EQ(KeystreamByte(12), static_cast<std::uint8_t>(14 + scramble_key[0]));
  EXPECT_EQ(KeystreamByte(133), scramble_key[1]);
  EXPECT_EQ(KeystreamByte(134), static_cast<std::uint8_t>(scramble_key[2] + 2));
}

TEST(Keystream, RightAtEveryLength) {
  // Where a 32-bit counter would overflow (2^31) or wrap (2^32), and beyond.
  const std::uint64_t starts[] = {
      0, (1ull << 30) - 3, (1ull << 31) - 7, (1ull << 32) - 7, (1ull << 33) + 1, (1ull << 40) + 5};
  // The position matters as well as the counter. 2^32 leaves remainder 4 when divided by 6, so a
  // position cut to 32 bits would take key byte 0 there instead of key byte 4.
  for (std::uint64_t start : starts) {
    // Past position 10 the low counter byte repeats every 128 positions and the key every 6, so
    // the keystream repeats every 384; 800 positions cover more than two full rounds.
    for (std::uint64_t p = start; p < start + 800; ++p) {
      ASSERT_EQ(KeystreamByte(p), ExpectedKeystream(p)) << "position " << p;
    }
  }
  // The same values reached step by step: one Keystream keeps its state across all the calls,
  // through the change of step after position 10.
  detail::Keystream walk;
  for (std::uint64_t p = 0; p < 2000; ++p) ASSERT_EQ(walk.Next(), ExpectedKeystream(p)) << p;
}

TEST(Keystream, ForeignCharactersDecodeToIt) {
  // A character outside both tables has value 0, so each unit yields t(p).
  const std::string foreign = " \t\r\n~\"$&'()<>\\`{|};";
  // The 19 characters are repeated eight times, to 152, which takes the text past position 133,
  // where the low counter byte wraps.
  std::string text;
  while (text.size() < 140) text += foreign;
  const std::string plain = Crypto().Decode(text);
  // None of these characters is an escape symbol, so each is a unit of its own. This must hold
  // before plain is indexed by position below.
  ASSERT_EQ(plain.size(), text.size());
  for (std::size_t p = 0; p < plain.size(); ++p) {
    EXPECT_EQ(static_cast<std::uint8_t>(plain[p]), ExpectedKeystream(p)) << "position " << p;
  }
}

TEST(Tables, SymbolValuesInvertTheAlphabetAndNeverGrow) {
  // The object comes first because the table is filled when a Crypto is made; before that it may
  // be empty.
  const Crypto crypto;
  ASSERT_EQ(symbol_values.size(), 64u);
  for (std::size_t i = 0; i < symbol_alphabet.size(); ++i) {
    EXPECT_EQ(symbol_values.at(symbol_alphabet[i]), i);
  }
  // Decoding meets characters outside the alphabet. A map read with operator[] would gain an entry
  // for each of them, and the size would pass 64.
  crypto.Decode(AllByteValues());
  EXPECT_EQ(symbol_values.size(), 64u) << "a lookup added an entry";
}

TEST(Tables, FirstConstructionsFromManyThreads) {
  // Meaningful only where no Crypto was made before; CTest runs every test in
  // a process of its own.
  if (!symbol_values.empty()) GTEST_SKIP() << "run alone to exercise the first fill";
  constexpr int kThreads = 16;
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own element, and the vector has its full size before the first
    // thread starts, so the results need no lock.
    threads.emplace_back([&results, i] { results[i] = Crypto().Decode("Vornak-_09az"); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(symbol_values.size(), 64u);
  for (const auto& result : results) EXPECT_EQ(result, Crypto().Decode("Vornak-_09az"));
}

// Scrambled texts pinned against plaintexts worked out by hand from the
// keystream rules, with the default key. Together they use every escape
// symbol of every group.
TEST(Decode, GoldenVectors) {
  if (!DefaultKey()) GTEST_SKIP() << "vectors are for the default VORNAK_SCRAMBLE_KEY";
  struct Case {
    std::string scrambled;
    std::string plain;
  };
  // In the first row V is 0x56 and the keystream starts with 0x5A; their XOR is 12, the symbol M,
  // with no escape. Then o is 0x6F against 0x3D, giving 82 = 64 + 18: an escape of slot 1 and the
  // symbol S. The escape is * from group 1 in the first row and [ from group 4 in the second, yet
  // both decode alike.
  const Case cases[] = {
      {"", ""},
      {"M*S:q=P]m%r*A.y?wX%H", "Vornak 1.0\n"},  // groups 0 1 2 3 4 0 1 ...
      {"M[S:q!P?m,r[A.y#wX,H", "Vornak 1.0\n"},  // groups 1 4 2 0 3 1 4 ...
      {"!H#O%V*U+b,i.h/o:v=u?1@8[7]C^J",
       "\x1D\xB3\x4D\x75\x5C\x62\x01\xEB\x71\x49\x78\x7B\x13\xCE\x61"},
  };
  for (const Case& c : cases) EXPECT_EQ(Crypto().Decode(c.scrambled), c.plain) << c.scrambled;
}

TEST(Decode, MalformedTexts) {
  // The byte decoded at position p when the unit there has the value v, which is 64 * slot + low
  // symbol. The final % of "F%" has slot 3 and reuses F's 5, so v is 192 + 5.
  const auto t = [](std::uint64_t p, unsigned v) {
    return static_cast<char>(static_cast<std::uint8_t>(v) ^ ExpectedKeystream(p));
  };
  struct Case {
    const char* name;
    std::string scrambled;
    std::string plain;
  };
  // A reused low value is that of the last character read as a low symbol, even when that
  // character has none: in "B~:" the ~ resets it to 0, so the last unit is 192 and not 193. The
  // NUL text is built by count because a plain literal would come out empty.
  const Case cases[] = {
      {"two-character example", "F#", {t(0, 5), t(1, 133)}},
      {"foreign character", "~A", {t(0, 0), t(1, 0)}},
      {"escape after escape", "!#A", {t(0, 64), t(1, 0)}},
      {"final escape reuses the symbol before", "F%", {t(0, 5), t(1, 5 + 192)}},
      {"final escape after an escape unit", "!B%", {t(0, 65), t(1, 1 + 192)}},
      {"final escape after escape-after-escape", "!#%", {t(0, 64), t(1, 192)}},
      {"final escape after a foreign character", "B~:", {t(0, 1), t(1, 0), t(2, 192)}},
      {"lone escape of slot 1", "!", {t(0, 64)}},
      {"lone escape of slot 2", "#", {t(0, 128)}},
      {"slot 0 holds no escape", std::string(1, '\0'), {t(0, 0)}},
  };
  for (const Case& c : cases) EXPECT_EQ(Crypto().Decode(c.scrambled), c.plain) << c.name;
}

TEST(Encode, Thresholds) {
  // Plaintext bytes chosen so that their XOR with the keystream is exactly b.
  struct Case {
    std::uint8_t b;
    int slot;
    char symbol;
  };
  // The values stand at the edges of the slots: slot is b >> 6 and the symbol is number b & 63, so
  // 63 still fits one character and 64 is the first to need two.
  const Case cases[] = {{0, 0, symbol_alphabet[0]},   {63, 0, symbol_alphabet[63]},
                        {64, 1, symbol_alphabet[0]},  {127, 1, symbol_alphabet[63]},
                        {128, 2, symbol_alphabet[0]}, {255, 3, symbol_alphabet[63]}};
  // The first position, the first one after the counter starts to skip, and the one where its low
  // byte wraps to 0.
  for (std::uint64_t p : {0, 11, 133}) {
    for (const Case& c : cases) {
      std::string text(p + 1, 'a');
      text[p] = static_cast<char>(c.b ^ ExpectedKeystream(p));
      const std::string scrambled = Crypto().Encode(text);
      // Cuts off what the p bytes before it produced. Whether a byte needs an escape does not
      // depend on the draws, so the prefix has the same length in both encodings even if their
      // seeds differ.
      const std::string unit = scrambled.substr(Crypto().Encode(text.substr(0, p)).size());
      ASSERT_EQ(unit.size(), c.slot ? 2u : 1u) << "b=" << int(c.b) << " at " << p;
      EXPECT_EQ(EscapeSlot(unit.front()), c.slot);
      EXPECT_EQ(unit.back(), c.symbol);
    }
  }
}

TEST(Encode, RoundTripsAndStaysPrintable) {
  std::string long_text;
  for (int i = 0; i < 1000; ++i) long_text += static_cast<char>(i * 37 + i / 7);
  // Explicit lengths keep the NUL bytes, at which a string made from a bare literal would end. The
  // literal with the accented letters is split before its e, which would otherwise be read as a
  // further hex digit of \x9F.
  const std::string texts[] = {
      "",
      "a",
      std::string("\0", 1),
      std::string("nul\0in\0the middle\0", 19),
      " \t\r\n spaces, tabs and line ends \n",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC",
      AllByteValues(),
      std::string(400, '\xFF'),
      long_text,
  };
  for (const std::string& text : texts) {
    const std::string scrambled = Crypto().Encode(text);
    EXPECT_EQ(Crypto().Decode(scrambled), text);
    EXPECT_GE(scrambled.size(), text.size());
    EXPECT_LE(scrambled.size(), 2 * text.size());
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
      const char c = scrambled[i];
      ASSERT_TRUE(IsAlphabetSymbol(c) || EscapeSlot(c)) << "character " << int(c) << " at " << i;
    }
  }
}

TEST(Encode, DrawsChooseOnlyTheGroup) {
  // The same text under different seeds: only the groups of the escape
  // symbols may differ, and every group gets used.
  const std::string text = AllByteValues() + AllByteValues();
  const std::string reference = EncodeWithSeed(1, text);
  std::vector<bool> groups_seen(kEscapeGroupCount);
  for (std::uint32_t seed = 2; seed < 40; ++seed) {
    const std::string other = EncodeWithSeed(seed, text);
    test::ExpectDifferInEscapeGroupsOnly(other, reference);
    for (char c : other) {
      for (int g = 0; g < kEscapeGroupCount; ++g) {
        // The slot is tested first because 0 means that the character is no escape symbol, and
        // entry 0 of a group must not count as a match.
        if (EscapeSlot(c) && escape_groups[g][EscapeSlot(c)] == c) groups_seen[g] = true;
      }
    }
    EXPECT_EQ(Crypto().Decode(other), text);
  }
  for (int g = 0; g < kEscapeGroupCount; ++g) EXPECT_TRUE(groups_seen[g]) << "group " << g;
}

TEST(Encode, OneDrawPerByteBeforeItIsRead) {
  // The escape at position p takes the group of draw p, however many of the
  // bytes before it needed an escape.
  const std::uint32_t seed = 12345;
  for (const std::string& prefix : {std::string(), std::string(9, 'a'), AllByteValues()}) {
    const std::uint64_t p = prefix.size();
    // The XOR makes the scrambled value 0xC0: slot 3 and symbol 0. The last byte thus always needs
    // an escape, and its group shows which draw it took.
    const std::string text = prefix + static_cast<char>(0xC0 ^ ExpectedKeystream(p));
    const std::string scrambled = EncodeWithSeed(seed, text);
    const unsigned group = detail::EscapeGroupDraw(seed, static_cast<std::uint32_t>(p));
    EXPECT_EQ(scrambled.substr(scrambled.size() - 2),
              std::string({escape_groups[group][3], symbol_alphabet[0]}));
    // One draw for each of the p + 1 bytes. Drawing only for escaped bytes would leave the index
    // lower whenever the prefix holds a byte that needs none.
    EXPECT_EQ(detail::LoadThreadGenerator().index, p + 1);
  }
}

TEST(Encode, SameSecondSameText) {
  const std::string text = AllByteValues();
  // The draws depend on the second in which a Crypto is made, so both encodings have to fall
  // within the same one to be comparable.
  const auto one_thread = WithinOneSecond([&] {
    return std::vector<std::string>{Crypto().Encode(text), Crypto().Encode(text)};
  });
  EXPECT_EQ(one_thread[0], one_thread[1]);
  // Generator state belongs to a thread, so two new threads must arrive at the same draws without
  // sharing anything but the clock.
  const auto two_threads = WithinOneSecond([&] {
    std::vector<std::string> results(2);
    std::thread a([&] { results[0] = Crypto().Encode(text); });
    std::thread b([&] { results[1] = Crypto().Encode(text); });
    a.join();
    b.join();
    return results;
  });
  EXPECT_EQ(two_threads[0], two_threads[1]);
}

TEST(Encode, DifferentSecondsMayDifferInEscapesOnly) {
  const std::string text = AllByteValues();
  const std::time_t now = std::time(nullptr);
  // Seeds for two adjacent seconds are set directly, so the test need not wait for the clock.
  const std::string a = EncodeWithSeed(detail::SeedFromTime(now), text);
  const std::string b = EncodeWithSeed(detail::SeedFromTime(now + 1), text);
  EXPECT_NE(a, b);
  test::ExpectDifferInEscapeGroupsOnly(a, b);
  EXPECT_EQ(Crypto().Decode(a), text);
  EXPECT_EQ(Crypto().Decode(b), text);
}

TEST(Streams, CoresReadTheWholeStreamFromItsStart) {
  const std::string plain = std::string("stream\0text ", 12) + AllByteValues();
  const std::string scrambled = EncodeWithSeed(7, plain);
  for (std::size_t start : {std::size_t{0}, std::size_t{5}, plain.size()}) {
    std::stringstream in(plain), out;
    in.seekg(static_cast<std::streamoff>(start));
    const Crypto crypto;
    // Stored anew in each round, since the encoding before it has moved the generator on.
    detail::StoreThreadGenerator({7, 0});
    crypto.EncodeStream(in, out);
    EXPECT_EQ(out.str(), scrambled) << "from " << start;

    // The added F% ends in an escape symbol without a low symbol, so the stream decoder must also
    // reuse the value before it, as the decoder over memory does.
    std::stringstream scrambled_in(scrambled + "F%"), decoded;
    scrambled_in.seekg(static_cast<std::streamoff>(start));
    crypto.DecodeStream(scrambled_in, decoded);
    EXPECT_EQ(decoded.str(), crypto.Decode(scrambled + "F%")) << "from " << start;
  }
}

TEST(Streams, EmptyStreams) {
  std::stringstream in, out;
  Crypto().EncodeStream(in, out);
  EXPECT_EQ(out.str(), "");
  Crypto().DecodeStream(in, out);
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace Vornak
