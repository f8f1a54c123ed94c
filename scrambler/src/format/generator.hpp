// The per-thread generator that picks escape groups.
//
// It is counter-based: draw i after a reseed is taken from a hash of the seed
// and i / 4 (each 32-bit hash yields four draws, a byte each), so draws are
// cheap, can be computed many at a time, and repeat exactly for the same
// seed. Its state is per thread, private to the library (a host's rand()
// neither disturbs it nor is disturbed by it) and trivially destructible, so
// it never pins a loaded module.
#ifndef VORNAK_GENERATOR_HPP
#define VORNAK_GENERATOR_HPP

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "format/draw_hash.hpp"
#include "format/tables.hpp"

namespace Vornak::detail {

inline constexpr std::uint32_t kHashStep = 0x9E3779B9u;  // 2^32 / golden ratio

constexpr std::uint32_t SeedFromTime(std::time_t seconds) {
  const auto t = static_cast<std::uint64_t>(seconds);
  return Mix32(static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(t >> 32) * kHashStep);
}

// The hash that draws 4k..4k + 3 come from, lowest byte first.
constexpr std::uint32_t DrawHash(std::uint32_t seed, std::uint64_t index) {
  return DrawMix(seed + static_cast<std::uint32_t>(index >> 2) * kHashStep);
}

// A draw is the low 6 bits of a byte of the hash scaled to 0..4 (multiply,
// keep the high bits), which vector code computes for every byte at once:
// 64 values, so that the AVX-512 kernel looks all of a block's draws up in
// one vpermb. Reduced modulo 5 it stays. A hash a byte, not a 16-bit half,
// halves the hashing that vector code does for each byte it encodes.
constexpr unsigned DrawFromHash(std::uint32_t hash, std::uint64_t index) {
  const std::uint32_t bits = (hash >> (8 * (index & 3))) & 63;
  return ((bits * kEscapeGroupCount) >> 6) % kEscapeGroupCount;
}

// The draws from `index` up to the first of the next hash: vector code makes
// these one at a time, so that its vectors of draws begin at a hash.
constexpr std::size_t DrawsBeforeHash(std::uint64_t index) {
  return static_cast<std::size_t>((0 - index) & 3);
}

// Draw `index` after seeding with `seed`, reduced modulo 5.
constexpr unsigned EscapeGroupDraw(std::uint32_t seed, std::uint64_t index) {
  return DrawFromHash(DrawHash(seed, index), index);
}

// Draws that a reseed keeps at hand, for short texts.
inline constexpr std::size_t kCachedDraws = 32;

struct GeneratorState {
  std::uint32_t seed;
  std::uint64_t index;  // draws made since the seed
  // Draws 0..kCachedDraws - 1 of `seed`, one byte each, where at hand.
  const std::uint8_t* first_draws = nullptr;

  // Field by field: a plain copy may be one 16-byte load of what separate
  // stores have just written, which waits for them (no store forwarding),
  // and short calls would pay that every time.
  GeneratorState Fields() const { return {seed, index, first_draws}; }
};

// The calendar time in whole seconds since 1970, from the system's own clock.
#ifdef _WIN32
std::time_t CalendarSeconds();
#else
inline std::time_t CalendarSeconds() {
  return std::time(nullptr);
}
#endif

// The seed of the second last seen on a thread, and its first draws: calls
// come many to a second, and the hashes then stay off their path.
struct SeedOfSecond {
  std::time_t second;
  std::uint32_t seed;
  std::uint8_t draws[kCachedDraws];
};

// The per-thread state, declared here so that a reseed within the same
// second is inline. __thread, not thread_local: of a variable defined in
// another file, thread_local reaches it through a call that checks for a
// dynamic initializer, which these have not. Where the platform has it,
// the initial-exec model: a shared library's per-thread state is then one
// load away instead of a __tls_get_addr call. Together they take 72 bytes
// (on 64-bit systems), which fit the static TLS space that loaders keep for
// such libraries, also when one is loaded with dlopen.
#if defined(__ELF__)
#  define VORNAK_THREAD_STATE __thread __attribute__((tls_model("initial-exec")))
#else
#  define VORNAK_THREAD_STATE __thread
#endif
extern VORNAK_THREAD_STATE GeneratorState thread_generator;
extern VORNAK_THREAD_STATE SeedOfSecond last_seed;

// Makes `second` the last seen, with its seed and first draws.
void EnterSecond(std::time_t second);

// Seeds the calling thread's generator from the calendar time, whole seconds,
// and gives its state, which the caller may advance.
inline GeneratorState& ReseedThreadGenerator() {
  const std::time_t now = CalendarSeconds();
  if (now != last_seed.second) EnterSecond(now);
  thread_generator = {last_seed.seed, 0, last_seed.draws};
  return thread_generator;
}

// What constructing a Crypto does: reseeds the calling thread's generator
// and fills the symbol tables on first use. Inline, so that the exports'
// short calls, which do the same without the object, stay free of calls.
// Returns the generator's state.
inline GeneratorState& StartCrypto() {
  GeneratorState& generator = ReseedThreadGenerator();
  EnsureSymbolTables();
  return generator;
}

GeneratorState LoadThreadGenerator();
void StoreThreadGenerator(GeneratorState state);

// Draws made one at a time, from a state the caller keeps.
class EscapeDraws {
 public:
  explicit EscapeDraws(GeneratorState& state)
      : state_(state), hash_(DrawHash(state.seed, state.index)) {}

  unsigned Next() {
    if ((state_.index & 3) == 0) hash_ = DrawHash(state_.seed, state_.index);
    return DrawFromHash(hash_, state_.index++);
  }

 private:
  GeneratorState& state_;
  std::uint32_t hash_;
};

// The calling thread's state for the length of one run: loaded once, stored
// back at the end.
class ThreadGenerator {
 public:
  ThreadGenerator() : state_(LoadThreadGenerator()) {}
  ~ThreadGenerator() { StoreThreadGenerator(state_); }
  ThreadGenerator(const ThreadGenerator&) = delete;
  ThreadGenerator& operator=(const ThreadGenerator&) = delete;

  GeneratorState& state() { return state_; }

 private:
  GeneratorState state_;
};

}  // namespace Vornak::detail

#endif  // VORNAK_GENERATOR_HPP
