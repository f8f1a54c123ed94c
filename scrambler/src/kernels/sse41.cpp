// The SSE4.1 kernel: the 128-bit kernel of the shared layer (kernel128.inc)
// built for SSE4.1.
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

#include "kernels/kernel128.inc"

}  // namespace

extern const Kernel sse41_kernel = {"sse41", Length,           EncodeBlocks, EncodePrefix,
                                    Decode,  DecodeTerminated, CleanPrefix,  CountEscapes};

}  // namespace Vornak::detail
