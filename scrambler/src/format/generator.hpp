// The per-thread generator that picks escape groups.
//
// It is counter-based: draw i after a reseed is taken from a hash of the seed
// and i / 2 (each 32-bit hash yields two 16-bit draws), so draws are cheap,
// can be computed many at a time, and repeat exactly for the same seed. Its
// state is per thread, private to the library (a host's rand() neither
// disturbs it nor is disturbed by it) and trivially destructible, so it never
// pins a loaded module.
#ifndef VORNAK_GENERATOR_HPP
#define VORNAK_GENERATOR_HPP

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "format/tables.hpp"

namespace Vornak::detail {

// A 32-bit integer hash with good avalanche (Chris Wellons' "lowbias32").
constexpr std::uint32_t Mix32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

inline constexpr std::uint32_t kPairStep = 0x9E3779B9u;  // 2^32 / golden ratio

constexpr std::uint32_t SeedFromTime(std::time_t seconds) {
  const auto t = static_cast<std::uint64_t>(seconds);
  return Mix32(static_cast<std::uint32_t>(t) ^ static_cast<std::uint32_t>(t >> 32) * kPairStep);
}

// Half of Mix32: enough to spread a counter over the escape groups, and
// cheap in vector code, where every byte takes a draw.
constexpr std::uint32_t DrawMix(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  return x;
}

// The hash that draws 2k (low half) and 2k + 1 (high half) come from.
constexpr std::uint32_t PairHash(std::uint32_t seed, std::uint64_t index) {
  return DrawMix(seed + static_cast<std::uint32_t>(index >> 1) * kPairStep);
}

// A draw is a 16-bit half of the hash scaled to 0..4 (multiply, keep the high
// bits), which vector code computes in one step; reduced modulo 5 it stays.
constexpr unsigned DrawFromHash(std::uint32_t hash, std::uint64_t index) {
  const std::uint32_t half = (hash >> (16 * (index & 1))) & 0xFFFF;
  return ((half * kEscapeGroupCount) >> 16) % kEscapeGroupCount;
}

// Draw `index` after seeding with `seed`, reduced modulo 5.
constexpr unsigned EscapeGroupDraw(std::uint32_t seed, std::uint64_t index) {
  return DrawFromHash(PairHash(seed, index), index);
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

// Seeds the calling thread's generator from the calendar time, whole seconds,
// and gives its state, which the caller may advance.
GeneratorState& ReseedThreadGenerator();
GeneratorState LoadThreadGenerator();
void StoreThreadGenerator(GeneratorState state);

// Draws made one at a time, from a state the caller keeps.
class EscapeDraws {
 public:
  explicit EscapeDraws(GeneratorState& state)
      : state_(state), hash_(PairHash(state.seed, state.index)) {}

  unsigned Next() {
    if ((state_.index & 1) == 0) hash_ = PairHash(state_.seed, state_.index);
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
