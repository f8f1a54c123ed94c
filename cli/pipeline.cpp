#include "pipeline.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>

#if defined(__linux__)
#  include <sched.h>
#endif
#if VORNAK_TOOL_THREADS
#  include <condition_variable>
#  include <mutex>
#  include <system_error>
#  include <thread>
#endif

namespace vornak_cli {
namespace {

#if VORNAK_TOOL_THREADS
using Mutex = std::mutex;
using Lock = std::unique_lock<std::mutex>;
class Signal {
 public:
  template <class Ready>
  void Wait(Lock& lock, Ready ready) {
    condition_.wait(lock, ready);
  }
  void WakeAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};
#else
// Where the C++ library has no threads (MinGW's win32 thread model), one
// thread does all in turn, and whatever it waits for is already there.
struct Mutex {};
struct Lock {
  explicit Lock(Mutex&) {}
};
struct Signal {
  template <class Ready>
  void Wait(Lock&, Ready) {}
  void WakeAll() {}
};
#endif

// Memory that begins on a 64-byte boundary, with `margin` bytes before it.
// Linux copies a read into such memory about three times faster than into
// memory that is merely 16-byte aligned.
class AlignedBuffer {
 public:
  AlignedBuffer(std::size_t size, std::size_t margin)
      : memory_(new char[size + margin + kAlignment]) {
    const auto address = reinterpret_cast<std::uintptr_t>(memory_.get()) + margin;
    data_ = memory_.get() + margin + (kAlignment - address % kAlignment) % kAlignment;
  }
  char* data() const { return data_; }

 private:
  static constexpr std::size_t kAlignment = 64;
  std::unique_ptr<char[]> memory_;
  char* data_;
};

// A block and its output, held by one thread at a time.
struct Block {
  Block(const PipelineSettings& settings)
      : in(settings.block, settings.carry), out(settings.output, 0) {}

  AlignedBuffer in;  // reads land here, what the block before left just before
  AlignedBuffer out;
  const char* data = nullptr;  // what Take kept
  std::size_t size = 0;
  std::uint64_t index = 0;  // blocks before it
};

class Pipeline {
 public:
  Pipeline(const PipelineSettings& settings, Channel& channel, const std::vector<BlockWork*>& works)
      : settings_(settings), channel_(channel), works_(works) {}

  PipelineResult Run() {
    Work(0);
#if VORNAK_TOOL_THREADS
    for (std::thread& helper : helpers_) helper.join();
#endif
    return result_;
  }

 private:
  // One thread's loop: take the next block, make its output, write it in
  // turn, until there is none.
  void Work(std::size_t work) {
    Block block(settings_);
    BlockWork& blocks = *works_[work];
    while (Take(blocks, block)) {
      if (!Place(blocks, block)) return;
      std::size_t length = 0;
      const bool go_on = blocks.Make(block.data, block.size, block.out.data(), length);
      if (!Put(block, length, go_on, work)) return;
    }
  }

  bool Take(BlockWork& blocks, Block& block) {
    Lock lock(read_mutex_);
    if (finished_ || next_index_ >= stop_before_.load()) return false;
    char* data = block.in.data() - carry_.size();
    std::copy(carry_.begin(), carry_.end(), data);
    std::size_t got = 0;
    if (!channel_.Read(block.in.data(), settings_.block, got)) {
      Fail(next_index_, PipelineResult::kReadError, 0);
      return false;
    }
    const std::size_t size = carry_.size() + got;
    const bool last = got < settings_.block;
    finished_ = last;
    block.index = next_index_++;
    const std::size_t shared = std::min({blocks.Take(data, size, last), size, settings_.carry});
    carry_.assign(data + size - shared, data + size);
    block.data = data;
    block.size = size;
#if VORNAK_TOOL_THREADS
    // Helpers only once the input is longer than a block; fewer when the
    // system has no more to give.
    if (!spawned_ && !last) {
      spawned_ = true;
      try {
        for (std::size_t i = 1; i < works_.size(); ++i) {
          helpers_.emplace_back([this, i] { Work(i); });
        }
      } catch (const std::system_error&) {
      }
    }
#endif
    return true;
  }

  // Places a block when its turn comes. False when the pipeline stopped at
  // it or before it.
  bool Place(BlockWork& blocks, const Block& block) {
    Lock lock(place_mutex_);
    placed_.Wait(lock,
                 [&] { return next_place_ == block.index || block.index >= stop_before_.load(); });
    if (block.index >= stop_before_.load()) return false;
    blocks.Place(block.data, block.size);
    ++next_place_;
    placed_.WakeAll();
    return true;
  }

  // Writes a block's output when its turn comes. False when the pipeline
  // stopped at it or before it.
  bool Put(const Block& block, std::size_t length, bool go_on, std::size_t work) {
    Lock lock(order_mutex_);
    changed_.Wait(lock,
                  [&] { return next_write_ == block.index || block.index >= stop_before_.load(); });
    if (block.index >= stop_before_.load()) return false;
    if (length > 0 && !channel_.Write(block.out.data(), length)) {
      FailLocked(block.index + 1, PipelineResult::kWriteError, work);
      return false;
    }
    if (!go_on) {
      FailLocked(block.index + 1, PipelineResult::kStopped, work);
      return false;
    }
    ++next_write_;
    changed_.WakeAll();
    return true;
  }

  void Fail(std::uint64_t stop_before, PipelineResult::Outcome outcome, std::size_t work) {
    Lock lock(order_mutex_);
    FailLocked(stop_before, outcome, work);
  }

  // Stops every block from `stop_before` on; the failure that comes first
  // in the input is the one reported.
  void FailLocked(std::uint64_t stop_before, PipelineResult::Outcome outcome, std::size_t work) {
    if (stop_before < stop_before_.load()) {
      stop_before_ = stop_before;
      result_ = {outcome, work};
    }
    changed_.WakeAll();
    // A thread waiting to place a block from stop_before on gives up.
    Lock place_lock(place_mutex_);
    placed_.WakeAll();
  }

  const PipelineSettings& settings_;
  Channel& channel_;
  const std::vector<BlockWork*>& works_;

  // Reading, in order: guarded by read_mutex_.
  Mutex read_mutex_;
  std::uint64_t next_index_ = 0;
  bool finished_ = false;
  std::string carry_;

  // Placing, in order: guarded by place_mutex_.
  Mutex place_mutex_;
  Signal placed_;
  std::uint64_t next_place_ = 0;

  // Writing, in order: guarded by order_mutex_.
  Mutex order_mutex_;
  Signal changed_;
  std::uint64_t next_write_ = 0;
  std::atomic<std::uint64_t> stop_before_{std::numeric_limits<std::uint64_t>::max()};
  PipelineResult result_;

#if VORNAK_TOOL_THREADS
  bool spawned_ = false;  // guarded by read_mutex_
  std::vector<std::thread> helpers_;
#endif
};

}  // namespace

PipelineResult RunPipeline(const PipelineSettings& settings, Channel& channel,
                           const std::vector<BlockWork*>& works) {
  return Pipeline(settings, channel, works).Run();
}

unsigned Processors() {
#if defined(__linux__)
  // The ones this process may run on, which a container or taskset limits.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
#if VORNAK_TOOL_THREADS
  return std::max(1u, std::thread::hardware_concurrency());
#else
  return 1;
#endif
}

}  // namespace vornak_cli
