// The SSE4.1 kernel: 16 bytes per step when encoding, 64 characters when
// decoding; the steps of steps.inc on 128-bit vectors.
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

using Vec = __m128i;
using DrawLanes = DrawLanes128;

constexpr std::size_t kEncodeBlock = 16;
constexpr std::size_t kDecodeAhead = 16;  // characters read after a block
constexpr std::size_t kLastBlock = 64;

// Encodes the 16 bytes at `in` into `out`, which takes 40 bytes. Returns the
// end of the units; `escaped` gets the bytes that needed an escape.
VORNAK_INLINE char* EncodeBlock(const unsigned char* in, char* out, std::size_t key,
                                const DrawLanes& hashes, unsigned& escaped) {
  __m128i pairs_of[2];
  escaped = EncodePairs128(Load128(in), key, hashes.Draws(), pairs_of);
  out = PutPairs(out, pairs_of[0], escaped & 0xFF);
  return PutPairs(out, pairs_of[1], escaped >> 8);
}

using ScanLanes = Sse2Lanes;

#include "kernels/loops.inc"

// The last block of a padded copy, which has room for what a block reads
// ahead: a whole block.
template <bool kStopAtNul>
VORNAK_INLINE bool DecodeLast(const char* in, std::uint64_t& carry, std::uint64_t valid,
                              unsigned char*& out, Keystream& keystream) {
  Vec codes = FirstCodes(in);
  return DecodeBlock<kStopAtNul, true>(in, codes, carry, valid, out, keystream);
}

std::size_t Length(const char* text) {
  return AlignedTextLength<Sse2Lanes>(text);
}

// 16 characters a step would gain nothing over the portable fault scan,
// which takes 16 without a branch.
std::size_t CleanPrefix(const char*, std::size_t, std::size_t&) {
  return 0;
}

std::size_t CountEscapes(const unsigned char* in, std::size_t n, std::size_t key) {
  return CountEscapesOf<__m128i>(in, n, key);
}

}  // namespace

extern const Kernel sse41_kernel = {"sse41", Length,           EncodeBlocks, EncodePrefix,
                                    Decode,  DecodeTerminated, CleanPrefix,  CountEscapes};

}  // namespace Vornak::detail
