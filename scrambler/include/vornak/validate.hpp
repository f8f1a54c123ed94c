// Checking that a text is a well-formed scrambled text.
#ifndef VORNAK_VALIDATE_HPP
#define VORNAK_VALIDATE_HPP

#include <cstddef>
#include <optional>
#include <string_view>

namespace Vornak {

// Crypto::Decode accepts any text. A text is well-formed when Crypto::Encode
// could have produced it: a sequence of units, each either a symbol or an
// escape symbol followed by a symbol.
enum class FaultKind {
  kForeignCharacter,   // a character of neither table
  kEscapeAfterEscape,  // an escape symbol where the symbol of an escape belongs
  kMissingSymbol,      // the text ends right after an escape symbol
};

struct Fault {
  std::size_t position;  // of the offending character, from 0
  FaultKind kind;
};

// The first fault of `text`, or nothing if it is well-formed.
std::optional<Fault> FindFault(std::string_view text);

}  // namespace Vornak

#endif  // VORNAK_VALIDATE_HPP
