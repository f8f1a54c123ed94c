#include "whole.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "file_channel.hpp"
#include "tool.hpp"

namespace vornak_cli {
namespace {

constexpr unsigned kDefaultMaxThreads = 4;

// Encoding: each block from an Encoder moved on to the block's place, so
// that blocks encode on any thread.
class EncodeBlocks : public BlockWork {
 public:
  explicit EncodeBlocks(Vornak::Encoder& shared) : shared_(shared) {}

  std::size_t Take(char*, std::size_t size, bool last) override {
    encoder_ = shared_;
    shared_.Skip(size);
    last_ = last;
    return 0;
  }

  bool Make(const char* data, std::size_t size, char* out, std::size_t& length) override {
    length = encoder_.Update(data, size, out);
    // The output of the last block, shorter than a block, has room for it.
    if (last_) out[length++] = '\n';
    return true;
  }

 private:
  Vornak::Encoder& shared_;  // at the next block's place; Take only
  Vornak::Encoder encoder_;
  bool last_ = false;
};

// Decoding: blocks cut where a unit begins, each decoded by a Decoder that
// starts at that point of the text. A block's last four characters go to
// the next block as well, and where the block ends among them is found in
// turn, once the point where it begins is known: its last two may be the
// final line end, and FindTextPoint may put the end one character before the
// place it is asked for.
constexpr std::size_t kShared = 4;

struct DecodeState {
  std::uint64_t next_block = 0;  // where the next block's bytes begin; Take only
  Vornak::TextPoint next;        // where its text begins; Place only
};

class DecodeBlocks : public BlockWork {
 public:
  DecodeBlocks(DecodeState& state, Vornak::Validation validation)
      : state_(state), validation_(validation) {}

  std::size_t Take(char*, std::size_t size, bool last) override {
    const std::size_t shared = last ? 0 : std::min(kShared, size);
    offset_ = state_.next_block;
    state_.next_block += size - shared;
    last_ = last;
    return shared;
  }

  void Place(const char* data, std::size_t size) override {
    start_ = state_.next;
    begin_ = static_cast<std::size_t>(start_.offset - offset_);
    end_ = size;
    if (last_) {
      // A line end at the very end is not part of the text.
      if (end_ > begin_ && data[end_ - 1] == '\n') --end_;
      if (end_ > begin_ && data[end_ - 1] == '\r') --end_;
      return;
    }
    // Not past the characters that the next block gets too, less the two of
    // a final line end: the text ends there or one character before.
    const std::size_t near = std::max(begin_, size - std::min(size, kShared - 1)) - begin_;
    state_.next = Vornak::FindTextPoint(data + begin_, size - begin_, near, start_);
    end_ = static_cast<std::size_t>(state_.next.offset - offset_);
  }

  bool Make(const char* data, std::size_t, char* out, std::size_t& length) override {
    Vornak::Decoder decoder(validation_, start_);
    length = decoder.Update(data + begin_, end_ - begin_, out);
    if (last_) length += decoder.Finish(out + length);
    fault_ = decoder.fault();
    return !fault_;
  }

  const std::optional<Vornak::TextFault>& fault() const { return fault_; }

 private:
  DecodeState& state_;
  const Vornak::Validation validation_;
  std::uint64_t offset_ = 0;  // of the block's first byte in the input
  bool last_ = false;
  Vornak::TextPoint start_;
  std::size_t begin_ = 0;  // the block's own text: [begin_, end_)
  std::size_t end_ = 0;
  std::optional<Vornak::TextFault> fault_;
};

}  // namespace

WholeResult ProcessWhole(const WholeSettings& settings, Channel& channel) {
  const unsigned threads = std::max(1u, settings.threads == 0 ? Processors() : settings.threads);
  PipelineSettings pipeline;
  pipeline.block = settings.block;
  Vornak::Encoder encoder;
  DecodeState state;
  std::vector<std::unique_ptr<BlockWork>> works;
  for (unsigned i = 0; i < threads; ++i) {
    if (settings.command == Command::kEncode) {
      works.push_back(std::make_unique<EncodeBlocks>(encoder));
    } else {
      works.push_back(std::make_unique<DecodeBlocks>(
          state, settings.strict ? Vornak::Validation::kStrict : Vornak::Validation::kLenient));
    }
  }
  if (settings.command == Command::kEncode) {
    pipeline.output = 2 * settings.block + 1;
  } else {
    pipeline.carry = kShared;
    pipeline.output = settings.block + kShared;
  }
  std::vector<BlockWork*> pointers;
  for (const auto& work : works) pointers.push_back(work.get());
  const PipelineResult result = RunPipeline(pipeline, channel, pointers);
  switch (result.outcome) {
    case PipelineResult::kDone:
      return {};
    case PipelineResult::kStopped:
      return {WholeResult::kFault, *static_cast<DecodeBlocks&>(*works[result.work]).fault()};
    case PipelineResult::kReadError:
      return {WholeResult::kReadError, {}};
    case PipelineResult::kWriteError:
      return {WholeResult::kWriteError, {}};
  }
  return {};
}

int RunWhole(const Options& options) {
  const std::string input = options.input.value_or("-");
  const int in = OpenInputFile(input);
  if (in < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, input.c_str(), std::strerror(errno));
    return kBadData;
  }
  WholeSettings settings;
  settings.command = options.command;
  settings.strict = !options.lenient;
  // Beyond a few threads the work is bound by memory, and each thread holds
  // its own blocks.
  settings.threads = options.threads.value_or(std::min(Processors(), kDefaultMaxThreads));
  FileChannel channel(in);
  const WholeResult result = ProcessWhole(settings, channel);
  CloseInputFile(in);
  // Messages name a file; standard input goes without a name.
  const bool named = input != "-";
  const std::string where = named ? input + ": " : "";
  switch (result.outcome) {
    case WholeResult::kDone:
      return kFine;
    case WholeResult::kFault:
      std::fprintf(stderr, "%s: %soffset %s: %s\n", kProgram, where.c_str(),
                   std::to_string(result.fault.offset).c_str(),
                   Vornak::Describe(result.fault).c_str());
      return kBadData;
    case WholeResult::kReadError:
      std::fprintf(stderr, "%s: %s: read error: %s\n", kProgram,
                   named ? input.c_str() : "standard input", std::strerror(channel.read_error()));
      return kBadData;
    case WholeResult::kWriteError:
      WriteFailed(channel.write_error());
  }
  return kBadData;
}

}  // namespace vornak_cli
