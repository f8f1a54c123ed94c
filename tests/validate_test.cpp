// The well-formedness check, and its agreement with the encoder.
#include "vornak/validate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace Vornak {
namespace {

// The check one character at a time, as the format defines it.
std::optional<Fault> ReferenceFault(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (test::EscapeSlot(text[i])) {
      if (++i == text.size()) return Fault{i - 1, FaultKind::kMissingSymbol};
      if (test::EscapeSlot(text[i])) return Fault{i, FaultKind::kEscapeAfterEscape};
      if (!test::IsAlphabetSymbol(text[i])) return Fault{i, FaultKind::kForeignCharacter};
    } else if (!test::IsAlphabetSymbol(text[i])) {
      return Fault{i, FaultKind::kForeignCharacter};
    }
  }
  return std::nullopt;
}

TEST(FindFault, AcceptsWhatEncodeProduces) {
  const std::string texts[] = {"", "a", std::string(3, '\0'), test::AllByteValues(),
                               test::AllByteValues() + test::AllByteValues()};
  for (const std::string& text : texts) {
    const std::string scrambled = Crypto().Encode(text);
    EXPECT_EQ(FindFault(scrambled), std::nullopt) << scrambled;
  }
}

TEST(FindFault, NamesTheFirstFault) {
  struct Case {
    std::string text;
    std::size_t position;
    FaultKind kind;
  };
  const Case cases[] = {
      {"~", 0, FaultKind::kForeignCharacter},
      {"ABC DE", 3, FaultKind::kForeignCharacter},
      {"AB\n", 2, FaultKind::kForeignCharacter},
      {std::string("A\0B", 3), 1, FaultKind::kForeignCharacter},
      {"A\xC3\xA9", 1, FaultKind::kForeignCharacter},
      {"!~", 1, FaultKind::kForeignCharacter},  // after an escape
      {"!#A", 1, FaultKind::kEscapeAfterEscape},
      {"!", 0, FaultKind::kMissingSymbol},
      {"AB!C%", 4, FaultKind::kMissingSymbol},
      {"~!", 0, FaultKind::kForeignCharacter},  // the first fault wins
  };
  for (const Case& c : cases) {
    const auto fault = FindFault(c.text);
    ASSERT_TRUE(fault.has_value()) << c.text;
    EXPECT_EQ(fault->position, c.position) << c.text;
    EXPECT_EQ(fault->kind, c.kind) << c.text;
  }
}

TEST(FindFault, EveryCharacterAtEveryPosition) {
  // Long enough for the vector check, whose steps of 32 characters carry an
  // escape symbol from one step to the next: escape units in both places
  // across every step's edge.
  std::vector<std::string> texts = {Crypto().Encode(test::RandomBytes(150, 21))};
  for (std::size_t at : {30u, 31u, 63u}) {
    texts.push_back(std::string(at, 'A') + "!B" + std::string(130 - at, 'C'));
  }
  for (std::string& text : texts) {
    for (std::size_t p = 0; p < text.size(); ++p) {
      const char original = text[p];
      for (int value = 0; value < 256; ++value) {
        text[p] = static_cast<char>(value);
        const auto expected = ReferenceFault(text);
        const auto fault = FindFault(text);
        ASSERT_EQ(fault.has_value(), expected.has_value()) << "at " << p << ", " << value;
        if (expected) {
          ASSERT_EQ(fault->position, expected->position) << "at " << p << ", " << value;
          ASSERT_EQ(fault->kind, expected->kind) << "at " << p << ", " << value;
        }
      }
      text[p] = original;
    }
  }
}

}  // namespace
}  // namespace Vornak
