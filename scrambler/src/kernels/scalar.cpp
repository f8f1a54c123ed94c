// The scalar kernel: the word-at-a-time forms of core.hpp over memory, the
// reference of the vector kernels, with the portable length scan.
#include "kernels/kernels.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"
#include "scalar/escape_count.hpp"

namespace Vornak::detail {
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

std::size_t ScalarDecodeTerminated(const char* in, unsigned char* out, Keystream& keystream) {
  // Units are written only once all their characters are read, so `out`
  // may trail `in`.
  std::uint8_t low = 0;
  return DecodeScalar(in, ScalarLength(in), out, keystream, low, true);
}

// The portable fault scan does it all.
std::size_t ScalarCleanPrefix(const char*, std::size_t, std::size_t&) {
  return 0;
}

}  // namespace

const Kernel scalar_kernel = {"scalar",           ScalarLength,        ScalarEncode,
                              ScalarEncodePrefix, ScalarDecode,        ScalarDecodeTerminated,
                              ScalarCleanPrefix,  CountEscapesPortable};

}  // namespace Vornak::detail
