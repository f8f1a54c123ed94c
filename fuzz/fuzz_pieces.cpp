// A text fed to the piecewise Decoder in pieces of any sizes (chosen by the
// first four bytes of the input, empty pieces included) decodes to what one
// Decode gives; strict, it stops at the fault FindFault reports, with the
// units before it decoded and nothing after.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "format/tables.hpp"
#include "fuzz_support.hpp"
#include "vornak/crypto.hpp"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

namespace {

std::string DecodeInPieces(Vornak::Validation validation, const std::string& text,
                           const std::uint8_t* sizes, std::optional<Vornak::TextFault>& fault) {
  Vornak::Decoder decoder(validation);
  std::string result;
  std::vector<char> out;
  for (std::size_t begin = 0, i = 0; begin < text.size(); ++i) {
    const std::size_t m = std::min<std::size_t>(sizes[i % 4] % 67, text.size() - begin);
    out.resize(m);
    const std::size_t n = decoder.Update(text.data() + begin, m, out.data());
    FUZZ_CHECK(n <= m);
    result.append(out.data(), n);
    begin += m;
  }
  char last;
  result.append(&last, decoder.Finish(&last));
  fault = decoder.fault();
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::uint8_t sizes[4] = {data[0], data[1], data[2], data[3]};
  if (sizes[0] % 67 == 0 && sizes[1] % 67 == 0 && sizes[2] % 67 == 0 && sizes[3] % 67 == 0) {
    sizes[0] = 1;  // at least one piece that takes something
  }
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
  const Vornak::Crypto crypto;

  std::optional<Vornak::TextFault> fault;
  FUZZ_CHECK(DecodeInPieces(Vornak::Validation::kLenient, text, sizes, fault) ==
             crypto.Decode(text));
  FUZZ_CHECK(!fault);

  const std::string strict = DecodeInPieces(Vornak::Validation::kStrict, text, sizes, fault);
  const auto expected = Vornak::FindFault(text);
  FUZZ_CHECK(fault.has_value() == expected.has_value());
  if (!expected) {
    FUZZ_CHECK(strict == crypto.Decode(text));
    return 0;
  }
  FUZZ_CHECK(fault->offset == expected->position && fault->kind == expected->kind &&
             fault->character == text[expected->position]);
  std::size_t end = expected->position;
  const auto before = end > 0 ? static_cast<unsigned char>(text[end - 1]) : 0;
  if (expected->kind != Vornak::FaultKind::kMissingSymbol && end > 0 &&
      Vornak::detail::escape_slot_table[before] != 0) {
    --end;
  }
  FUZZ_CHECK(strict == crypto.Decode(text.substr(0, end)));
  return 0;
}
