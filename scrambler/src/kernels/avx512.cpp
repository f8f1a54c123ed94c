// The AVX-512 kernel (F, BW, VL, VBMI, VBMI2): 64 bytes or characters a
// step. Its instructions change the algorithm rather than widen it: vpermb
// looks a byte up in a 64-entry table and vpermi2b in a 128-entry one, so a
// symbol or a character's code is one step; vpcompressb drops the unused
// escape slots when encoding and packs the units when decoding, so units
// are deciphered as they are packed, with no second pass; and masked loads
// and stores take tails and short texts whole, without padded copies (a
// masked load never faults on the bytes it leaves out).
#include <immintrin.h>

#include "format/draw_hash.hpp"
#include "format/keystream.hpp"
#include "kernels/kernels.hpp"
#include "kernels/simd_tables.hpp"
#include "kernels/text_length.hpp"
#include "scalar/core.hpp"

namespace Vornak::detail {
namespace {

constexpr std::size_t kBlock = 64;

// The lowest n bits (n at most 64).
VORNAK_INLINE std::uint64_t LowBits(std::size_t n) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return n >= 64 ? ~0ull : (1ull << n) - 1;
#else
  return _bzhi_u64(~0ull, static_cast<unsigned>(n));
#endif
}

// 64-bit masks between general and mask registers. 32-bit builds have no
// 64-bit general registers: there a mask moves as two 32-bit halves, since
// a value stored in halves and loaded whole waits for both stores (no store
// forwarding), and the chains of the block loops would pay that every block.
VORNAK_INLINE __mmask64 ToMask(std::uint64_t bits) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return _mm512_kunpackd(_cvtu32_mask32(static_cast<std::uint32_t>(bits >> 32)),
                         _cvtu32_mask32(static_cast<std::uint32_t>(bits)));
#else
  return _cvtu64_mask64(bits);
#endif
}

// A 64-bit constant in a mask register. 32-bit builds load it straight
// from memory: left to itself the compiler stores it in two halves and loads
// it whole, which waits for both stores, every block.
VORNAK_INLINE __mmask64 ConstantMask(const std::uint64_t& bits) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  __mmask64 mask;
  asm("kmovq %1, %0" : "=k"(mask) : "m"(bits));
  return mask;
#else
  return _cvtu64_mask64(bits);
#endif
}

alignas(8) constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

// A mask's bits in general registers. 32-bit builds move each half with
// kmovd, written out: converted in C++, the compiler takes a mask through
// memory there, as two stores and a load that waits for both.
#if UINTPTR_MAX == 0xFFFFFFFFu
VORNAK_INLINE std::uint32_t LowMaskBits(__mmask64 mask) {
  std::uint32_t bits;
  asm("kmovd %1, %0" : "=r"(bits) : "k"(mask));
  return bits;
}
#endif

VORNAK_INLINE void MaskHalves(__mmask64 mask, std::uint32_t (&halves)[2]) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  halves[0] = LowMaskBits(mask);
  halves[1] = LowMaskBits(_kshiftri_mask64(mask, 32));
#else
  const std::uint64_t bits = _cvtmask64_u64(mask);
  halves[0] = static_cast<std::uint32_t>(bits);
  halves[1] = static_cast<std::uint32_t>(bits >> 32);
#endif
}

VORNAK_INLINE std::uint64_t MaskBits(__mmask64 mask) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  std::uint32_t halves[2];
  MaskHalves(mask, halves);
  return static_cast<std::uint64_t>(halves[1]) << 32 | halves[0];
#else
  return _cvtmask64_u64(mask);
#endif
}

// Which lanes of `v` have a bit of `bits` set (TestBits) or are 0
// (ZeroBits), as bits in general registers.
VORNAK_INLINE std::uint64_t TestBits(__m512i v, __m512i bits) {
  return MaskBits(_mm512_test_epi8_mask(v, bits));
}

VORNAK_INLINE std::uint64_t ZeroBits(__m512i v) {
  return MaskBits(_mm512_testn_epi8_mask(v, v));
}

// The lowest n lanes (n at most 64), as a mask.
#if UINTPTR_MAX == 0xFFFFFFFFu
// k + 1 in lane k.
alignas(64) constexpr std::array<std::uint8_t, 64> lane_numbers = [] {
  std::array<std::uint8_t, 64> lanes{};
  for (int k = 0; k < 64; ++k) lanes[k] = static_cast<std::uint8_t>(k + 1);
  return lanes;
}();

VORNAK_INLINE __mmask64 LowLanes(std::size_t n) {
  // Lane k where k + 1 <= n, by one compare: from two halves built in the
  // few general registers, it cost a branch and four more instructions.
  return _mm512_cmple_epu8_mask(_mm512_loadu_si512(lane_numbers.data()),
                                _mm512_set1_epi8(static_cast<char>(n)));
}
#else
VORNAK_INLINE __mmask64 LowLanes(std::size_t n) {
  return _cvtu64_mask64(_bzhi_u64(~0ull, static_cast<unsigned>(n)));
}
#endif

VORNAK_INLINE __m512i Load(const void* p) {
  return _mm512_loadu_si512(p);
}

// The top two bits of each byte: a byte's escape slot, and in a
// character's code what makes it an escape symbol's (64 or more).
VORNAK_INLINE __m512i SlotBits() {
  return _mm512_set1_epi8(static_cast<char>(0xC0));
}

// The lowest code of an escape symbol: the codes of all other characters
// are below it.
VORNAK_INLINE __m512i EscapeCode() {
  return _mm512_set1_epi8(64);
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// SlotBits() in memory, for 32-bit builds' instructions that take it from
// there rather than from one of their 8 vector registers.
alignas(64) constexpr std::array<std::uint8_t, 64> slot_bytes = [] {
  std::array<std::uint8_t, 64> bytes{};
  for (auto& byte : bytes) byte = 0xC0;
  return bytes;
}();
#endif

// The lanes of `v` with either of them set.
VORNAK_INLINE __mmask64 SlotLanes(__m512i v) {
  return _mm512_test_epi8_mask(v, SlotBits());
}

// Those bits of each byte of `v`. 32-bit builds take the constant from
// memory, broadcast by the and itself: short of vector registers, the
// compiler built it again from a general register every block, beside the
// one it builds for the test of the same bits (the i686 DLL decoded 1.015
// to 1.035 times as fast this way).
VORNAK_INLINE __m512i Slots(__m512i v) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  __m512i slots;
  asm("vpandd %1%{1to16%}, %2, %0" : "=v"(slots) : "m"(slot_bytes), "v"(v));
  return slots;
#else
  return _mm512_and_si512(v, SlotBits());
#endif
}

// Masked loads and stores of the first n bytes (at most 64) at `p`, each in
// the narrowest vector that holds them: the lanes they leave out still
// count. A load whose unused lanes overlap a store not yet in the cache waits
// for that store (measured: about 7 ns a call where a caller's output
// follows its text); and where they reach into a page that the n bytes do
// not touch, the processor takes hundreds of cycles (about 240 ns where that
// page is not mapped) to make sure nothing faults. The access then goes to
// the bytes that end where the n bytes end, which lie in their page, and
// compress or expand moves the lanes.
constexpr std::uintptr_t kPage = 4096;

VORNAK_INLINE bool ReachesAnotherPage(const void* p, std::size_t n, std::size_t width) {
  const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(p) & (kPage - 1);
  return offset > kPage - width && offset + n <= kPage;
}

// The masked operations at one width, on the low lanes of a 512-bit vector
// (the rest 0 where one comes out).
template <std::size_t kWidth>
struct MaskedBytes;

template <>
struct MaskedBytes<16> {
  using Mask = __mmask16;
  static Mask Low(std::size_t n) {
    return static_cast<Mask>(_bzhi_u32(~0u, static_cast<unsigned>(n)));
  }
  static Mask High(std::size_t n) { return static_cast<Mask>(~Low(16 - n)); }
  static __m512i Load(Mask k, const char* p) {
    return _mm512_zextsi128_si512(_mm_maskz_loadu_epi8(k, p));
  }
  static __m512i Compress(Mask k, __m512i v) {
    return _mm512_zextsi128_si512(_mm_maskz_compress_epi8(k, _mm512_castsi512_si128(v)));
  }
  static __m512i Expand(Mask k, __m512i v) {
    return _mm512_zextsi128_si512(_mm_maskz_expand_epi8(k, _mm512_castsi512_si128(v)));
  }
  static void Store(char* p, Mask k, __m512i v) {
    _mm_mask_storeu_epi8(p, k, _mm512_castsi512_si128(v));
  }
};

template <>
struct MaskedBytes<32> {
  using Mask = __mmask32;
  static Mask Low(std::size_t n) {
    return _cvtu32_mask32(_bzhi_u32(~0u, static_cast<unsigned>(n)));
  }
  static Mask High(std::size_t n) { return _knot_mask32(Low(32 - n)); }
  static __m512i Load(Mask k, const char* p) {
    return _mm512_zextsi256_si512(_mm256_maskz_loadu_epi8(k, p));
  }
  static __m512i Compress(Mask k, __m512i v) {
    return _mm512_zextsi256_si512(_mm256_maskz_compress_epi8(k, _mm512_castsi512_si256(v)));
  }
  static __m512i Expand(Mask k, __m512i v) {
    return _mm512_zextsi256_si512(_mm256_maskz_expand_epi8(k, _mm512_castsi512_si256(v)));
  }
  static void Store(char* p, Mask k, __m512i v) {
    _mm256_mask_storeu_epi8(p, k, _mm512_castsi512_si256(v));
  }
};

template <>
struct MaskedBytes<64> {
  using Mask = __mmask64;
  static Mask Low(std::size_t n) { return LowLanes(n); }
  static Mask High(std::size_t n) { return _knot_mask64(LowLanes(64 - n)); }
  static __m512i Load(Mask k, const char* p) { return _mm512_maskz_loadu_epi8(k, p); }
  static __m512i Compress(Mask k, __m512i v) { return _mm512_maskz_compress_epi8(k, v); }
  static __m512i Expand(Mask k, __m512i v) { return _mm512_maskz_expand_epi8(k, v); }
  static void Store(char* p, Mask k, __m512i v) { _mm512_mask_storeu_epi8(p, k, v); }
};

template <std::size_t kWidth>
VORNAK_INLINE __m512i LoadWithin(const char* p, std::size_t n) {
  using Masked = MaskedBytes<kWidth>;
  if (__builtin_expect(ReachesAnotherPage(p, n, kWidth), 0)) {
    const auto last = Masked::High(n);
    return Masked::Compress(last, Masked::Load(last, p + n - kWidth));
  }
  return Masked::Load(Masked::Low(n), p);
}

template <std::size_t kWidth>
VORNAK_INLINE void StoreWithin(char* p, __m512i v, std::size_t n) {
  using Masked = MaskedBytes<kWidth>;
  if (__builtin_expect(ReachesAnotherPage(p, n, kWidth), 0)) {
    const auto last = Masked::High(n);
    Masked::Store(p + n - kWidth, last, Masked::Expand(last, v));
    return;
  }
  Masked::Store(p, Masked::Low(n), v);
}

VORNAK_INLINE __m512i LoadUpTo(const void* p, std::size_t n) {
  const char* const bytes = static_cast<const char*>(p);
  if (n <= 16) return LoadWithin<16>(bytes, n);
  if (n <= 32) return LoadWithin<32>(bytes, n);
  return LoadWithin<64>(bytes, n);
}

VORNAK_INLINE void StoreUpTo(void* p, __m512i v, std::size_t n) {
  char* const bytes = static_cast<char*>(p);
  if (n <= 16) return StoreWithin<16>(bytes, v, n);
  if (n <= 32) return StoreWithin<32>(bytes, v, n);
  StoreWithin<64>(bytes, v, n);
}

// The bytes of `v` under `lanes`, packed to the front, the rest 0. Written
// out: vpcompressb waits for the old value of the register it writes, even
// where it zeroes the lanes it leaves (measured: 5.5 cycles a compress into
// one register, 1.4 into several), so the compiler's choice of one register
// for both halves of a block chained them, and chained the blocks; the zero
// idiom before it breaks that wait.
VORNAK_INLINE __m512i CompressBytes(__mmask64 lanes, __m512i v) {
  __m512i packed;
  asm("vpxord %0, %0, %0\n\tvpcompressb %2, %0%{%1%}" : "=&v"(packed) : "Yk"(lanes), "v"(v));
  return packed;
}

VORNAK_INLINE unsigned Count(std::uint64_t bits) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return static_cast<unsigned>(__builtin_popcount(static_cast<std::uint32_t>(bits)) +
                               __builtin_popcount(static_cast<std::uint32_t>(bits >> 32)));
#else
  return static_cast<unsigned>(__builtin_popcountll(bits));
#endif
}

// --- Tables, all derived from the format's own ----------------------------

// The escape symbol of slot s and group g at 8 * s + g, so that the slot,
// the byte's top two bits, lands in the index with one shift and mask.
alignas(64) constexpr std::array<char, 64> escape_table = [] {
  std::array<char, 64> table{};
  for (int s = 1; s < 4; ++s) {
    for (int g = 0; g < kEscapeGroupCount; ++g) table[8 * s + g] = escape_groups[g][s];
  }
  return table;
}();

// The code of each ASCII character (see classification): a symbol's value,
// 64 * slot for an escape symbol, 0 for any other.
alignas(64) constexpr std::array<std::uint8_t, 128> code_table = [] {
  std::array<std::uint8_t, 128> table{};
  for (unsigned c = 0; c < 128; ++c) table[c] = CharacterCode(c);
  return table;
}();

// For the fault scan: bit 0 for a symbol, bit 1 for an escape symbol.
alignas(64) constexpr std::array<std::uint8_t, 128> kind_table = [] {
  std::array<std::uint8_t, 128> table{};
  for (unsigned c = 0; c < 128; ++c) {
    table[c] =
        static_cast<std::uint8_t>((is_symbol_table[c] ? 1 : 0) | (escape_slot_table[c] ? 2 : 0));
  }
  return table;
}();

// The entries of 64 characters in one of these tables, those above 0x7F
// taking 0x7F's: such characters are of neither kind, like 0x7F, and both
// tables hold 0 for them. Masked to 0 by a test of the characters instead,
// the lookup waited for the test: decoding took 1.10 to 1.14 times as long
// (under Wine the DLLs, 1.02 to 1.07), the fault scan 1.2 times. The
// table is a template argument: taken by reference, it left the i686 DLL's
// decode loop compiled otherwise, 0.95 to 0.97 times as fast.
static_assert(code_table[0x7F] == 0 && kind_table[0x7F] == 0 && CharacterCode(0x80) == 0 &&
                  CharacterCode(0xFF) == 0,
              "characters above 0x7F have the entries of 0x7F");
template <const std::array<std::uint8_t, 128>& kTable>
VORNAK_INLINE __m512i LookUp(__m512i chars) {
  const __m512i ascii = _mm512_min_epu8(chars, _mm512_set1_epi8(0x7F));
  return _mm512_permutex2var_epi8(Load(kTable.data()), ascii, Load(kTable.data() + 64));
}

// Escape k and symbol k side by side, for bytes 0..31 (first row) and 32..63
// (second): index k of the first operand of vpermt2b, 64 + k of the second.
alignas(64) constexpr std::array<std::array<std::uint8_t, 64>, 2> pair_order = [] {
  std::array<std::array<std::uint8_t, 64>, 2> rows{};
  for (int half = 0; half < 2; ++half) {
    for (int k = 0; k < 32; ++k) {
      rows[half][2 * k] = static_cast<std::uint8_t>(32 * half + k);
      rows[half][2 * k + 1] = static_cast<std::uint8_t>(64 + 32 * half + k);
    }
  }
  return rows;
}();

// --- Encoding -------------------------------------------------------------

VORNAK_INLINE __m512i DrawMix16(__m512i x) {
  x = _mm512_xor_si512(x, _mm512_srli_epi32(x, kMixFirstShift));
  x = _mm512_mullo_epi32(x, _mm512_set1_epi32(static_cast<int>(kMixFirstMultiplier)));
  return _mm512_xor_si512(x, _mm512_srli_epi32(x, kMixSecondShift));
}

// The draw of each 6 bits of a hash's bytes (see DrawFromHash).
alignas(64) constexpr std::array<std::uint8_t, 64> draw_table = [] {
  std::array<std::uint8_t, 64> table{};
  for (unsigned bits = 0; bits < 64; ++bits)
    table[bits] = static_cast<std::uint8_t>(DrawFromHash(bits, 0));
  return table;
}();

// The hash inputs of the 64 draws from `index` on, the first of a hash:
// lane j's hash gives the draws of bytes 4j..4j + 3. A block moves them on
// by 16 hashes.
struct DrawLanes {
  __m512i lanes;
  DrawLanes(std::uint32_t seed, std::uint64_t index)
      : lanes(_mm512_add_epi32(_mm512_set1_epi32(static_cast<int>(
                                   seed + static_cast<std::uint32_t>(index >> 2) * kHashStep)),
                               Load(hash_offsets.data()))) {}
  VORNAK_INLINE void Advance() {
    lanes = _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(16 * kHashStep)));
  }
  // The 64 draws in order: the low 6 bits of each byte of the hashes
  // scaled to 0..4 (see DrawFromHash), one lookup.
  VORNAK_INLINE __m512i Draws() const {
    return _mm512_permutexvar_epi8(DrawMix16(lanes), Load(draw_table.data()));
  }
};

// Which of the 64 bytes of a half's pairs are kept: each escape whose byte
// of `b` needs it, and every symbol. Taken from `b` by the pairs' own
// indices, the mask is ready about when the pairs are: the compress that
// drops the other escapes waits about 9 cycles on its mask and 5 on its
// data, and the mask by way of the escape mask took 3 steps more.
VORNAK_INLINE __mmask64 KeptLanes(__m512i b, __m512i pair_indices) {
  return SlotLanes(
      _mm512_mask_permutexvar_epi8(SlotBits(), ConstantMask(kEvenBits), pair_indices, b));
}

// The units of 64 bytes: (escape, symbol) pairs of bytes 0..31 in pairs[0]
// and of 32..63 in pairs[1], and which bytes need their escape.
struct EncodedBlock {
  __m512i pairs[2];
  std::uint32_t escaped[2];  // of bytes 0..31 and 32..63
  __mmask64 escaped_lanes;   // the same as a mask
  __mmask64 kept[2];         // the bytes of each half's pairs that are kept
};

// The units of the 64 bytes `x`, deciphered with the keystream bytes `keys`.
VORNAK_INLINE EncodedBlock EncodePairs(__m512i x, __m512i keys, __m512i draws) {
  const __m512i b = _mm512_xor_si512(x, keys);
  // The masks first, in the order of use: 32-bit builds then hold the
  // vectors that follow in their 8 registers without spilling one.
  EncodedBlock block;
  const __mmask64 escaped = SlotLanes(b);
  MaskHalves(escaped, block.escaped);
  block.escaped_lanes = escaped;
  block.kept[0] = KeptLanes(b, Load(pair_order[0].data()));
  block.kept[1] = KeptLanes(b, Load(pair_order[1].data()));
  // vpermb takes the low 6 bits of each index: b & 63 as it stands.
  const __m512i symbols = _mm512_permutexvar_epi8(b, Load(symbol_alphabet.data()));
  // 8 * (b >> 6) + draw: the top two bits shifted down to bits 3..4. The
  // constant last, where 32-bit builds take it from memory.
  const __m512i index =
      _mm512_ternarylogic_epi32(_mm512_srli_epi16(b, 3), draws, _mm512_set1_epi8(0x18), 0xEC);
  const __m512i escapes = _mm512_permutexvar_epi8(index, Load(escape_table.data()));
  block.pairs[0] = _mm512_permutex2var_epi8(escapes, Load(pair_order[0].data()), symbols);
  block.pairs[1] = _mm512_permutex2var_epi8(escapes, Load(pair_order[1].data()), symbols);
  return block;
}

// Puts the units of a full block at `out`, each half with one store of 64
// bytes, of which those past its units have no meaning (the caller
// overwrites them). Returns the end of the units.
VORNAK_INLINE char* PutBlock(const EncodedBlock& block, char* out) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  const auto low = static_cast<unsigned>(__builtin_popcount(block.escaped[0]));
  const auto all = low + static_cast<unsigned>(__builtin_popcount(block.escaped[1]));
#else
  // One move out of the mask register, both counts from it.
  const std::uint64_t bits = _cvtmask64_u64(block.escaped_lanes);
  const auto low = static_cast<unsigned>(__builtin_popcount(static_cast<std::uint32_t>(bits)));
  const auto all = static_cast<unsigned>(__builtin_popcountll(bits));
#endif
  _mm512_storeu_si512(out, CompressBytes(block.kept[0], block.pairs[0]));
  _mm512_storeu_si512(out + 32 + low, CompressBytes(block.kept[1], block.pairs[1]));
  return out + 64 + all;
}

// The units of the first `bytes` (up to 32) of a half, of which `escaped`
// tells those that need their escape, stored exactly.
VORNAK_INLINE char* PutHalfExactly(__m512i pairs, __mmask64 kept, std::uint32_t escaped,
                                   std::size_t bytes, char* out) {
  const __mmask64 keep = _kand_mask64(kept, LowLanes(2 * bytes));
  const std::size_t length =
      bytes +
      static_cast<unsigned>(__builtin_popcount(_bzhi_u32(escaped, static_cast<unsigned>(bytes))));
  StoreUpTo(out, CompressBytes(keep, pairs), length);
  return out + length;
}

// The same for the first `n` bytes (up to 64) of a block, storing exactly
// their units.
VORNAK_INLINE char* PutBlockExactly(const EncodedBlock& block, std::size_t n, char* out) {
  out = PutHalfExactly(block.pairs[0], block.kept[0], block.escaped[0], n < 32 ? n : 32, out);
  if (n <= 32) return out;
  return PutHalfExactly(block.pairs[1], block.kept[1], block.escaped[1], n - 32, out);
}

VORNAK_INLINE void NextKey(std::size_t& key, std::size_t units) {
  key += units;
  if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
}

VORNAK_INLINE EncodedBlock EncodePairs(__m512i x, std::size_t key, __m512i draws) {
  return EncodePairs(x, Load(keystream_wide.data() + key), draws);
}

// The keystream 128 positions on from that of a block past the lead, for
// 64-bit builds' two blocks a step. There the key repeats every 6 positions
// and the counter goes up by 2 a position, so t(p + 6j) = t(p) + 12j: lane k
// takes lane k + 2 plus 252 (126 = 6 * 21), and the last two lanes take
// lanes 58 and 59 plus 8. Kept in registers, the keystream takes no load in
// the loop: with a load a block from the table, encoding 1 MiB took 1.08 to
// 1.15 times as long. (32-bit builds, a block a step, load it: a register
// and two rows of constants cost them more than the load.)
struct KeystreamOn128 {
  static constexpr int kShift = kKeystreamJumpLanesOn;   // lanes on, where in range
  static constexpr int kBack = kKeystreamJumpLanesBack;  // lanes back, at the end
  static_assert(2 * kBlock == kKeystreamJump);
  alignas(64) static constexpr std::array<std::array<std::uint8_t, 64>, 2> rows = [] {
    std::array<std::array<std::uint8_t, 64>, 2> lanes{};  // lanes taken, and what is added
    for (int k = 0; k < 64; ++k) {
      const bool on = k + kShift < 64;
      lanes[0][k] = static_cast<std::uint8_t>(on ? k + kShift : k - kBack);
      lanes[1][k] =
          on ? KeystreamRise(kKeystreamJump - kShift) : KeystreamRise(kKeystreamJump + kBack);
    }
    return lanes;
  }();
  static VORNAK_INLINE __m512i From(__m512i keys) {
    return _mm512_add_epi8(_mm512_permutexvar_epi8(Load(rows[0].data()), keys),
                           Load(rows[1].data()));
  }
};

// Encodes two full blocks at `in` with keystreams `keys`, both moved on by
// 128 positions, and the draws of `hashes`.
VORNAK_INLINE char* PutTwoBlocks(const unsigned char* in, char* o, __m512i (&keys)[2],
                                 DrawLanes& hashes) {
  o = PutBlock(EncodePairs(Load(in), keys[0], hashes.Draws()), o);
  hashes.Advance();
  o = PutBlock(EncodePairs(Load(in + kBlock), keys[1], hashes.Draws()), o);
  hashes.Advance();
  keys[0] = KeystreamOn128::From(keys[0]);
  keys[1] = KeystreamOn128::From(keys[1]);
  return o;
}

// Encodes the n bytes at `in` from the draws of `hashes` and keystream index
// `key`, both moved on. Full stores, two blocks a step, while another block
// follows to overwrite what they put past their units; the last block or
// two store exactly. Returns the end of the units.
VORNAK_INLINE char* EncodeRun(const unsigned char* in, std::size_t n, char* o, DrawLanes& hashes,
                              std::size_t& key) {
  std::size_t i = 0;
#if UINTPTR_MAX == 0xFFFFFFFFu
  // A block a step, its keystream from the table: with 8 vector registers,
  // two blocks at once spilled (see KeystreamOn128).
  for (; n - i >= 2 * kBlock; i += kBlock) {
    o = PutBlock(EncodePairs(Load(in + i), key, hashes.Draws()), o);
    hashes.Advance();
    NextKey(key, kBlock);
  }
#else
  if (n >= 3 * kBlock) {
    __m512i keys[2] = {Load(keystream_wide.data() + key),
                       Load(keystream_wide.data() + key + kBlock)};
    if (key < kKeystreamLead) {  // the lead's keystream has no such steps
      o = PutTwoBlocks(in, o, keys, hashes);
      i = 2 * kBlock;
      keys[0] = Load(keystream_wide.data() + key + i);
      keys[1] = Load(keystream_wide.data() + key + i + kBlock);
    }
    for (; n - i >= 3 * kBlock; i += 2 * kBlock) o = PutTwoBlocks(in + i, o, keys, hashes);
    key = Keystream::IndexAfter(key, i);
  }
#endif
  if (n - i >= 2 * kBlock) {
    o = PutBlock(EncodePairs(Load(in + i), key, hashes.Draws()), o);
    hashes.Advance();
    NextKey(key, kBlock);
    i += kBlock;
  }
  for (; i < n; i += kBlock) {
    const std::size_t chunk = n - i < kBlock ? n - i : kBlock;
    o = PutBlockExactly(EncodePairs(LoadUpTo(in + i, chunk), key, hashes.Draws()), chunk, o);
    hashes.Advance();
    NextKey(key, chunk);
  }
  return o;
}

// Out of line, so that short texts do not pay for its frame.
[[gnu::noinline]] std::size_t EncodeLong(const unsigned char* in, std::size_t n, char* out,
                                         GeneratorState& generator_state,
                                         Keystream& keystream_state) {
  // In locals, which the stores through `out` cannot alias.
  GeneratorState generator = generator_state.Fields();
  Keystream keystream = keystream_state;
  char* o = out;
  const std::size_t first = EncodeToHash(in, n, o, generator, keystream);
  DrawLanes hashes(generator.seed, generator.index);
  std::size_t key = keystream.index();
  o = EncodeRun(in + first, n - first, o, hashes, key);
  generator_state.index = generator.index + (n - first);
  keystream_state.Advance(n);
  return static_cast<std::size_t>(o - out);
}

std::size_t Encode(const unsigned char* in, std::size_t n, char* out,
                   GeneratorState& generator_state, Keystream& keystream_state) {
  // A text of up to 32 bytes fresh from a reseed has its draws at hand.
  if (n > kCachedDraws || generator_state.index != 0 || generator_state.first_draws == nullptr) {
    return EncodeLong(in, n, out, generator_state, keystream_state);
  }
  const EncodedBlock block = EncodePairs(
      LoadUpTo(in, n), keystream_state.index(),
      _mm512_zextsi256_si512(
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(generator_state.first_draws))));
  const char* const end = PutBlockExactly(block, n, out);
  generator_state.index = n;
  keystream_state.Skip(n);
  return static_cast<std::size_t>(end - out);
}

// Which of the 64 bytes at the aligned `block` are 0, as bits; and whether
// any of the 256 at `blocks` is. Not forced inline: the compiler keeps a
// function that AddressSanitizer leaves alone out of those it checks.
VORNAK_NO_SANITIZE_ADDRESS inline std::uint64_t ZeroBytes(const char* block) {
  const __m512i bytes = _mm512_load_si512(block);
  return ZeroBits(bytes);
}

VORNAK_NO_SANITIZE_ADDRESS inline bool AnyZeroIn4(const char* blocks) {
  const __m512i lowest = _mm512_min_epu8(
      _mm512_min_epu8(_mm512_load_si512(blocks), _mm512_load_si512(blocks + kBlock)),
      _mm512_min_epu8(_mm512_load_si512(blocks + 2 * kBlock),
                      _mm512_load_si512(blocks + 3 * kBlock)));
  return !_kortestz_mask64_u8(_mm512_testn_epi8_mask(lowest, lowest),
                              _mm512_testn_epi8_mask(lowest, lowest));
}

// Looks ahead for the NUL of a text: text[0, clear) is known to hold none,
// `clear` aligned to a block but at the start.
class NulScan {
 public:
  explicit NulScan(const char* text)
      : clear_(text - (reinterpret_cast<std::uintptr_t>(text) & (kBlock - 1))) {
    const std::uintptr_t skip = reinterpret_cast<std::uintptr_t>(text) & (kBlock - 1);
    nul_ = ZeroBytes(clear_) >> skip << skip;
    if (nul_ == 0) clear_ += kBlock;
  }
  // Whether text[0, end) holds no NUL, scanning on as far as needed; once
  // it finds the NUL, nul() tells where it is.
  VORNAK_INLINE bool ClearTo(const char* end) {
    while (nul_ == 0 && clear_ < end) Step(clear_ + 4 * kBlock <= end);
    return clear_ >= end;
  }
  // The same up to the NUL, wherever it is.
  VORNAK_INLINE void ClearToNul() {
    while (nul_ == 0) Step(true);
  }
  bool found() const { return nul_ != 0; }
  const char* nul() const { return clear_ + __builtin_ctzll(nul_); }

 private:
  // Four loads a step, each costing less than a step of the loop, where
  // `four` allows and they begin 256 bytes aligned: such 256 bytes lie in
  // one page, so the blocks they read past the NUL cannot fault. One
  // otherwise.
  VORNAK_INLINE void Step(bool four) {
    if (four && (reinterpret_cast<std::uintptr_t>(clear_) & (4 * kBlock - 1)) == 0 &&
        !AnyZeroIn4(clear_)) {
      clear_ += 4 * kBlock;
      return;
    }
    nul_ = ZeroBytes(clear_);
    if (nul_ == 0) clear_ += kBlock;
  }

  const char* clear_;
  std::uint64_t nul_ = 0;
};

// A prefix of the NUL-terminated `in` (see Kernel::encode_prefix): all of
// `most` bytes once a scan has found no NUL in them and the 8 after them,
// none otherwise. Scanned just before it is encoded, a stretch of a few
// KiB is still in the first-level cache when it is read again; a scan
// fused into the block loop measured slower.
std::size_t EncodePrefix(const unsigned char* in, std::size_t most, char* out,
                         GeneratorState& generator_state, Keystream& keystream_state,
                         std::size_t& taken) {
  taken = 0;
  if (DrawsBeforeHash(generator_state.index) != 0) return 0;  // blocks begin at a hash
  const char* const text = reinterpret_cast<const char*>(in);
  NulScan scan(text);
  if (!scan.ClearTo(text + most + 8)) return 0;
  DrawLanes hashes(generator_state.seed, generator_state.index);
  std::size_t key = keystream_state.index();
  char* const end = EncodeRun(in, most, out, hashes, key);
  taken = most;
  generator_state.index += most;
  keystream_state.Advance(most);
  return static_cast<std::size_t>(end - out);
}

// --- Decoding -------------------------------------------------------------

// The code of each of 64 characters.
VORNAK_INLINE __m512i Codes(__m512i chars) {
  return LookUp<code_table>(chars);
}

// The pairing of runs of escape symbols (LowSymbolsOf in simd_tables.hpp),
// for the blocks that have runs, in general registers: compiled from C++
// here, part of the work went to mask registers, and each trip between the
// two kinds lengthened the chain from block to block.
#if UINTPTR_MAX == 0xFFFFFFFFu
// 32-bit builds, whose general registers hold 32 bits and are few: the same
// arithmetic on mask registers, which hold 64 bits there too. The carry is
// bit 0 of a mask, and the add's carry out comes from its operands and sum.
using CarryBit = __mmask64;

alignas(8) constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAull;

// The lanes that are low symbols. Mask registers are worked one
// instruction a cycle, so the steps are few: the add's carry out is
// odd_starts | (alone & ~sum), as odd_starts lies within alone, and the
// caller takes the complement.
VORNAK_INLINE __mmask64 PairRuns(__mmask64 escapes, __mmask64& carry) {
  const __mmask64 alone = _kandn_mask64(carry, escapes);
  const __mmask64 follows = _kor_mask64(_kshiftli_mask64(alone, 1), carry);
  const __mmask64 odd_starts = _kandn_mask64(follows, _kand_mask64(alone, ConstantMask(kOddBits)));
  const __mmask64 sum = _kadd_mask64(odd_starts, alone);
  carry = _kshiftri_mask64(_kor_mask64(odd_starts, _kandn_mask64(sum, alone)), 63);
  return _kand_mask64(_kxor_mask64(ConstantMask(kEvenBits), _kshiftli_mask64(sum, 1)), follows);
}
#else
using CarryBit = std::uint64_t;

VORNAK_INLINE std::uint64_t PairRuns(std::uint64_t escapes, std::uint64_t& carry) {
  std::uint64_t alone, follows, low;
  // volatile: kept on the rare branch that calls it, not computed ahead
  asm volatile(
      "andn %[escapes], %[carry], %[alone]\n\t"    // alone = escapes & ~carry
      "lea (%[carry],%[alone],2), %[follows]\n\t"  // follows = alone << 1 | carry
      "andn %[alone], %[follows], %[low]\n\t"      // runs' starts, odd and even
      "and %[odd], %[low]\n\t"                     // odd starts
      "add %[alone], %[low]\n\t"                   // even ends of the runs, and the carry
      "setc %b[carry]\n\t"
      "movzbl %b[carry], %k[carry]\n\t"
      "add %[low], %[low]\n\t"
      "xor %[even], %[low]\n\t"
      "and %[follows], %[low]"
      : [alone] "=&r"(alone), [follows] "=&r"(follows), [low] "=&r"(low), [carry] "+&q"(carry)
      : [escapes] "r"(escapes), [odd] "r"(0xAAAAAAAAAAAAAAAAull), [even] "r"(0x5555555555555555ull)
      : "cc");
  return low;
}
#endif

// What the characters before a block leave to it: their last 64 codes, of
// which the last is an escape symbol's exactly where that escape symbol
// still waits for its low symbol, the block's first character.
using RunCarry = __m512i;

// The codes of the characters before each of `codes`: each dword's bytes
// moved up one, the byte below coming from the dword before (the last of
// `carry` for the first). A vpermi2b with a table of lanes held one vector
// register more, of the 8 that 32-bit builds have: this way the i686 DLL
// decoded 1.03 to 1.05 times as fast.
VORNAK_INLINE __m512i CodesBefore(RunCarry carry, __m512i codes) {
  return _mm512_shldi_epi32(codes, _mm512_alignr_epi32(codes, carry, 15), 8);
}

// Whether the first character of a block is a low symbol, as a bit (bit 0
// of a mask in 32-bit builds).
VORNAK_INLINE CarryBit BitOf(RunCarry carry) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  return _kshiftri_mask64(SlotLanes(carry), 63);
#else
  return MaskBits(SlotLanes(carry)) >> 63;
#endif
}

// A unit ends at each character that is no escape symbol, where no escape
// symbol follows another (LowSymbols in simd_tables.hpp), and its value is
// that character's code plus the slot of the escape symbol before it, if
// one is: the lanes of `valid` that end units, and `values` gets those.
// Found where units begin, the lanes took shifts and ors on mask registers
// (which this processor works one a cycle) or a trip through general
// registers, and the values the next block's codes.
VORNAK_INLINE __mmask64 LoneEnds(__m512i codes, __m512i before, std::size_t valid,
                                 __m512i& values) {
  values = _mm512_add_epi8(codes, Slots(before));
  // Codes below the lowest escape symbol's, rather than a test of the slot
  // bits: AloneUnits' check for runs takes the same constant, and 32-bit
  // builds no longer build a second one each block (the i686 DLL decoded
  // 1.02 to 1.07 times as fast).
  if (valid == kBlock) return _mm512_cmplt_epu8_mask(codes, EscapeCode());
  return _mm512_mask_cmplt_epu8_mask(LowLanes(valid), codes, EscapeCode());
}

// The same in a block with a run of escape symbols: the runs pair up (see
// PairRuns), and a lane ends a unit where it is a low symbol or no escape
// symbol. `carry` gets what the block leaves to the next.
VORNAK_INLINE __mmask64 RunEnds(__m512i codes, __m512i before, __mmask64 escape_lanes,
                                std::size_t valid, RunCarry& carry, __m512i& values,
                                __mmask64& low) {
  CarryBit bit = BitOf(carry);
#if UINTPTR_MAX == 0xFFFFFFFFu
  low = PairRuns(escape_lanes, bit);
#else
  low = ToMask(PairRuns(MaskBits(escape_lanes), bit));
#endif
  // Every lane of `valid` but the escape symbols that are no low symbols.
  const __mmask64 ends = _kandn_mask64(_kandn_mask64(low, escape_lanes), LowLanes(valid));
  const __m512i low_bits = _mm512_and_si512(codes, _mm512_set1_epi8(63));
  values = _mm512_mask_add_epi8(low_bits, low, low_bits, Slots(before));
  carry = _mm512_maskz_mov_epi8(_knot_mask64(low), codes);
  return ends;
}

// The values under `ends` packed to the front and deciphered from
// keystream index `key`, the lanes past them `past` deciphered.
VORNAK_INLINE __m512i PackUnits(__mmask64 ends, __m512i values, __m512i past, std::size_t key) {
  return _mm512_xor_si512(_mm512_mask_compress_epi8(past, ends, values),
                          Load(keystream_wide.data() + key));
}

// The units of the first `valid` of 64 characters whose codes are `codes`,
// those that end there (see LoneEnds), packed (PackUnits); `count` gets how
// many. `carry` tells what the characters before leave to these, and then
// what these leave to the next. A `stand_in` of 0 or more is the code of a
// low symbol at lane `valid - 1` (where `codes` has 0) for a final escape
// symbol, dropped where no escape symbol waits for one; put in apart from
// the codes, it waits on nothing else.
VORNAK_INLINE __m512i BlockUnits(__m512i codes, std::size_t valid, RunCarry& carry, std::size_t key,
                                 unsigned& count, __m512i past = _mm512_setzero_si512(),
                                 int stand_in = -1) {
  const __m512i before = CodesBefore(carry, codes);
  const __mmask64 escape_lanes = SlotLanes(codes);
  // The lanes that are low symbols, where no escape symbol follows another.
  __mmask64 low = SlotLanes(before);
  const __mmask64 last = ToMask(1ull << (valid - 1));
  const __m512i codes_in =
      stand_in < 0 ? codes : _mm512_mask_set1_epi8(codes, last, static_cast<char>(stand_in));
  __m512i values;
  __mmask64 ends;
  if (__builtin_expect(_ktestz_mask64_u8(escape_lanes, low), 1)) {
    ends = LoneEnds(codes_in, before, valid, values);
    carry = codes;
  } else {
    ends = RunEnds(codes_in, before, escape_lanes, valid, carry, values, low);
  }
  if (stand_in >= 0) ends = _kandn_mask64(_kandn_mask64(low, last), ends);
  count = Count(MaskBits(ends));
  return PackUnits(ends, values, past, key);
}

#if UINTPTR_MAX == 0xFFFFFFFFu
// How many of the 32 byte pairs of `codes` hold an escape symbol: where no
// escape symbol follows another, the block's escape symbols, whose
// complement to 64 is the count of its units. One mask of 32 bits for 32-bit
// builds to count: the popcounts of the two halves of the units' mask and
// their sum made the i686 DLL decode 0.96 to 0.99 times as fast.
VORNAK_INLINE unsigned EscapeWords(__m512i codes) {
  __mmask32 words;
  asm("vptestmw %2, %1, %0" : "=k"(words) : "v"(codes), "m"(slot_bytes));
  return static_cast<unsigned>(__builtin_popcount(_cvtmask32_u32(words)));
}
#endif

// The units of a whole block as BlockUnits finds them where no escape
// symbol follows another, and `suspect`, which has a 0 where one does. The
// loops test it with their test for a 0 in the units, and decode a block
// that shows one again with BlockUnits: tested apart, with a branch of its
// own, the order of the escape symbols made decoding take 1.15 to 1.2
// times as long.
VORNAK_INLINE __m512i AloneUnits(__m512i codes, RunCarry carry, std::size_t key, unsigned& count,
                                 __m512i past, __m512i& suspect) {
  const __m512i before = CodesBefore(carry, codes);
  // 0 where both codes are an escape symbol's.
  suspect = _mm512_subs_epu8(EscapeCode(), _mm512_min_epu8(codes, before));
  __m512i values;
  const __mmask64 ends = LoneEnds(codes, before, kBlock, values);
#if UINTPTR_MAX == 0xFFFFFFFFu
  count = 64 - EscapeWords(codes);
#else
  count = Count(MaskBits(ends));
#endif
  return PackUnits(ends, values, past, key);
}

// Where the first `count` units of `units` hold a byte 0, and the first of
// them. 32-bit builds test in mask registers under a mask of `count` lanes:
// the lowest `count` bits in their general registers took a dozen
// instructions, block after block.
#if UINTPTR_MAX == 0xFFFFFFFFu
using ZeroLanes = __mmask64;

VORNAK_INLINE ZeroLanes ZeroUnits(__m512i units, unsigned count) {
  return _mm512_mask_testn_epi8_mask(LowLanes(count), units, units);
}

// Where `units`, in which no lane past the units is 0, hold a byte 0.
VORNAK_INLINE ZeroLanes ZeroUnits(__m512i units) {
  return _mm512_testn_epi8_mask(units, units);
}

VORNAK_INLINE bool AnyLane(ZeroLanes lanes) {
  return !_kortestz_mask64_u8(lanes, lanes);
}

VORNAK_INLINE std::size_t FirstLane(ZeroLanes lanes) {
  std::uint32_t halves[2];
  MaskHalves(lanes, halves);
  return halves[0] != 0 ? static_cast<std::size_t>(__builtin_ctz(halves[0]))
                        : 32 + static_cast<std::size_t>(__builtin_ctz(halves[1]));
}
#else
using ZeroLanes = std::uint64_t;

VORNAK_INLINE ZeroLanes ZeroUnits(__m512i units, unsigned count) {
  return ZeroBits(units) & LowBits(count);
}

VORNAK_INLINE ZeroLanes ZeroUnits(__m512i units) {
  return ZeroBits(units);
}

VORNAK_INLINE bool AnyLane(ZeroLanes lanes) {
  return lanes != 0;
}

VORNAK_INLINE std::size_t FirstLane(ZeroLanes lanes) {
  return static_cast<std::size_t>(__builtin_ctzll(lanes));
}
#endif

// The keystream's complement: deciphered with the keystream, lanes of it
// come out 0xFF, never 0.
alignas(64) constexpr auto keystream_complement = [] {
  std::array<std::uint8_t, keystream_wide.size()> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::uint8_t>(~keystream_wide[i]);
  }
  return table;
}();

// The units of a whole block, decoded but not yet stored. They go out with
// one whole store of 64 bytes once the block after has shown its units
// (none 0), which follow them and overwrite what that store puts past
// theirs: a block's units are 32 or more (a low symbol stands after each
// escape symbol). The loops then make no mask for their stores, which in
// 32-bit builds took two vector steps a block; the last block held is
// stored exactly.
struct HeldUnits {
  __m512i units = _mm512_setzero_si512();
  std::size_t count = 0;  // none held
  VORNAK_INLINE void Flush(unsigned char*& out) {
    if (count == 0) return;
    StoreWithin<64>(reinterpret_cast<char*>(out), units, count);
    out += count;
    count = 0;
  }
};

// The units of the whole block at `chars`, deciphered from keystream index
// `key`, decoded in full (BlockUnits); `zeros` gets where they hold a byte 0
// if kStopAtNul. Out of line in 32-bit builds: inline, the values it takes
// stayed in the loop's 8 vector registers, which spilled five a block.
#if UINTPTR_MAX == 0xFFFFFFFFu
#  define VORNAK_DECODE_AGAIN [[gnu::noinline]]
#else
#  define VORNAK_DECODE_AGAIN VORNAK_INLINE
#endif
template <bool kStopAtNul>
VORNAK_DECODE_AGAIN __m512i BlockUnitsAgain(const char* chars, RunCarry& carry, std::size_t key,
                                            unsigned& count, ZeroLanes& zeros) {
  const __m512i units = BlockUnits(Codes(Load(chars)), kBlock, carry, key, count,
                                   Load(keystream_complement.data() + key));
  zeros = kStopAtNul ? ZeroUnits(units) : ZeroLanes{};
  return units;
}

// For the blocks that a loop which holds its blocks (PutBlock) decodes
// again: the carry into `block`, where the block before was decoded again
// too or is the loop's first. Any other block's carry is the codes of the
// block before, found again from the text: the held stores stay behind it
// even where `out` is `in`. The loop's own carry then needs no place in
// memory, where 32-bit builds stored it block after block: without that
// store the i686 DLL decodes 1.01 to 1.05 times as fast.
struct SlowCarry {
  RunCarry carry;
  const char* block;
};

// The units of the whole block at `chars`, the lanes past them deciphered
// from the keystream's complement, so none is 0; `zeros` gets where the
// units hold a byte 0 (if kStopAtNul). A block decoded again takes its
// carry from `slow` where that is not null (see SlowCarry), from `carry`
// otherwise.
template <bool kStopAtNul>
VORNAK_INLINE __m512i WholeBlockUnits(const char* chars, __m512i codes, RunCarry& carry,
                                      SlowCarry* slow, std::size_t key, unsigned& count,
                                      ZeroLanes& zeros) {
  __m512i suspect;
  const __m512i units =
      AloneUnits(codes, carry, key, count, Load(keystream_complement.data() + key), suspect);
  zeros = ZeroUnits(kStopAtNul ? _mm512_min_epu8(units, suspect) : suspect);
  if (__builtin_expect(AnyLane(zeros), 0)) {
    // Through locals of its own, so that the loop's stay in registers.
    unsigned again_count;
    ZeroLanes again_zeros;
    if (slow != nullptr && slow->block != chars) slow->carry = Codes(Load(chars - kBlock));
    RunCarry& again_carry = slow != nullptr ? slow->carry : carry;
    const __m512i again =
        BlockUnitsAgain<kStopAtNul>(chars, again_carry, key, again_count, again_zeros);
    if (slow != nullptr) {
      slow->block = chars + kBlock;
      carry = slow->carry;
    }
    count = again_count;
    zeros = again_zeros;
    return again;
  }
  carry = codes;
  return units;
}

// Decodes the block at `chars` into `out` and moves `out` and `key` on;
// with kStopAtNul, stops before the first byte that comes out 0 and returns
// false. Where decoding also scans ahead for the text's end, this form,
// with its masked store: holding a block there took more general registers
// than the loop has, and read 0.86 times as fast.
template <bool kStopAtNul>
VORNAK_INLINE bool PutBlockNow(const char* chars, __m512i codes, RunCarry& carry,
                               unsigned char*& out, std::size_t& key) {
  unsigned count;
  ZeroLanes zeros;
  const __m512i units =
      WholeBlockUnits<kStopAtNul>(chars, codes, carry, nullptr, key, count, zeros);
  if (kStopAtNul && AnyLane(zeros)) {
    const std::size_t length = FirstLane(zeros);
    StoreUpTo(out, units, length);
    out += length;
    return false;
  }
  // A block's units are 32 or more (a low symbol stands after each escape
  // symbol), so the loop stores with one width and picks none.
  StoreWithin<64>(reinterpret_cast<char*>(out), units, count);
  out += count;
  NextKey(key, count);
  return true;
}

// Decodes the whole block at `chars` and holds its units, storing those
// held before (if `holding`: the loops know, and test nothing a block) at
// `out`; moves `out` and `key` on, `key` into the table's period unless
// `wrap_key` is false. With kStopAtNul, stops before the first byte that
// comes out 0, storing exactly, and returns false.
template <bool kStopAtNul>
VORNAK_INLINE bool PutBlock(const char* chars, __m512i codes, RunCarry& carry, SlowCarry& slow,
                            HeldUnits& held, bool holding, unsigned char*& out, std::size_t& key,
                            bool wrap_key = true) {
  unsigned count;
  ZeroLanes zeros;
  const __m512i units = WholeBlockUnits<kStopAtNul>(chars, codes, carry, &slow, key, count, zeros);
  if (kStopAtNul && AnyLane(zeros)) {
    held.Flush(out);
    const std::size_t length = FirstLane(zeros);
    StoreUpTo(out, units, length);
    out += length;
    return false;
  }
  if (holding) {
    _mm512_storeu_si512(out, held.units);
    out += held.count;
  }
  held.units = units;
  held.count = count;
  if (wrap_key) {
    NextKey(key, count);
  } else {
    key += count;
  }
  return true;
}

// The units of the `rest` characters at `in` (fewer than 64) into `out`,
// after what the characters before leave (`carry`); up to the first byte
// that comes out 0 if kStopAtNul. `before_end` is in[m - 2] of the whole
// text as it was before anything was written (0 if m < 2): a final escape
// symbol takes it as its low symbol, and it stands in after the last
// character. Returns the end of what was written.
template <bool kStopAtNul>
VORNAK_INLINE unsigned char* DecodeTail(const char* in, std::size_t rest, RunCarry carry,
                                        char before_end, unsigned char* out, std::size_t& key) {
  const auto end = static_cast<unsigned char>(before_end);
  unsigned count;
  const __m512i units = BlockUnits(Codes(LoadUpTo(in, rest)), rest + 1, carry, key, count,
                                   _mm512_setzero_si512(), end < 128 ? code_table[end] & 63 : 0);
  std::size_t length = count;
  if (kStopAtNul) {
    const ZeroLanes zeros = ZeroUnits(units, count);
    if (AnyLane(zeros)) length = FirstLane(zeros);
  }
  StoreUpTo(out, units, length);
  NextKey(key, length);
  return out + length;
}

// The units of in[i, m) into `out`, after what in[0, i) leaves (`carry`);
// up to the first byte that comes out 0 if kStopAtNul. `before_end` is
// in[m - 2] as it was before anything was written (0 if m < 2): a final
// escape symbol takes it as its low symbol. Returns the end of what was
// written.
template <bool kStopAtNul>
[[gnu::noinline]] unsigned char* DecodeRange(const char* in, std::size_t i, std::size_t m,
                                             RunCarry carry, char before_end, unsigned char* out,
                                             std::size_t& key_state) {
  // In a local, which the stores through `out` cannot alias.
  std::size_t key = key_state;
  if (m - i >= kBlock) {
    // Each block's codes found while the block before is decoded: found
    // at the start of its own step, decoding took 1.15 times as long.
    HeldUnits held;
    // A pointer and the text's end, not an index, the text and its length:
    // 32-bit builds then keep one general register more, and decoded 1.06
    // to 1.11 times as fast.
    const char* block = in + i;
    const char* const end = in + m;
    __m512i codes = Codes(Load(block));
    SlowCarry slow{carry, block};
    if (end - block >= static_cast<std::ptrdiff_t>(2 * kBlock)) {
      __m512i next = Codes(Load(block + kBlock));
      if (!PutBlock<kStopAtNul>(block, codes, carry, slow, held, false, out, key)) return out;
      block += kBlock;
      codes = next;
      // Two blocks a step, so that `codes` and `next` trade places without
      // moves (the i686 DLL and the Linux library decoded 1.05 to 1.08
      // times as fast), and `key` goes back into the period once a step:
      // the keystream's spill holds the loads of a block past the table and
      // of the block after it (1.02 to 1.05 times as fast in the i686 DLL).
      static_assert(kKeystreamSpill >= 2 * kBlock, "a block's keystream past the table");
      for (; end - block >= static_cast<std::ptrdiff_t>(3 * kBlock); block += 2 * kBlock) {
        next = Codes(Load(block + kBlock));
        if (!PutBlock<kStopAtNul>(block, codes, carry, slow, held, true, out, key, false))
          return out;
        codes = Codes(Load(block + 2 * kBlock));
        if (!PutBlock<kStopAtNul>(block + kBlock, next, carry, slow, held, true, out, key))
          return out;
      }
      if (end - block >= static_cast<std::ptrdiff_t>(2 * kBlock)) {
        next = Codes(Load(block + kBlock));
        if (!PutBlock<kStopAtNul>(block, codes, carry, slow, held, true, out, key)) return out;
        block += kBlock;
        codes = next;
      }
    }
    if (!PutBlock<kStopAtNul>(block, codes, carry, slow, held, held.count != 0, out, key))
      return out;
    i = static_cast<std::size_t>(block - in) + kBlock;
    held.Flush(out);
  }
  out = DecodeTail<kStopAtNul>(in + i, m - i, carry, before_end, out, key);
  key_state = key;
  return out;
}

// Out of line, so that short texts do not pay for its frame: `key` lives in
// memory here, for DecodeRange to move on.
template <bool kStopAtNul>
[[gnu::noinline]] std::size_t DecodeLong(const char* in, std::size_t m, unsigned char* out,
                                         Keystream& keystream) {
  std::size_t key = keystream.index();
  unsigned char* const end =
      DecodeRange<kStopAtNul>(in, 0, m, _mm512_setzero_si512(), in[m - 2], out, key);
  keystream.Advance(static_cast<std::size_t>(end - out));
  return static_cast<std::size_t>(end - out);
}

template <bool kStopAtNul>
VORNAK_INLINE std::size_t DecodeWith(const char* in, std::size_t m, unsigned char* out,
                                     Keystream& keystream) {
  // A whole block leaves no lane for the stand-in (see DecodeTail). An out
  // of line call for it here, with `out` kept across it, gave short calls a
  // frame aligned for vectors and took them 1.1 times as long.
  if (m >= kBlock) return DecodeLong<kStopAtNul>(in, m, out, keystream);
  std::size_t key = keystream.index();
  const char before_end = m >= 2 ? in[m - 2] : '\0';
  const auto length = static_cast<std::size_t>(
      DecodeTail<kStopAtNul>(in, m, _mm512_setzero_si512(), before_end, out, key) - out);
  keystream.Skip(length);  // a block's units, fewer than a period
  return length;
}

std::size_t Decode(const char* in, std::size_t m, unsigned char* out, Keystream& keystream,
                   bool stop_at_nul) {
  return stop_at_nul ? DecodeWith<true>(in, m, out, keystream)
                     : DecodeWith<false>(in, m, out, keystream);
}

// A NUL-terminated text, decoded up to the first byte that comes out 0, its
// length found as it goes: a block is decoded only once the scan ahead has
// found no NUL in it and in the block after it, so that in[m - 2] is still
// as it was when the NUL turns up. `out` must not lie after `in`: what is
// written stays behind what is read.
std::size_t DecodeTerminated(const char* in, unsigned char* out, Keystream& keystream) {
  NulScan scan(in);
  std::size_t key = keystream.index();
  RunCarry carry = _mm512_setzero_si512();
  unsigned char* o = out;
  std::size_t i = 0;
  if (scan.ClearTo(in + 2 * kBlock + 1)) {
    // Each block's codes found while the block before is decoded.
    __m512i codes = Codes(Load(in));
    do {
      const __m512i next = Codes(Load(in + i + kBlock));
      if (!PutBlockNow<true>(in + i, codes, carry, o, key)) {
        keystream.Advance(static_cast<std::size_t>(o - out));  // past the stop: of no meaning
        return static_cast<std::size_t>(o - out);
      }
      codes = next;
      i += kBlock;
    } while (scan.ClearTo(in + i + 2 * kBlock + 1));
  }
  const auto m = static_cast<std::size_t>(scan.nul() - in);
  std::size_t rest_key = key;  // a copy: with its address taken, `key` lived in memory
  o = DecodeRange<true>(in, i, m, carry, m >= 2 ? in[m - 2] : '\0', o, rest_key);
  keystream.Advance(static_cast<std::size_t>(o - out));
  return static_cast<std::size_t>(o - out);
}

std::size_t Length(const char* text) {
  NulScan scan(text);
  scan.ClearToNul();
  return static_cast<std::size_t>(scan.nul() - text);
}

// --- The fault scan -------------------------------------------------------

std::size_t CleanPrefix(const char* in, std::size_t m, std::size_t& escape_count) {
  std::uint64_t escape_before = 0;  // whether the character before the step is one
  std::size_t i = 0;
  for (; m - i >= kBlock; i += kBlock) {
    const __m512i kinds = LookUp<kind_table>(Load(in + i));
    const std::uint64_t escape = TestBits(kinds, _mm512_set1_epi8(2));
    const std::uint64_t foreign = ZeroBits(kinds);
    if ((foreign | (escape & (escape << 1 | escape_before))) != 0) break;
    escape_before = escape >> 63;
    escape_count += Count(escape);
  }
  return i;
}

}  // namespace

extern const Kernel avx512_kernel = {"avx512", Length,           Encode,      EncodePrefix,
                                     Decode,   DecodeTerminated, CleanPrefix, CountEscapesAvx2};

}  // namespace Vornak::detail
