// The units of a scrambled text: where one begins, what may end a text, and
// where a text may be cut into blocks that decode on their own.
//
// A unit is a symbol, or an escape symbol and the character after it (when
// decoding leniently, that one may be anything). So a character that is not
// an escape symbol always ends a unit: right after it a unit begins, and
// after every second escape symbol of a run that follows it. Where a unit
// begins is found by looking back through the run of escape symbols before
// a place, never further.
#ifndef VORNAK_UNITS_HPP
#define VORNAK_UNITS_HPP

#include <cstddef>
#include <cstdint>
#include <optional>

#include "format/fault_scan.hpp"
#include "format/keystream.hpp"
#include "format/tables.hpp"

namespace Vornak::detail {

inline bool IsEscape(char c) {
  return escape_slot_table[static_cast<unsigned char>(c)] != 0;
}

// Of the m characters at `in`, where a unit begins, the last place at or
// before in + m where a unit begins too: m, or m - 1 when they end in an odd
// run of escape symbols, whose last one waits for its symbol. A text may be
// cut there, and it may end there: a text that goes on to m ends in an
// escape symbol without a symbol, which strict decoding refuses and lenient
// decoding gives a byte (FinalEscapeByte).
inline std::size_t UnitStartAtOrBefore(const char* in, std::size_t m) {
  std::size_t run = 0;
  while (run < m && IsEscape(in[m - 1 - run])) ++run;
  return m - (run & 1);
}

// Strict decoding decodes the units that end before a fault at
// `fault_position` of the characters at `in` (where a unit begins): an
// escape symbol right before the fault lost its symbol to it.
inline std::size_t UnitsEndBeforeFault(const char* in, std::size_t fault_position) {
  return UnitStartAtOrBefore(in, fault_position);
}

// The units of the m characters at `in`, from a place where a unit begins
// to one where another does (or to the end of the text): the bytes they
// decode to. Each escape symbol that begins a unit takes the character after
// it; in a well-formed stretch that is every escape symbol, and where there
// is a fault, the unit it is in ends right after it.
inline std::uint64_t CountUnits(const char* in, std::size_t m) {
  std::uint64_t units = 0;
  std::size_t i = 0;
  while (i < m) {
    std::size_t escapes = 0;
    const std::optional<Fault> fault = FindFaultInStretch(in + i, m - i, &escapes);
    if (!fault) {
      // An escape symbol at the very end is a unit of its own.
      return units + (m - i) - escapes + (IsEscape(in[m - 1]) ? 1 : 0);
    }
    units += fault->position + 1 - escapes;
    i += fault->position + 1;
  }
  return units;
}

// The byte of a unit made of an escape symbol that ends the text, whose low
// symbol is the character before it (none: value 0).
inline char FinalEscapeByte(char escape, std::optional<char> before, std::uint64_t position) {
  const unsigned low = before ? symbol_value_table[static_cast<unsigned char>(*before)] : 0;
  const unsigned slot = escape_slot_table[static_cast<unsigned char>(escape)];
  return static_cast<char>(((low + 64 * slot) & 0xFF) ^ KeystreamByte(position));
}

}  // namespace Vornak::detail

#endif  // VORNAK_UNITS_HPP
