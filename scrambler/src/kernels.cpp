#include "kernels.hpp"

#include "core.hpp"
#include "text_length.hpp"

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

std::size_t ScalarDecode(const char* in, std::size_t m, unsigned char* out, Keystream& keystream,
                         bool stop_at_nul) {
  std::uint8_t low = 0;
  return DecodeScalar(in, m, out, keystream, low, stop_at_nul);
}

std::size_t ScalarLength(const char* text) {
  return AlignedTextLength<BaselineLanes>(text);
}

std::size_t ScalarScan(const char* text, std::size_t loads, std::size_t* scanned) {
  return AlignedTextLength<BaselineLanes, 4>(text, loads, scanned);
}

std::size_t ScalarDecodeText(const char* in, unsigned char* out, Keystream& keystream) {
  // Units are written only once all their characters are read, so `out`
  // may trail `in`.
  std::uint8_t low = 0;
  return DecodeScalar(in, ScalarLength(in), out, keystream, low, true);
}

}  // namespace

const Kernel scalar_kernel = {"scalar", ScalarLength, ScalarScan, ScalarEncode, ScalarDecode,
                              ScalarDecodeText};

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

const Kernel& ChooseKernel() {
  return *SupportedKernels().back();
}

}  // namespace Vornak::detail
