// The length of a NUL-terminated text, found with loads aligned to their own
// size, as C libraries' strlen does. The load that holds the NUL may read up
// to a vector's width less one byte past it, but an aligned load never
// crosses a page boundary, so it never touches memory that the process may
// not read.
#ifndef VORNAK_TEXT_LENGTH_HPP
#define VORNAK_TEXT_LENGTH_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#  include <emmintrin.h>
#elif defined(__aarch64__)
#  include <arm_neon.h>
#endif

// The bytes past the NUL belong to no object, or to another one that
// another thread may be writing, so AddressSanitizer would report the loads
// that hold them and ThreadSanitizer a race; they are safe for the reason
// above, and their values are never used.
#if defined(__clang__) || defined(__GNUC__)
#  define VORNAK_NO_SANITIZE_ADDRESS __attribute__((no_sanitize("address", "thread")))
#else
#  define VORNAK_NO_SANITIZE_ADDRESS
#endif

namespace Vornak::detail {

// `Lanes` gives kWidth (bytes a load takes, a power of two), kBitsPerLane,
// and ZeroBits(aligned pointer, skip): kBitsPerLane bits for each byte, the
// lowest of them set where the byte is 0 (higher ones may be set past the
// first 0), none for the first `skip` bytes.
//
// With `loads` other than 0, it stops after about that many loads that hold
// no NUL and returns kNotFound, with how far the text is then known to hold
// none in `scanned`. kSteps loads are made a step (after the first), each
// only once the one before held no NUL: one for short texts, more for long
// ones, where the loop's own steps would cost more than the loads.
inline constexpr std::size_t kNotFound = ~std::size_t{0};

template <class Lanes, int kSteps = 1>
VORNAK_NO_SANITIZE_ADDRESS inline std::size_t AlignedTextLength(const char* text,
                                                                std::size_t loads = 0,
                                                                std::size_t* scanned = nullptr) {
  constexpr std::uintptr_t kWidth = Lanes::kWidth;
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  const std::uintptr_t skip = address & (kWidth - 1);
  const char* block = text - skip;
  std::uint64_t zeros = Lanes::ZeroBits(block, skip);
  std::size_t steps = loads == 0 ? ~std::size_t{0} : (loads - 1) / kSteps + 1;
  while (zeros == 0) {
    if (--steps == 0) {
      if (scanned) *scanned = static_cast<std::size_t>(block + kWidth - text);
      return kNotFound;
    }
    for (int k = 1; k < kSteps; ++k) {
      if ((zeros = Lanes::ZeroBits(block + kWidth, 0)) != 0) break;
      block += kWidth;
    }
    if (zeros == 0) {
      block += kWidth;
      zeros = Lanes::ZeroBits(block, 0);
    } else {
      block += kWidth;
    }
  }
  const auto first = static_cast<std::size_t>(__builtin_ctzll(zeros)) / Lanes::kBitsPerLane;
  return static_cast<std::size_t>(block - text) + first;
}

// Machine words, for builds without vectors.
struct WordLanes {
  static constexpr std::uintptr_t kWidth = sizeof(std::uintptr_t);
  static constexpr std::uintptr_t kBitsPerLane = 8;
  VORNAK_NO_SANITIZE_ADDRESS static std::uint64_t ZeroBits(const char* block, std::uintptr_t skip) {
    std::uintptr_t word;
    std::memcpy(&word, block, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // The first byte in memory lowest, as on little-endian machines: the
    // borrow below runs toward later bytes only, and the lowest set bit
    // marks the first NUL.
    word = sizeof word == 8
               ? static_cast<std::uintptr_t>(__builtin_bswap64(word))
               : static_cast<std::uintptr_t>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
#endif
    // The skipped bytes made nonzero first: a 0 among them would otherwise
    // borrow from the byte after it.
    word |= (std::uintptr_t{1} << (8 * skip)) - 1;
    constexpr std::uintptr_t kOnes = ~std::uintptr_t{0} / 0xFF;
    return (word - kOnes) & ~word & (kOnes << 7);
  }
};

#if defined(__SSE2__)
struct Sse2Lanes {
  static constexpr std::uintptr_t kWidth = 16;
  static constexpr std::uintptr_t kBitsPerLane = 1;
  VORNAK_NO_SANITIZE_ADDRESS static std::uint64_t ZeroBits(const char* block, std::uintptr_t skip) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
    const auto zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return zeros >> skip << skip;
  }
};
#elif defined(__aarch64__)
// No movemask: the narrowing shift keeps 4 bits of each byte's comparison,
// 64 bits for 16 bytes.
struct NeonLanes {
  static constexpr std::uintptr_t kWidth = 16;
  static constexpr std::uintptr_t kBitsPerLane = 4;
  VORNAK_NO_SANITIZE_ADDRESS static std::uint64_t ZeroBits(const char* block, std::uintptr_t skip) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(block));
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vceqzq_u8(bytes)), 4);
    const std::uint64_t zeros = vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    return zeros >> (4 * skip) << (4 * skip);
  }
};
#endif

// The widest lanes that every build for this processor has.
#if defined(__SSE2__)
using BaselineLanes = Sse2Lanes;
#elif defined(__aarch64__)
using BaselineLanes = NeonLanes;
#else
using BaselineLanes = WordLanes;
#endif

}  // namespace Vornak::detail

#endif  // VORNAK_TEXT_LENGTH_HPP
