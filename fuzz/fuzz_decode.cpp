// Crypto::Decode on any bytes: one output byte per unit, never more output
// bytes than input characters, the same bytes as DecodeStream over standard
// streams, and the same bytes from every kernel that this CPU runs.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "format/tables.hpp"
#include "fuzz_support.hpp"
#include "kernels/kernels.hpp"
#include "vornak/crypto.hpp"

namespace {

// Units counted the plain way: an escape symbol takes the next character.
std::size_t CountUnits(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i, ++units) {
    if (Vornak::detail::escape_slot_table[static_cast<unsigned char>(text[i])] != 0) ++i;
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Vornak::Crypto crypto;
  const std::string plain = crypto.Decode(text);
  FUZZ_CHECK(plain.size() == CountUnits(text));
  FUZZ_CHECK(plain.size() <= text.size());

  std::stringstream in(text), out;
  crypto.DecodeStream(in, out);
  FUZZ_CHECK(out.str() == plain);

  for (const Vornak::detail::Kernel* kernel : Vornak::detail::SupportedKernels()) {
    std::vector<unsigned char> bytes(size);  // as long as allowed
    Vornak::detail::Keystream keystream;
    const std::size_t length = kernel->decode(text.data(), size, bytes.data(), keystream, false);
    FUZZ_CHECK(std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)) ==
               plain);
  }
  return 0;
}
