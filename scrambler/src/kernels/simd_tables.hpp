// Lookup tables for the vector kernels, all derived from the format's tables.
#ifndef VORNAK_SIMD_TABLES_HPP
#define VORNAK_SIMD_TABLES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/generator.hpp"
#include "format/tables.hpp"
#include "kernels/kernels.hpp"

// The kernels' small steps are forced inline, so that their vectors stay in
// registers.
#ifndef VORNAK_INLINE
#  define VORNAK_INLINE inline __attribute__((always_inline))
#endif

namespace Vornak::detail {

// symbol_alphabet as runs of consecutive characters (values 0..25, 26..51,
// 52..61, then 62 and 63 alone), so that a symbol is its value plus the
// offset of its run, alphabet_run_offsets[run(v)], with run(v) worked out in
// a few vector steps (Symbols in steps.inc).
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

// Decoding classifies each character by its nibbles, the high one h and the
// low one l, into its code: the value of a symbol, 64 * slot for an escape
// symbol, 0 for any other character (the scalar decoder's symbol_values and
// escape slots in one byte).
//
// Most symbols lie in runs that fill a row h of the character set at one
// offset: their value is c + row_offsets[h], and row_symbols[l] holds
// row_bits[h] for them: bit h - 1 for rows 1..7, none for row 0 (control
// characters, no symbols), so that every entry lies below 128, which the
// x86 kernels' sign test of the two (KeepWhereBitsMeet) takes as positive.
// The rest, the escape symbols and the symbols outside those runs
// ("specials"), are few enough to take one slot each of a 16-entry table at
// (l + special_shift[h]) mod 16; a character is a special when the table
// holds it at that slot.
inline constexpr int kSymbolRows = 8;  // rows 0x00..0x7F; none above

constexpr std::uint8_t CharacterCode(unsigned c) {
  for (int v = 0; v < 64; ++v) {
    if (static_cast<unsigned char>(symbol_alphabet[v]) == c) return static_cast<std::uint8_t>(v);
  }
  return static_cast<std::uint8_t>(64 * escape_slot_table[c]);
}

struct Classification {
  std::array<std::uint8_t, 16> row_offsets{};    // by h
  std::array<std::uint8_t, 16> row_bits{};       // by h: bit h - 1 for rows 1..7
  std::array<std::uint8_t, 16> row_symbols{};    // by l: row_bits[h] where (h, l) is in a run
  std::array<std::uint8_t, 16> special_shift{};  // by h
  // By h, what takes a character to its slot: c + char_shift[h] is
  // l + special_shift[h] below 0x80, and c itself above, out of every
  // slot's reach, so that no nibble of c need be masked first.
  std::array<std::uint8_t, 16> char_shift{};
  std::array<std::uint8_t, 16> special_chars{};  // by slot
  std::array<std::uint8_t, 16> special_codes{};  // by slot
  bool found = false;
};

// Gives rows h..7 shifts under which no two specials share a slot, trying
// shifts in order and backtracking.
constexpr bool PlaceSpecials(const std::array<bool, 128>& special, int h,
                             std::array<int, 16>& owner, std::array<std::uint8_t, 16>& shift) {
  if (h == kSymbolRows) return true;
  for (int candidate = 0; candidate < 16; ++candidate) {
    bool free = true;
    for (int l = 0; l < 16; ++l) {
      if (special[16 * h + l] && owner[(l + candidate) % 16] != 0) free = false;
    }
    if (!free) continue;
    for (int l = 0; l < 16; ++l) {
      if (special[16 * h + l]) owner[(l + candidate) % 16] = 16 * h + l + 1;
    }
    shift[h] = static_cast<std::uint8_t>(candidate);
    if (PlaceSpecials(special, h + 1, owner, shift)) return true;
    for (int l = 0; l < 16; ++l) {
      if (special[16 * h + l]) owner[(l + candidate) % 16] = 0;
    }
  }
  return false;
}

// A row's offset is the one most of its symbols share; its other symbols are
// specials.
inline constexpr Classification classification = [] {
  Classification t;
  std::array<bool, 128> special{};
  for (int h = 0; h < kSymbolRows; ++h) {
    t.row_bits[h] = static_cast<std::uint8_t>(h == 0 ? 0 : 1u << (h - 1));
    std::array<int, 256> votes{};
    for (int l = 0; l < 16; ++l) {
      const unsigned c = 16u * h + l;
      if (is_symbol_table[c]) ++votes[static_cast<std::uint8_t>(CharacterCode(c) - c)];
    }
    for (int offset = 0; offset < 256; ++offset) {
      if (votes[offset] > votes[t.row_offsets[h]])
        t.row_offsets[h] = static_cast<std::uint8_t>(offset);
    }
    for (int l = 0; l < 16; ++l) {
      const unsigned c = 16u * h + l;
      const bool in_run = t.row_bits[h] != 0 && is_symbol_table[c] &&
                          static_cast<std::uint8_t>(CharacterCode(c) - c) == t.row_offsets[h];
      if (in_run) t.row_symbols[l] |= t.row_bits[h];
      special[c] = CharacterCode(c) != 0 && !in_run;
    }
  }
  std::array<int, 16> owner{};  // 1 + the special character in each slot, 0 if free
  t.found = PlaceSpecials(special, 0, owner, t.special_shift);
  for (int h = 0; h < kSymbolRows; ++h) {
    t.char_shift[h] = static_cast<std::uint8_t>(t.special_shift[h] - 16 * h);
  }
  for (int slot = 0; slot < 16; ++slot) {
    // A free slot holds a character above the rows, which no row's shift
    // reaches it with.
    t.special_chars[slot] = owner[slot] != 0 ? static_cast<std::uint8_t>(owner[slot] - 1) : 0xFF;
    t.special_codes[slot] =
        owner[slot] != 0 ? CharacterCode(static_cast<unsigned>(owner[slot] - 1)) : 0;
  }
  return t;
}();

// The code of each ASCII character, for ISAs with 64-entry lookups: two of
// them cover it, and what lies above finds 0.
alignas(16) inline constexpr std::array<std::uint8_t, 128> character_codes = [] {
  std::array<std::uint8_t, 128> codes{};
  for (unsigned c = 0; c < 128; ++c) codes[c] = CharacterCode(c);
  return codes;
}();

// The set bits of each byte, for ISAs without a scalar popcount.
inline constexpr std::array<std::uint8_t, 256> bit_counts = [] {
  std::array<std::uint8_t, 256> counts{};
  for (unsigned b = 0; b < 256; ++b) counts[b] = static_cast<std::uint8_t>(__builtin_popcount(b));
  return counts;
}();

// For ISAs with 64-entry lookups: 3 * draw - 1 for the draw (0..4) that
// each value of 6 bits gives (see DrawFromHash), and the 15 escape symbols
// at 3 * group + slot - 1, so that one shift-and-add of a byte's top two
// bits (its slot) to that indexes one 16-entry lookup. Slot 0 takes no
// escape; its index, 3 * group - 1, finds what it may.
alignas(16) inline constexpr std::array<std::uint8_t, 64> draw_of_bits_by_3 = [] {
  std::array<std::uint8_t, 64> draws{};
  for (unsigned bits = 0; bits < 64; ++bits) {
    draws[bits] = static_cast<std::uint8_t>(3 * DrawFromHash(bits, 0) - 1);
  }
  return draws;
}();
alignas(16) inline constexpr std::array<char, 16> escape_by_group = [] {
  std::array<char, 16> row{};
  for (int g = 0; g < kEscapeGroupCount; ++g) {
    for (int s = 1; s < 4; ++s) row[3 * g + s - 1] = escape_groups[g][s];
  }
  return row;
}();

// The vector decoders' steps for one character, as scalar code.
constexpr std::uint8_t ClassifiedCode(unsigned c) {
  const unsigned h = c >> 4;
  const unsigned l = c & 15;
  const auto value = static_cast<std::uint8_t>(c + classification.row_offsets[h]);
  const bool in_run = (classification.row_symbols[l] & classification.row_bits[h]) != 0;
  const unsigned slot = (l + classification.special_shift[h]) & 15;
  const bool special = classification.special_chars[slot] == c;
  return static_cast<std::uint8_t>((in_run ? value : 0) |
                                   (special ? classification.special_codes[slot] : 0));
}

// The same as the vector decoders take it, by the character and its high
// nibble, the special's code selected over the run's value, with the lookups
// of an x86 byte shuffle (an index of 0x80 or more finds 0), or with
// `wrapped`, of NEON's Lookup16Wrapped (index mod 16).
constexpr std::uint8_t ClassifiedCodeByChar(unsigned c, bool wrapped) {
  const auto lookup = [wrapped](const std::array<std::uint8_t, 16>& table, unsigned index) {
    index &= 0xFF;
    return !wrapped && index >= 0x80 ? std::uint8_t{0} : table[index & 15];
  };
  const unsigned h = c >> 4;
  const auto value = static_cast<std::uint8_t>(c + classification.row_offsets[h]);
  const bool in_run = (lookup(classification.row_symbols, c) & classification.row_bits[h]) != 0;
  const unsigned slot = c + classification.char_shift[h];
  const bool special = lookup(classification.special_chars, slot) == c;
  return special ? lookup(classification.special_codes, slot) : in_run ? value : std::uint8_t{0};
}

inline constexpr bool kClassificationExact = [] {
  if (!classification.found) return false;
  for (const std::uint8_t bits : classification.row_symbols) {
    if (bits >= 0x80) return false;  // negative to x86's sign test
  }
  for (unsigned c = 0; c < 256; ++c) {
    if (ClassifiedCode(c) != CharacterCode(c)) return false;
    if (ClassifiedCodeByChar(c, false) != CharacterCode(c)) return false;
    if (ClassifiedCodeByChar(c, true) != CharacterCode(c)) return false;
  }
  return true;
}();
static_assert(kClassificationExact,
              "the vector decoders cannot classify these tables: too many symbols outside runs");

// For the fault scan: the characters of one kind by nibbles, bit h of entry
// l set when the character 16 * h + l is of that kind. Both tables hold only
// ASCII; a byte of 0x80 or above finds no bit in high_nibble_bits.
constexpr std::array<std::uint8_t, 16> NibbleTable(const std::array<bool, 256>& of_kind) {
  std::array<std::uint8_t, 16> table{};
  for (unsigned c = 0; c < 0x80; ++c) {
    if (of_kind[c]) table[c & 15] |= static_cast<std::uint8_t>(1u << (c >> 4));
  }
  return table;
}
inline constexpr std::array<std::uint8_t, 16> symbol_nibbles = NibbleTable(is_symbol_table);
inline constexpr std::array<std::uint8_t, 16> escape_nibbles = NibbleTable([] {
  std::array<bool, 256> escapes{};
  for (unsigned c = 0; c < 256; ++c) escapes[c] = escape_slot_table[c] != 0;
  return escapes;
}());
inline constexpr std::array<std::uint8_t, 16> high_nibble_bits = {1, 2, 4, 8, 16, 32, 64, 128};

// j * kHashStep for j = 0..15: the hash inputs of 16 consecutive hashes of
// draws, less that of the first.
alignas(64) inline constexpr std::array<std::uint32_t, 16> hash_offsets = [] {
  std::array<std::uint32_t, 16> offsets{};
  for (std::uint32_t j = 0; j < 16; ++j) offsets[j] = j * kHashStep;
  return offsets;
}();

// For draws that come as draws (the first draws of a seed, 0..4), on ISAs
// without 64-entry lookups: the 15 escape symbols at (slot - 1) * 5 + group,
// so that one byte shuffle finds them.
inline constexpr std::array<char, 16> escape_row = [] {
  std::array<char, 16> row{};
  for (int s = 1; s < 4; ++s) {
    for (int g = 0; g < kEscapeGroupCount; ++g) row[(s - 1) * 5 + g] = escape_groups[g][s];
  }
  return row;
}();

// Where the escape symbols of a byte's slot begin in escape_row, by the
// byte's high nibble (slot = nibble / 4); negative for slot 0, which has
// none, so that adding a group (0..4) keeps it negative and a shuffle gives 0.
inline constexpr std::array<char, 16> escape_row_starts = [] {
  std::array<char, 16> starts{};
  for (int h = 0; h < 16; ++h) starts[h] = static_cast<char>(h < 4 ? -128 : (h / 4 - 1) * 5);
  return starts;
}();

// For ISAs without 64-entry lookups, the escape symbol by one 16-entry
// lookup of 5 * y / 64, where y is a draw's 6 bits plus the byte's top two
// bits (its slot, times 64): that is 5 * slot + group (see DrawFromHash),
// 5..19 for slots 1..3, of which a byte shuffle takes the low 4 bits, so
// 16..19 share lanes 0..3 with slot 0, which takes no escape.
inline constexpr std::array<char, 16> escape_by_index = [] {
  std::array<char, 16> row{};
  for (int s = 1; s < 4; ++s) {
    for (int g = 0; g < kEscapeGroupCount; ++g) row[(5 * s + g) % 16] = escape_groups[g][s];
  }
  return row;
}();

static_assert(
    [] {
      for (unsigned bits = 0; bits < 64; ++bits) {
        for (unsigned s = 1; s < 4; ++s) {
          if (5 * (bits + 64 * s) / 64 != 5 * s + 5 * bits / 64) return false;
        }
      }
      return true;
    }(),
    "5 * y / 64 is 5 * slot + draw");

// Encoding: 8 bytes give 8 (escape, symbol) pairs in 16 bytes; bit k of the
// mask says whether pair k keeps its escape. The row gathers what is kept.
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, 256> pair_compaction = [] {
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

// The length of the units a row of pair_compaction gathers, 8 and the set
// bits of its mask, at the row's own offset in a table of the same stride:
// the offset that finds a row finds its length, one load added to the
// output's end in place of a count and an add (ISAs without a scalar
// popcount have no count to save).
alignas(16) inline constexpr std::array<std::array<std::uint64_t, 2>, 256> group_lengths = [] {
  std::array<std::array<std::uint64_t, 2>, 256> lengths{};
  for (unsigned mask = 0; mask < 256; ++mask) lengths[mask][0] = 8 + __builtin_popcount(mask);
  return lengths;
}();
static_assert(sizeof(group_lengths[0]) == sizeof(pair_compaction[0]), "one stride");

// The length at byte offset `row` (a mask times 16) of group_lengths.
inline std::size_t GroupLength(std::size_t row) {
  std::uint64_t length;
  std::memcpy(&length, reinterpret_cast<const unsigned char*>(group_lengths.data()) + row, 8);
  return static_cast<std::size_t>(length);
}

// The same for exact stores: the row's first 8 lanes gather the first 8
// bytes kept, its last 8 the last 8, so that one shuffle gives both stores.
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, 256> pair_ends = [] {
  std::array<std::array<std::uint8_t, 16>, 256> rows{};
  for (int mask = 0; mask < 256; ++mask) {
    const int length = 8 + __builtin_popcount(static_cast<unsigned>(mask));
    for (int k = 0; k < 8; ++k) {
      rows[mask][k] = pair_compaction[mask][k];
      rows[mask][8 + k] = pair_compaction[mask][length - 8 + k];
    }
  }
  return rows;
}();

// Decoding: of 8 characters, those whose bit is set begin a unit. The row
// gathers their lanes, those of the low 8 of a vector (row 0) or of its high
// 8 (row 1), to the front; lanes that hold no unit get an index with the top
// bit set, which the shuffle clears and a blend tells.
inline constexpr std::array<std::array<std::array<std::uint8_t, 8>, 256>, 2> unit_compaction = [] {
  std::array<std::array<std::array<std::uint8_t, 8>, 256>, 2> rows{};
  for (int half = 0; half < 2; ++half) {
    for (int mask = 0; mask < 256; ++mask) {
      int out = 0;
      for (int k = 0; k < 8; ++k) {
        if (mask & (1 << k)) rows[half][mask][out++] = static_cast<std::uint8_t>(8 * half + k);
      }
      while (out < 8) rows[half][mask][out++] = 0x80;
    }
  }
  return rows;
}();

// Decoding of well-formed text, where no escape symbol follows another: of
// 8 pairs of characters, row b gathers the first byte of each and the second
// of those whose bit is set (the pairs with no escape symbol, which hold two
// units); the rest cleared. A row's length lies in group_lengths at the same
// offset.
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, 256> pair_units = [] {
  std::array<std::array<std::uint8_t, 16>, 256> rows{};
  for (int mask = 0; mask < 256; ++mask) {
    int out = 0;
    for (int w = 0; w < 8; ++w) {
      rows[mask][out++] = static_cast<std::uint8_t>(2 * w);
      if (mask & (1 << w)) rows[mask][out++] = static_cast<std::uint8_t>(2 * w + 1);
    }
    while (out < 16) rows[mask][out++] = 0x80;
  }
  return rows;
}();
static_assert(sizeof(group_lengths[0]) == sizeof(pair_units[0]), "one stride");

// For texts whose units fit one vector: row b holds unit_compaction[0][b]
// at lanes 16..23 between cleared lanes, so that 16 bytes loaded c before
// lane 16 give the row moved up by c lanes, which puts a group's units after
// the c units before them in one shuffle.
alignas(32) inline constexpr std::array<std::array<std::uint8_t, 32>, 256> placed_unit_rows = [] {
  std::array<std::array<std::uint8_t, 32>, 256> rows{};
  for (int mask = 0; mask < 256; ++mask) {
    for (int k = 0; k < 32; ++k) {
      rows[mask][k] = k >= 16 && k < 24 ? unit_compaction[0][mask][k - 16] : 0x80;
    }
  }
  return rows;
}();

// Row c moves the first bytes of a vector up by c lanes, clearing the lanes
// below c and above c + 7: two compacted groups of units become one run.
alignas(16) inline constexpr std::array<std::array<std::uint8_t, 16>, 9> lanes_up = [] {
  std::array<std::array<std::uint8_t, 16>, 9> rows{};
  for (int c = 0; c <= 8; ++c) {
    for (int k = 0; k < 16; ++k) {
      rows[c][k] = static_cast<std::uint8_t>(k >= c && k < c + 8 ? k - c : 0x80);
    }
  }
  return rows;
}();

// Loaded from byte k on: the shuffle that moves bytes k.. of a vector to its
// front (see StoreExact).
alignas(16) inline constexpr std::array<std::uint8_t, 32> byte_indices = [] {
  std::array<std::uint8_t, 32> indices{};
  for (int k = 0; k < 32; ++k) indices[k] = static_cast<std::uint8_t>(k);
  return indices;
}();

// Given which characters of a 64-character block are escape symbols, finds
// those that are the low symbol of an escape unit: the character after an
// escape symbol that begins a unit. In a run of escape symbols every other
// one begins a unit. `carry` says on entry whether the first character is
// such a low symbol, and on exit whether the first of the next block is.
// (The odd-run technique of simdjson's backslash scanner.)
//
// Written once over the kind of register that holds the lanes' bits:
// `Bits` gives Type, And, AndNot (a & ~b), Or, Xor, ShiftUp (by one lane),
// the constants Even and Odd (every other lane from lane 0 or 1), and
// AddWithin: a + b where a's bits lie within b's, its carry out set in
// `carry` as lane 0. The odd starts of runs that add up to their run's end
// carry out of the run; the sum's bits, moved on by one, end the runs of
// even length.
template <class Bits>
inline typename Bits::Type PairRunsOf(typename Bits::Type escapes, typename Bits::Type& carry) {
  using B = Bits;
  const auto alone = B::AndNot(escapes, carry);
  const auto follows_escape = B::Or(B::ShiftUp(alone), carry);
  const auto odd_starts = B::AndNot(B::And(alone, B::Odd()), follows_escape);
  const auto even_sequences = B::AddWithin(odd_starts, alone, carry);
  return B::And(B::Xor(B::Even(), B::ShiftUp(even_sequences)), follows_escape);
}

// The operations of PairRunsOf on a general register.
template <class Word>
struct WordBits {
  using Type = Word;
  static Word And(Word a, Word b) { return a & b; }
  static Word AndNot(Word a, Word b) { return a & ~b; }
  static Word Or(Word a, Word b) { return a | b; }
  static Word Xor(Word a, Word b) { return a ^ b; }
  static Word ShiftUp(Word a) { return static_cast<Word>(a << 1); }
  static Word Even() { return static_cast<Word>(0x5555555555555555ull); }
  static Word Odd() { return static_cast<Word>(0xAAAAAAAAAAAAAAAAull); }
  static Word AddWithin(Word a, Word b, Word& carry) {
    Word sum;
    carry = __builtin_add_overflow(a, b, &sum);
    return sum;
  }
};

// PairRunsOf on a general register of 32 or 64 lanes.
template <class Word>
inline Word LowSymbolsOf(Word escapes, Word& carry) {
  return PairRunsOf<WordBits<Word>>(escapes, carry);
}

// A well-formed text has no runs: each escape symbol stands alone before its
// symbol, so the low symbols are the characters after the escape symbols and
// the carry is the last character, a few steps in place of the whole
// arithmetic on the chain from block to block. LoneEscapeSymbols tells
// whether that holds for `escapes` after `carry`, and if so sets `low` and
// `carry` as LowSymbols would.
inline bool LoneEscapeSymbols(std::uint64_t escapes, std::uint64_t& carry, std::uint64_t& low) {
  low = escapes << 1 | carry;
  if ((escapes & low) != 0) return false;
  carry = escapes >> 63;
  return true;
}

// On 64 characters; 32-bit builds take the two halves in turn, in their
// own registers, the carry passing from one to the next as between blocks.
inline std::uint64_t LowSymbols(std::uint64_t escapes, std::uint64_t& carry) {
  std::uint64_t lone;
  if (__builtin_expect(LoneEscapeSymbols(escapes, carry, lone), 1)) return lone;
  if constexpr (k32BitBuild) {
    auto half_carry = static_cast<std::uint32_t>(carry);
    const std::uint32_t low = LowSymbolsOf(static_cast<std::uint32_t>(escapes), half_carry);
    const std::uint32_t high = LowSymbolsOf(static_cast<std::uint32_t>(escapes >> 32), half_carry);
    carry = half_carry;
    return static_cast<std::uint64_t>(high) << 32 | low;
  } else {
    return LowSymbolsOf(escapes, carry);
  }
}

}  // namespace Vornak::detail

#endif  // VORNAK_SIMD_TABLES_HPP
