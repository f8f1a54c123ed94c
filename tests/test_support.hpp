// Helpers shared by the tests of the cipher.
#ifndef VORNAK_TEST_SUPPORT_HPP
#define VORNAK_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "tables.hpp"
#include "vornak/crypto.hpp"
#include "vornak/stream.hpp"
#include "vornak/validate.hpp"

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

struct Decoded {
  std::string bytes;
  std::optional<TextFault> fault;
};

// What strict decoding must give: the first fault, and the units before it
// decoded; an escape symbol right before the fault has lost its symbol.
inline Decoded StrictReference(const std::string& text) {
  const std::optional<Fault> fault = FindFault(text);
  if (!fault) return {Crypto().Decode(text), std::nullopt};
  std::size_t end = fault->position;
  if (fault->kind != FaultKind::kMissingSymbol && end > 0 && EscapeSlot(text[end - 1])) --end;
  return {Crypto().Decode(text.substr(0, end)),
          TextFault{fault->position, fault->kind, text[fault->position]}};
}

// Runs `same`, which compares encodings, until it holds or it ran within
// one calendar second, when it must hold.
template <class Same>
void ExpectSameWithinOneSecond(Same same) {
  for (;;) {
    const std::time_t before = std::time(nullptr);
    if (same()) return;
    if (std::time(nullptr) == before) {
      ADD_FAILURE() << "encodings made within one second differ";
      return;
    }
  }
}

}  // namespace Vornak::test

#endif  // VORNAK_TEST_SUPPORT_HPP
