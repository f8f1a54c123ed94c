// The tool's --whole with small blocks and several threads, against
// one-shot Encode and Decode: the same output whatever the block size and
// the number of threads, and nothing after a fault or a failure.
#include "whole.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"
#include "vornak/crypto.hpp"

namespace vornak_cli {
namespace {

using Vornak::test::Decoded;
using Vornak::test::RandomBytes;

// Input from a string, output into one; either can fail after some bytes.
class MemoryChannel : public Channel {
 public:
  explicit MemoryChannel(std::string input, std::size_t fail_reading_at = std::string::npos,
                         std::size_t fail_writing_at = std::string::npos)
      : input_(std::move(input)),
        fail_reading_at_(fail_reading_at),
        fail_writing_at_(fail_writing_at) {}

  bool Read(char* data, std::size_t size, std::size_t& got) override {
    got = std::min(size, input_.size() - read_);
    if (read_ + got > fail_reading_at_) return false;
    input_.copy(data, got, read_);
    read_ += got;
    return true;
  }
  bool Write(const char* data, std::size_t size) override {
    if (failed_writes > 0 || output.size() + size > fail_writing_at_) {
      ++failed_writes;
      return false;
    }
    output.append(data, size);
    return true;
  }

  std::string output;
  int failed_writes = 0;  // writes refused, the first included

 private:
  std::string input_;
  std::size_t read_ = 0;
  std::size_t fail_reading_at_;
  std::size_t fail_writing_at_;
};

struct Shape {
  std::size_t block;
  unsigned threads;
};

// Block sizes down to one byte, where every escape unit and line end is cut.
const Shape kShapes[] = {{1, 1}, {2, 3}, {3, 2}, {7, 4}, {64, 3}, {1000, 1}, {1000, 4}};

WholeSettings Settings(Command command, bool strict, const Shape& run) {
  WholeSettings settings;
  settings.command = command;
  settings.strict = strict;
  settings.block = run.block;
  settings.threads = run.threads;
  return settings;
}

Decoded DecodeStreamed(const std::string& input, bool strict, const Shape& run) {
  MemoryChannel channel(input);
  const WholeResult result = ProcessWhole(Settings(Command::kDecode, strict, run), channel);
  EXPECT_NE(result.outcome, WholeResult::kReadError);
  EXPECT_NE(result.outcome, WholeResult::kWriteError);
  if (result.outcome == WholeResult::kFault) return {channel.output, result.fault};
  return {channel.output, std::nullopt};
}

std::vector<std::string> Texts() {
  return {"",
          std::string(1, '\0'),
          "a",
          "\n",
          Vornak::test::AllByteValues() + "\r\n",
          RandomBytes(3000, 1)};
}

TEST(Whole, EncodesAsOneShotEncode) {
  for (const std::string& text : Texts()) {
    for (const Shape& run : kShapes) {
      SCOPED_TRACE("length " + std::to_string(text.size()) + ", block " +
                   std::to_string(run.block) + ", threads " + std::to_string(run.threads));
      Vornak::test::ExpectSameWithinOneSecond([&] {
        MemoryChannel channel(text);
        const WholeResult result = ProcessWhole(Settings(Command::kEncode, true, run), channel);
        EXPECT_EQ(result.outcome, WholeResult::kDone);
        return channel.output == Vornak::Crypto().Encode(text) + "\n";
      });
    }
  }
}

TEST(Whole, DecodesAsOneShotDecode) {
  // Scrambled texts with and without a final line end, malformed ones among
  // them: line ends, escape runs and final escape symbols in the middle of
  // blocks and across them.
  std::vector<std::string> scrambled;
  for (const std::string& text : Texts()) {
    const std::string encoded = Vornak::Crypto().Encode(text);
    for (const char* end : {"", "\n", "\r\n"}) scrambled.push_back(encoded + end);
    scrambled.push_back(encoded + "%\n");
    scrambled.push_back(encoded + "\n\n");
    scrambled.push_back("A" + encoded + "~" + encoded);
  }
  for (const std::string text : {"!", "!\n", "F%", "F%\r\n", "!#", "##%", "\r", "AB\rCD\n",
                                 "AB\nCD", "A!\nB", "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!#\n"}) {
    scrambled.push_back(text);
  }
  for (const std::string& input : scrambled) {
    // One final line end is not part of the text.
    std::string text = input;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const Decoded strict = Vornak::test::StrictReference(text);
    for (const Shape& run : kShapes) {
      SCOPED_TRACE("input '" + input.substr(0, 40) + "', block " + std::to_string(run.block) +
                   ", threads " + std::to_string(run.threads));
      const Decoded lenient = DecodeStreamed(input, false, run);
      EXPECT_EQ(lenient.bytes, Vornak::Crypto().Decode(text));
      EXPECT_FALSE(lenient.fault);
      const Decoded checked = DecodeStreamed(input, true, run);
      EXPECT_EQ(checked.bytes, strict.bytes);
      Vornak::test::ExpectSameFault(checked.fault, strict.fault);
    }
  }
}

TEST(Whole, StopsAtAReadErrorAfterWhatCameBefore) {
  const std::string text = RandomBytes(5000, 2);
  const std::string scrambled = Vornak::Crypto().Encode(text);
  for (unsigned threads : {1u, 4u}) {
    // Blocks of 100 characters; the one from 1000 on cannot be read.
    MemoryChannel channel(scrambled, 1050);
    const WholeResult result =
        ProcessWhole(Settings(Command::kDecode, true, {100, threads}), channel);
    EXPECT_EQ(result.outcome, WholeResult::kReadError);
    // The units before it, but for the last few characters read, which
    // wait for what follows them (a final line end, or the symbol of an
    // escape symbol).
    const std::size_t end = Vornak::detail::UnitStartAtOrBefore(scrambled.data(), 997);
    EXPECT_EQ(channel.output, Vornak::Crypto().Decode(scrambled.substr(0, end)));
  }
}

TEST(Whole, StopsAtAWriteError) {
  // Blocks of 100 bytes, whose outputs go out whole, in order; the first
  // that would take the output past 2500 characters is refused, and nothing
  // is tried after it.
  const std::string text = RandomBytes(5000, 3);
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Vornak::test::ExpectSameWithinOneSecond([&] {
      MemoryChannel channel(text, std::string::npos, 2500);
      const WholeResult result =
          ProcessWhole(Settings(Command::kEncode, true, {100, threads}), channel);
      EXPECT_EQ(result.outcome, WholeResult::kWriteError);
      EXPECT_EQ(channel.failed_writes, 1);
      std::size_t blocks = 0;
      while (Vornak::Crypto().Encode(text.substr(0, 100 * (blocks + 1))).size() <= 2500) ++blocks;
      return channel.output == Vornak::Crypto().Encode(text.substr(0, 100 * blocks));
    });
  }
}

}  // namespace
}  // namespace vornak_cli
