#include "vornak/validate.hpp"

#include "pieces.hpp"

namespace Vornak {

std::optional<Fault> FindFault(std::string_view text) {
  if (const auto fault = detail::FindFaultInStretch(text.data(), text.size())) return fault;
  // With no fault before it, a final escape symbol begins a unit that has no
  // symbol.
  if (detail::WholeUnits(text.data(), text.size()) < text.size()) {
    return Fault{text.size() - 1, FaultKind::kMissingSymbol};
  }
  return std::nullopt;
}

}  // namespace Vornak
