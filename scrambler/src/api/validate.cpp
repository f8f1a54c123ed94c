#include "vornak/validate.hpp"

#include "format/fault_scan.hpp"
#include "format/units.hpp"

namespace Vornak {

std::optional<Fault> FindFault(std::string_view text) {
  if (const auto fault = detail::FindFaultInStretch(text.data(), text.size())) return fault;
  // With no fault before it, a text may end only where a unit begins: else
  // its last character is an escape symbol that has no symbol.
  if (detail::UnitStartAtOrBefore(text.data(), text.size()) < text.size()) {
    return Fault{text.size() - 1, FaultKind::kMissingSymbol};
  }
  return std::nullopt;
}

}  // namespace Vornak
