// The SSE4.1 kernel: 16 bytes per step when encoding, 64 characters when
// decoding.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core.hpp"
#include "kernels.hpp"
#include "simd_tables.hpp"
#include "text_length.hpp"

namespace Vornak::detail {
namespace {

#include "simd128.inc"

VORNAK_INLINE __m128i Load(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

VORNAK_INLINE void Store(void* p, __m128i v) {
  _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

VORNAK_INLINE __m128i Xor(__m128i a, __m128i b) {
  return _mm_xor_si128(a, b);
}

VORNAK_INLINE __m128i Lowest(__m128i a, __m128i b) {
  return _mm_min_epu8(a, b);
}

// Which lanes are 0, as bits.
VORNAK_INLINE unsigned ZeroLanes(__m128i v) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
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

// The code of each character (see classification): its value if it is in
// a run of its row, or what the specials' table holds for it.
VORNAK_INLINE __m128i Codes(__m128i chars) {
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(chars, 4), nibble);
  const __m128i low = _mm_and_si128(chars, nibble);
  const __m128i slot =
      _mm_add_epi8(low, _mm_shuffle_epi8(Load(classification.special_shift.data()), high));
  const __m128i special =
      _mm_cmpeq_epi8(_mm_shuffle_epi8(Load(classification.special_chars.data()), slot), chars);
  const __m128i special_codes =
      _mm_and_si128(_mm_shuffle_epi8(Load(classification.special_codes.data()), slot), special);
  const __m128i values =
      _mm_add_epi8(chars, _mm_shuffle_epi8(Load(classification.row_offsets.data()), high));
  const __m128i outside = _mm_cmpeq_epi8(
      _mm_and_si128(_mm_shuffle_epi8(Load(classification.row_symbols.data()), low),
                    _mm_shuffle_epi8(Load(classification.row_bits.data()), high)),
      _mm_setzero_si128());
  return _mm_or_si128(_mm_andnot_si128(outside, values), special_codes);
}

// The top bit of each lane set where the code is an escape symbol's (64 or
// more).
VORNAK_INLINE __m128i EscapeBits(__m128i codes) {
  return _mm_adds_epu8(codes, _mm_set1_epi8(64));
}

// Which lanes hold an escape symbol, as bits.
VORNAK_INLINE unsigned EscapeLanes(__m128i codes) {
  return static_cast<unsigned>(_mm_movemask_epi8(EscapeBits(codes)));
}

// A unit's value: its code, plus the low symbol's value for an escape, which
// `following` (the codes one lane on) holds.
VORNAK_INLINE __m128i UnitValues(__m128i codes, __m128i following) {
  return _mm_add_epi8(codes, _mm_blendv_epi8(_mm_setzero_si128(),
                                             _mm_and_si128(following, _mm_set1_epi8(63)),
                                             EscapeBits(codes)));
}

// The (escape, symbol) pairs of the 16 bytes `x`, the first at keystream
// index `key` and at the draws of `pairs`: those of bytes 0..7 in pairs_of[0],
// of 8..15 in pairs_of[1]. Returns the bytes that need an escape.
VORNAK_INLINE unsigned EncodePairs(__m128i x, std::size_t key, __m128i draws,
                                   __m128i (&pairs_of)[2]) {
  const __m128i b = _mm_xor_si128(x, Load(keystream_wide.data() + key));
  const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), _mm_set1_epi8(0x0F));
  const __m128i index = _mm_add_epi8(_mm_shuffle_epi8(Load(escape_row_starts.data()), high), draws);
  const __m128i escapes = _mm_shuffle_epi8(Load(escape_row.data()), index);
  const __m128i symbols = Symbols(_mm_and_si128(b, _mm_set1_epi8(63)));
  pairs_of[0] = _mm_unpacklo_epi8(escapes, symbols);
  pairs_of[1] = _mm_unpackhi_epi8(escapes, symbols);
  // Bytes of 64 or more, slots 1..3, reach the top bit.
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_adds_epu8(b, _mm_set1_epi8(0x40))));
}

// Encodes the 16 bytes at `in` into `out`, which takes 40 bytes. Returns the
// end of the units; `escaped` gets the bytes that needed an escape.
VORNAK_INLINE char* EncodeBlock(const unsigned char* in, char* out, std::size_t key,
                                const PairLanes& pairs, unsigned& escaped) {
  __m128i pairs_of[2];
  escaped = EncodePairs(Load(in), key, Draws(pairs), pairs_of);
  out = PutPairs(out, pairs_of[0], escaped & 0xFF);
  return PutPairs(out, pairs_of[1], escaped >> 8);
}

// Decodes the 64 characters at `in` (reading 16 more): the units that begin
// at a bit of `valid` go to `out` (see PutUnits). `codes` holds the codes
// of the first 16 on entry and of the 16 after the block on exit. Returns
// false if it stopped at a byte 0.
template <bool kStopAtNul, bool kExact>
VORNAK_INLINE bool DecodeBlock(const char* in, __m128i& codes_ahead, std::uint64_t& carry,
                               std::uint64_t valid, unsigned char*& out, Keystream& keystream) {
  __m128i codes[5];
  codes[0] = codes_ahead;
  for (int k = 1; k < 5; ++k) codes[k] = Codes(Load(in + 16 * k));
  codes_ahead = codes[4];
  std::uint64_t escapes = 0;
  for (int k = 0; k < 4; ++k) escapes |= static_cast<std::uint64_t>(EscapeLanes(codes[k])) << (16 * k);
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & valid;
  BlockUnits<4> units;
  for (int k = 0; k < 4; ++k) units.vectors[k] = UnitValues(codes[k], _mm_alignr_epi8(codes[k + 1], codes[k], 1));
  return PutUnits<4, kStopAtNul, kExact>(units, starts, out, keystream);
}

constexpr std::size_t kEncodeBlock = 16;
constexpr std::size_t kDecodeAhead = 16;  // characters read after a block
constexpr std::size_t kLastBlock = 64;

__m128i FirstCodes(const char* in) {
  return Codes(Load(in));
}

// The last block of a padded copy, which has room for what a block reads
// ahead.
template <bool kStopAtNul>
VORNAK_INLINE bool DecodeLast(const char* in, std::uint64_t& carry, std::uint64_t valid,
                              unsigned char*& out, Keystream& keystream) {
  __m128i codes = FirstCodes(in);
  return DecodeBlock<kStopAtNul, true>(in, codes, carry, valid, out, keystream);
}

// Texts of 16 to 31 characters, straight from the caller's buffer: the first
// 16 as loaded, the rest from a load that ends where the text ends, moved to
// the front (rest_to_front). The character after the text stands in for the
// low symbol a final escape symbol lacks: the one before that escape symbol.

// For two loads of the first and the last 8 (or 4) bytes of a text of n
// bytes, side by side in a vector's halves: row n puts the text's bytes in
// order in the first n lanes and clears the others.
inline constexpr std::array<std::array<std::uint8_t, 16>, 16> joined_ends = [] {
  std::array<std::array<std::uint8_t, 16>, 16> rows{};
  for (int n = 0; n < 16; ++n) {
    const int half = n >= 8 ? 8 : 4;  // bytes each load takes
    for (int k = 0; k < 16; ++k) {
      int lane = 0x80;
      if (n >= 4 && k < n) lane = k < half ? k : 8 + (k - (n - half));
      rows[n][k] = static_cast<std::uint8_t>(lane);
    }
  }
  return rows;
}();

// For a load of 16 bytes that ends where a text ends: row r moves its last r
// bytes to the front and clears the others.
inline constexpr std::array<std::array<std::uint8_t, 16>, 16> rest_to_front = [] {
  std::array<std::array<std::uint8_t, 16>, 16> rows{};
  for (int r = 0; r < 16; ++r) {
    for (int k = 0; k < 16; ++k) rows[r][k] = static_cast<std::uint8_t>(k < r ? k + 16 - r : 0x80);
  }
  return rows;
}();

// The n bytes (at most 16) at `in` in the first lanes of a vector, the
// others 0, with loads that touch nothing outside them and go straight to a
// register (no store to memory and load back, which would stall).
VORNAK_INLINE __m128i LoadUpTo16(const unsigned char* in, std::size_t n) {
  if (n == 16) return Load(in);
  if (n >= 8) {
    const __m128i both = _mm_unpacklo_epi64(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + n - 8)));
    return _mm_shuffle_epi8(both, Load(joined_ends[n].data()));
  }
  if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    const __m128i both = _mm_unpacklo_epi64(_mm_cvtsi32_si128(static_cast<int>(head)),
                                            _mm_cvtsi32_si128(static_cast<int>(tail)));
    return _mm_shuffle_epi8(both, Load(joined_ends[n].data()));
  }
  std::uint32_t bytes = 0;
  for (std::size_t k = 0; k < n; ++k) bytes |= static_cast<std::uint32_t>(in[k]) << (8 * k);
  return _mm_cvtsi32_si128(static_cast<int>(bytes));
}

// Encodes the `chunk` bytes (at most 16) in the first lanes of `x` with
// `draws` to `out`, stores of exactly the units' length. Returns the length.
VORNAK_INLINE std::size_t EncodeChunk(__m128i x, std::size_t chunk, std::size_t key,
                                      __m128i draws, char* out) {
  __m128i pairs_of[2];
  const unsigned escaped = EncodePairs(x, key, draws, pairs_of) & ((1u << chunk) - 1);
  char* o = out;
  for (std::size_t g = 0; g < 2 && 8 * g < chunk; ++g) {
    const unsigned group = (escaped >> (8 * g)) & 0xFF;
    if (chunk - 8 * g >= 8) {
      o = PutPairsExactly(o, pairs_of[g], group);
      continue;
    }
    const std::size_t length = std::min<std::size_t>(chunk - 8 * g, 8) + __builtin_popcount(group);
    const __m128i order = Load(pair_compaction[group].data());
    StoreExact(o, _mm_shuffle_epi8(pairs_of[g], order), length);
    o += length;
  }
  return static_cast<std::size_t>(o - out);
}

// Texts of fewer than 24 bytes (40 from the AVX2 kernel): straight from the
// caller's buffer and straight into `out` with stores of exactly the units'
// length. A text of 16 bytes or fewer, fresh from a reseed, is one chunk
// with its draws at hand.
std::size_t EncodeShort(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator, Keystream& keystream) {
  if (n <= 16 && generator.index == 0 && generator.first_draws != nullptr) {
    const std::size_t length = EncodeChunk(LoadUpTo16(in, n), n, keystream.index(),
                                           Load(generator.first_draws), out);
    generator.index = n;
    keystream.Skip(n);
    return length;
  }
  std::size_t i = 0;
  char* o = out;
  if ((generator.index & 1) && n > 0) {
    o += EncodeScalar(in, 1, o, generator, keystream);
    i = 1;
  }
  PairLanes pairs(generator.seed, generator.index);
  // A fresh reseed has the first draws at hand.
  const std::uint8_t* cached = generator.index == 0 ? generator.first_draws : nullptr;
  while (i < n) {
    const std::size_t chunk = std::min<std::size_t>(n - i, 16);
    // The last chunk of a longer text from a load that ends where the text
    // ends (see rest_to_front).
    const __m128i x =
        chunk < 16 && n >= 16
            ? _mm_shuffle_epi8(Load(in + n - 16), Load(rest_to_front[chunk].data()))
            : LoadUpTo16(in + i, chunk);
    const __m128i draws = cached && i + 16 <= kCachedDraws ? Load(cached + i) : Draws(pairs);
    o += EncodeChunk(x, chunk, keystream.index(), draws, o);
    i += chunk;
    generator.index += chunk;
    keystream.Skip(chunk);
    pairs.Advance();
  }
  return static_cast<std::size_t>(o - out);
}

template <bool kStopAtNul>
std::size_t DecodeShort(const char* in, std::size_t m, unsigned char* out, Keystream& keystream) {
  if (m < 16) {
    std::uint8_t low = 0;
    return DecodeScalar(in, m, out, keystream, low, kStopAtNul);
  }
  const auto r = static_cast<int>(m - 16);
  const __m128i lane_after =
      _mm_cmpeq_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                     _mm_set1_epi8(static_cast<char>(r)));
  const __m128i rest =
      _mm_or_si128(_mm_shuffle_epi8(Load(in + m - 16), Load(rest_to_front[r].data())),
                   _mm_and_si128(_mm_set1_epi8(in[m - 2]), lane_after));
  const __m128i codes[2] = {Codes(Load(in)), Codes(rest)};
  const std::uint64_t escapes = EscapeLanes(codes[0]) | EscapeLanes(codes[1]) << 16;
  std::uint64_t carry = 0;
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & ((1ull << m) - 1);
  const BlockUnits<2> units = {{UnitValues(codes[0], _mm_alignr_epi8(codes[1], codes[0], 1)),
                                 UnitValues(codes[1], _mm_srli_si128(codes[1], 1))}};
  const auto count = static_cast<std::size_t>(__builtin_popcountll(starts));
  if (count > 16) {
    unsigned char* o = out;
    PutUnits<2, kStopAtNul, true>(units, starts, o, keystream);
    return static_cast<std::size_t>(o - out);
  }
  // All units in one vector, each group's shuffle placing them after those
  // before it (see placed_unit_rows), then one exact store.
  const __m128i groups[4] = {units.vectors[0], _mm_srli_si128(units.vectors[0], 8),
                             units.vectors[1], _mm_srli_si128(units.vectors[1], 8)};
  __m128i placed = _mm_setzero_si128();
  std::size_t before = 0;
  for (int j = 0; j < 4; ++j) {
    const auto bits = static_cast<std::size_t>((starts >> (8 * j)) & 0xFF);
    const __m128i order = Load(placed_unit_rows[bits].data() + 16 - before);
    placed = _mm_or_si128(placed, _mm_shuffle_epi8(groups[j], order));
    before += static_cast<std::size_t>(__builtin_popcountll(bits));
  }
  const __m128i bytes = _mm_xor_si128(placed, Load(keystream_wide.data() + keystream.index()));
  std::size_t length = count;
  // A branch, not a select: the stores need not wait for the check.
  if (kStopAtNul) {
    const unsigned zeros = ZeroLanes(bytes) & ((1u << count) - 1);
    if (__builtin_expect(zeros != 0, 0)) {
      length = static_cast<std::size_t>(__builtin_ctz(zeros));
      StoreExact(out, bytes, length);
      keystream.Skip(length);
      return length;
    }
  }
  StoreExact(out, bytes, length);
  keystream.Skip(length);
  return length;
}

using ScanLanes = Sse2Lanes;

#include "loops.inc"

std::size_t Length(const char* text) {
  return AlignedTextLength<Sse2Lanes>(text);
}

// 16 characters a step would gain nothing over the portable fault scan,
// which takes 16 without a branch.
std::size_t CleanPrefix(const char*, std::size_t, std::size_t&) {
  return 0;
}

}  // namespace

extern const Kernel sse41_kernel = {"sse41", Length, EncodeBlocks, EncodePrefix,
                                    Decode, DecodeText, CleanPrefix};

// The short texts of the AVX2 kernel.
std::size_t Sse41EncodeShort(const unsigned char* in, std::size_t n, char* out,
                             GeneratorState& generator, Keystream& keystream) {
  return EncodeShort(in, n, out, generator, keystream);
}

template <bool kStopAtNul>
std::size_t Sse41DecodeShort(const char* in, std::size_t m, unsigned char* out,
                             Keystream& keystream) {
  return DecodeShort<kStopAtNul>(in, m, out, keystream);
}
template std::size_t Sse41DecodeShort<true>(const char*, std::size_t, unsigned char*, Keystream&);
template std::size_t Sse41DecodeShort<false>(const char*, std::size_t, unsigned char*, Keystream&);

}  // namespace Vornak::detail
