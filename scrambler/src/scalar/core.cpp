// The scalar forms over memory, a word at a time: the keystream eight bytes
// at once from its table (wrapped once per step, not per byte), the draws of
// eight bytes from two hashes, and each unit from one table lookup and one
// 16-bit store, with no branch on the data. Their output is that of
// EncodeUnits and DecodeUnits byte for byte.
#include <array>
#include <cstring>

#include "scalar/core.hpp"

namespace Vornak::detail {
namespace {

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kBigEndian = true;
#else
constexpr bool kBigEndian = false;
#endif

// Two characters as one 16-bit value that a store puts in memory in this
// order.
constexpr std::uint16_t CharPair(unsigned char first, unsigned char second) {
  return static_cast<std::uint16_t>(kBigEndian ? first << 8 | second : second << 8 | first);
}

// Where the baseline has 32-bit vector lanes, a run's hashes are made
// apart, in a loop the compiler vectorizes; elsewhere that loop only adds
// stores and loads, and each step makes its own two.
#if defined(__SSE2__) || defined(__ARM_NEON)
constexpr bool kVectorHashes = true;
#else
constexpr bool kVectorHashes = false;
#endif

#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__) || defined(__arm__)
constexpr std::size_t kUnitsAStep = 2;
#else
constexpr std::size_t kUnitsAStep = 1;
#endif
#if defined(__GNUC__) || defined(__clang__)
#  define VORNAK_UNPREDICTABLE(condition) __builtin_expect_with_probability(condition, 1, 0.5)
#else
#  define VORNAK_UNPREDICTABLE(condition) (condition)
#endif

// Eight bytes, the first lowest, on machines of either byte order.
std::uint64_t LoadLowFirst(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return kBigEndian ? __builtin_bswap64(word) : word;
}

// A unit is looked up by its byte b and the low 6 bits d of its draw's hash
// byte, which give the draw (see DrawFromHash), at (b << 6) | d. Both
// characters come in one value, the escape symbol first; a byte below 64
// has its symbol twice, and the next unit overwrites the second.
constexpr unsigned kDrawBits = 6;
constexpr std::size_t kEscapedLanes = std::size_t{64} << kDrawBits;  // lanes of bytes >= 64
constexpr std::array<std::uint16_t, std::size_t{256} << kDrawBits> unit_table = [] {
  std::array<std::uint16_t, std::size_t{256} << kDrawBits> units{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto symbol = static_cast<unsigned char>(symbol_alphabet[b & 63]);
    for (unsigned d = 0; d < (1u << kDrawBits); ++d) {
      const unsigned group = DrawFromHash(d, 0);
      const auto escape = static_cast<unsigned char>(escape_groups[group][b >> 6]);
      units[b << kDrawBits | d] = CharPair(b < 64 ? symbol : escape, symbol);
    }
  }
  return units;
}();

// Stores the unit of a lane, (b << 6) | d, and moves past it.
inline void PutUnit(std::size_t lane, char*& out) {
  std::memcpy(out, &unit_table[lane], 2);
  out += 1 + (lane >= kEscapedLanes);
}

// The lanes of eight bytes x (the first lowest) and their eight hash bytes
// h, four to a word in 16-bit lanes: bytes 0, 2, 4, 6 in `even`, 1, 3, 5, 7
// in `odd`. Where each unit goes is known from x at once, so the stores
// wait for no unit before theirs.
constexpr std::uint64_t kLaneByte = 0x3FC03FC03FC03FC0u;  // b << 6 in each lane
constexpr std::uint64_t kLaneDraw = 0x003F003F003F003Fu;  // d in each lane
constexpr std::uint64_t kByteOnes = 0x0101010101010101u;

inline void PutEight(std::uint64_t x, std::uint64_t h, char*& out) {
  const std::uint64_t even = ((x << kDrawBits) & kLaneByte) | (h & kLaneDraw);
  const std::uint64_t odd = ((x >> (8 - kDrawBits)) & kLaneByte) | ((h >> 8) & kLaneDraw);
  // Byte k of `escapes`: how many of bytes 0..k are 64 or more. Byte k of
  // `at`: where unit k begins, k plus the escapes before it (at most 14).
  const std::uint64_t escapes = (((x | (x << 1)) >> 7) & kByteOnes) * kByteOnes;
  const std::uint64_t at = (escapes << 8) + 0x0706050403020100u;
  // Each value shifted as it is used up: one shift, no copy.
  std::uint64_t lanes[2] = {even, odd};
  std::uint64_t place = at;
  for (unsigned j = 0; j < 8; ++j) {
    std::uint64_t& lane = lanes[j & 1];
    std::memcpy(out + (place & 0xFF), &unit_table[lane & 0xFFFF], 2);
    place >>= 8;
    lane >>= 16;
  }
  out += 8 + (escapes >> 56);
}

// The byte a unit decodes to and how many characters it takes, in that
// order in memory, by the two characters from its first on as one 16-bit
// load gives them. The second counts only after an escape symbol, and as the value of
// its symbol, 0 for any other character (an escape symbol included).
struct DecodePairs {
  std::array<std::uint16_t, 65536> entries;

  DecodePairs() {
    EnsureSymbolTables();
    for (unsigned first = 0; first < 256; ++first) {
      const unsigned slot = escape_slot_table[first];
      for (unsigned second = 0; second < 256; ++second) {
        const unsigned value =
            slot != 0 ? (64 * slot + symbol_value_table[second]) & 0xFF : symbol_value_table[first];
        entries[CharPair(static_cast<unsigned char>(first), static_cast<unsigned char>(second))] =
            CharPair(static_cast<unsigned char>(value), slot != 0 ? 2 : 1);
      }
    }
  }
};

// Built on first use (128 KiB), from the symbol table.
const std::uint16_t* DecodePairTable() {
  static const DecodePairs pairs;
  return pairs.entries.data();
}

// Units are decoded raw into a chunk this long, then deciphered eight at a
// time with the keystream and stored: a chunk's keystream lies in
// keystream_wide from any index.
constexpr std::size_t kChunk = 64;
static_assert(kChunk <= kKeystreamSpill, "a chunk's keystream must lie in keystream_wide");

// Stores the byte of the unit at `in` with the count of its characters
// after it, which the next unit's store overwrites (one 16-bit store each,
// which compilers do not merge into shifts), and returns that count.
inline std::size_t DecodeUnit(const unsigned char* in, const std::uint16_t* pairs,
                              unsigned char* unit) {
  std::uint16_t two;
  std::memcpy(&two, in, 2);
  const std::uint16_t entry = pairs[two];
  std::memcpy(unit, &entry, 2);
  return kBigEndian ? entry & 0xFF : entry >> 8;
}

inline void StoreUnit(const unsigned char* in, const std::uint16_t* pairs, unsigned char* unit) {
  DecodeUnit(in, pairs, unit);
}

// The characters of a unit that begins with each character.
constexpr std::array<std::uint8_t, 256> unit_lengths = [] {
  std::array<std::uint8_t, 256> lengths{};
  for (unsigned c = 0; c < 256; ++c) lengths[c] = escape_slot_table[c] != 0 ? 2 : 1;
  return lengths;
}();

// Not 0 exactly where a byte of `word` is 0 (the high bit of some byte set).
inline std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kOnes = ~std::uint64_t{0} / 0xFF;
  return (word - kOnes) & ~word & (kOnes << 7);
}

inline bool HasZeroByte(std::uint64_t word) {
  return ZeroBytes(word) != 0;
}

// Deciphers the `count` raw units of a chunk into `out`, the first at
// keystream_wide[key]. With kStopAtNul, stops before the first byte that
// comes out 0; returns the bytes stored.
template <bool kStopAtNul>
std::size_t StoreChunk(const unsigned char* units, std::size_t count, std::size_t key,
                       unsigned char* out) {
  const unsigned char* stream = keystream_wide.data() + key;
  if (count == kChunk) {
    // A whole chunk with one test for a NUL: its words stay in registers
    // until they are known to hold none.
    std::uint64_t words[kChunk / 8];
    std::uint64_t zeros = 0;
    for (std::size_t w = 0; w < kChunk / 8; ++w) {
      std::uint64_t mask;
      std::memcpy(&words[w], units + 8 * w, 8);
      std::memcpy(&mask, stream + 8 * w, 8);
      words[w] ^= mask;
      if (kStopAtNul) zeros |= ZeroBytes(words[w]);
    }
    if (zeros == 0) {
      std::memcpy(out, words, kChunk);
      return kChunk;
    }
  }
  std::size_t k = 0;
  for (; count - k >= 8; k += 8) {
    std::uint64_t word;
    std::uint64_t mask;
    std::memcpy(&word, units + k, 8);
    std::memcpy(&mask, stream + k, 8);
    word ^= mask;  // byte by byte, so in either byte order
    if (kStopAtNul && HasZeroByte(word)) break;
    std::memcpy(out + k, &word, 8);
  }
  for (; k < count; ++k) {
    const auto byte = static_cast<unsigned char>(units[k] ^ stream[k]);
    if (kStopAtNul && byte == 0) break;
    out[k] = byte;
  }
  return k;
}

template <bool kStopAtNul>
std::size_t DecodeWords(const unsigned char* in, std::size_t m, unsigned char* out,
                        Keystream& keystream, std::uint8_t& low) {
  const std::uint16_t* const pairs = DecodePairTable();
  std::size_t key = keystream.index();
  std::size_t i = 0;  // characters read
  std::size_t o = 0;  // bytes stored
  while (i < m) {
    unsigned char units[kChunk + 1];  // the last unit's count after it
    std::size_t count = 0;
    // Eight units a step while their characters (16 at most) lie in the
    // text. Where the next unit begins comes from a 256-byte table, so that
    // the larger one stays off that chain; where compilers select without a
    // branch (x86, ARM), two units a step, the second's length looked up for
    // both places it may begin, so that each pair waits for one lookup.
    while (count < kChunk && m - i >= 16) {
      for (std::size_t k = 0; k < 8; k += kUnitsAStep) {
        const unsigned char* const at = in + i;
        const std::size_t first = unit_lengths[at[0]];
        StoreUnit(at, pairs, units + count + k);
        if (kUnitsAStep == 1) {
          i += first;
          continue;
        }
        const std::size_t after_symbol = unit_lengths[at[1]];
        const std::size_t after_escape = unit_lengths[at[2]];
        // Half of all units are escaped, at random: said so, compilers
        // select rather than branch.
        const std::size_t second = VORNAK_UNPREDICTABLE(first == 1) ? after_symbol : after_escape;
        StoreUnit(at + first, pairs, units + count + k + 1);
        i += first + second;
      }
      count += 8;
    }
    while (count < kChunk && m - i >= 2) i += DecodeUnit(in + i, pairs, units + count++);
    bool final_escape = false;
    if (count < kChunk && m - i == 1) {
      // The last character alone: an escape symbol there takes the character
      // before it as its low symbol.
      const unsigned slot = escape_slot_table[in[i]];
      final_escape = slot != 0;
      const std::uint8_t before = i > 0 ? symbol_value_table[in[i - 1]] : low;
      units[count++] = static_cast<unsigned char>(final_escape ? (before + 64 * slot) & 0xFF
                                                               : symbol_value_table[in[i]]);
      ++i;
    }
    const std::size_t stored = StoreChunk<kStopAtNul>(units, count, key, out + o);
    o += stored;
    if (kStopAtNul && stored < count) {
      keystream.Advance(o);
      return o;
    }
    key += count;
    if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
    if (i == m) {
      low = final_escape ? (m >= 2 ? symbol_value_table[in[m - 2]] : low)
                         : symbol_value_table[in[m - 1]];
    }
  }
  keystream.Advance(o);
  return o;
}

}  // namespace

std::size_t EncodeScalar(const void* in_bytes, std::size_t n, void* out_chars,
                         GeneratorState& generator, Keystream& keystream) {
  const auto* in = static_cast<const unsigned char*>(in_bytes);
  char* const begin = static_cast<char*>(out_chars);
  char* out = begin;
  const unsigned char* const stream = keystream_wide.data();
  std::size_t key = keystream.index();
  const std::uint64_t index = generator.index;
  std::size_t i = 0;
  // Up to the next hash, one byte at a time.
  const std::size_t lead = std::min(n, DrawsBeforeHash(index));
  if (lead > 0) {
    const std::uint32_t hash = DrawHash(generator.seed, index);
    for (; i < lead; ++i) {
      const unsigned shift = 8 * static_cast<unsigned>((index + i) & 3);
      const unsigned b = in[i] ^ stream[key + i];
      PutUnit(b << kDrawBits | ((hash >> shift) & 63), out);
    }
    key += lead;
    if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
  }
  // Then eight bytes a step, from two hashes, in runs that read the
  // keystream straight from its table, brought back into the period after
  // each run.
  std::uint32_t counter =
      generator.seed + static_cast<std::uint32_t>((index + lead) >> 2) * kHashStep;
  constexpr std::size_t kRunSteps = 32;
  while (n - i >= 8) {
    const std::size_t steps =
        std::min({(n - i) / 8, (kKeystreamTableSize + kKeystreamSpill - key) / 8, kRunSteps});
    const unsigned char* const keys = stream + key;
    if (kVectorHashes) {
      // A run's hashes first, in a loop of their own that the compiler
      // vectorizes.
      std::uint32_t hashes[2 * kRunSteps];
      for (std::size_t k = 0; k < 2 * steps; ++k) {
        hashes[k] = DrawMix(counter + static_cast<std::uint32_t>(k) * kHashStep);
      }
      for (std::size_t k = 0; k < steps; ++k) {
        std::uint64_t h;  // hashes 2k and 2k + 1, the first lowest
        std::memcpy(&h, hashes + 2 * k, 8);
        if (kBigEndian) h = h << 32 | h >> 32;
        PutEight(LoadLowFirst(in + i + 8 * k) ^ LoadLowFirst(keys + 8 * k), h, out);
      }
      counter += static_cast<std::uint32_t>(2 * steps) * kHashStep;
    } else {
      const unsigned char* bytes = in + i;
      const unsigned char* const end = bytes + 8 * steps;
      for (const unsigned char* k = keys; bytes != end; bytes += 8, k += 8) {
        const std::uint64_t h = DrawMix(counter) | std::uint64_t{DrawMix(counter + kHashStep)}
                                                       << 32;
        counter += 2 * kHashStep;
        PutEight(LoadLowFirst(bytes) ^ LoadLowFirst(k), h, out);
      }
    }
    i += 8 * steps;
    key += 8 * steps;
    if (key >= kKeystreamTableSize) key -= kKeystreamPeriod;
  }
  // The last bytes, fewer than eight.
  if (i < n) {
    const std::uint64_t h = DrawMix(counter) | std::uint64_t{DrawMix(counter + kHashStep)} << 32;
    for (std::size_t k = 0; k < n - i; ++k) {
      const unsigned b = in[i + k] ^ stream[key + k];
      PutUnit(b << kDrawBits | ((h >> (8 * k)) & 63), out);
    }
  }
  generator.index = index + n;
  keystream.Advance(n);
  return static_cast<std::size_t>(out - begin);
}

std::size_t DecodeScalar(const void* in, std::size_t m, void* out, Keystream& keystream,
                         std::uint8_t& low, bool stop_at_nul) {
  const auto* from = static_cast<const unsigned char*>(in);
  auto* to = static_cast<unsigned char*>(out);
  return stop_at_nul ? DecodeWords<true>(from, m, to, keystream, low)
                     : DecodeWords<false>(from, m, to, keystream, low);
}

}  // namespace Vornak::detail
