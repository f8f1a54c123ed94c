// The AVX2 kernel: 32 bytes per step when encoding, 64 characters when
// decoding. Lanes of 256 bits shuffle within their 128-bit halves, so the
// compaction works on halves, as in the SSE4.1 kernel.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core.hpp"
#include "kernels.hpp"
#include "simd_tables.hpp"
#include "text_length.hpp"

namespace Vornak::detail {

std::size_t Sse41EncodeShort(const unsigned char* in, std::size_t n, char* out,
                             GeneratorState& generator, Keystream& keystream);
template <bool kStopAtNul>
std::size_t Sse41DecodeShort(const char* in, std::size_t m, unsigned char* out,
                             Keystream& keystream);

namespace {

#include "simd128.inc"

VORNAK_INLINE __m256i Load(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

VORNAK_INLINE void Store(void* p, __m256i v) {
  _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

VORNAK_INLINE __m256i Xor(__m256i a, __m256i b) {
  return _mm256_xor_si256(a, b);
}

VORNAK_INLINE __m256i Lowest(__m256i a, __m256i b) {
  return _mm256_min_epu8(a, b);
}

// Which lanes are 0, as bits.
VORNAK_INLINE unsigned ZeroLanes(__m256i v) {
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
}

// A 16-byte table in both halves, for in-lane shuffles.
VORNAK_INLINE __m256i Broadcast(const void* p) {
  return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
}

VORNAK_INLINE __m256i DrawMix8(__m256i x) {
  x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
  x = _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(0x7FEB352Du)));
  return _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
}

// The hash inputs seed + (pair + j) * step of 16 pairs, j = 0..15, for the
// 32 draws from `index` (even) on, pairs 0..3 and 8..11 in lanes[0] and the
// others in lanes[1], so that packing their draws, which works per 128-bit
// half, puts them in order; a block moves them on by 16 pairs.
alignas(32) inline constexpr std::array<std::uint32_t, 16> split_pair_offsets = [] {
  std::array<std::uint32_t, 16> offsets{};
  for (std::uint32_t j = 0; j < 16; ++j) {
    const std::uint32_t pair = (j & 3) + (j & 4 ? 8 : 0) + (j & 8 ? 4 : 0);
    offsets[j] = pair * kPairStep;
  }
  return offsets;
}();

struct PairLanes {
  __m256i lanes[2];
  PairLanes(std::uint32_t seed, std::uint64_t index) {
    const __m256i base = _mm256_set1_epi32(
        static_cast<int>(seed + static_cast<std::uint32_t>(index >> 1) * kPairStep));
    lanes[0] = _mm256_add_epi32(base, Load(split_pair_offsets.data()));
    lanes[1] = _mm256_add_epi32(base, Load(split_pair_offsets.data() + 8));
  }
  VORNAK_INLINE void Advance() {
    const __m256i step = _mm256_set1_epi32(static_cast<int>(16 * kPairStep));
    lanes[0] = _mm256_add_epi32(lanes[0], step);
    lanes[1] = _mm256_add_epi32(lanes[1], step);
  }
};

// The 32 draws in order, scaled to 0..4 (see DrawFromHash).
VORNAK_INLINE __m256i Draws(const PairLanes& pairs) {
  const __m256i five = _mm256_set1_epi16(kEscapeGroupCount);
  const __m256i low = _mm256_mulhi_epu16(DrawMix8(pairs.lanes[0]), five);
  const __m256i high = _mm256_mulhi_epu16(DrawMix8(pairs.lanes[1]), five);
  return _mm256_packus_epi16(low, high);
}

// v plus the offset of its run, as in the SSE4.1 kernel.
VORNAK_INLINE __m256i Symbols(__m256i v) {
  const __m256i run = _mm256_sub_epi8(_mm256_subs_epu8(v, _mm256_set1_epi8(51)),
                                      _mm256_cmpgt_epi8(v, _mm256_set1_epi8(25)));
  return _mm256_add_epi8(v, _mm256_shuffle_epi8(Broadcast(alphabet_run_offsets.data()), run));
}

// The code of each character, as in the SSE4.1 kernel.
VORNAK_INLINE __m256i Codes(__m256i chars) {
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(chars, 4), nibble);
  const __m256i low = _mm256_and_si256(chars, nibble);
  const __m256i slot = _mm256_add_epi8(
      low, _mm256_shuffle_epi8(Broadcast(classification.special_shift.data()), high));
  const __m256i special = _mm256_cmpeq_epi8(
      _mm256_shuffle_epi8(Broadcast(classification.special_chars.data()), slot), chars);
  const __m256i special_codes = _mm256_and_si256(
      _mm256_shuffle_epi8(Broadcast(classification.special_codes.data()), slot), special);
  const __m256i values = _mm256_add_epi8(
      chars, _mm256_shuffle_epi8(Broadcast(classification.row_offsets.data()), high));
  const __m256i outside = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(Broadcast(classification.row_symbols.data()), low),
                       _mm256_shuffle_epi8(Broadcast(classification.row_bits.data()), high)),
      _mm256_setzero_si256());
  return _mm256_or_si256(_mm256_andnot_si256(outside, values), special_codes);
}

// The top bit of each lane set where the code is an escape symbol's (64 or
// more).
VORNAK_INLINE __m256i EscapeBits(__m256i codes) {
  return _mm256_adds_epu8(codes, _mm256_set1_epi8(64));
}

// A unit's value: its code, plus the low symbol's value for an escape.
VORNAK_INLINE __m256i UnitValues(__m256i codes, __m256i escape_bits, __m256i following) {
  return _mm256_add_epi8(
      codes, _mm256_blendv_epi8(_mm256_setzero_si256(),
                                _mm256_and_si256(following, _mm256_set1_epi8(63)), escape_bits));
}

// Encodes the 32 bytes at `in`, the first at keystream index `key` and at
// the draws of `pairs`, into `out`, which takes 72 bytes. Returns the end of
// the units; `escaped` gets the bytes that needed an escape.
VORNAK_INLINE char* EncodeBlock(const unsigned char* in, char* out, std::size_t key,
                                const PairLanes& pairs, unsigned& escaped) {
  const __m256i b = _mm256_xor_si256(Load(in), Load(keystream_wide.data() + key));
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(b, 4), _mm256_set1_epi8(0x0F));
  const __m256i index = _mm256_add_epi8(
      _mm256_shuffle_epi8(Broadcast(escape_row_starts.data()), high), Draws(pairs));
  const __m256i escapes = _mm256_shuffle_epi8(Broadcast(escape_row.data()), index);
  const __m256i symbols = Symbols(_mm256_and_si256(b, _mm256_set1_epi8(63)));
  // Bytes of 64 or more, slots 1..3, reach the top bit.
  escaped = static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_adds_epu8(b, _mm256_set1_epi8(0x40))));
  // Per half: unpacklo holds bytes 0..7 and 16..23, unpackhi 8..15 and 24..31.
  const __m256i low_pairs = _mm256_unpacklo_epi8(escapes, symbols);
  const __m256i high_pairs = _mm256_unpackhi_epi8(escapes, symbols);
  out = PutPairs(out, _mm256_castsi256_si128(low_pairs), escaped & 0xFF);
  out = PutPairs(out, _mm256_castsi256_si128(high_pairs), (escaped >> 8) & 0xFF);
  out = PutPairs(out, _mm256_extracti128_si256(low_pairs, 1), (escaped >> 16) & 0xFF);
  return PutPairs(out, _mm256_extracti128_si256(high_pairs, 1), escaped >> 24);
}

// Decodes the 64 characters at `in` (reading 32 more): the units that begin
// at a bit of `valid` go to `out` (see PutUnits). `codes_ahead` holds the
// codes of the first 32 on entry and of the 32 after the block on exit.
// Returns false if it stopped at a byte 0.
template <bool kStopAtNul, bool kExact>
VORNAK_INLINE bool DecodeBlock(const char* in, __m256i& codes_ahead, std::uint64_t& carry,
                               std::uint64_t valid, unsigned char*& out, Keystream& keystream) {
  const __m256i codes[3] = {codes_ahead, Codes(Load(in + 32)), Codes(Load(in + 64))};
  codes_ahead = codes[2];
  const __m256i escape_bits[2] = {EscapeBits(codes[0]), EscapeBits(codes[1])};
  const std::uint64_t escapes =
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(escape_bits[0]))) |
      static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(escape_bits[1])))
          << 32;
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & valid;
  BlockUnits<4> units;
  for (int k = 0; k < 2; ++k) {
    const __m256i across = _mm256_permute2x128_si256(codes[k], codes[k + 1], 0x21);
    const __m256i values =
        UnitValues(codes[k], escape_bits[k], _mm256_alignr_epi8(across, codes[k], 1));
    units.vectors[2 * k] = _mm256_castsi256_si128(values);
    units.vectors[2 * k + 1] = _mm256_extracti128_si256(values, 1);
  }
  return PutUnits<4, kStopAtNul, kExact>(units, starts, out, keystream);
}

// The last 31 characters or fewer of a padded copy, which holds the
// character after them: one vector, nothing read ahead.
template <bool kStopAtNul>
VORNAK_INLINE bool DecodeLast(const char* in, std::uint64_t& carry, std::uint64_t valid,
                              unsigned char*& out, Keystream& keystream) {
  const __m256i codes = Codes(Load(in));
  const __m256i escape_bits = EscapeBits(codes);
  const std::uint64_t escapes = static_cast<std::uint32_t>(_mm256_movemask_epi8(escape_bits));
  const std::uint64_t starts = ~LowSymbols(escapes, carry) & valid;
  const __m256i following =
      _mm256_alignr_epi8(_mm256_permute2x128_si256(codes, codes, 0x81), codes, 1);
  const __m256i values = UnitValues(codes, escape_bits, following);
  const BlockUnits<2> units = {{_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1)}};
  return PutUnits<2, kStopAtNul, true>(units, starts, out, keystream);
}

constexpr std::size_t kEncodeBlock = 32;
constexpr std::size_t kDecodeAhead = 32;  // characters read after a block
constexpr std::size_t kLastBlock = 32;

__m256i FirstCodes(const char* in) {
  return Codes(Load(in));
}

// The 128-bit kernel is the faster below a block and a half (measured: about
// twice as fast on 16 bytes); any CPU with AVX2 has SSE4.1.
std::size_t EncodeShort(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator, Keystream& keystream) {
  return Sse41EncodeShort(in, n, out, generator, keystream);
}

// The 128-bit kernel's way is the faster below 32 characters.
template <bool kStopAtNul>
std::size_t DecodeShort(const char* in, std::size_t m, unsigned char* out, Keystream& keystream) {
  return Sse41DecodeShort<kStopAtNul>(in, m, out, keystream);
}

struct Avx2Lanes {
  static constexpr std::uintptr_t kWidth = 32;
  static constexpr std::uintptr_t kBitsPerLane = 1;
  VORNAK_NO_SANITIZE_ADDRESS static std::uint64_t ZeroBits(const char* block, std::uintptr_t skip) {
    const __m256i bytes = _mm256_load_si256(reinterpret_cast<const __m256i*>(block));
    const std::uint64_t zeros = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    return zeros >> skip << skip;
  }
};

using ScanLanes = Avx2Lanes;

// See Kernel::clean_prefix; 32 characters a step.
std::size_t CleanPrefix(const char* in, std::size_t m, std::size_t& escape_count) {
  const __m256i symbols = Broadcast(symbol_nibbles.data());
  const __m256i escapes = Broadcast(escape_nibbles.data());
  const __m256i high_bits = Broadcast(high_nibble_bits.data());
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t escape_before = 0;  // whether the character before the step is one
  std::size_t i = 0;
  for (; m - i >= 32; i += 32) {
    const __m256i c = Load(in + i);
    // Bytes of 0x80 and above select 0 from high_bits: of neither kind.
    const __m256i high =
        _mm256_shuffle_epi8(high_bits, _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble));
    const __m256i low = _mm256_and_si256(c, low_nibble);
    const __m256i is_symbol = _mm256_and_si256(_mm256_shuffle_epi8(symbols, low), high);
    const __m256i is_escape = _mm256_and_si256(_mm256_shuffle_epi8(escapes, low), high);
    const auto symbol =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(is_symbol, zero)));
    const auto escape =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(is_escape, zero)));
    const std::uint32_t foreign = ~(symbol | escape);
    if ((foreign | (escape & ((escape << 1) | escape_before))) != 0) break;
    escape_before = escape >> 31;
    escape_count += static_cast<std::size_t>(__builtin_popcount(escape));
  }
  return i;
}

#include "loops.inc"

std::size_t Length(const char* text) {
  return AlignedTextLength<Avx2Lanes>(text);
}

}  // namespace

extern const Kernel avx2_kernel = {"avx2",  Length,     EncodeBlocks, EncodePrefix,
                                   Decode,  DecodeText, CleanPrefix};

}  // namespace Vornak::detail
