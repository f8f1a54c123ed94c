// The per-thread generator that picks escape groups.
//
// It is counter-based: draw i after a reseed is a hash of the seed and i, so
// draws are cheap, can be computed many at a time, and repeat exactly for the
// same seed. Its state is per thread, private to the library (a host's rand()
// neither disturbs it nor is disturbed by it) and trivially destructible, so
// it never pins a loaded module.
#ifndef VORNAK_GENERATOR_HPP
#define VORNAK_GENERATOR_HPP

#include <cstdint>
#include <ctime>

#include "tables.hpp"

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

constexpr std::uint32_t SeedFromTime(std::time_t seconds) {
  const auto t = static_cast<std::uint64_t>(seconds);
  return Mix32(static_cast<std::uint32_t>(t) ^ Mix32(static_cast<std::uint32_t>(t >> 32)));
}

// Draw `index` after seeding with `seed`: a 16-bit value reduced modulo 5.
constexpr unsigned EscapeGroupDraw(std::uint32_t seed, std::uint32_t index) {
  return (Mix32(seed + index * 0x9E3779B9u) >> 16) % kEscapeGroupCount;
}

struct GeneratorState {
  std::uint32_t seed;
  std::uint32_t index;  // draws made since the seed
};

// Seeds the calling thread's generator from the calendar time, whole seconds.
void ReseedThreadGenerator();
GeneratorState LoadThreadGenerator();
void StoreThreadGenerator(GeneratorState state);

// Draws for one core run: loaded from the thread once, stored back at the end.
class EscapeDraws {
 public:
  EscapeDraws() : state_(LoadThreadGenerator()) {}
  ~EscapeDraws() { StoreThreadGenerator(state_); }
  EscapeDraws(const EscapeDraws&) = delete;
  EscapeDraws& operator=(const EscapeDraws&) = delete;

  unsigned Next() { return EscapeGroupDraw(state_.seed, state_.index++); }

 private:
  GeneratorState state_;
};

}  // namespace Vornak::detail

#endif  // VORNAK_GENERATOR_HPP
