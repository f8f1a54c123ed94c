// The memory forms of the encoder and decoder: the scalar form, which is the
// reference, and vector kernels that give byte-identical results. One is
// chosen once, by the features of the CPU, or by the VORNAK_KERNEL
// environment variable where that names a kernel the CPU runs. Everything
// that depends on the CPU is an entry of this table.
#ifndef VORNAK_KERNELS_HPP
#define VORNAK_KERNELS_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/generator.hpp"
#include "format/keystream.hpp"

namespace Vornak::detail {

// The one test of the build's register width in the kernels: 32-bit builds
// (the i686 DLL) have 7 general registers of 32 bits and 8 vector
// registers, so a few steps take other forms there. The macro serves where
// the other form names what only one width has (64-bit general registers
// and their intrinsics); elsewhere the constant, in `if constexpr`.
#if UINTPTR_MAX == 0xFFFFFFFFu
#  define VORNAK_32BIT_BUILD 1
#else
#  define VORNAK_32BIT_BUILD 0
#endif
inline constexpr bool k32BitBuild = VORNAK_32BIT_BUILD;
static_assert(k32BitBuild == (sizeof(std::uintptr_t) == 4), "one register width");

struct Kernel {
  const char* name;
  // The length of the NUL-terminated `text` (see text_length.hpp).
  std::size_t (*length)(const char* text);
  // Encodes the n bytes of `in`, the first at the position of `keystream` and
  // at the draw of `generator`; both advance by n. `out` must hold 2 * n
  // bytes; nothing past the result is written but its first byte. Returns the
  // length of the result.
  std::size_t (*encode)(const unsigned char* in, std::size_t n, char* out,
                        GeneratorState& generator, Keystream& keystream);
  // Encodes in[0, taken) of the NUL-terminated `in` as encode() does,
  // finding as it goes that those bytes and the 8 after them hold no NUL, so
  // that the text is read once: `most` bytes unless a NUL lies within the
  // first most + 128, fewer (0 included) otherwise. Of the bytes past the
  // NUL, only those of the aligned 256 that hold it may be read: they lie in
  // its page, so reading them cannot fault. `out` must hold 2 * most bytes;
  // the result may be followed by up to 8 bytes of no meaning, which what
  // the 8 bytes after in[taken] encode to overwrites. Returns the length of
  // the result.
  std::size_t (*encode_prefix)(const unsigned char* in, std::size_t most, char* out,
                               GeneratorState& generator, Keystream& keystream, std::size_t& taken);
  // Decodes the m characters of `in`, which begin a unit, into bytes
  // deciphered from the position of `keystream` on, which advances by the
  // units decoded. A final escape symbol takes the character before it as
  // its low symbol (none, value 0, if it is alone). `out` must hold m bytes;
  // nothing past the result is written. With stop_at_nul, decoding stops
  // before the first byte that comes out 0. `in` and `out` must not overlap.
  // Returns the bytes written. The symbol table must be filled.
  std::size_t (*decode)(const char* in, std::size_t m, unsigned char* out, Keystream& keystream,
                        bool stop_at_nul);
  // Decodes the NUL-terminated `in` up to the first byte that comes out 0,
  // finding its length as it goes. `out` must hold strlen(in) bytes, and
  // must not lie after `in` (it may be `in` itself). Returns the bytes
  // written.
  std::size_t (*decode_terminated)(const char* in, unsigned char* out, Keystream& keystream);
  // Of the m characters at `in`, the first of which begins a unit, how many
  // hold no fault (see FindFaultInStretch), in whole steps of the kernel's
  // own: the step that may hold one is left to the caller, and so are the
  // last characters. Adds the escape symbols among them to `escapes`.
  std::size_t (*clean_prefix)(const char* in, std::size_t m, std::size_t& escapes);
  // How many of the n bytes at `in`, the first at keystream index `key`,
  // take an escape symbol when encoded (see escape_count.hpp).
  std::size_t (*count_escapes)(const unsigned char* in, std::size_t n, std::size_t key);
};

extern const Kernel scalar_kernel;

// The AVX2 kernel's count of escapes, which the AVX-512 kernel takes too.
std::size_t CountEscapesAvx2(const unsigned char* in, std::size_t n, std::size_t key);

// Every kernel that this build has, the scalar one first, whether or not
// this CPU runs it.
std::vector<const Kernel*> BuiltKernels();

// Whether this CPU (and its operating system) runs `kernel`.
bool KernelRuns(const Kernel& kernel);

// Every kernel that this build has and this CPU runs, the scalar one first.
std::vector<const Kernel*> SupportedKernels();

// The one that VORNAK_KERNEL names, if this CPU runs it; otherwise the last
// (fastest) of them. An unknown or unsupported name never fails.
const Kernel& ChooseKernel();

// The fastest of them, chosen on first use. CPU features do not change while
// the process runs; later calls cost one check.
inline const Kernel& ActiveKernel() {
  static const Kernel& active = ChooseKernel();
  return active;
}

}  // namespace Vornak::detail

#endif  // VORNAK_KERNELS_HPP
