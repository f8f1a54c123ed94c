// The AVX-512 kernel (F, BW, VL, VBMI, VBMI2): 64 bytes or characters a
// step. Its instructions change the algorithm rather than widen it: vpermb
// looks a byte up in a 64-entry table and vpermi2b in a 128-entry one, so a
// symbol or a character's code is one step; vpcompressb drops the unused
// escape slots when encoding and packs the units when decoding, so units
// are deciphered as they are packed, with no second pass; and masked loads
// and stores take tails and short texts whole, without padded copies (a
// masked load never faults on the bytes it leaves out).
//
// In pieces: what encoding and decoding share (avx512_common.inc, which
// takes the inline assembly, all of it, from avx512_asm.inc), encoding
// (avx512_encode.inc) and decoding (avx512_decode.inc), in that order; this
// file holds the kernel's entries that are neither, and its table. The few
// steps that take another form in 32-bit builds test one trait,
// VORNAK_32BIT_BUILD (kernels.hpp).
#include <immintrin.h>

#include "format/draw_hash.hpp"
#include "format/keystream.hpp"
#include "kernels/kernels.hpp"
#include "kernels/simd_tables.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"

// On unless the build turns it off (see avx512.cmake).
#ifndef VORNAK_AVX512_ASM
#  define VORNAK_AVX512_ASM 1
#endif

namespace Vornak::detail {
namespace {

#include "kernels/avx512_common.inc"

#include "kernels/avx512_encode.inc"

#include "kernels/avx512_decode.inc"

std::size_t Length(const char* text) {
  NulScan scan(text);
  scan.ClearToNul();
  return static_cast<std::size_t>(scan.nul() - text);
}

// --- The fault scan -------------------------------------------------------

std::size_t CleanPrefix(const char* in, std::size_t m, std::size_t& escape_count) {
  std::uint64_t escape_before = 0;  // whether the character before the step is one
  std::size_t i = 0;
  for (; m - i >= kBlock; i += kBlock) {
    const __m512i kinds = LookUp<kind_table>(Load(in + i));
    const std::uint64_t escape = TestBits(kinds, _mm512_set1_epi8(2));
    const std::uint64_t foreign = ZeroBits(kinds);
    if ((foreign | (escape & (escape << 1 | escape_before))) != 0) break;
    escape_before = escape >> 63;
    escape_count += Count(escape);
  }
  return i;
}

}  // namespace

extern const Kernel avx512_kernel = {"avx512", Length,           Encode,      EncodePrefix,
                                     Decode,   DecodeTerminated, CleanPrefix, CountEscapesAvx2};

}  // namespace Vornak::detail
