// Which kernel runs: chosen once, in this one place, from the kernels that
// the build has; each kernel's declaration (KERNEL.cmake beside its code)
// gives the test for it, which CMake writes into built_kernels.inc.
#include "kernels/kernels.hpp"

#include <cstdlib>
#include <cstring>

#include "kernels/built_kernels.inc"

namespace Vornak::detail {

#define VORNAK_DECLARE_KERNEL(name, runs) extern const Kernel name##_kernel;
VORNAK_BUILT_KERNELS(VORNAK_DECLARE_KERNEL)
#undef VORNAK_DECLARE_KERNEL

std::vector<const Kernel*> BuiltKernels() {
#define VORNAK_KERNEL_ADDRESS(name, runs) &name##_kernel,
  return {&scalar_kernel, VORNAK_BUILT_KERNELS(VORNAK_KERNEL_ADDRESS)};
#undef VORNAK_KERNEL_ADDRESS
}

bool KernelRuns(const Kernel& kernel) {
  // On x86 the compiler's checks also ask the operating system whether it
  // saves the vector registers (XGETBV): AVX and AVX-512 count only where
  // it does.
#define VORNAK_KERNEL_TEST(name, runs) \
  if (&kernel == &name##_kernel) return runs;
  VORNAK_BUILT_KERNELS(VORNAK_KERNEL_TEST)
#undef VORNAK_KERNEL_TEST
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
