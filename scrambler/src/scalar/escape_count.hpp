// How many bytes of a text take an escape symbol: those whose top two bits
// differ from the keystream byte's at their position. With the text's
// length, that is the exact length of its encoding.
#ifndef VORNAK_ESCAPE_COUNT_HPP
#define VORNAK_ESCAPE_COUNT_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/keystream.hpp"

namespace Vornak::detail {

// The escapes among the n bytes at `in`, the first at keystream index `key`,
// eight bytes a step: bit 6 of each byte of in ^ keystream is moved onto its
// bit 7 and the two are or-ed there, so a byte counts once whatever the byte
// order of the word.
inline std::size_t CountEscapesPortable(const unsigned char* in, std::size_t n, std::size_t key) {
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  std::size_t escapes = 0;
  std::size_t i = 0;
  for (; n - i >= 8; i += 8) {
    std::uint64_t bytes;
    std::uint64_t keys;
    std::memcpy(&bytes, in + i, 8);
    std::memcpy(&keys, keystream_wide.data() + key, 8);
    const std::uint64_t x = bytes ^ keys;
    escapes += static_cast<std::size_t>(__builtin_popcountll((x | x << 1) & kTopBits));
    key += 8;  // within the spill of the table
    if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
  }
  for (; i < n; ++i) {
    escapes += static_cast<std::size_t>(((in[i] ^ keystream_wide[key]) & 0xC0) != 0);
    ++key;
  }
  return escapes;
}

}  // namespace Vornak::detail

#endif  // VORNAK_ESCAPE_COUNT_HPP
