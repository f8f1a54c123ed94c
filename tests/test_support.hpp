// Helpers shared by the tests of the cipher and of the tool.
#ifndef VORNAK_TEST_SUPPORT_HPP
#define VORNAK_TEST_SUPPORT_HPP

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <random>
#include <string>

#include "format/tables.hpp"
#include "format/units.hpp"
#include "vornak/crypto.hpp"
#include "vornak/piecewise.hpp"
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

inline std::string RandomBytes(std::mt19937& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  return RandomBytes(random, size);
}

// Characters to decode: mostly symbols, with escape symbols alone and in
// runs of either parity, and now and then any byte at all (characters of
// neither table, NUL and high bytes included).
inline std::string RandomScrambled(std::mt19937& random, std::size_t size) {
  std::string text;
  while (text.size() < size) {
    const unsigned pick = random() % 16;
    if (pick == 0) {
      text += static_cast<char>(random());
    } else if (pick < 3) {
      text.append(random() % 6 + 1, escape_groups[random() % 5][random() % 3 + 1]);
    } else if (pick < 8) {
      text += escape_groups[random() % 5][random() % 3 + 1];
    } else {
      text += symbol_alphabet[random() % 64];
    }
  }
  text.resize(size);
  return text;
}

struct Decoded {
  std::string bytes;
  std::optional<TextFault> fault;
};

// What strict decoding must give: FindFault's first fault, and the units
// before it decoded.
inline Decoded StrictReference(const std::string& text) {
  const std::optional<Fault> fault = FindFault(text);
  if (!fault) return {Crypto().Decode(text), std::nullopt};
  const std::size_t end = detail::UnitsEndBeforeFault(text.data(), fault->position);
  return {Crypto().Decode(text.substr(0, end)),
          TextFault{fault->position, fault->kind, text[fault->position]}};
}

inline void ExpectSameFault(const std::optional<TextFault>& actual,
                            const std::optional<TextFault>& expected) {
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (!expected) return;
  EXPECT_EQ(actual->offset, expected->offset);
  EXPECT_EQ(actual->kind, expected->kind);
  EXPECT_EQ(actual->character, expected->character);
}

// Runs `encode` until the calendar second is the same before and after it,
// so that all of its constructions share one seed; returns what it gave.
template <class Encode>
auto WithinOneSecond(Encode encode) {
  for (;;) {
    const std::time_t before = std::time(nullptr);
    auto results = encode();
    if (std::time(nullptr) == before) return results;
  }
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

// Two encodings of one text: the same length, the same characters where
// neither has an escape symbol, and escape symbols of the same slot in the
// same places; only the groups of escape symbols may differ.
inline void ExpectDifferInEscapeGroupsOnly(const std::string& a, const std::string& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(EscapeSlot(a[i]), EscapeSlot(b[i])) << "at " << i;
    if (!EscapeSlot(a[i])) {
      ASSERT_EQ(a[i], b[i]) << "at " << i;
    }
  }
}

}  // namespace Vornak::test

#endif  // VORNAK_TEST_SUPPORT_HPP
