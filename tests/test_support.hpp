// Helpers shared by the tests of the cipher.
#ifndef VORNAK_TEST_SUPPORT_HPP
#define VORNAK_TEST_SUPPORT_HPP

#include <string>

#include "tables.hpp"

namespace Vornak::test {

inline bool IsAlphabetSymbol(char c) {
  for (char s : symbol_alphabet) {
    if (s == c) return true;
  }
  return false;
}

// The escape slot (1..3) of c, or 0.
inline int EscapeSlot(char c) {
  for (const auto& group : escape_groups) {
    for (int s = 1; s < 4; ++s) {
      if (group[s] == c) return s;
    }
  }
  return 0;
}

inline std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

}  // namespace Vornak::test

#endif  // VORNAK_TEST_SUPPORT_HPP
