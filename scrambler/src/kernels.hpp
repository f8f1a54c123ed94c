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

// Room that decode_units may write past its result: vector stores of 8 bytes
// that end beyond the last unit.
inline constexpr std::size_t kDecodeSlack = 16;

struct Kernel {
  const char* name;
  // Encodes the n bytes of `in` as a whole text, with draws from `generator`
  // (which advances by n). `out` must hold 2 * n bytes; nothing past the
  // result is written but its first byte. Returns the length of the result.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator);
  // Decodes the m characters of `in` as a whole text into the values of its
  // units, not yet deciphered (see Decipher), in `out`, which must hold
  // m + kDecodeSlack bytes and must not overlap `in`. Past the result, what
  // the slack holds may be overwritten. Returns the number of units. The
  // symbol table must be filled.
  std::size_t (*decode_units)(const char* in, std::size_t m, unsigned char* out);
};

// XORs `count` unit values (of a text's start) with the keystream into `out`,
// which may be `units` itself. With stop_at_nul, stops before the first byte
// that comes out 0 and writes nothing from there on. Returns the bytes
// written.
std::size_t Decipher(const unsigned char* units, std::size_t count, unsigned char* out,
                     bool stop_at_nul);

// A whole decode with `kernel`: units, then deciphered in place. `out` must
// hold m + kDecodeSlack bytes.
inline std::size_t DecodeWithKernel(const Kernel& kernel, const char* in, std::size_t m,
                                    unsigned char* out) {
  return Decipher(out, kernel.decode_units(in, m, out), out, false);
}

extern const Kernel scalar_kernel;

// Every kernel that this build has and this CPU runs, the scalar one first.
std::vector<const Kernel*> SupportedKernels();

// The fastest of them, chosen on first use.
const Kernel& ActiveKernel();

}  // namespace Vornak::detail

#endif  // VORNAK_KERNELS_HPP
