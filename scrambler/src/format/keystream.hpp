// The keystream byte t(p) for unit position p.
//
// It is driven by a key index j = p mod 6 and a position counter c that runs
// 0, 1, ..., 10 and then skips every other value: c = 2p - 10 from p = 11 on.
// t(p) = (low 8 bits of c + scramble_key[j]) mod 256. From p = 11 on the
// keystream repeats every 384 positions (lcm of 6 and the 128-step period of
// the low counter bits), so one table covers every length without a counter
// that could overflow.
#ifndef VORNAK_KEYSTREAM_HPP
#define VORNAK_KEYSTREAM_HPP

#include <array>
#include <cstddef>
#include <cstdint>

#include "format/tables.hpp"

namespace Vornak::detail {

inline constexpr std::size_t kKeystreamLead = 11;     // positions before the period starts
inline constexpr std::size_t kKeystreamPeriod = 384;  // length of the period
inline constexpr std::size_t kKeystreamTableSize = kKeystreamLead + kKeystreamPeriod;

// The first 395 keystream bytes, from the counter rules themselves.
inline constexpr std::array<std::uint8_t, kKeystreamTableSize> keystream_table = [] {
  std::array<std::uint8_t, kKeystreamTableSize> table{};
  std::uint32_t j = 0;
  std::uint32_t c = 0;
  for (auto& t : table) {
    if (j >= kKeyLength) j = 0;
    if (c >= 11) ++c;  // position 11 uses 12, then 14, 16, ...
    t = static_cast<std::uint8_t>((c & 0xFF) + scramble_key[j]);
    ++j;
    ++c;
  }
  return table;
}();

// Where position p is found in keystream_table.
constexpr std::size_t KeystreamIndex(std::uint64_t p) {
  if (p < kKeystreamLead) return static_cast<std::size_t>(p);
  return kKeystreamLead + static_cast<std::size_t>((p - kKeystreamLead) % kKeystreamPeriod);
}

constexpr std::uint8_t KeystreamByte(std::uint64_t p) {
  return keystream_table[KeystreamIndex(p)];
}

// The table followed by the start of its period once more, so that vector
// code can load kKeystreamSpill consecutive bytes from any index of the table.
inline constexpr std::size_t kKeystreamSpill = 256;
inline constexpr std::array<std::uint8_t, kKeystreamTableSize + kKeystreamSpill> keystream_wide =
    [] {
      std::array<std::uint8_t, kKeystreamTableSize + kKeystreamSpill> wide{};
      for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = KeystreamByte(i);
      return wide;
    }();

// Past the lead the key repeats every 6 positions and the counter rises by
// 2 a position, so t(p + 6j) = t(p) + 12j: vector code may move a block's
// keystream on by kKeystreamJump positions from lanes of the block itself,
// without a load. Lane k then takes lane k + kKeystreamJumpLanesOn (128 - 2
// = 6 * 21) plus KeystreamRise(128 - 2), and a lane with none that far on
// takes lane k - kKeystreamJumpLanesBack (128 + 4 = 6 * 22) plus
// KeystreamRise(128 + 4).
inline constexpr std::size_t kKeystreamJump = 128;
inline constexpr int kKeystreamJumpLanesOn = 2;
inline constexpr int kKeystreamJumpLanesBack = 4;

// What t rises by over `positions` past the lead, a multiple of 6.
constexpr std::uint8_t KeystreamRise(std::size_t positions) {
  return static_cast<std::uint8_t>(2 * positions);
}

// Whether t(p + jump) = t(p + lanes) + KeystreamRise(jump - lanes) wherever
// p and p + lanes are past the lead, by the table's own bytes over a period.
constexpr bool KeystreamJumpHolds(std::size_t jump, int lanes) {
  const auto back = static_cast<std::size_t>(lanes < 0 ? -lanes : 0);
  const auto distance = static_cast<std::size_t>(static_cast<long long>(jump) - lanes);
  for (std::size_t p = kKeystreamLead + back; p < kKeystreamLead + back + kKeystreamPeriod; ++p) {
    const std::size_t taken = p + jump - distance;
    if (KeystreamByte(p + jump) !=
        static_cast<std::uint8_t>(KeystreamByte(taken) + KeystreamRise(distance))) {
      return false;
    }
  }
  return true;
}
static_assert(KeystreamJumpHolds(kKeystreamJump, kKeystreamJumpLanesOn));
static_assert(KeystreamJumpHolds(kKeystreamJump, -kKeystreamJumpLanesBack));

// Walks the keystream one unit at a time, from position 0 or any other.
class Keystream {
 public:
  explicit Keystream(std::uint64_t position = 0) : index_(KeystreamIndex(position)) {}

  std::uint8_t Next() {
    const std::uint8_t t = keystream_table[index_];
    if (++index_ == kKeystreamTableSize) index_ = kKeystreamLead;
    return t;
  }

  // For vector code: the index into keystream_wide, and a jump of up to
  // kKeystreamSpill positions.
  std::size_t index() const { return index_; }
  void Skip(std::size_t units) {
    index_ += units;
    if (index_ >= kKeystreamTableSize) index_ -= kKeystreamPeriod;
  }
  // A jump of any length.
  void Advance(std::size_t units) { index_ = IndexAfter(index_, units); }
  static std::size_t IndexAfter(std::size_t index, std::size_t units) {
    const std::size_t after = index + units;
    return after < kKeystreamTableSize
               ? after
               : kKeystreamLead + (after - kKeystreamLead) % kKeystreamPeriod;
  }

 private:
  std::size_t index_;
};

}  // namespace Vornak::detail

#endif  // VORNAK_KEYSTREAM_HPP
