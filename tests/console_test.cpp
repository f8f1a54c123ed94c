// The tool's conversion for a Windows console: well-formed UTF-8 becomes
// UTF-16, and anything else is refused, so that its bytes go out as they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console.hpp"

namespace {

using vornak_cli::Utf16FromUtf8;

TEST(Console, WellFormedUtf8BecomesUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"plain ASCII\n", u"plain ASCII\n"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"caf\xC3\xA9", u"caf\u00E9"},                    // two bytes
      {"\xC2\x80\xDF\xBF", u"\u0080\u07FF"},            // the ends of two bytes
      {"\xE2\x82\xAC \xE0\xA0\x80", u"\u20AC \u0800"},  // three bytes
      {"\xEF\xBF\xBF\xEE\x80\x80", u"\uFFFF\uE000"},    // around the surrogates
      {"\xF0\x9F\x98\x80", u"\U0001F600"},              // four bytes: a surrogate pair
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", u"\U00010000\U0010FFFF"},
  };
  for (const auto& c : cases) {
    const std::optional<std::u16string> text = Utf16FromUtf8(c.utf8);
    ASSERT_TRUE(text.has_value()) << c.utf8;
    EXPECT_EQ(*text, c.utf16) << c.utf8;
  }
}

TEST(Console, AnythingElseIsRefused) {
  for (const std::string bytes : {
           "\x80",              // a continuation byte alone
           "caf\xE9",           // Latin-1
           "\xC3",              // cut short
           "\xE2\x82",          // cut short
           "\xF0\x9F\x98",      // cut short
           "\xC3\x28",          // no continuation
           "\xC0\xAF",          // overlong two bytes
           "\xC1\xBF",          // overlong two bytes
           "\xE0\x9F\xBF",      // overlong three bytes
           "\xF0\x8F\xBF\xBF",  // overlong four bytes
           "\xED\xA0\x80",      // a surrogate half
           "\xED\xBF\xBF",      // a surrogate half
           "\xF4\x90\x80\x80",  // above U+10FFFF
           "\xF5\x80\x80\x80",  // no such lead
           "\xFF",              // no such lead
           "ok\xFE",            // a good start, then a bad byte
       }) {
    EXPECT_FALSE(Utf16FromUtf8(bytes).has_value()) << testing::PrintToString(bytes);
  }
}

}  // namespace
