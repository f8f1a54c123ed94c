// Scrambling and unscrambling a text piece by piece, for texts too large to
// hold in memory at once (feed the pieces in order, take the output of
// each), and on several threads.
//
// Both directions give byte for byte what one Crypto::Encode or
// Crypto::Decode of the whole text gives, however the text is split (pieces
// of one byte, or splits inside an escape unit, included); for encoding, as
// long as the Encoder is made within the same calendar second as the Crypto.
//
//   Vornak::Encoder encoder;
//   std::vector<char> out(2 * block.size());
//   for each block:  out.resize(encoder.Update(block.data(), block.size(), out.data()));
//
//   Vornak::Decoder decoder(Vornak::Validation::kStrict);
//   for each block:  n = decoder.Update(block.data(), block.size(), out.data());
//   at the end:      n = decoder.Finish(out.data());
//                    if (decoder.fault()) ... the text was malformed
//
// Decoding on several threads: cut the text into blocks at points that
// FindTextPoint gives, and decode each block with a Decoder that starts at
// its point. The blocks' outputs, put end to end (each at its point's
// position), are byte for byte one Decode of the whole text; strict
// decoders find the faults where FindFault does, and the first fault of the
// text is the first in the earliest block that has one.
//
//   std::vector<Vornak::TextPoint> points = {Vornak::TextPoint{}};
//   for (std::size_t near : {m / 4, m / 2, 3 * m / 4}) {   // m: text.size()
//     const Vornak::TextPoint& from = points.back();
//     points.push_back(Vornak::FindTextPoint(text.data() + from.offset, m - from.offset,
//                                            near - from.offset, from));
//   }
//   on thread i: Vornak::Decoder decoder(Vornak::Validation::kStrict, points[i]);
//                decode text[points[i].offset, points[i + 1].offset) (or to the end,
//                and Finish) into out + points[i].position
#ifndef VORNAK_PIECEWISE_HPP
#define VORNAK_PIECEWISE_HPP

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vornak/validate.hpp"

namespace Vornak {

class Encoder {
 public:
  // Seeds the escape-group draws from the calendar time in whole seconds, as
  // constructing a Crypto does. The draws are the encoder's own: it neither
  // uses nor changes the calling thread's generator, and it may move between
  // threads.
  Encoder();

  // Scrambles the `n` bytes at `in`, the next piece of the text, into `out`,
  // which must hold 2 * n characters; the character just after the result
  // may be overwritten within those. Returns the number of characters
  // written, between n and 2 * n. Nothing needs finishing at the end.
  std::size_t Update(const char* in, std::size_t n, char* out);

  // Moves on as if `n` bytes had been encoded. Encoding depends only on the
  // position in the text, so a copy made before Skip(n) encodes the next n
  // bytes and this encoder the ones after them, on any threads, and the
  // results put end to end are what one encoder would have written.
  void Skip(std::uint64_t n) { position_ += n; }

  std::uint64_t position() const { return position_; }  // bytes encoded or skipped

 private:
  std::uint32_t seed_;
  std::uint64_t position_ = 0;
};

// The exact number of characters that the `n` bytes at `in` encode to, the
// first of them at `position` of a text (0 for its beginning): n plus one
// for each byte that takes an escape symbol. It depends on the bytes and
// their positions only, not on the time or the draws, so it is what
// Encoder::Update returns for them, and for a whole text what Crypto::Encode
// gives. Reads the bytes once, with the processor's vector instructions
// where it has them.
std::size_t EncodedSize(const char* in, std::size_t n, std::uint64_t position = 0);

enum class Validation {
  kLenient,  // any text decodes, as Crypto::Decode decodes it
  kStrict,   // decoding stops at the first fault that FindFault would report
};

// Where a strict Decoder found its text malformed.
struct TextFault {
  std::uint64_t offset;  // of the offending character in the whole text, from 0
  FaultKind kind;
  char character;  // the offending character
};

// What is wrong at a fault, in words for a message, such as "'~' is not a
// scrambled-text symbol". Where it is (an offset, a line and column) is the
// caller's to say.
std::string Describe(const TextFault& fault);

// The same for a fault of `kind` whose character the caller shows itself,
// as `shown`: for texts that hold characters beyond a byte.
std::string Describe(FaultKind kind, std::string_view shown);

// How a message shows a character: itself in quotes when printable ('~'),
// else escaped as C escapes it ('\n', '\x01').
std::string ShowCharacter(char c);

// A place in a scrambled text where a unit begins, with what a Decoder
// needs to start there.
struct TextPoint {
  std::uint64_t offset = 0;    // characters of the text before it
  std::uint64_t position = 0;  // units before it: the bytes they decode to
  // The character just before it, if any. A text that ends in an escape
  // symbol right at this point (which lenient decoding takes as a unit with
  // no symbol) takes this character's value as that unit's low symbol.
  std::optional<char> before;
};

// Where to cut a text for decoding it in blocks. The `m` characters at
// `piece` are a part of the text that begins at `start`, a point where a
// unit begins (the text's beginning, TextPoint{}, or a point this function
// gave). Returns the point where a unit begins at piece + near (near at most
// m) or one character before it, with the units up to it counted: so it
// reads the characters of the piece before it, the cost of a quick scan.
// Any text may be cut so, malformed ones too.
TextPoint FindTextPoint(const char* piece, std::size_t m, std::size_t near,
                        const TextPoint& start = {});

class Decoder {
 public:
  // Starts at the beginning of a text, or at `start`, a point that
  // FindTextPoint gave: the first piece fed is then the text from there on,
  // and fault offsets count from the beginning of the text. Fills the symbol
  // table if no Crypto has done so yet.
  explicit Decoder(Validation validation = Validation::kLenient, const TextPoint& start = {});

  // Decodes the `m` characters at `in`, the next piece of the text, into
  // `out`, which must hold m bytes; `in` and `out` must not overlap. Returns
  // the number of bytes written, one per unit completed. An escape symbol
  // that begins a unit at the end of a piece is kept until the character
  // after it comes in the next piece (or until Finish).
  //
  // When strict, the bytes of every unit before the first fault are written
  // and nothing after it: fault() tells where it is, and further calls write
  // nothing.
  std::size_t Update(const char* in, std::size_t m, char* out);

  // Ends the text: writes the byte of an escape symbol that ended it, if
  // any, into `out`, which must hold 1 byte, and returns the bytes written
  // (0 or 1). When strict, such an escape symbol is a fault instead, and
  // nothing is written. A decoder decodes one text; make another for the
  // next.
  std::size_t Finish(char* out);

  const std::optional<TextFault>& fault() const { return fault_; }

 private:
  void Stop(std::uint64_t offset, FaultKind kind, char character);

  Validation validation_;
  std::uint64_t characters_ = 0;  // of the text before the next piece
  std::uint64_t position_ = 0;    // units before it
  // An escape symbol that began a unit at the end of the last piece, and the
  // last character fed before it: a text that ends with the escape symbol
  // takes its low symbol from that one.
  std::optional<char> held_;
  std::optional<char> previous_;
  std::optional<TextFault> fault_;
};

}  // namespace Vornak

#endif  // VORNAK_PIECEWISE_HPP
