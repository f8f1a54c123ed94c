// The piecewise Encoder and Decoder against one-shot Encode and Decode, over
// every way of cutting short texts and blocks of a few sizes over long ones.
#include "vornak/stream.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "generator.hpp"
#include "tables.hpp"
#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace Vornak {
namespace {

using test::Decoded;
using test::ExpectSameWithinOneSecond;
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
  ASSERT_EQ(strict.bytes, expected.bytes) << "strict, text '" << text << "'";
  ASSERT_EQ(strict.fault.has_value(), expected.fault.has_value()) << "text '" << text << "'";
  if (expected.fault) {
    EXPECT_EQ(strict.fault->offset, expected.fault->offset) << "text '" << text << "'";
    EXPECT_EQ(strict.fault->kind, expected.fault->kind) << "text '" << text << "'";
    EXPECT_EQ(strict.fault->character, expected.fault->character) << "text '" << text << "'";
  }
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
  std::mt19937 random(11);
  std::string bytes;
  for (int i = 0; i < 24; ++i) bytes += static_cast<char>(random());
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
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random());
    texts.push_back(Crypto().Encode(bytes));
    std::string mixed;
    while (mixed.size() < size) {
      const unsigned pick = random() % 16;
      if (pick == 0) {
        mixed += static_cast<char>(random());
      } else if (pick < 3) {
        mixed.append(random() % 6 + 1, escape_groups[random() % 5][random() % 3 + 1]);
      } else if (pick < 8) {
        mixed += escape_groups[random() % 5][random() % 3 + 1];
      } else {
        mixed += symbol_alphabet[random() % 64];
      }
    }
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

TEST(Encoder, EverySplitGivesTheOneShotResult) {
  std::mt19937 random(13);
  std::vector<std::string> texts = {"", "a", std::string(5, '\0'), test::AllByteValues()};
  for (std::size_t size : {40u, 700u}) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(random());
    texts.push_back(bytes);
  }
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

TEST(Encoder, LeavesTheThreadsGeneratorAlone) {
  const Crypto crypto;
  detail::StoreThreadGenerator({77, 5});
  Encoder encoder;
  char out[8];
  encoder.Update("abcd", 4, out);
  EXPECT_EQ(detail::LoadThreadGenerator().seed, 77u);
  EXPECT_EQ(detail::LoadThreadGenerator().index, 5u);
}

}  // namespace
}  // namespace Vornak
