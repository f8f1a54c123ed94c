#include "pieces.hpp"

#include <array>

#if VORNAK_HAVE_X86_KERNELS
#  include <immintrin.h>
#endif

#include "tables.hpp"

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

#if VORNAK_HAVE_X86_KERNELS
// The characters of one kind, by nibbles: bit h of entry l is set when the
// character 16 * h + l is of that kind. Both tables hold only ASCII.
constexpr std::array<std::uint8_t, 16> NibbleTable(std::uint8_t kind) {
  std::array<std::uint8_t, 16> table{};
  for (unsigned c = 0; c < 0x80; ++c) {
    if (character_kinds[c] == kind) table[c & 15] |= static_cast<std::uint8_t>(1u << (c >> 4));
  }
  return table;
}
constexpr std::array<std::uint8_t, 16> symbol_nibbles = NibbleTable(0);
constexpr std::array<std::uint8_t, 16> escape_nibbles = NibbleTable(kEscape);
constexpr std::array<std::uint8_t, 16> high_nibble_bits = {1, 2, 4, 8, 16, 32, 64, 128};

// How many of the first characters hold no fault, in steps of 32: the first
// step that may hold one is left to the caller. Adds the escape symbols among
// them to `escape_count`.
__attribute__((target("avx2,popcnt"))) std::size_t CleanPrefixAvx2(const char* in, std::size_t m,
                                                                   std::size_t& escape_count) {
  const __m256i symbols = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbol_nibbles.data())));
  const __m256i escapes = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(escape_nibbles.data())));
  const __m256i high_bits = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(high_nibble_bits.data())));
  const __m256i low_nibble = _mm256_set1_epi8(0x0F);
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t escape_before = 0;  // whether the character before the step is one
  std::size_t i = 0;
  for (; m - i >= 32; i += 32) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    // Bytes of 0x80 and above select 0 from high_bits: of neither kind.
    const __m256i high =
        _mm256_shuffle_epi8(high_bits, _mm256_and_si256(_mm256_srli_epi16(c, 4), low_nibble));
    const __m256i low = _mm256_and_si256(c, low_nibble);
    const __m256i is_symbol = _mm256_and_si256(_mm256_shuffle_epi8(symbols, low), high);
    const __m256i is_escape = _mm256_and_si256(_mm256_shuffle_epi8(escapes, low), high);
    const auto symbol =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(is_symbol, zero)));
    const auto escape =
        ~static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(is_escape, zero)));
    const std::uint32_t foreign = ~(symbol | escape);
    if ((foreign | (escape & ((escape << 1) | escape_before))) != 0) break;
    escape_before = escape >> 31;
    escape_count += static_cast<std::size_t>(__builtin_popcount(escape));
  }
  return i;
}

bool HaveAvx2() {
  // CPU features do not change while the process runs.
  static const bool avx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  }();
  return avx2;
}
#endif

}  // namespace

std::optional<Fault> FindFaultInStretch(const char* in, std::size_t m, std::size_t* escapes) {
  // Within a stretch that has no fault yet, every escape symbol begins a
  // unit, so the faults are a foreign character and an escape symbol right
  // after another. A vector scan, where the processor has one, passes over
  // the clean start in steps of 32; then sixteen characters at a time are
  // checked without a branch, and only a group that has a fault is looked at
  // one by one.
  std::uint8_t before = 0;
  std::size_t i = 0;
  std::size_t count = 0;
#if VORNAK_HAVE_X86_KERNELS
  if (HaveAvx2() && m >= 32) {
    i = CleanPrefixAvx2(in, m, count);
    if (i > 0) before = Kind(in[i - 1]);
  }
#endif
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
