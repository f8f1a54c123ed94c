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
inline constexpr std::size_t kKeystreamSpill = 128;
inline constexpr std::array<std::uint8_t, kKeystreamTableSize + kKeystreamSpill> keystream_wide =
    [] {
      std::array<std::uint8_t, kKeystreamTableSize + kKeystreamSpill> wide{};
      for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = KeystreamByte(i);
      return wide;
    }();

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
