// The SSE4.1 kernel: the 128-bit kernel of the shared layer (kernel128.inc)
// built for SSE4.1.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "kernels/kernels.hpp"
#include "kernels/simd_tables.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"

namespace Vornak::detail {
namespace {

using ScanLanes = Sse2Lanes;

#include "kernels/kernel128.inc"

// 16 characters a step would gain nothing over the portable fault scan,
// which takes 16 without a branch.
std::size_t CleanPrefix(const char*, std::size_t, std::size_t&) {
  return 0;
}

}  // namespace

extern const Kernel sse41_kernel = {"sse41", Length,           EncodeBlocks, EncodePrefix,
                                    Decode,  DecodeTerminated, CleanPrefix,  CountEscapes};

}  // namespace Vornak::detail
