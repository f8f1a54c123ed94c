// The suite of the library as a host sees it (see host_suite.hpp), run
// against the Linux shared library and, under Wine, both Windows DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "host_suite.hpp"
#include "vornak/crypto.hpp"

namespace vornak_test {
namespace {

TEST_F(ModuleHost, RoundTrips) {
  const std::string texts[] = {"",        "a",         "Hello, World!",
                               " \t\r\n", HighBytes(), std::string(300, 'x') + HighBytes()};
  for (const std::string& text : texts) {
    const std::string scrambled = Encode(text);
    EXPECT_GE(scrambled.size(), text.size());
    EXPECT_LE(scrambled.size(), 2 * text.size());
    EXPECT_EQ(Decode(scrambled), text);
  }
}

TEST_F(ModuleHost, WritesExactlyTheResultAndOneNul) {
  const std::string texts[] = {"", "x", "canaries", HighBytes()};
  for (const std::string& text : texts) {
    std::vector<char> out(2 * text.size() + 64, '\x55');
    encode_(text.c_str(), out.data());
    const std::size_t length = std::strlen(out.data());
    for (std::size_t i = length + 1; i < out.size(); ++i) ASSERT_EQ(out[i], '\x55') << i;

    const std::string scrambled(out.data());
    std::vector<char> back(scrambled.size() + 64, '\x55');
    decode_(scrambled.c_str(), back.data());
    EXPECT_EQ(std::string(back.data()), text);
    for (std::size_t i = text.size() + 1; i < back.size(); ++i) ASSERT_EQ(back[i], '\x55') << i;
  }
}

TEST_F(ModuleHost, DecodedNulEndsTheResult) {
  // "ab\0cd" scrambled: decode keeps "ab" and leaves the rest of out alone.
  const std::string scrambled = Vornak::Crypto().Encode(std::string("ab\0cd", 5));
  std::vector<char> out(scrambled.size() + 1, '\x55');
  decode_(scrambled.c_str(), out.data());
  EXPECT_STREQ(out.data(), "ab");
  for (std::size_t i = 3; i < out.size(); ++i) EXPECT_EQ(out[i], '\x55') << i;
}

TEST_F(ModuleHost, InAndOutMayOverlap) {
  const std::string text = "overlapping buffers \xF0\x9F\x94\x92" + HighBytes();
  const std::size_t n = text.size();
  const std::string scrambled = Encode(text);
  // `in` starts at `shift` within one buffer, `out` at its start, and the
  // other way round.
  for (std::size_t shift : {std::size_t{0}, std::size_t{1}, n / 2, n}) {
    std::vector<char> buffer(2 * n + 1 + shift);
    std::memcpy(buffer.data() + shift, text.c_str(), n + 1);
    encode_(buffer.data() + shift, buffer.data());
    ASSERT_EQ(Decode(buffer.data()), text) << "encode, out before in by " << shift;

    std::memcpy(buffer.data(), text.c_str(), n + 1);
    encode_(buffer.data(), buffer.data() + shift);
    ASSERT_EQ(Decode(buffer.data() + shift), text) << "encode, in before out by " << shift;

    std::vector<char> back(scrambled.size() + 1 + shift);
    std::memcpy(back.data() + shift, scrambled.c_str(), scrambled.size() + 1);
    decode_(back.data() + shift, back.data());
    ASSERT_EQ(std::string(back.data()), text) << "decode, out before in by " << shift;

    std::memcpy(back.data(), scrambled.c_str(), scrambled.size() + 1);
    decode_(back.data(), back.data() + shift);
    ASSERT_EQ(std::string(back.data() + shift), text) << "decode, in before out by " << shift;
  }
}

TEST_F(ModuleHost, LongTextsDecodeInPlaceAndBeforeTheirInput) {
  // Long enough for decoding in stretches; a NUL that comes out late stops
  // it, and the bytes past the result keep what they held.
  std::mt19937 random(77);
  std::string text(20000, '\0');
  for (char& c : text) c = static_cast<char>(1 + random() % 255);
  for (std::size_t nul : {text.size(), std::size_t{15000}}) {
    std::string plain = text;
    if (nul < plain.size()) plain[nul] = '\0';
    const std::string scrambled = Vornak::Crypto().Encode(plain);
    for (std::size_t shift : {std::size_t{0}, std::size_t{1}, std::size_t{4096}}) {
      std::vector<char> buffer(shift + scrambled.size() + 1);
      std::memcpy(buffer.data() + shift, scrambled.c_str(), scrambled.size() + 1);
      const std::vector<char> before = buffer;
      decode_(buffer.data() + shift, buffer.data());
      ASSERT_EQ(std::string(buffer.data()), plain.substr(0, nul)) << "out before in by " << shift;
      const std::size_t end = std::min(nul, text.size()) + 1;
      ASSERT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.end(),
                             before.begin() + static_cast<std::ptrdiff_t>(end)))
          << "past the result, shift " << shift;
    }
  }
}

TEST_F(ModuleHost, LongTextsEncodeWhereverOutLies) {
  // `out` before `in` by gaps that leave the output clear of the input for
  // none, some or all of the text, and after it; each result is what a
  // separate buffer gets in the same second, and nothing past the result and
  // its NUL changes.
  std::mt19937 random(78);
  std::string text(70000, '\0');
  for (char& c : text) c = static_cast<char>(1 + random() % 255);
  const std::size_t n = text.size();
  for (std::size_t gap : {std::size_t{0}, std::size_t{1}, n / 2, n, n + 40000, 2 * n + 1, 3 * n}) {
    std::vector<char> buffer(gap + 2 * n + 1 + 64, '\x55');
    std::memcpy(buffer.data() + gap, text.c_str(), n + 1);
    const std::vector<char> before = buffer;
    const std::time_t second = std::time(nullptr);
    encode_(buffer.data() + gap, buffer.data());
    const std::string apart = Encode(text);
    const std::size_t length = std::strlen(buffer.data());
    ASSERT_EQ(Decode(buffer.data()), text) << "out before in by " << gap;
    if (std::time(nullptr) == second) {  // else the seed may differ
      ASSERT_EQ(buffer.data(), apart) << "out before in by " << gap;
    }
    ASSERT_TRUE(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(length + 1), buffer.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(length + 1)))
        << "past the result, gap " << gap;
  }
  std::vector<char> buffer(3 * n + 2);
  std::memcpy(buffer.data(), text.c_str(), n + 1);
  encode_(buffer.data(), buffer.data() + n / 3);
  ASSERT_EQ(Decode(buffer.data() + n / 3), text) << "in before out";
}

TEST_F(ModuleHost, DecodeOfGarbageStaysInItsBuffer) {
  std::mt19937 random(2024);
  for (int round = 0; round < 2000; ++round) {
    std::string garbage(random() % 64, '\0');
    for (char& c : garbage) c = static_cast<char>(1 + random() % 255);
    std::vector<char> out(garbage.size() + 1 + 16, '\x55');
    decode_(garbage.c_str(), out.data());
    EXPECT_LE(std::strlen(out.data()), garbage.size());
    for (std::size_t i = garbage.size() + 1; i < out.size(); ++i) {
      ASSERT_EQ(out[i], '\x55') << "wrote past strlen(in)+1 for round " << round;
    }
  }
}

TEST_F(ModuleHost, SameSecondSameTextOnEveryThread) {
  // One generator per thread: draws on one thread do not disturb another.
  const std::string text = HighBytes() + HighBytes();
  for (;;) {
    const std::time_t before = std::time(nullptr);
    std::vector<std::string> results(8);
    RunTogether(8, [&](int i) { results[static_cast<std::size_t>(i)] = Encode(text); });
    if (std::time(nullptr) != before) continue;  // the second changed: try again
    for (const std::string& result : results) EXPECT_EQ(result, results[0]);
    break;
  }
}

TEST_F(ModuleHost, FirstCallsFromManyThreadsAtOnce) {
  constexpr int kThreads = 32;
  const std::string text = "first calls " + HighBytes();
  std::vector<std::string> results(kThreads);
  RunTogether(kThreads, [&](int i) {
    results[static_cast<std::size_t>(i)] = i % 2 ? Decode(Encode(text)) : Encode(text);
  });
  for (int i = 0; i < kThreads; ++i) {
    const std::string& result = results[static_cast<std::size_t>(i)];
    EXPECT_EQ(i % 2 ? result : Decode(result), text) << "thread " << i;
  }
}

TEST_F(ModuleHost, FirstCallsFromManyThreadsOverManyLoads) {
  // Every load starts with an empty table and threads that have not drawn
  // yet: 64 of them make their first calls together, ten loads in a row.
  const std::string text = "fresh load " + HighBytes();
  for (int load = 0; load < 10; ++load) {
    TearDown();
    SetUp();
    std::vector<std::string> results(64);
    RunTogether(64, [&](int i) { results[static_cast<std::size_t>(i)] = Decode(Encode(text)); });
    for (const auto& result : results) ASSERT_EQ(result, text) << "load " << load;
  }
}

TEST_F(ModuleHost, HostGeneratorUndisturbed) {
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  Encode(HighBytes());
  EXPECT_EQ(std::rand(), expected);
}

}  // namespace
}  // namespace vornak_test
