#include "vornak/validate.hpp"

#include "tables.hpp"

namespace Vornak {

std::optional<Fault> FindFault(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (detail::escape_slot_table[ch] != 0) {
      if (++i == text.size()) return Fault{i - 1, FaultKind::kMissingSymbol};
      const auto low = static_cast<unsigned char>(text[i]);
      if (detail::escape_slot_table[low] != 0) return Fault{i, FaultKind::kEscapeAfterEscape};
      if (!detail::is_symbol_table[low]) return Fault{i, FaultKind::kForeignCharacter};
    } else if (!detail::is_symbol_table[ch]) {
      return Fault{i, FaultKind::kForeignCharacter};
    }
  }
  return std::nullopt;
}

}  // namespace Vornak
