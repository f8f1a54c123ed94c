// The memory forms of the encoder and decoder: the scalar form, which is the
// reference, and vector kernels that give byte-identical results. One is
// chosen once, by the features of the CPU.
#ifndef VORNAK_KERNELS_HPP
#define VORNAK_KERNELS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "generator.hpp"

namespace Vornak::detail {

struct Kernel {
  const char* name;
  // Encodes the n bytes of `in` as a whole text, with draws from `generator`
  // (which advances by n). `out` must hold 2 * n bytes; nothing past the
  // result is written but its first byte. Returns the length of the result.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator);
  // Decodes the m characters of `in` as a whole text into `out`, which must
  // hold m bytes and must not overlap `in`. Nothing past the result is
  // written. Returns the length of the result. The symbol table must be
  // filled.
  std::size_t (*decode)(const char* in, std::size_t m, unsigned char* out);
};

extern const Kernel scalar_kernel;

// Every kernel that this build has and this CPU runs, the scalar one first.
std::vector<const Kernel*> SupportedKernels();

// The fastest of them, chosen on first use.
const Kernel& ActiveKernel();

}  // namespace Vornak::detail

#endif  // VORNAK_KERNELS_HPP
