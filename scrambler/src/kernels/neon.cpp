// The NEON kernel (every ARMv8-A processor has Advanced SIMD): the 128-bit
// kernel of the shared layer (kernel128.inc) built for NEON, whose 64-entry
// lookups (vqtbl4q_u8) give the symbols and the characters' codes in one
// or two instructions.
#include <arm_neon.h>

#include <algorithm>
#include <cstring>

#include "kernels/kernels.hpp"
#include "kernels/simd_tables.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"

namespace Vornak::detail {
namespace {

#include "kernels/kernel128.inc"

}  // namespace

extern const Kernel neon_kernel = {"neon", Length,           EncodeBlocks, EncodePrefix,
                                   Decode, DecodeTerminated, CleanPrefix,  CountEscapes};

}  // namespace Vornak::detail
