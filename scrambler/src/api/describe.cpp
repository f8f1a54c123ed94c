#include <cstdio>
#include <string>
#include <string_view>

#include "vornak/piecewise.hpp"

namespace Vornak {

std::string ShowCharacter(char c) {
  switch (c) {
    case '\0':
      return "'\\0'";
    case '\t':
      return "'\\t'";
    case '\n':
      return "'\\n'";
    case '\r':
      return "'\\r'";
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return std::string("'") + c + "'";
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "'\\x%02X'", byte);
  return escaped;
}

std::string Describe(FaultKind kind, std::string_view shown) {
  std::string message;
  switch (kind) {
    case FaultKind::kForeignCharacter:
      message.append(shown).append(" is not a scrambled-text symbol");
      break;
    case FaultKind::kEscapeAfterEscape:
      message.append("escape symbol ")
          .append(shown)
          .append(" follows an escape symbol, where a symbol belongs");
      break;
    case FaultKind::kMissingSymbol:
      message.append("escape symbol ")
          .append(shown)
          .append(" ends the text without a symbol after it");
      break;
  }
  return message;
}

std::string Describe(const TextFault& fault) {
  return Describe(fault.kind, ShowCharacter(fault.character));
}

}  // namespace Vornak
