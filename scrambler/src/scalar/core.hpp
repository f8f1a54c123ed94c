// The encoder and decoder a unit at a time, over a minimal byte source and
// sink: the standard streams' form, and the definition that the word-at-a-
// time forms over memory below (EncodeScalar, DecodeScalar: the scalar
// kernel, which the vector kernels are checked against) must match.
//
// A Source offers Length() (its whole size; reading then starts from its
// beginning), Read(unsigned char&), false when nothing is left, and
// ReadIf(bool, unsigned char&), a Read only when asked. A Sink offers
// PutUnit(escaped, escape, symbol), the symbol after the escape symbol when
// escaped, for encoding, and Put(char) for decoding, false when the sink
// takes no more.
#ifndef VORNAK_CORE_HPP
#define VORNAK_CORE_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "format/generator.hpp"
#include "format/keystream.hpp"
#include "format/tables.hpp"

namespace Vornak::detail {

// Source, sink and state live in locals for the length of the loop: stores
// through the sink's char pointer could otherwise alias them, and each step
// would reload them. Returns the sink as it ends.
template <class Source, class Sink>
Sink EncodeUnits(Source in, Sink out, GeneratorState& generator_state, Keystream& keystream_state) {
  GeneratorState generator = generator_state.Fields();
  Keystream keystream = keystream_state;
  EscapeDraws draws(generator);
  const std::uint64_t n = in.Length();
  for (std::uint64_t p = 0; p < n; ++p) {
    // One draw for every byte, made before the byte is read, so the draws
    // stay in step with positions whether or not a byte needs an escape.
    const unsigned group = draws.Next();
    unsigned char x;
    if (!in.Read(x)) break;
    const std::uint8_t b = x ^ keystream.Next();
    out.PutUnit(b >= 64, escape_groups[group][b >> 6], symbol_alphabet[b & 63]);
  }
  generator_state = generator;
  keystream_state = keystream;
  return out;
}

// `low` is the value of the low symbol read last. A text that ends right after
// an escape symbol has no low symbol of its own and reuses it; before any
// unit it is 0, as for a character of neither table.
template <class Source, class Sink>
Sink DecodeUnits(Source in, Sink out, Keystream& keystream_state, std::uint8_t& low_state) {
  Keystream keystream = keystream_state;
  std::uint8_t low = low_state;
  const std::uint64_t m = in.Length();
  for (std::uint64_t consumed = 0; consumed < m;) {
    unsigned char ch;
    if (!in.Read(ch)) break;
    const std::uint8_t slot = escape_slot_table[ch];
    const bool escape = slot != 0;
    // After an escape symbol the next character is the low symbol, even if
    // it is an escape symbol itself (which then counts as 0).
    unsigned char low_symbol = ch;
    const bool read = in.ReadIf(escape, low_symbol);
    if (read || !escape) low = symbol_value_table[low_symbol];
    consumed += 1 + escape;
    if (!out.Put(static_cast<char>((low + 64 * slot) ^ keystream.Next()))) break;
  }
  keystream_state = keystream;
  low_state = low;
  return out;
}

// Plain memory: a source over a byte range, a sink into a large enough buffer.
class MemorySource {
 public:
  MemorySource(const void* data, std::size_t size)
      : next_(static_cast<const unsigned char*>(data)), end_(next_ + size) {}
  std::uint64_t Length() const { return static_cast<std::uint64_t>(end_ - next_); }
  bool Read(unsigned char& byte) {
    if (next_ == end_) return false;
    byte = *next_++;
    return true;
  }
  // Without a branch: which byte is loaded depends on the condition, and
  // nothing outside the range is read.
  bool ReadIf(bool wanted, unsigned char& byte) {
    const bool read = wanted & (next_ != end_);
    byte = *(read ? next_ : &byte);
    next_ += read;
    return read;
  }

 private:
  const unsigned char* next_;
  const unsigned char* end_;
};

class MemorySink {
 public:
  explicit MemorySink(void* data) : begin_(static_cast<char*>(data)), next_(begin_) {}
  bool Put(char c) {
    *next_++ = c;
    return true;
  }
  // Without a branch: both places are written, and the second is kept only
  // for an escape. It lies within what the unit may take, and a later unit
  // or the caller's terminator overwrites it otherwise.
  void PutUnit(bool escaped, char escape, char symbol) {
    // A mask, not a condition, so that the compiler emits no branch: half
    // of all bytes need an escape, at random.
    const auto keep = static_cast<char>(-static_cast<int>(escaped));
    next_[0] = static_cast<char>(symbol ^ ((escape ^ symbol) & keep));
    next_[1] = symbol;
    next_ += 1 + escaped;
  }
  std::size_t Written() const { return static_cast<std::size_t>(next_ - begin_); }

 private:
  char* begin_;
  char* next_;
};

// A memory sink that takes bytes up to the first NUL, and no NUL.
class MemorySinkToNul : public MemorySink {
 public:
  using MemorySink::MemorySink;
  bool Put(char c) { return c != '\0' && MemorySink::Put(c); }
};

// The scalar forms over memory, for a stretch of a text: `keystream` and
// `generator` stand at its first position. `out` must hold 2 * n bytes
// (nothing past the result is written but its first byte); returns the
// length of the result. Out of line, in a file built for the baseline
// processor: the vector kernels' files include this header too.
std::size_t EncodeScalar(const void* in, std::size_t n, void* out, GeneratorState& generator,
                         Keystream& keystream);

// Encodes the bytes before the first draw of the generator's next hash (up
// to 3, and at most n) one at a time, so that vector code, which takes a
// hash's draws at once, begins at a hash. `out` moves past their units;
// returns how many bytes it took.
inline std::size_t EncodeToHash(const unsigned char* in, std::size_t n, char*& out,
                                GeneratorState& generator, Keystream& keystream) {
  const std::size_t lead = std::min(n, DrawsBeforeHash(generator.index));
  if (lead > 0) out += EncodeScalar(in, lead, out, generator, keystream);
  return lead;
}

// `out` must hold m bytes and may be `in` itself or lie before it, since
// units are written only once their characters have been read; nothing
// past the result is written. Returns the length; with stop_at_nul, up to
// the first byte that comes out 0. `low` is as in DecodeUnits (after a stop
// at a NUL it is left as it was), and the keystream advances by the bytes
// written. The symbol table must be filled.
std::size_t DecodeScalar(const void* in, std::size_t m, void* out, Keystream& keystream,
                         std::uint8_t& low, bool stop_at_nul = false);

}  // namespace Vornak::detail

#endif  // VORNAK_CORE_HPP
