// The piecewise Encoder and Decoder against one-shot Encode and Decode, over
// every way of cutting short texts and blocks of a few sizes over long ones;
// and texts cut at the points FindTextPoint gives, decoded on threads.
#include "vornak/piecewise.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "format/generator.hpp"
#include "format/tables.hpp"
#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace Vornak {
namespace {

using test::Decoded;
using test::ExpectSameFault;
using test::ExpectSameWithinOneSecond;
using test::RandomBytes;
using test::StrictReference;

// Where a text is cut: after each of these characters (or bytes).
using Cuts = std::vector<std::size_t>;

Cuts Every(std::size_t block, std::size_t size) {
  Cuts cuts;
  for (std::size_t at = block; at < size; at += block) cuts.push_back(at);
  return cuts;
}

// Runs `piece(begin, length)` over the pieces that `cuts` makes of `size`.
template <class Piece>
void ForEachPiece(std::size_t size, const Cuts& cuts, Piece piece) {
  std::size_t begin = 0;
  for (std::size_t cut : cuts) {
    piece(begin, cut - begin);
    begin = cut;
  }
  piece(begin, size - begin);
}

// Each piece gets an output buffer of exactly the size the header allows, so
// that the sanitizers catch a write past it.
std::string EncodeInPieces(Encoder encoder, const std::string& text, const Cuts& cuts) {
  std::string result;
  ForEachPiece(text.size(), cuts, [&](std::size_t begin, std::size_t n) {
    std::unique_ptr<char[]> out(new char[2 * n]);
    result.append(out.get(), encoder.Update(text.data() + begin, n, out.get()));
  });
  return result;
}

Decoded DecodeInPieces(Validation validation, const std::string& text, const Cuts& cuts) {
  Decoder decoder(validation);
  Decoded result;
  ForEachPiece(text.size(), cuts, [&](std::size_t begin, std::size_t m) {
    // The piece in a buffer of its own, so that reading past it shows too.
    std::unique_ptr<char[]> in(new char[m]);
    std::copy(text.begin() + begin, text.begin() + begin + m, in.get());
    std::unique_ptr<char[]> out(new char[m]);
    result.bytes.append(out.get(), decoder.Update(in.get(), m, out.get()));
  });
  char last;
  result.bytes.append(&last, decoder.Finish(&last));
  result.fault = decoder.fault();
  return result;
}

void ExpectDecodesAlike(const std::string& text, const Cuts& cuts) {
  const Decoded lenient = DecodeInPieces(Validation::kLenient, text, cuts);
  ASSERT_EQ(lenient.bytes, Crypto().Decode(text)) << "text '" << text << "'";
  ASSERT_FALSE(lenient.fault);

  const Decoded strict = DecodeInPieces(Validation::kStrict, text, cuts);
  const Decoded expected = StrictReference(text);
  SCOPED_TRACE("strict, text '" + text + "'");
  ASSERT_EQ(strict.bytes, expected.bytes);
  ExpectSameFault(strict.fault, expected.fault);
}

// Texts where a cut can fall inside an escape unit, before a final escape
// symbol, inside runs of escape symbols of either parity, and next to
// characters of neither table.
std::vector<std::string> TrickyTexts() {
  // clang-format off
  std::vector<std::string> texts = {
      "", "A", "!", "F#", "F%",                     // empty, short, a final escape symbol
      "!B%", "!#A", "!#%", "!~", "~!", "B~:", "~A",  // escape and foreign characters
      "AB\nCD", std::string("A\0B!", 4),            // line end and NUL inside
      "y*Y:0!N#o", "!H#O%V*U+b,i.h/o:v=u?1@8[7]C^J",  // every escape group
  };
  // clang-format on

  for (std::size_t run = 1; run <= 6; ++run) {
    for (const char* before : {"", "Q", "!Q"}) {
      for (const char* after : {"", "A", "AB", "~"}) {
        texts.push_back(before + std::string(run, '#') + after);
      }
    }
  }
  const std::string bytes = RandomBytes(24, 11);
  texts.push_back(Crypto().Encode(bytes));
  texts.push_back(Crypto().Encode(bytes) + "%");
  return texts;
}

// Longer texts: encodings (well-formed, so strict decoding reaches the end)
// and mixtures of symbols, escape runs and foreign characters.
std::vector<std::string> LongTexts() {
  std::mt19937 random(12);
  std::vector<std::string> texts;
  for (std::size_t size : {300u, 2000u}) {
    texts.push_back(Crypto().Encode(test::RandomBytes(random, size)));
    const std::string mixed = test::RandomScrambled(random, size);
    texts.push_back(mixed);
    texts.push_back(mixed + "!");
    texts.push_back(std::string(size, '#') + "%");
  }
  return texts;
}

TEST(Decoder, EverySplitOfShortTexts) {
  for (const std::string& text : TrickyTexts()) {
    for (std::size_t cut = 0; cut <= text.size(); ++cut) ExpectDecodesAlike(text, {cut});
    for (std::size_t block : {1u, 2u, 3u, 7u}) ExpectDecodesAlike(text, Every(block, text.size()));
  }
}

TEST(Decoder, BlocksOverLongTexts) {
  for (const std::string& text : LongTexts()) {
    for (std::size_t block : {1u, 2u, 3u, 7u, 64u, 97u, 1000u}) {
      ExpectDecodesAlike(text, Every(block, text.size()));
    }
  }
}

TEST(Decoder, EmptyPiecesChangeNothing) {
  const std::string text = "!B%";
  ExpectDecodesAlike(text, {0, 0, 1, 1, 1, 3, 3});
}

TEST(Decoder, StrictStopsAtTheFault) {
  // The byte offset counts every character fed, across pieces.
  const std::string good = Crypto().Encode(std::string(100, 'x'));
  Decoder decoder(Validation::kStrict);
  std::vector<char> out(good.size());
  EXPECT_EQ(decoder.Update(good.data(), good.size(), out.data()), 100u);
  const std::string bad = "AB~CD";
  EXPECT_EQ(decoder.Update(bad.data(), bad.size(), out.data()), 2u);
  ASSERT_TRUE(decoder.fault());
  EXPECT_EQ(decoder.fault()->offset, good.size() + 2);
  EXPECT_EQ(decoder.fault()->kind, FaultKind::kForeignCharacter);
  EXPECT_EQ(decoder.fault()->character, '~');
  EXPECT_EQ(decoder.Update(good.data(), good.size(), out.data()), 0u) << "wrote after a fault";
  EXPECT_EQ(decoder.Finish(out.data()), 0u);
}

// Decodes `text` in blocks cut at the points that FindTextPoint gives near
// each of `nears` (ascending), each block by a Decoder of its own on a thread
// of its own; the outputs are put end to end up to the first block that has
// a fault. Each point is checked against the one-shot decoder: where it lies,
// its position (the bytes that the text before it decodes to) and the
// character before it.
Decoded DecodeOnThreads(Validation validation, const std::string& text, const Cuts& nears) {
  std::vector<TextPoint> points = {TextPoint{}};
  for (std::size_t near : nears) {
    const TextPoint from = points.back();
    const TextPoint point = FindTextPoint(text.data() + from.offset, text.size() - from.offset,
                                          near - from.offset, from);
    EXPECT_TRUE(point.offset == near || point.offset + 1 == near) << "near " << near;
    EXPECT_EQ(point.position, Crypto().Decode(text.substr(0, point.offset)).size())
        << "offset " << point.offset;
    EXPECT_EQ(point.before,
              point.offset > 0 ? std::optional<char>(text[point.offset - 1]) : std::nullopt);
    points.push_back(point);
  }
  std::vector<Decoded> blocks(points.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < points.size(); ++i) {
    threads.emplace_back([&, i] {
      const std::size_t begin = points[i].offset;
      const std::size_t end = i + 1 < points.size() ? points[i + 1].offset : text.size();
      // The block and its output in buffers of their own, exactly sized.
      std::unique_ptr<char[]> in(new char[end - begin]);
      std::copy(text.begin() + begin, text.begin() + end, in.get());
      std::unique_ptr<char[]> out(new char[end - begin]);
      Decoder decoder(validation, points[i]);
      std::size_t n = decoder.Update(in.get(), end - begin, out.get());
      if (i + 1 == points.size()) n += decoder.Finish(out.get() + n);
      blocks[i] = {std::string(out.get(), n), decoder.fault()};
    });
  }
  for (std::thread& thread : threads) thread.join();
  Decoded joined;
  for (const Decoded& block : blocks) {
    joined.bytes += block.bytes;
    if ((joined.fault = block.fault)) break;
  }
  return joined;
}

void ExpectDecodesAlikeOnThreads(const std::string& text, const Cuts& nears) {
  SCOPED_TRACE("text '" + text.substr(0, 60) + "', " + std::to_string(nears.size() + 1) +
               " blocks");
  const Decoded lenient = DecodeOnThreads(Validation::kLenient, text, nears);
  ASSERT_EQ(lenient.bytes, Crypto().Decode(text));
  ASSERT_FALSE(lenient.fault);
  const Decoded strict = DecodeOnThreads(Validation::kStrict, text, nears);
  const Decoded expected = StrictReference(text);
  ASSERT_EQ(strict.bytes, expected.bytes);
  ExpectSameFault(strict.fault, expected.fault);
}

TEST(DecodingOnThreads, ShortTextsCutAnywhere) {
  for (const std::string& text : TrickyTexts()) {
    for (std::size_t near = 0; near <= text.size(); ++near) {
      ExpectDecodesAlikeOnThreads(text, {near});
    }
    for (std::size_t block : {1u, 2u, 3u}) {
      ExpectDecodesAlikeOnThreads(text, Every(block, text.size()));
    }
  }
}

TEST(DecodingOnThreads, LongTextsInBlocks) {
  std::mt19937 random(15);
  std::vector<std::string> texts = LongTexts();
  texts.push_back(Crypto().Encode(RandomBytes(random, 1 << 20)));
  texts.push_back(test::RandomScrambled(random, 1 << 20));
  for (const std::string& text : texts) {
    ExpectDecodesAlikeOnThreads(text, Every(text.size() / 8 + 1, text.size()));
    Cuts nears;
    for (std::size_t near = random() % 50; near < text.size();
         near += 1 + random() % (text.size() / 4)) {
      nears.push_back(near);
    }
    ExpectDecodesAlikeOnThreads(text, nears);
  }
}

TEST(DecodingOnThreads, FaultsOfLaterBlocksWaitForEarlierOnes) {
  // A fault in each of two blocks: the first one in the text is the one.
  const std::string good = Crypto().Encode(RandomBytes(3000, 16));
  const std::string text = good + "~" + good + "!#" + good;
  for (std::size_t near : {good.size() / 2, good.size() + 10, 2 * good.size()}) {
    ExpectDecodesAlikeOnThreads(text, {near, near + 5, 3 * good.size()});
  }
}

TEST(Encoder, EverySplitGivesTheOneShotResult) {
  std::vector<std::string> texts = {"",
                                    "a",
                                    std::string(5, '\0'),
                                    test::AllByteValues(),
                                    RandomBytes(40, 13),
                                    RandomBytes(700, 14)};
  for (const std::string& text : texts) {
    std::vector<Cuts> splits;
    for (std::size_t cut = 0; cut <= std::min<std::size_t>(text.size(), 60); ++cut) {
      splits.push_back({cut});
    }
    for (std::size_t block : {1u, 2u, 3u, 7u, 100u}) splits.push_back(Every(block, text.size()));
    SCOPED_TRACE("length " + std::to_string(text.size()));
    ExpectSameWithinOneSecond([&] {
      const Encoder encoder;
      const std::string expected = Crypto().Encode(text);
      for (const Cuts& cuts : splits) {
        if (EncodeInPieces(encoder, text, cuts) != expected) return false;
      }
      return true;
    });
  }
}

TEST(Encoder, CopiesEncodeLaterPiecesOutOfOrder) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>(i * 131 + i / 3);
  Encoder encoder;
  const std::string whole = EncodeInPieces(encoder, text, {});
  // Three pieces, each from a copy moved on past the ones before it, encoded
  // last to first.
  const std::size_t cuts[] = {0, 1001, 2002, text.size()};
  std::string parts[3];
  for (int i = 2; i >= 0; --i) {
    Encoder piece = encoder;
    piece.Skip(cuts[i]);
    EXPECT_EQ(piece.position(), cuts[i]);
    parts[i] = EncodeInPieces(piece, text.substr(cuts[i], cuts[i + 1] - cuts[i]), {});
  }
  EXPECT_EQ(parts[0] + parts[1] + parts[2], whole);
  EXPECT_EQ(Crypto().Decode(whole), text);
}

TEST(EncodedSize, IsWhatUpdateWritesFromAnyPosition) {
  // Random pieces at random positions, and pieces of bytes that all take an
  // escape or none do, counted over the text that they continue.
  std::mt19937 random(15);
  for (int round = 0; round < 300; ++round) {
    const std::size_t length = random() % 2000;
    const std::uint64_t position = round % 3 == 0 ? random() % 800 : random();
    const std::string piece = RandomBytes(length, static_cast<unsigned>(round));
    Encoder encoder;
    encoder.Skip(position);
    std::vector<char> out(2 * length + 1);
    ASSERT_EQ(EncodedSize(piece.data(), length, position),
              encoder.Update(piece.data(), length, out.data()))
        << "length " << length << " from position " << position;
  }
  const std::string symbols(1000, 'A');
  const std::string keystream = Crypto().Decode(symbols);  // each byte one symbol
  std::string flipped = keystream;
  for (char& c : flipped) c = static_cast<char>(c ^ 0x80);  // each byte an escape
  EXPECT_EQ(EncodedSize(keystream.data(), keystream.size()), keystream.size());
  EXPECT_EQ(EncodedSize(flipped.data(), flipped.size()), 2 * flipped.size());
  EXPECT_EQ(EncodedSize(flipped.data() + 1, flipped.size() - 1, 1), 2 * flipped.size() - 2);
}

TEST(Encoder, LeavesTheThreadsGeneratorAlone) {
  const Crypto crypto;
  detail::StoreThreadGenerator({77, 5});
  Encoder encoder;
  char out[8];
  encoder.Update("abcd", 4, out);
  EXPECT_EQ(detail::LoadThreadGenerator().seed, 77u);
  EXPECT_EQ(detail::LoadThreadGenerator().index, 5u);
}

TEST(Describe, WordsEachKindAndShowsUnprintableCharacters) {
  struct Case {
    TextFault fault;
    const char* message;
  };
  const Case cases[] = {
      {{0, FaultKind::kForeignCharacter, '~'}, "'~' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\0'}, "'\\0' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\t'}, "'\\t' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\n'}, "'\\n' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\r'}, "'\\r' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\x01'}, "'\\x01' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\x7F'}, "'\\x7F' is not a scrambled-text symbol"},
      {{0, FaultKind::kForeignCharacter, '\xE9'}, "'\\xE9' is not a scrambled-text symbol"},
      {{0, FaultKind::kEscapeAfterEscape, '!'},
       "escape symbol '!' follows an escape symbol, where a symbol belongs"},
      {{0, FaultKind::kMissingSymbol, '#'},
       "escape symbol '#' ends the text without a symbol after it"},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(c.fault), c.message);
  EXPECT_EQ(Describe(FaultKind::kForeignCharacter, "'\\u20AC'"),
            "'\\u20AC' is not a scrambled-text symbol");
}

}  // namespace
}  // namespace Vornak
