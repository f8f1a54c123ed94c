// The encoder and decoder, written once over a minimal byte source and sink so
// that the same code serves standard streams and plain memory.
//
// A Source offers Length() (its whole size, after which reading starts from
// the beginning) and Read(unsigned char&), false when nothing is left. A Sink
// offers Put(char) and Put(char, char).
#ifndef VORNAK_CORE_HPP
#define VORNAK_CORE_HPP

#include <cstdint>

#include "generator.hpp"
#include "keystream.hpp"
#include "tables.hpp"

namespace Vornak::detail {

template <class Source, class Sink>
void EncodeUnits(Source& in, Sink& out) {
  EscapeDraws draws;
  Keystream keystream;
  const std::uint64_t n = in.Length();
  for (std::uint64_t p = 0; p < n; ++p) {
    // One draw for every byte, made before the byte is read, so the draws
    // stay in step with positions whether or not a byte needs an escape.
    const unsigned group = draws.Next();
    unsigned char x;
    if (!in.Read(x)) break;
    const std::uint8_t b = x ^ keystream.Next();
    if (b < 64) {
      out.Put(symbol_alphabet[b]);
    } else {
      out.Put(escape_groups[group][b >> 6], symbol_alphabet[b & 63]);
    }
  }
}

template <class Source, class Sink>
void DecodeUnits(Source& in, Sink& out) {
  Keystream keystream;
  const std::uint64_t m = in.Length();
  // The value of the low symbol read last. A text that ends right after an
  // escape symbol has no low symbol of its own and reuses this one; a text
  // that is a lone escape symbol gets 0, as for a foreign character.
  std::uint8_t low = 0;
  for (std::uint64_t consumed = 0; consumed < m;) {
    unsigned char ch;
    if (!in.Read(ch)) break;
    ++consumed;
    const std::uint8_t slot = escape_slot_table[ch];
    if (slot != 0) {
      // The next character is the low symbol even if it is an escape symbol
      // itself (which then counts as 0).
      unsigned char ch2;
      if (in.Read(ch2)) low = symbol_value_table[ch2];
      ++consumed;
    } else {
      low = symbol_value_table[ch];
    }
    out.Put(static_cast<char>((low + 64 * slot) ^ keystream.Next()));
  }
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

 private:
  const unsigned char* next_;
  const unsigned char* end_;
};

class MemorySink {
 public:
  explicit MemorySink(void* data) : begin_(static_cast<char*>(data)), next_(begin_) {}
  void Put(char a) { *next_++ = a; }
  void Put(char a, char b) {
    next_[0] = a;
    next_[1] = b;
    next_ += 2;
  }
  std::size_t Written() const { return static_cast<std::size_t>(next_ - begin_); }

 private:
  char* begin_;
  char* next_;
};

// `out` must hold 2 * n bytes. Returns the length written.
inline std::size_t EncodeBytes(const void* in, std::size_t n, void* out) {
  MemorySource source(in, n);
  MemorySink sink(out);
  EncodeUnits(source, sink);
  return sink.Written();
}

// `out` must hold m bytes; it may be `in` itself, since a unit is never
// written before all of its characters have been read. Returns the length.
inline std::size_t DecodeBytes(const void* in, std::size_t m, void* out) {
  MemorySource source(in, m);
  MemorySink sink(out);
  DecodeUnits(source, sink);
  return sink.Written();
}

}  // namespace Vornak::detail

#endif  // VORNAK_CORE_HPP
