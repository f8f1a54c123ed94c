// The AVX2 kernel: 32 bytes per step when encoding, 64 characters when
// decoding; the steps of steps.inc on 256-bit vectors. Lanes of 256 bits
// shuffle within their 128-bit halves, so the compaction works on halves,
// as in the SSE4.1 kernel, and short texts take the 128-bit paths.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "format/draw_hash.hpp"
#include "kernels/kernels.hpp"
#include "kernels/simd_tables.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"

namespace Vornak::detail {
namespace {

// Each width's operations, the steps written once over them, then the
// 128-bit pieces, in that order.
#include "kernels/vectors.inc"

#include "kernels/steps.inc"

#include "kernels/simd128.inc"

using Vec = __m256i;
using V = Ops<Vec>;

constexpr std::size_t kEncodeBlock = 32;
constexpr std::size_t kDecodeAhead = 32;  // characters read after a block
constexpr std::size_t kLastBlock = 32;

using DrawLanes = DrawLanesOf<Vec>;

// The set bits of `bits`, at the width of a general register.
VORNAK_INLINE std::size_t BitCount(std::size_t bits) {
  if constexpr (k32BitBuild) {
    return static_cast<std::size_t>(__builtin_popcount(static_cast<unsigned>(bits)));
  } else {
    return static_cast<std::size_t>(__builtin_popcountll(bits));
  }
}

// Writes the (escape, symbol) pairs of 8 bytes at `out`, of which `row`
// (the bits of those that need their escape, times 16) picks the row of
// pair_compaction. Stores 16 bytes.
VORNAK_INLINE void PutPairsAt(char* out, __m128i pairs, std::size_t row) {
  const __m128i order = _mm_load_si128(reinterpret_cast<const __m128i*>(
      reinterpret_cast<const unsigned char*>(pair_compaction.data()) + row));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pairs, order));
}

// A block's (escape, symbol) pairs, per half bytes 0..7 and 16..23 in
// `low`, 8..15 and 24..31 in `high` (unpacklo and unpackhi), and the bytes
// that need their escape, not yet stored.
struct EncodedBlock {
  __m256i low;
  __m256i high;
  std::uint32_t escaped;
};

// The pairs of the 32 bytes at `in`, XORed with the keystream bytes at
// `keys`, at the draws of `hashes`.
VORNAK_INLINE EncodedBlock EncodeBlockPairs(const unsigned char* in, const unsigned char* keys,
                                            const DrawLanes& hashes) {
  const EncodedUnits<Vec> units = EncodeUnits(V::Load(in), keys, hashes.Draws());
  return {_mm256_unpacklo_epi8(units.escapes, units.symbols),
          _mm256_unpackhi_epi8(units.escapes, units.symbols), units.escaped};
}

// The offsets of the rows of pair_compaction for the four groups of 8 bytes
// of a block (each group's byte of its mask times 16). With 64-bit registers
// one deposit puts them in 16-bit fields, which one instruction each takes
// out, where a rotation and a mask take two; 32-bit builds, with 7 general
// registers, keep the rotation.
class GroupRows {
 public:
#if !VORNAK_32BIT_BUILD
  explicit GroupRows(std::uint32_t escaped) : fields_(_pdep_u64(escaped, 0x0FF00FF00FF00FF0ull)) {}
  template <int kGroup>
  VORNAK_INLINE std::size_t Row() const {
    if constexpr (kGroup == 0) {
      return fields_ & 0xFFFF;
    } else if constexpr (kGroup == 3) {
      return fields_ >> 48;
    } else {
      return _bextr_u64(fields_, 16 * kGroup, 16);
    }
  }

 private:
  std::uint64_t fields_;
#else
  explicit GroupRows(std::uint32_t escaped) : escaped_(escaped) {}
  template <int kGroup>
  VORNAK_INLINE std::size_t Row() const {
    return RotateRight(escaped_, (28 + 8 * kGroup) % 32) & 0xFF0;
  }

 private:
  std::uint32_t escaped_;
#endif
};

// Stores the units of `block` at `out`, which takes 72 bytes; returns their
// end. Each group's place comes from the block's start and the escapes
// before it (popcounts of the mask's low 8, 16 and 24 bits), not from the
// rows' fields, whose counts would wait on the deposit.
VORNAK_INLINE char* PutBlock(char* out, const EncodedBlock& block) {
  const std::uint32_t escaped = block.escaped;
  const std::size_t bits = escaped;
  const std::size_t before1 = BitCount(bits & 0xFF);
  const std::size_t before2 = BitCount(bits & 0xFFFF);
  const std::size_t before3 = BitCount(bits & 0xFFFFFF);
  const GroupRows rows(escaped);
  PutPairsAt(out, _mm256_castsi256_si128(block.low), rows.Row<0>());
  PutPairsAt(out + 8 + before1, _mm256_castsi256_si128(block.high), rows.Row<1>());
  PutPairsAt(out + 16 + before2, _mm256_extracti128_si256(block.low, 1), rows.Row<2>());
  PutPairsAt(out + 24 + before3, _mm256_extracti128_si256(block.high, 1), rows.Row<3>());
  return out + 32 + BitCount(bits);
}

// Encodes the 32 bytes at `in`, the first at keystream index `key` and at
// the draws of `hashes`, into `out`, which takes 72 bytes. Returns the end of
// the units; `escaped` gets the bytes that needed an escape.
VORNAK_INLINE char* EncodeBlock(const unsigned char* in, char* out, std::size_t key,
                                const DrawLanes& hashes, unsigned& escaped) {
  const EncodedBlock block = EncodeBlockPairs(in, keystream_wide.data() + key, hashes);
  escaped = block.escaped;
  return PutBlock(out, block);
}

// See FindNulOf: runs of kScanRun bytes, sixteen loads each.
inline std::size_t FindNul(const char* text, std::size_t n, std::size_t& clear) {
  return FindNulOf<Vec>(text, n, clear);
}

#include "kernels/avx2_encode_loops.inc"

#include "kernels/decode_loops.inc"

// The last 31 characters or fewer of a padded copy, which holds the
// character after them: one vector, nothing read ahead.
template <bool kStopAtNul>
VORNAK_INLINE bool DecodeLast(const char* in, std::uint64_t& carry, std::uint64_t valid,
                              unsigned char*& out, Keystream& keystream) {
  const Vec codes = FirstCodes(in);
  const Vec escape_bits = EscapeBits(codes);
  const std::uint64_t starts = ~LowSymbols(V::LaneMask(escape_bits), carry) & valid;
  const Vec following = _mm256_alignr_epi8(_mm256_permute2x128_si256(codes, codes, 0x81), codes, 1);
  BlockUnits<2> units;
  const Vec values = UnitValues(codes, escape_bits, following);
  units.vectors[0] = V::Half(values, 0);
  units.vectors[1] = V::Half(values, 1);
  return PutUnits<2, kStopAtNul, true>(units, starts, out, keystream);
}

std::size_t Length(const char* text) {
  return TextLengthOf<Vec>(text);
}

// See Kernel::clean_prefix; 32 characters a step.
std::size_t CleanPrefix(const char* in, std::size_t m, std::size_t& escape_count) {
  const __m256i symbols = V::Table16(symbol_nibbles.data());
  const __m256i escapes = V::Table16(escape_nibbles.data());
  const __m256i high_bits = V::Table16(high_nibble_bits.data());
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t escape_before = 0;  // whether the character before the step is one
  std::size_t i = 0;
  for (; m - i >= 32; i += 32) {
    const __m256i c = V::Load(in + i);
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

}  // namespace

std::size_t CountEscapesAvx2(const unsigned char* in, std::size_t n, std::size_t key) {
  return CountEscapesOf<__m256i>(in, n, key);
}

extern const Kernel avx2_kernel = {"avx2", Length,           EncodeBlocks, EncodePrefix,
                                   Decode, DecodeTerminated, CleanPrefix,  CountEscapesAvx2};

}  // namespace Vornak::detail
