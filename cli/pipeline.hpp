// A pipeline of blocks: the input read a block at a time, in order; each
// block worked on by one of several threads; the outputs written in order;
// the first failure in the input's order ends it. It knows nothing of what
// the blocks become.
#ifndef VORNAK_CLI_PIPELINE_HPP
#define VORNAK_CLI_PIPELINE_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornak_cli {

// Where a pipeline reads and writes. Reads come one at a time and in order,
// and so do writes, but not always from the same thread.
class Channel {
 public:
  virtual ~Channel() = default;
  // Fills up to `size` bytes at `data`, fewer only at the end of the input;
  // `got` says how many. False on a read error.
  virtual bool Read(char* data, std::size_t size, std::size_t& got) = 0;
  // False on a write error.
  virtual bool Write(const char* data, std::size_t size) = 0;
};

// What blocks become. A thread keeps one BlockWork and gives it block after
// block: Take right after the block is read, for the blocks in order, one at
// a time; then Place, for the blocks in order too, each after the one
// before, while later blocks are read; then Make, while other threads take,
// place and make other blocks.
class BlockWork {
 public:
  virtual ~BlockWork() = default;
  // The block is the `size` bytes at `data`: what the block before left to
  // it, then what was read. `last`: the input ends with it. Returns how many
  // bytes at its end the next block gets too, at most the pipeline's
  // `carry`.
  virtual std::size_t Take(char* data, std::size_t size, bool last) = 0;
  // What must follow the blocks before, such as where the block begins.
  virtual void Place(const char* data, std::size_t size) {
    static_cast<void>(data);
    static_cast<void>(size);
  }
  // Writes the output of the block taken, the `size` bytes at `data`, into
  // `out`; returns its length in `length`. False when the output ends with
  // this block (as after a fault).
  virtual bool Make(const char* data, std::size_t size, char* out, std::size_t& length) = 0;
};

struct PipelineSettings {
  std::size_t block = std::size_t{1} << 20;  // bytes read at a time
  std::size_t carry = 0;                     // most bytes at a block's end that the next gets too
  std::size_t output = 0;                    // most bytes that Make writes for a block
};

struct PipelineResult {
  enum Outcome { kDone, kStopped, kReadError, kWriteError } outcome = kDone;
  // For kStopped: the work that Make said false on, an index into `works`.
  std::size_t work = 0;
};

// Runs the input through, with one thread for each of `works` (fewer when
// the system has no more to give, and one while the input is no longer than
// a block). For kStopped, that block's output was written and nothing after
// it; for a read error, everything before it; for a write error, nothing
// after the failed write.
PipelineResult RunPipeline(const PipelineSettings& settings, Channel& channel,
                           const std::vector<BlockWork*>& works);

// The processors that this process may run on.
unsigned Processors();

}  // namespace vornak_cli

#endif  // VORNAK_CLI_PIPELINE_HPP
