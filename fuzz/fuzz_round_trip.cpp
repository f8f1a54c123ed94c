// Crypto::Encode then Crypto::Decode on any bytes: the round trip holds, the
// scrambled text is n to 2n characters of the two tables only, and every
// kernel that this CPU runs writes the same text for the same draws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/generator.hpp"
#include "format/tables.hpp"
#include "fuzz_support.hpp"
#include "kernels/kernels.hpp"
#include "vornak/crypto.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string plain(reinterpret_cast<const char*>(data), size);
  const Vornak::Crypto crypto;
  const Vornak::detail::GeneratorState start = Vornak::detail::LoadThreadGenerator();
  const std::string scrambled = crypto.Encode(plain);
  FUZZ_CHECK(scrambled.size() >= size && scrambled.size() <= 2 * size);
  for (char c : scrambled) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(Vornak::detail::is_symbol_table[byte] || Vornak::detail::escape_slot_table[byte]);
  }
  FUZZ_CHECK(crypto.Decode(scrambled) == plain);

  // Every kernel from the same draw, and from an odd one.
  for (std::uint64_t offset : {0, 1}) {
    std::string reference;
    for (const Vornak::detail::Kernel* kernel : Vornak::detail::SupportedKernels()) {
      Vornak::detail::GeneratorState generator{start.seed, start.index + offset};
      std::vector<char> out(2 * size + 1);
      Vornak::detail::Keystream keystream;
      const std::size_t length = kernel->encode(data, size, out.data(), generator, keystream);
      const std::string text(out.data(), length);
      FUZZ_CHECK(generator.index == start.index + offset + size);
      if (reference.empty() && kernel == &Vornak::detail::scalar_kernel) reference = text;
      FUZZ_CHECK(text == reference);
    }
  }
  return 0;
}
