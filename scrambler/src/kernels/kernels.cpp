// Which kernel runs: chosen once, in this one place.
#include "kernels/kernels.hpp"

#include <cstdlib>
#include <cstring>

namespace Vornak::detail {

#if VORNAK_HAVE_X86_KERNELS
extern const Kernel sse41_kernel;
extern const Kernel avx2_kernel;
extern const Kernel avx512_kernel;
#endif

std::vector<const Kernel*> BuiltKernels() {
  std::vector<const Kernel*> kernels = {&scalar_kernel};
#if VORNAK_HAVE_X86_KERNELS
  kernels.insert(kernels.end(), {&sse41_kernel, &avx2_kernel, &avx512_kernel});
#endif
  return kernels;
}

bool KernelRuns(const Kernel& kernel) {
#if VORNAK_HAVE_X86_KERNELS
  // The compiler's checks also ask the operating system whether it saves
  // the vector registers (XGETBV): AVX and AVX-512 count only where it does.
  __builtin_cpu_init();
  if (&kernel == &sse41_kernel) {
    return __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("popcnt");
  }
  if (&kernel == &avx2_kernel) {
    // Every processor with AVX2 so far has BMI1 and BMI2 too.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }
  if (&kernel == &avx512_kernel) {
    // Ice Lake and Zen 4 on: the first AVX-512 processors lack VBMI2, and
    // their clock drops for 512-bit work would slow the host around a call.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  }
#endif
  return &kernel == &scalar_kernel;
}

std::vector<const Kernel*> SupportedKernels() {
  std::vector<const Kernel*> kernels;
  for (const Kernel* kernel : BuiltKernels()) {
    if (KernelRuns(*kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

const Kernel& ChooseKernel() {
  const std::vector<const Kernel*> kernels = SupportedKernels();
  // For tests, benchmarks and bug reports, which can then name the kernel
  // they ran.
  if (const char* forced = std::getenv("VORNAK_KERNEL")) {
    for (const Kernel* kernel : kernels) {
      if (std::strcmp(kernel->name, forced) == 0) return *kernel;
    }
  }
  return *kernels.back();
}

}  // namespace Vornak::detail
