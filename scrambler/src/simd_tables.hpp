// Lookup tables for the vector kernels, all derived from the format's tables.
#ifndef VORNAK_SIMD_TABLES_HPP
#define VORNAK_SIMD_TABLES_HPP

#include <array>
#include <cstdint>

#include "generator.hpp"
#include "tables.hpp"

namespace Vornak::detail {

// symbol_alphabet as runs of consecutive characters (values 0..25, 26..51,
// 52..61, then 62 and 63 alone), so that a symbol is its value plus the
// offset of its run: row[run(v)] with run() worked out in a few vector steps.
inline constexpr bool kAlphabetInRuns = [] {
  for (int v = 0; v < 63; ++v) {
    const bool run_continues = v != 25 && v != 51 && v != 61 && v != 62;
    if (run_continues && symbol_alphabet[v + 1] != symbol_alphabet[v] + 1) return false;
  }
  return true;
}();
static_assert(kAlphabetInRuns,
              "the vector kernels expect the symbols in runs 0..25, 26..51, 52..61");

inline constexpr std::array<char, 16> alphabet_run_offsets = [] {
  std::array<char, 16> offsets{};
  offsets[0] = static_cast<char>(symbol_alphabet[0] - 0);
  offsets[1] = static_cast<char>(symbol_alphabet[26] - 26);
  for (int v = 52; v < 62; ++v) offsets[v - 50] = static_cast<char>(symbol_alphabet[52] - 52);
  offsets[12] = static_cast<char>(symbol_alphabet[62] - 62);
  offsets[13] = static_cast<char>(symbol_alphabet[63] - 63);
  return offsets;
}();

// j * kPairStep for j = 0..15: the hash inputs of 16 consecutive pairs, less
// that of the first.
alignas(32) inline constexpr std::array<std::uint32_t, 16> pair_offsets = [] {
  std::array<std::uint32_t, 16> offsets{};
  for (std::uint32_t j = 0; j < 16; ++j) offsets[j] = j * kPairStep;
  return offsets;
}();

// The 15 escape symbols at (slot - 1) * 5 + group, so that one byte shuffle
// finds them.
inline constexpr std::array<char, 16> escape_row = [] {
  std::array<char, 16> row{};
  for (int s = 1; s < 4; ++s) {
    for (int g = 0; g < kEscapeGroupCount; ++g) row[(s - 1) * 5 + g] = escape_groups[g][s];
  }
  return row;
}();

// Encoding: 8 bytes give 8 (escape, symbol) pairs in 16 bytes; bit k of the
// mask says whether pair k keeps its escape. The row gathers what is kept.
inline constexpr std::array<std::array<std::uint8_t, 16>, 256> pair_compaction = [] {
  std::array<std::array<std::uint8_t, 16>, 256> rows{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int k = 0; k < 8; ++k) {
      if (mask & (1 << k)) rows[mask][out++] = static_cast<std::uint8_t>(2 * k);
      rows[mask][out++] = static_cast<std::uint8_t>(2 * k + 1);
    }
    while (out < 16) rows[mask][out++] = 0x80;
  }
  return rows;
}();

// Decoding: of 8 characters, those whose bit is set begin a unit.
inline constexpr std::array<std::array<std::uint8_t, 8>, 256> unit_compaction = [] {
  std::array<std::array<std::uint8_t, 8>, 256> rows{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int k = 0; k < 8; ++k) {
      if (mask & (1 << k)) rows[mask][out++] = static_cast<std::uint8_t>(k);
    }
    while (out < 8) rows[mask][out++] = 0x80;
  }
  return rows;
}();

// Given which characters of a 64-character block are escape symbols, finds
// those that are the low symbol of an escape unit: the character after an
// escape symbol that begins a unit. In a run of escape symbols every other
// one begins a unit. `carry` says on entry whether the first character is
// such a low symbol, and on exit whether the first of the next block is.
// (The odd-run technique of simdjson's backslash scanner.)
inline std::uint64_t LowSymbols(std::uint64_t escapes, std::uint64_t& carry) {
  constexpr std::uint64_t even_bits = 0x5555555555555555ull;
  escapes &= ~carry;
  const std::uint64_t follows_escape = escapes << 1 | carry;
  const std::uint64_t odd_starts = escapes & ~even_bits & ~follows_escape;
  std::uint64_t even_sequences;
  carry = __builtin_add_overflow(odd_starts, escapes, &even_sequences);
  return (even_bits ^ (even_sequences << 1)) & follows_escape;
}

}  // namespace Vornak::detail

#endif  // VORNAK_SIMD_TABLES_HPP
