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

// All of `most` bytes or none, after a scan of the first most + 8.
std::size_t ScalarEncodePrefix(const unsigned char* in, std::size_t most, char* out,
                               GeneratorState& generator, Keystream& keystream,
                               std::size_t& taken) {
  const char* const text = reinterpret_cast<const char*>(in);
  std::size_t known = 0;  // text[0, known) holds no NUL
  while (known < most + 8) {
    std::size_t scanned = 0;
    const std::size_t found = AlignedTextLength<BaselineLanes, 4>(
        text + known, (most + 8 - known) / BaselineLanes::kWidth + 1, &scanned);
    if (found != kNotFound) {
      known += found;
      break;
    }
    known += scanned;
  }
  taken = known >= most + 8 ? most : 0;
  return EncodeScalar(in, taken, out, generator, keystream);
}

std::size_t ScalarDecodeText(const char* in, unsigned char* out, Keystream& keystream) {
  // Units are written only once all their characters are read, so `out`
  // may trail `in`.
  std::uint8_t low = 0;
  return DecodeScalar(in, ScalarLength(in), out, keystream, low, true);
}

}  // namespace

const Kernel scalar_kernel = {"scalar", ScalarLength, ScalarEncode,
                              ScalarEncodePrefix, ScalarDecode, ScalarDecodeText};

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
