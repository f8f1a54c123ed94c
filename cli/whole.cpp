#include "whole.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#ifdef _WIN32
#  include <io.h>
#else
#  include <unistd.h>
#endif
#if defined(__linux__)
#  include <sched.h>
#endif
#if VORNAK_TOOL_THREADS
#  include <condition_variable>
#  include <mutex>
#  include <system_error>
#  include <thread>
#endif

// The library's insides that decoding on several threads needs: a block is
// decoded before its position in the text is known, and moved to it later.
#include "kernels.hpp"
#include "pieces.hpp"
#include "tables.hpp"
#include "tool.hpp"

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

constexpr unsigned kDefaultMaxThreads = 4;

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

// Before a block is cut off when decoding, what it may share with the next
// one stays for it: a line end that may be the final one, and an escape
// symbol that begins a unit. The carry is never longer than this.
constexpr std::size_t kMaxCarry = 3;

// A block of the text and what it becomes, held by one thread at a time.
struct Block {
  Block(std::size_t in_size, std::size_t out_size) : in(in_size, kMaxCarry), out(out_size, 0) {}

  // Reads land at `in`; a carry from the block before goes just before it.
  AlignedBuffer in;
  AlignedBuffer out;
  char* text = nullptr;     // where the block begins: `in`, less the carry
  std::uint64_t index = 0;  // blocks before it
  std::size_t length = 0;   // its bytes or characters
  bool last = false;        // it ends the text
  Vornak::Encoder encoder;  // at its position, when encoding
  // When decoding: where its characters begin in the text, and the character
  // before them, which a final lone escape symbol takes as its low symbol.
  std::uint64_t offset = 0;
  std::optional<char> before;
};

class Streamer {
 public:
  Streamer(const StreamSettings& settings, Channel& channel)
      : settings_(settings),
        channel_(channel),
        decode_(settings.command == Command::kDecode),
        threads_(settings.threads == 0 ? Processors() : settings.threads),
        units_(threads_) {
    Vornak::detail::FillSymbolValues();
  }

  StreamResult Run() {
    Work();
#if VORNAK_TOOL_THREADS
    for (std::thread& helper : helpers_) helper.join();
#endif
    return result_;
  }

 private:
  // One thread's loop: take the next block, work on it, write its output in
  // turn, until there is none.
  void Work() {
    Block block(settings_.block, decode_ ? settings_.block + kMaxCarry : 2 * settings_.block);
    while (Take(block)) {
      const bool kept = decode_ ? Decode(block) : Encode(block);
      if (!kept) return;
    }
  }

  bool Take(Block& block) {
    Lock lock(read_mutex_);
    if (finished_ || next_index_ >= stop_before_.load()) return false;
    std::size_t have = carry_.size();
    block.text = block.in.data() - have;
    std::copy(carry_.begin(), carry_.end(), block.text);
    std::size_t got = 0;
    if (!channel_.Read(block.in.data(), settings_.block, got)) {
      Fail(next_index_, StreamResult::kReadError, {});
      return false;
    }
    have += got;
    block.index = next_index_++;
    block.last = got < settings_.block;
    finished_ = block.last;
    if (!decode_) {
      block.length = have;
      block.encoder = encoder_;
      encoder_.Skip(have);
    } else {
      char* in = block.text;
      std::size_t end = have;
      // A line end at the very end is not part of the text; before the end
      // it may be the final one, so it waits.
      if (end > 0 && in[end - 1] == '\n') --end;
      if (end > 0 && in[end - 1] == '\r') --end;
      if (!block.last) end = Vornak::detail::WholeUnits(in, end);
      block.length = end;
      carry_.assign(in + end, block.last ? in + end : in + have);
      block.offset = offset_;
      block.before = before_;
      offset_ += end;
      if (end > 0) before_ = in[end - 1];
    }
#if VORNAK_TOOL_THREADS
    // Helpers only once the text is longer than a block; fewer when the
    // system has no more to give.
    if (!spawned_ && !block.last) {
      spawned_ = true;
      try {
        for (unsigned i = 1; i < threads_; ++i) helpers_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
      }
    }
#endif
    return true;
  }

  bool Encode(Block& block) {
    const std::size_t length = block.encoder.Update(block.text, block.length, block.out.data());
    // The last block is shorter than a block, so its output has room.
    if (block.last) block.out.data()[length] = '\n';
    return Put(block, length + (block.last ? 1 : 0), {});
  }

  bool Decode(Block& block) {
    const char* in = block.text;
    char* out = block.out.data();
    std::size_t end = block.length;
    std::optional<Vornak::TextFault> fault;
    // A strict check counts the escape symbols, and so the units, of a
    // well-formed block: then the blocks after it learn where they begin
    // before it is decoded. (After a fault no block follows.)
    std::optional<std::size_t> units;
    if (settings_.strict) {
      std::size_t escapes = 0;
      if (const auto found = Vornak::detail::FindFaultInStretch(in, end, &escapes)) {
        // An escape symbol right before the fault lost its symbol to it.
        end = Vornak::detail::WholeUnits(in, found->position);
        fault = Vornak::TextFault{block.offset + found->position, found->kind, in[found->position]};
      } else if (block.last && Vornak::detail::WholeUnits(in, end) < end) {
        --end;
        fault = Vornak::TextFault{block.offset + end, Vornak::FaultKind::kMissingSymbol, in[end]};
      } else {
        units = end - escapes;
      }
    }
    std::uint64_t start = 0;
    std::size_t decoded = 0;
    if (units) {
      Publish(block.index, *units);
      if (!WaitForStart(block.index, start)) return false;
      decoded = DecodeAt(in, end, out, start);
    } else {
      // Where the block's units begin is known once every block before it
      // has been decoded; until then it is decoded as if it began at 0, and
      // moved to its place afterwards.
      StartIfKnown(block.index, start);
      const std::uint64_t decoded_at = start;
      decoded = DecodeAt(in, end, out, start);
      Publish(block.index, decoded);
      if (!WaitForStart(block.index, start)) return false;
      Vornak::detail::MoveKeystream(out, decoded, decoded_at, start);
    }
    // A lone escape symbol that ends the text, after the blocks before.
    if (block.last && end == 1 && block.before && decoded == 1 &&
        Vornak::detail::escape_slot_table[static_cast<unsigned char>(in[0])] != 0) {
      out[0] = Vornak::detail::FinalEscapeByte(in[0], block.before, start);
    }
    return Put(block, decoded, fault);
  }

  static std::size_t DecodeAt(const char* in, std::size_t m, char* out, std::uint64_t position) {
    Vornak::detail::Keystream keystream(position);
    return Vornak::detail::ActiveKernel().decode(in, m, reinterpret_cast<unsigned char*>(out),
                                                 keystream, false);
  }

  void StartIfKnown(std::uint64_t index, std::uint64_t& start) {
    Lock lock(order_mutex_);
    if (known_ > index) start = units_[index % threads_].start;
  }

  // Records the units of a block. Once the first block whose start is not
  // known yet has them, the start of the next is known, and so on. (The
  // blocks in flight, one per thread at most, each have an entry of their
  // own.)
  void Publish(std::uint64_t index, std::size_t units) {
    Lock lock(order_mutex_);
    units_[index % threads_].count = units;
    units_[index % threads_].reported = true;
    for (Units* next; (next = &units_[known_ % threads_])->reported; ++known_) {
      next->reported = false;
      next->start = known_start_;
      known_start_ += next->count;
    }
    changed_.WakeAll();
  }

  // Waits until the start of a block is known. False when the stream stopped
  // before it.
  bool WaitForStart(std::uint64_t index, std::uint64_t& start) {
    Lock lock(order_mutex_);
    changed_.Wait(lock, [&] { return known_ > index || index >= stop_before_.load(); });
    if (index >= stop_before_.load()) return false;
    start = units_[index % threads_].start;
    return true;
  }

  // Writes a block's output when its turn comes. False when the stream
  // stopped at it or before it.
  bool Put(const Block& block, std::size_t size, const std::optional<Vornak::TextFault>& fault) {
    Lock lock(order_mutex_);
    changed_.Wait(lock,
                  [&] { return next_write_ == block.index || block.index >= stop_before_.load(); });
    if (block.index >= stop_before_.load()) return false;
    const bool written = size == 0 || channel_.Write(block.out.data(), size);
    if (!written) {
      FailLocked(block.index + 1, StreamResult::kWriteError, {});
      return false;
    }
    if (fault) {
      FailLocked(block.index + 1, StreamResult::kFault, *fault);
      return false;
    }
    ++next_write_;
    changed_.WakeAll();
    return true;
  }

  void Fail(std::uint64_t stop_before, StreamResult::Outcome outcome,
            const Vornak::TextFault& fault) {
    Lock lock(order_mutex_);
    FailLocked(stop_before, outcome, fault);
  }

  // Stops every block from `stop_before` on; the first failure in the text
  // is the one reported.
  void FailLocked(std::uint64_t stop_before, StreamResult::Outcome outcome,
                  const Vornak::TextFault& fault) {
    if (stop_before < stop_before_.load()) {
      stop_before_ = stop_before;
      result_ = {outcome, fault};
    }
    changed_.WakeAll();
  }

  const StreamSettings& settings_;
  Channel& channel_;
  const bool decode_;
  const unsigned threads_;

  // Reading, in order: guarded by read_mutex_.
  Mutex read_mutex_;
  std::uint64_t next_index_ = 0;
  bool finished_ = false;
  Vornak::Encoder encoder_;
  std::string carry_;
  std::uint64_t offset_ = 0;
  std::optional<char> before_;

  // Positions and writing, in order: guarded by order_mutex_.
  Mutex order_mutex_;
  Signal changed_;
  struct Units {
    std::size_t count = 0;
    bool reported = false;
    std::uint64_t start = 0;
  };
  std::vector<Units> units_;       // of block i at i % threads_
  std::uint64_t known_ = 0;        // blocks whose start is known
  std::uint64_t known_start_ = 0;  // the start of block known_
  std::uint64_t next_write_ = 0;
  std::atomic<std::uint64_t> stop_before_{std::numeric_limits<std::uint64_t>::max()};
  StreamResult result_;

#if VORNAK_TOOL_THREADS
  bool spawned_ = false;  // guarded by read_mutex_
  std::vector<std::thread> helpers_;
#endif
};

// A file descriptor in, standard output out, with large reads and writes.
class FileChannel : public Channel {
 public:
  explicit FileChannel(int in) : in_(in) {}

  bool Read(char* data, std::size_t size, std::size_t& got) override {
    got = 0;
    while (got < size) {
      const auto n = ReadSome(data + got, size - got);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        read_error_ = errno;
        return false;
      }
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

  bool Write(const char* data, std::size_t size) override {
    while (size > 0) {
      const auto n = WriteSome(data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        write_error_ = errno;
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  int read_error() const { return read_error_; }
  int write_error() const { return write_error_; }

 private:
  // At most 1 GiB at a time, which every platform takes in one call.
  static constexpr std::size_t kMaxCall = std::size_t{1} << 30;
#ifdef _WIN32
  long ReadSome(char* data, std::size_t size) {
    return _read(in_, data, static_cast<unsigned>(std::min(size, kMaxCall)));
  }
  long WriteSome(const char* data, std::size_t size) {
    return _write(1, data, static_cast<unsigned>(std::min(size, kMaxCall)));
  }
#else
  long ReadSome(char* data, std::size_t size) {
    return ::read(in_, data, std::min(size, kMaxCall));
  }
  long WriteSome(const char* data, std::size_t size) {
    return ::write(1, data, std::min(size, kMaxCall));
  }
#endif

  int in_;
  int read_error_ = 0;
  int write_error_ = 0;
};

int OpenInput(const std::string& name) {
#ifdef _WIN32
  return _open(name.c_str(), _O_RDONLY | _O_BINARY);
#else
  return ::open(name.c_str(), O_RDONLY);
#endif
}

void CloseInput(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

}  // namespace

StreamResult Stream(const StreamSettings& settings, Channel& channel) {
  return Streamer(settings, channel).Run();
}

int RunWhole(const Options& options) {
  int in = 0;
  if (options.input) {
    in = OpenInput(*options.input);
    if (in < 0) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgram, options.input->c_str(), std::strerror(errno));
      return kBadData;
    }
  }
  StreamSettings settings;
  settings.command = options.command;
  settings.strict = !options.lenient;
  // Beyond a few threads the work is bound by memory, and each thread holds
  // its own blocks.
  settings.threads = options.threads.value_or(std::min(Processors(), kDefaultMaxThreads));
  FileChannel channel(in);
  const StreamResult result = Stream(settings, channel);
  if (options.input) CloseInput(in);
  // Messages name a file; standard input goes without a name.
  const std::string where = options.input ? *options.input + ": " : "";
  switch (result.outcome) {
    case StreamResult::kDone:
      return kFine;
    case StreamResult::kFault:
      std::fprintf(stderr, "%s: %soffset %s: %s\n", kProgram, where.c_str(),
                   std::to_string(result.fault.offset).c_str(),
                   Describe(result.fault.kind, result.fault.character).c_str());
      return kBadData;
    case StreamResult::kReadError:
      std::fprintf(stderr, "%s: %s: read error: %s\n", kProgram,
                   options.input ? options.input->c_str() : "standard input",
                   std::strerror(channel.read_error()));
      return kBadData;
    case StreamResult::kWriteError:
      WriteFailed(channel.write_error());
  }
  return kBadData;
}

}  // namespace vornak_cli
