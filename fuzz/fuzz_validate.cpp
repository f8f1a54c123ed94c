// FindFault, the strict check of the command-line tool, agrees with the
// decoder: a text passes exactly when re-encoding what it decodes to gives
// the same units back (escape groups aside, which the encoder picks at
// random). A fault it reports lies within the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/tables.hpp"
#include "fuzz_support.hpp"
#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

namespace {

// The text with every escape symbol replaced by the one of group 0.
std::string WithoutGroups(std::string text) {
  for (char& c : text) {
    const auto slot = Vornak::detail::escape_slot_table[static_cast<unsigned char>(c)];
    if (slot != 0) c = Vornak::escape_groups[0][slot];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Vornak::Crypto crypto;
  const std::string again = WithoutGroups(crypto.Encode(crypto.Decode(text)));
  const std::string canonical = WithoutGroups(text);
  const auto fault = Vornak::FindFault(text);
  FUZZ_CHECK(fault.has_value() == (again != canonical));
  if (fault) FUZZ_CHECK(fault->position < size);
  return 0;
}
