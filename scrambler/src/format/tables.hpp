// The fixed tables of the scrambled-text format and of the keystream, and the
// process-wide symbol table with the flat lookup derived from it.
#ifndef VORNAK_TABLES_HPP
#define VORNAK_TABLES_HPP

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>

#include "scramble_key.inc"  // generated from the VORNAK_SCRAMBLE_KEY setting

namespace Vornak {

// A-Z a-z 0-9 - _ : the URL-safe base64 set, so common texts need no quoting.
inline constexpr std::array<char, 64> symbol_alphabet = {
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',  //  0..15
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',  // 16..31
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',  // 32..47
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '_',  // 48..63
};

// Five interchangeable groups: slot s (1..3) of any group carries the top two
// bits s of a byte, and the encoder picks the group at random. Slot 0 is never
// written nor recognised; it holds NUL. The characters that shells and quoting
// treat specially (space " $ & ' ( ) ; < > \ ` { | } ~) stay out of both
// tables, so a scrambled text never contains them.
inline constexpr int kEscapeGroupCount = 5;
inline constexpr std::array<std::array<char, 4>, kEscapeGroupCount> escape_groups = {{
    {'\0', '!', '#', '%'},  // group 0
    {'\0', '*', '+', ','},  // group 1
    {'\0', '.', '/', ':'},  // group 2
    {'\0', '=', '?', '@'},  // group 3
    {'\0', '[', ']', '^'},  // group 4
}};

// Builds with the same VORNAK_SCRAMBLE_KEY read each other's texts.
inline constexpr std::size_t kKeyLength = 6;
inline constexpr std::array<std::uint8_t, kKeyLength> scramble_key = {VORNAK_SCRAMBLE_KEY_BYTES};

// Symbol character -> 6-bit value. Empty until the first Crypto is
// constructed, filled exactly once then, only read afterwards.
extern std::map<char, std::uint8_t> symbol_values;

namespace detail {

// Fills symbol_values and the flat table below; once only, through
// EnsureSymbolTables.
bool BuildSymbolTables();

// Fills the tables unless that has been done. A function-local static: the
// first caller fills, any other caller waits until it is done, and later
// calls cost one check. (std::call_once does not hold that promise with
// MinGW's win32 thread model.)
inline void EnsureSymbolTables() {
  static const bool filled = BuildSymbolTables();
  static_cast<void>(filled);
}

// symbol_values over all 256 characters: the value of an alphabet symbol, 0
// for any other character. Valid once EnsureSymbolTables() has run.
extern std::array<std::uint8_t, 256> symbol_value_table;

// The escape slot (1..3) that a character stands for, 0 for any other.
inline constexpr std::array<std::uint8_t, 256> escape_slot_table = [] {
  std::array<std::uint8_t, 256> slots{};
  for (const auto& group : escape_groups) {
    for (std::uint8_t s = 1; s < 4; ++s) slots[static_cast<unsigned char>(group[s])] = s;
  }
  return slots;
}();

// Whether a character belongs to symbol_alphabet.
inline constexpr std::array<bool, 256> is_symbol_table = [] {
  std::array<bool, 256> symbols{};
  for (char c : symbol_alphabet) symbols[static_cast<unsigned char>(c)] = true;
  return symbols;
}();

}  // namespace detail
}  // namespace Vornak

#endif  // VORNAK_TABLES_HPP
