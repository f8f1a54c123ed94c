// The SSE4.1 kernel: 16 bytes per step when encoding, 64 characters when
// decoding.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core.hpp"
#include "kernels.hpp"
#include "simd_tables.hpp"

namespace Vornak::detail {
namespace {

#include "simd128.inc"

VORNAK_INLINE __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// The hash inputs seed + (pair + j) * step of 8 pairs, j = 0..7, for the
// 16 draws from `index` (even) on; a block moves them on by 8 pairs.
struct PairLanes {
  __m128i lanes[2];
  PairLanes(std::uint32_t seed, std::uint64_t index) {
    const __m128i base =
        _mm_set1_epi32(static_cast<int>(seed + static_cast<std::uint32_t>(index >> 1) * kPairStep));
    lanes[0] = _mm_add_epi32(base, Load(pair_offsets.data()));
    lanes[1] = _mm_add_epi32(base, Load(pair_offsets.data() + 4));
  }
  VORNAK_INLINE void Advance() {
    const __m128i step = _mm_set1_epi32(static_cast<int>(8 * kPairStep));
    lanes[0] = _mm_add_epi32(lanes[0], step);
    lanes[1] = _mm_add_epi32(lanes[1], step);
  }
};

// The 16 draws, scaled to 0..4 (see DrawFromHash).
VORNAK_INLINE __m128i Draws(const PairLanes& pairs) {
  const __m128i five = _mm_set1_epi16(kEscapeGroupCount);
  const __m128i low = _mm_mulhi_epu16(DrawMix4(pairs.lanes[0]), five);
  const __m128i high = _mm_mulhi_epu16(DrawMix4(pairs.lanes[1]), five);
  return _mm_packus_epi16(low, high);
}

// symbol_alphabet[v] for v in 0..63: v plus the offset of its run. The run
// index is 0 up to 25, 1 up to 51, then 2.. for each value from 52 on.
VORNAK_INLINE __m128i Symbols(__m128i v) {
  const __m128i run =
      _mm_sub_epi8(_mm_subs_epu8(v, _mm_set1_epi8(51)), _mm_cmpgt_epi8(v, _mm_set1_epi8(25)));
  return _mm_add_epi8(v, _mm_shuffle_epi8(Load(alphabet_run_offsets.data()), run));
}

// The code of each character (see symbol_code_nibbles): a table row per
// high nibble 2..7, where all symbols and escape symbols lie.
VORNAK_INLINE __m128i Codes(__m128i chars) {
  const __m128i low = _mm_and_si128(chars, _mm_set1_epi8(0x0F));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(chars, 4), _mm_set1_epi8(0x0F));
  __m128i codes = _mm_setzero_si128();
  for (int h = 2; h < 8; ++h) {
    const __m128i row = _mm_shuffle_epi8(Load(symbol_code_nibbles[h].data()), low);
    codes = _mm_or_si128(
        codes, _mm_and_si128(row, _mm_cmpeq_epi8(high, _mm_set1_epi8(static_cast<char>(h)))));
  }
  return codes;
}

// The (escape, symbol) pairs of the 16 bytes `x`, the first at keystream
// index `key` and at the draws of `pairs`: those of bytes 0..7 in pairs_of[0],
// of 8..15 in pairs_of[1]. Returns the bytes that need an escape.
VORNAK_INLINE unsigned EncodePairs(__m128i x, std::size_t key, const PairLanes& pairs,
                                   __m128i (&pairs_of)[2]) {
  const __m128i b = _mm_xor_si128(x, Load(keystream_wide.data() + key));
  const __m128i slot = _mm_and_si128(_mm_srli_epi16(b, 6), _mm_set1_epi8(3));
  // (slot - 1) * 5 + group; negative, so shuffled to 0, where slot is 0.
  const __m128i index = _mm_add_epi8(_mm_add_epi8(_mm_slli_epi16(slot, 2), slot),
                                     _mm_add_epi8(Draws(pairs), _mm_set1_epi8(-5)));
  const __m128i escapes = _mm_shuffle_epi8(Load(escape_row.data()), index);
  const __m128i symbols = Symbols(_mm_and_si128(b, _mm_set1_epi8(63)));
  pairs_of[0] = _mm_unpacklo_epi8(escapes, symbols);
  pairs_of[1] = _mm_unpackhi_epi8(escapes, symbols);
  return ~_mm_movemask_epi8(_mm_cmpeq_epi8(slot, _mm_setzero_si128())) & 0xFFFF;
}

// Encodes the 16 bytes at `in` into `out`, which takes 40 bytes. Returns the
// end of the units; `escaped` gets the bytes that needed an escape.
VORNAK_INLINE char* EncodeBlock(const unsigned char* in, char* out, std::size_t key,
                                const PairLanes& pairs, unsigned& escaped) {
  __m128i pairs_of[2];
  escaped = EncodePairs(Load(in), key, pairs, pairs_of);
  out = PutPairs(out, pairs_of[0], escaped & 0xFF);
  return PutPairs(out, pairs_of[1], escaped >> 8);
}

// Decodes the 64 characters at `in` (reading 16 more), writing the units that
// begin at a bit of `valid`. `codes` holds the codes of the first 16 on entry
// and of the 16 after the block on exit.
VORNAK_INLINE unsigned char* DecodeBlock(const char* in, __m128i& codes_ahead, std::uint64_t& carry,
                                         std::uint64_t valid, unsigned char* out) {
  __m128i codes[5];
  codes[0] = codes_ahead;
  for (int k = 1; k < 5; ++k) codes[k] = Codes(Load(in + 16 * k));
  codes_ahead = codes[4];
  std::uint64_t escapes = 0;
  __m128i plain[4];  // lanes that hold no escape symbol
  for (int k = 0; k < 4; ++k) {
    plain[k] = _mm_cmpeq_epi8(_mm_and_si128(codes[k], _mm_set1_epi8(static_cast<char>(0xC0))),
                              _mm_setzero_si128());
    escapes |= static_cast<std::uint64_t>(~_mm_movemask_epi8(plain[k]) & 0xFFFF) << (16 * k);
  }
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & valid;
  for (int k = 0; k < 4; ++k) {
    // A unit's value: its code, plus the low symbol's value for an escape.
    const __m128i following = _mm_alignr_epi8(codes[k + 1], codes[k], 1);
    const __m128i low = _mm_andnot_si128(plain[k], _mm_and_si128(following, _mm_set1_epi8(63)));
    const __m128i units = _mm_add_epi8(codes[k], low);
    const auto lane_starts = static_cast<unsigned>(starts >> (16 * k));
    out = PutUnits(out, units, lane_starts & 0xFF);
    out = PutUnits(out, _mm_srli_si128(units, 8), (lane_starts >> 8) & 0xFF);
  }
  return out;
}

constexpr std::size_t kEncodeBlock = 16;
constexpr std::size_t kDecodeAhead = 16;  // characters read after a block
constexpr std::size_t kLastBlock = 64;

__m128i FirstCodes(const char* in) {
  return Codes(Load(in));
}

// The last block of a padded copy, which has room for what a block reads
// ahead.
VORNAK_INLINE unsigned char* DecodeLast(const char* in, std::uint64_t& carry, std::uint64_t valid,
                                        unsigned char* out) {
  __m128i codes = FirstCodes(in);
  return DecodeBlock(in, codes, carry, valid, out);
}
// Texts of 16 to 31 characters, straight from the caller's buffer: the first
// 16 as loaded, the rest from a load that ends where the text ends, moved to
// the front (rest_to_front). The character after the text stands in for the
// low symbol a final escape symbol lacks: the one before that escape symbol.

// For a load of 16 bytes that ends where a text ends: row r moves its last r
// bytes to the front and clears the others.
inline constexpr std::array<std::array<std::uint8_t, 16>, 16> rest_to_front = [] {
  std::array<std::array<std::uint8_t, 16>, 16> rows{};
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 16; ++k) rows[r][k] = static_cast<std::uint8_t>(k < r ? k + 16 - r : 0x80);
  }
  return rows;
}();

alignas(16) inline constexpr std::array<std::uint8_t, 32> byte_indices = [] {
  std::array<std::uint8_t, 32> indices{};
  for (int k = 0; k < 32; ++k) indices[k] = static_cast<std::uint8_t>(k);
  return indices;
}();

// Stores the first `length` (at most 16) bytes of `v` at `out` and nothing
// else, in two overlapping stores.
VORNAK_INLINE void StoreExact(char* out, __m128i v, std::size_t length) {
  if (length >= 8) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), v);
    const __m128i last = _mm_shuffle_epi8(v, Load(byte_indices.data() + length - 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + length - 8), last);
  } else if (length >= 4) {
    const int first = _mm_cvtsi128_si32(v);
    const int last = _mm_cvtsi128_si32(_mm_shuffle_epi8(v, Load(byte_indices.data() + length - 4)));
    std::memcpy(out, &first, 4);
    std::memcpy(out + length - 4, &last, 4);
  } else {
    const auto bytes = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
    for (std::size_t k = 0; k < length; ++k) out[k] = static_cast<char>(bytes >> (8 * k));
  }
}

// Texts of fewer than 24 bytes: straight from the caller's buffer where it
// holds 16 bytes or more (see rest_to_front), and straight into `out` with
// stores of exactly the units' length.
std::size_t EncodeShort(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator, Keystream& keystream) {
  std::size_t i = 0;
  char* o = out;
  if ((generator.index & 1) && n > 0) {
    o += EncodeScalar(in, 1, o, generator, keystream);
    i = 1;
  }
  PairLanes pairs(generator.seed, generator.index);
  while (i < n) {
    const std::size_t chunk = std::min<std::size_t>(n - i, 16);
    __m128i x;
    if (chunk == 16) {
      x = Load(in + i);
    } else if (n >= 16) {
      x = _mm_shuffle_epi8(Load(in + n - 16), Load(rest_to_front[chunk].data()));
    } else {
      unsigned char block[16] = {};
      CopySmall(block, in + i, chunk);
      x = Load(block);
    }
    __m128i pairs_of[2];
    const unsigned escaped =
        EncodePairs(x, keystream.index(), pairs, pairs_of) & ((1u << chunk) - 1);
    for (std::size_t g = 0; g < 2 && 8 * g < chunk; ++g) {
      const unsigned group = (escaped >> (8 * g)) & 0xFF;
      const std::size_t length =
          std::min<std::size_t>(chunk - 8 * g, 8) + __builtin_popcount(group);
      const __m128i order = Load(pair_compaction[group].data());
      StoreExact(o, _mm_shuffle_epi8(pairs_of[g], order), length);
      o += length;
    }
    i += chunk;
    generator.index += chunk;
    keystream.Skip(chunk);
    pairs.Advance();
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t DecodeShort(const char* in, std::size_t m, unsigned char* out) {
  if (m < 16) return DecodeScalarUnits(in, m, out);
  const auto r = static_cast<int>(m - 16);
  const __m128i lane_after =
      _mm_cmpeq_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                     _mm_set1_epi8(static_cast<char>(r)));
  const __m128i rest =
      _mm_or_si128(_mm_shuffle_epi8(Load(in + m - 16), Load(rest_to_front[r].data())),
                   _mm_and_si128(_mm_set1_epi8(in[m - 2]), lane_after));
  const __m128i codes[2] = {Codes(Load(in)), Codes(rest)};
  __m128i plain[2];
  std::uint64_t escapes = 0;
  for (int k = 0; k < 2; ++k) {
    plain[k] = _mm_cmpeq_epi8(_mm_and_si128(codes[k], _mm_set1_epi8(static_cast<char>(0xC0))),
                              _mm_setzero_si128());
    escapes |= static_cast<std::uint64_t>(~_mm_movemask_epi8(plain[k]) & 0xFFFF) << (16 * k);
  }
  std::uint64_t carry = 0;
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & ((1ull << m) - 1);
  const __m128i following[2] = {_mm_alignr_epi8(codes[1], codes[0], 1),
                                _mm_srli_si128(codes[1], 1)};
  unsigned char* o = out;
  for (int k = 0; k < 2; ++k) {
    const __m128i low = _mm_andnot_si128(plain[k], _mm_and_si128(following[k], _mm_set1_epi8(63)));
    const __m128i units = _mm_add_epi8(codes[k], low);
    const auto lane_starts = static_cast<unsigned>(starts >> (16 * k));
    o = PutUnits(o, units, lane_starts & 0xFF);
    o = PutUnits(o, _mm_srli_si128(units, 8), (lane_starts >> 8) & 0xFF);
  }
  return static_cast<std::size_t>(o - out);
}

#include "kernel_loops.inc"

}  // namespace

extern const Kernel sse41_kernel = {"sse4.1", EncodeBlocks, Decode};

// For the AVX2 kernel's short texts.
std::size_t sse41_decode_units(const char* in, std::size_t m, unsigned char* out) {
  return GatherUnits(in, m, out);
}

}  // namespace Vornak::detail
