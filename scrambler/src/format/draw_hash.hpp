// The mixing steps of the hashes behind the escape-group draws and the
// seeds, written once for the scalar form and the vector kernels, which take
// their constants from here.
//
// It is Chris Wellons' "lowbias32", a 32-bit integer hash with good
// avalanche: x ^= x >> 16, x *= 0x7FEB352D, x ^= x >> 15, x *= 0x846CA68B,
// x ^= x >> 16. The draws take its first half only: enough to spread a
// counter over the escape groups, and cheap in vector code, where every
// byte takes a draw.
#ifndef VORNAK_DRAW_HASH_HPP
#define VORNAK_DRAW_HASH_HPP

#include <cstdint>

namespace Vornak::detail {

inline constexpr int kMixFirstShift = 16;
inline constexpr std::uint32_t kMixFirstMultiplier = 0x7FEB352Du;
inline constexpr int kMixSecondShift = 15;  // the last step of the draws' half
inline constexpr std::uint32_t kMixSecondMultiplier = 0x846CA68Bu;
inline constexpr int kMixLastShift = 16;

// The first half, for the draws.
constexpr std::uint32_t DrawMix(std::uint32_t x) {
  x ^= x >> kMixFirstShift;
  x *= kMixFirstMultiplier;
  x ^= x >> kMixSecondShift;
  return x;
}

// The whole hash, for the seeds.
constexpr std::uint32_t Mix32(std::uint32_t x) {
  x = DrawMix(x);
  x *= kMixSecondMultiplier;
  x ^= x >> kMixLastShift;
  return x;
}

// Known values of lowbias32, so that a constant changed here shows.
static_assert(Mix32(1) == 0x688990C0u && DrawMix(1) == 0x7FEBCAFBu);

}  // namespace Vornak::detail

#endif  // VORNAK_DRAW_HASH_HPP
