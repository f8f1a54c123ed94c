// The well-formedness check, and its agreement with the encoder.
#include "vornak/validate.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace Vornak {
namespace {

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

}  // namespace
}  // namespace Vornak
