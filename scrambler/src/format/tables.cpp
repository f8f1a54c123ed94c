/*
 * Inverts symbol_alphabet at run time, first into the map and from it into the flat array, and
 * checks the alphabet and escape groups at compile time.
 */
#include "format/tables.hpp"

namespace Vornak {

std::map<char, std::uint8_t> symbol_values;

namespace detail {

std::array<std::uint8_t, 256> symbol_value_table{};

bool BuildSymbolTables() {
  for (std::size_t i = 0; i < symbol_alphabet.size(); ++i) {
    symbol_values.emplace(symbol_alphabet[i], static_cast<std::uint8_t>(i));
  }
  for (const auto& [symbol, value] : symbol_values) {
    symbol_value_table[static_cast<unsigned char>(symbol)] = value;
  }
  // The value only gives the static in EnsureSymbolTables an initializer to run.
  return true;
}

}  // namespace detail
}  // namespace Vornak

namespace Vornak {
namespace {

constexpr bool IsPrintableNonSpace(char c) {
  // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7F).
  return c > ' ' && c < 0x7F;
}

// The format's constraints on the tables, checked where they are compiled.
constexpr bool TablesAreWellFormed() {
  std::array<int, 256> uses{};
  for (char c : symbol_alphabet) {
    // The count is read before it is raised: a first use gives 0 and passes, a second gives 1 and
    // fails. The groups below share the counts, so overlaps between the tables fail too.
    if (!IsPrintableNonSpace(c) || uses[static_cast<unsigned char>(c)]++) return false;
  }
  for (const auto& group : escape_groups) {
    if (detail::escape_slot_table[static_cast<unsigned char>(group[0])] != 0) return false;
    for (int s = 1; s < 4; ++s) {
      if (!IsPrintableNonSpace(group[s]) || uses[static_cast<unsigned char>(group[s])]++) {
        return false;
      }
    }
  }
  return true;
}
static_assert(TablesAreWellFormed(),
              "symbols and escape symbols must be distinct printable non-space characters");

}  // namespace
}  // namespace Vornak
