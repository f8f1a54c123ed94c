#include "format/fault_scan.hpp"

#include <array>

#include "format/tables.hpp"
#include "kernels/kernels.hpp"

namespace Vornak::detail {
namespace {

constexpr std::uint8_t kEscape = 1;
constexpr std::uint8_t kForeign = 2;

// 0 for a symbol, kEscape or kForeign.
constexpr std::array<std::uint8_t, 256> character_kinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    kinds[c] = escape_slot_table[c] ? kEscape : is_symbol_table[c] ? 0 : kForeign;
  }
  return kinds;
}();

std::uint8_t Kind(char c) {
  return character_kinds[static_cast<unsigned char>(c)];
}

}  // namespace

std::optional<Fault> FindFaultInStretch(const char* in, std::size_t m, std::size_t* escapes) {
  // Within a stretch that has no fault yet, every escape symbol begins a
  // unit, so the faults are a foreign character and an escape symbol right
  // after another. The kernel takes what it can a vector at a time, then
  // sixteen characters are checked without a branch; only a group that has
  // a fault is looked at one by one.
  std::size_t count = 0;
  std::size_t i = ActiveKernel().clean_prefix(in, m, count);
  std::uint8_t before = i > 0 ? Kind(in[i - 1]) : 0;
  for (; m - i >= 16; i += 16) {
    std::uint8_t bad = 0;
    std::uint8_t last = before;
    std::size_t group = 0;
    for (std::size_t j = 0; j < 16; ++j) {
      const std::uint8_t kind = Kind(in[i + j]);
      bad |= kind & (kForeign | last);
      group += kind & kEscape;
      last = kind;
    }
    if (bad != 0) break;
    before = last;
    count += group;
  }
  std::optional<Fault> fault;
  for (; i < m; before = Kind(in[i]), ++i) {
    const std::uint8_t kind = Kind(in[i]);
    if (kind == kForeign) {
      fault = Fault{i, FaultKind::kForeignCharacter};
      break;
    }
    if (kind & before) {
      fault = Fault{i, FaultKind::kEscapeAfterEscape};
      break;
    }
    count += kind & kEscape;
  }
  if (escapes != nullptr) *escapes = count;
  return fault;
}

}  // namespace Vornak::detail
