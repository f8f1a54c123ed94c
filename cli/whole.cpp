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

// Decoding: each block cut where a unit begins, decoded by a Decoder that
// starts at that point of the text.
class DecodeBlocks : public BlockWork {
 public:
  DecodeBlocks(Vornak::TextPoint& next, Vornak::Validation validation)
      : next_(next), validation_(validation) {}

  std::size_t Take(char* data, std::size_t size, bool last) override {
    std::size_t end = size;
    // A line end at the very end is not part of the text; before the end
    // it may be the final one, so it waits for the next block.
    if (end > 0 && data[end - 1] == '\n') --end;
    if (end > 0 && data[end - 1] == '\r') --end;
    start_ = next_;
    last_ = last;
    if (!last) {
      next_ = Vornak::FindTextPoint(data, end, end, start_);
      end = static_cast<std::size_t>(next_.offset - start_.offset);
    }
    return size - end;
  }

  bool Make(const char* data, std::size_t size, char* out, std::size_t& length) override {
    Vornak::Decoder decoder(validation_, start_);
    length = decoder.Update(data, size, out);
    if (last_) length += decoder.Finish(out + length);
    fault_ = decoder.fault();
    return !fault_;
  }

  const std::optional<Vornak::TextFault>& fault() const { return fault_; }

 private:
  Vornak::TextPoint& next_;  // where the next block begins; Take only
  const Vornak::Validation validation_;
  Vornak::TextPoint start_;
  bool last_ = false;
  std::optional<Vornak::TextFault> fault_;
};

}  // namespace

WholeResult ProcessWhole(const WholeSettings& settings, Channel& channel) {
  const unsigned threads = std::max(1u, settings.threads == 0 ? Processors() : settings.threads);
  PipelineSettings pipeline;
  pipeline.block = settings.block;
  Vornak::Encoder encoder;
  Vornak::TextPoint next;
  std::vector<std::unique_ptr<BlockWork>> works;
  for (unsigned i = 0; i < threads; ++i) {
    if (settings.command == Command::kEncode) {
      works.push_back(std::make_unique<EncodeBlocks>(encoder));
    } else {
      works.push_back(std::make_unique<DecodeBlocks>(
          next, settings.strict ? Vornak::Validation::kStrict : Vornak::Validation::kLenient));
    }
  }
  if (settings.command == Command::kEncode) {
    pipeline.output = 2 * settings.block + 1;
  } else {
    // What a block may leave to the next: an escape symbol that waits for
    // its symbol, and a line end that may be the final one.
    pipeline.carry = 3;
    pipeline.output = settings.block + pipeline.carry;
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
                   Describe(result.fault.kind, result.fault.character).c_str());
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
