#include "kernels.hpp"

#include <memory>

#include "core.hpp"

#if defined(__SSE2__) || VORNAK_HAVE_X86_KERNELS
#  include <emmintrin.h>
#endif

namespace Vornak::detail {

#if VORNAK_HAVE_X86_KERNELS
extern const Kernel sse41_kernel;
extern const Kernel avx2_kernel;
#endif

namespace {

std::size_t ScalarEncode(const unsigned char* in, std::size_t n, char* out,
                         GeneratorState& generator, Keystream& keystream) {
  return EncodeScalar(in, n, out, generator, keystream);
}

std::size_t ScalarUnits(const char* in, std::size_t m, unsigned char* out) {
  return DecodeScalarUnits(in, m, out);
}

std::size_t ScalarDecode(const char* in, std::size_t m, unsigned char* out, Keystream& keystream,
                         bool stop_at_nul) {
  if (!stop_at_nul) {
    std::uint8_t low = 0;
    return DecodeScalar(in, m, out, keystream, low);
  }
  return DecodeThroughUnits(ScalarUnits, in, m, out, keystream, true);
}

}  // namespace

const Kernel scalar_kernel = {"scalar", ScalarEncode, ScalarDecode};

std::size_t DecodeThroughUnits(std::size_t (*units)(const char*, std::size_t, unsigned char*),
                               const char* in, std::size_t m, unsigned char* out,
                               Keystream& keystream, bool stop_at_nul) {
  // Gathering may write slack past the units, and deciphering with a stop
  // leaves units past the stop: both go to working memory then.
  constexpr std::size_t kLocal = 256;
  if (!stop_at_nul && m >= kLocal) {
    return Decipher(out, units(in, m, out), out, keystream, false);
  }
  unsigned char local[kLocal + kDecodeSlack];
  std::unique_ptr<unsigned char[]> heap;
  unsigned char* scratch = local;
  if (m > kLocal) {
    heap.reset(new unsigned char[m + kDecodeSlack]);
    scratch = heap.get();
  }
  return Decipher(scratch, units(in, m, scratch), out, keystream, stop_at_nul);
}

#if defined(__SSE2__) || VORNAK_HAVE_X86_KERNELS
namespace {

// 16 at a time while no byte comes out 0 (or 0 is allowed); returns how far
// it got. 32-bit builds also serve CPUs without SSE2, so there it is
// compiled for SSE2 alone and taken where the CPU has it.
#  if !defined(__SSE2__)
__attribute__((target("sse2")))
#  endif
std::size_t DecipherBlocks(const unsigned char* units, std::size_t count, unsigned char* out,
                           Keystream& keystream, bool stop_at_nul) {
  // The keystream's index is kept here, not stepped by Keystream: a function
  // built for other instructions than its callees gets none of them inlined.
  std::size_t key = keystream.index();
  std::size_t i = 0;
  for (; count - i >= 16; i += 16) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keystream_wide.data() + key));
    const __m128i plain =
        _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i)), t);
    if (stop_at_nul && _mm_movemask_epi8(_mm_cmpeq_epi8(plain, _mm_setzero_si128())) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), plain);
    key += 16;
    if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
  }
  // Below the table's size, an index is the position it stands for.
  static_assert(KeystreamIndex(kKeystreamTableSize - 1) == kKeystreamTableSize - 1);
  keystream = Keystream(key);
  return i;
}

}  // namespace
#endif

std::size_t Decipher(const unsigned char* units, std::size_t count, unsigned char* out,
                     Keystream& keystream, bool stop_at_nul) {
  std::size_t i = 0;
#if defined(__SSE2__)
  i = DecipherBlocks(units, count, out, keystream, stop_at_nul);
#elif VORNAK_HAVE_X86_KERNELS
  if (__builtin_cpu_supports("sse2")) i = DecipherBlocks(units, count, out, keystream, stop_at_nul);
#endif
  for (; i < count; ++i) {
    const auto plain = static_cast<unsigned char>(units[i] ^ keystream.Next());
    if (stop_at_nul && plain == 0) break;
    out[i] = plain;
  }
  return i;
}

std::vector<const Kernel*> SupportedKernels() {
  std::vector<const Kernel*> kernels = {&scalar_kernel};
#if VORNAK_HAVE_X86_KERNELS
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt")) {
    kernels.push_back(&sse41_kernel);
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    kernels.push_back(&avx2_kernel);
  }
#endif
  return kernels;
}

const Kernel& ActiveKernel() {
  // CPU features do not change while the process runs.
  static const Kernel& active = *SupportedKernels().back();
  return active;
}

}  // namespace Vornak::detail
