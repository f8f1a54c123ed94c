// The exported functions, around the cipher's kernels. Each works as if
// `in` were read in full before `out` is written, so the two may overlap. No C++ exception may
// leave them; when memory runs out the caller gets the empty string (or VORNAK_ERROR).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "format/generator.hpp"
#include "format/tables.hpp"
#include "format/units.hpp"
#include "kernels/kernels.hpp"
#include "kernels/text_length.hpp"
#include "vornak.h"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

namespace {

// Working memory for one call: on the stack for short texts, so that short
// calls allocate nothing.
class Scratch {
 public:
  explicit Scratch(std::size_t size) {
    if (size > sizeof(local_)) {
      heap_.reset(new char[size]);
      data_ = heap_.get();
    }
  }
  char* data() { return data_; }

 private:
  char local_[1024];
  std::unique_ptr<char[]> heap_;
  char* data_ = local_;
};

bool Overlap(const char* a, std::size_t a_size, const char* b, std::size_t b_size) {
  const auto a_begin = reinterpret_cast<std::uintptr_t>(a);
  const auto b_begin = reinterpret_cast<std::uintptr_t>(b);
  return a_begin < b_begin + b_size && b_begin < a_begin + a_size;
}

// The length of `text` if its first aligned vectors hold its end, else
// kNotFound with `scanned` telling how far it looked. Short texts, the
// common case, end there; longer ones take the fastest whole scan at hand
// (LongTextLength).
std::size_t LengthIfShort(const char* text, std::size_t& scanned) {
  using Vornak::detail::BaselineLanes;
  return Vornak::detail::AlignedTextLength<BaselineLanes>(text, 64 / BaselineLanes::kWidth,
                                                          &scanned);
}

std::size_t LongTextLength(const Vornak::detail::Kernel& kernel, const char* text) {
#if defined(__GLIBC__)
  // The portable kernel's scan takes a vector a step, slower than glibc's.
  if (&kernel == &Vornak::detail::scalar_kernel) return std::strlen(text);
  // glibc's strnlen takes the first 4 KiB, where it sets up faster than a
  // vector kernel's runs; those take the rest, as fast and with fewer
  // instructions.
  constexpr std::size_t kHead = 4096;
  const std::size_t head = strnlen(text, kHead);
  return head < kHead ? head : kHead + kernel.length(text + kHead);
#else
  return kernel.length(text);
#endif
}

std::size_t TextLength(const Vornak::detail::Kernel& kernel, const char* text) {
  std::size_t scanned = 0;
  const std::size_t length = LengthIfShort(text, scanned);
  if (length != Vornak::detail::kNotFound) return length;
  return scanned + LongTextLength(kernel, text + scanned);
}

// What constructing a Vornak::Crypto does, without the object. Returns this
// thread's generator state.
Vornak::detail::GeneratorState& Reseed() {
  return Vornak::detail::StartCrypto();
}

// The two operations once the length is known, `in` apart from `out`.
void EncodeKnownLength(Vornak::detail::GeneratorState& thread_generator,
                       const Vornak::detail::Kernel& kernel, const char* in, std::size_t n,
                       char* out) {
  Vornak::detail::GeneratorState generator = thread_generator.Fields();
  Vornak::detail::Keystream keystream;
  // A scrambled text holds no NUL, so all of it goes out.
  const std::size_t length =
      kernel.encode(reinterpret_cast<const unsigned char*>(in), n, out, generator, keystream);
  thread_generator.index = generator.index;  // field by field, see Fields()
  out[length] = '\0';
}

void DecodeKnownLength(const Vornak::detail::Kernel& kernel, const char* in, std::size_t m,
                       char* out) {
  // Decoding takes no draws, so it leaves the generator alone: every encode
  // reseeds it before drawing.
  Vornak::detail::EnsureSymbolTables();
  Vornak::detail::Keystream keystream;
  // Only the result goes into `out`, up to the first NUL it yields.
  const std::size_t length =
      kernel.decode(in, m, reinterpret_cast<unsigned char*>(out), keystream, true);
  out[length] = '\0';
}

// Where `in` and `out` overlap, the whole input is copied first, as if it
// were read in full before `out` is written. Out of line: it is rare, and its
// working memory stays off the common path.
template <class Operation>
[[gnu::noinline]] void FromCopy(const char* in, std::size_t size, Operation operation) {
  Scratch copy(size);
  operation(static_cast<const char*>(std::memcpy(copy.data(), in, size)));
}

// `operation` on `in`, or on a copy of it where it overlaps the `out_size`
// bytes at `out`.
template <class Operation>
void FromInput(const char* in, std::size_t size, const char* out, std::size_t out_size,
               Operation operation) {
  if (Overlap(in, size, out, out_size)) return FromCopy(in, size, operation);
  operation(in);
}

// A text longer than the inline scan, where `out` lies before `in`. While
// the output of a whole stretch (two characters a byte at most, and the one
// byte past it that encoding may touch) stays below the input still to be
// read, the kernel encodes a stretch at a time, finding on the way that it
// holds no NUL, so that the text is read from memory once; the rest goes the
// common way.
[[gnu::noinline]] void EncodeBelowInput(Vornak::detail::GeneratorState& thread_generator,
                                        const Vornak::detail::Kernel& kernel, const char* in,
                                        char* out) {
  constexpr std::size_t kStretch = 8192;  // with its output, within the first-level cache
  const auto gap = static_cast<std::size_t>(in - out);
  Vornak::detail::GeneratorState generator = thread_generator.Fields();
  Vornak::detail::Keystream keystream;
  std::size_t done = 0;     // bytes of `in` encoded
  std::size_t written = 0;  // characters of `out` written
  std::size_t taken = kStretch;
  while (taken == kStretch && written + 2 * kStretch + 1 <= gap + done) {
    written += kernel.encode_prefix(reinterpret_cast<const unsigned char*>(in + done), kStretch,
                                    out + written, generator, keystream, taken);
    done += taken;
  }
  // The rest, its length found first; where it overlaps what is still to be
  // written, it is copied first.
  const char* const rest = in + done;
  const std::size_t n = TextLength(kernel, rest);
  char* const to = out + written;
  FromInput(rest, n, to, 2 * n + 1, [&](const char* from) {
    written +=
        kernel.encode(reinterpret_cast<const unsigned char*>(from), n, to, generator, keystream);
  });
  thread_generator.index = generator.index;  // field by field, see Fields()
  // A scrambled text holds no NUL, so all of it goes out.
  out[written] = '\0';
}

// What a call does past a short text apart from `out`, where `n` is the
// text's length if the inline scan found it. Out of line, so that short
// calls do not set up its frame.
[[gnu::noinline]] void EncodeRest(Vornak::detail::GeneratorState& generator,
                                  const Vornak::detail::Kernel& kernel, const char* in, char* out,
                                  std::size_t n, std::size_t scanned) {
  if (n == Vornak::detail::kNotFound) {
    if (out < in) return EncodeBelowInput(generator, kernel, in, out);
    n = scanned + LongTextLength(kernel, in + scanned);
  }
  FromInput(in, n, out, 2 * n + 1,
            [&](const char* from) { EncodeKnownLength(generator, kernel, from, n, out); });
}

[[gnu::noinline]] void DecodeRest(const Vornak::detail::Kernel& kernel, const char* in, char* out,
                                  std::size_t m, std::size_t scanned) {
  if (m == Vornak::detail::kNotFound) {
    if (out <= in) {
      // What is written then stays behind what is read, whatever their
      // overlap: the kernel finds the length as it decodes, and the text is
      // read once.
      Vornak::detail::EnsureSymbolTables();
      Vornak::detail::Keystream keystream;
      const std::size_t length =
          kernel.decode_terminated(in, reinterpret_cast<unsigned char*>(out), keystream);
      out[length] = '\0';
      return;
    }
    m = scanned + LongTextLength(kernel, in + scanned);
  }
  FromInput(in, m, out, m + 1, [&](const char* from) { DecodeKnownLength(kernel, from, m, out); });
}

}  // namespace

extern "C" VORNAK_API void VORNAK_CALL encode(const char* in, char* out) {
  try {
    Vornak::detail::GeneratorState& generator = Reseed();
    const Vornak::detail::Kernel& kernel = Vornak::detail::ActiveKernel();
    std::size_t scanned = 0;
    const std::size_t n = LengthIfShort(in, scanned);
    if (n != Vornak::detail::kNotFound && !Overlap(in, n, out, 2 * n + 1)) {
      return EncodeKnownLength(generator, kernel, in, n, out);
    }
    EncodeRest(generator, kernel, in, out, n, scanned);
  } catch (...) {
    out[0] = '\0';
  }
}

extern "C" VORNAK_API void VORNAK_CALL decode(const char* in, char* out) {
  try {
    const Vornak::detail::Kernel& kernel = Vornak::detail::ActiveKernel();
    std::size_t scanned = 0;
    const std::size_t m = LengthIfShort(in, scanned);
    if (m != Vornak::detail::kNotFound && !Overlap(in, m, out, m + 1)) {
      return DecodeKnownLength(kernel, in, m, out);
    }
    DecodeRest(kernel, in, out, m, scanned);
  } catch (...) {
    out[0] = '\0';
  }
}

// The functions with sizes. They work through the piecewise Encoder and
// Decoder, a stretch at a time where the caller's buffer is too small for
// a kernel's worst case, so that they neither allocate nor write past the
// capacity; only an overlap of `in` and `out` takes a copy.
namespace {

constexpr std::size_t kSizedStretch = 2048;

// Encodes all of `in` into `out`, which holds at least the result. Pieces
// go straight into `out` while it has room for a kernel's worst case,
// which may write the character after its result: the next piece
// overwrites that, and the last byte, with whatever is left where the room
// ran short, goes through a buffer of our own.
std::size_t EncodeInStretches(const char* in, std::size_t n, char* out, std::size_t capacity) {
  Vornak::Encoder encoder;
  std::size_t written = 0;
  std::size_t done = 0;
  while (n - done > 1) {
    const std::size_t k = std::min(n - done - 1, (capacity - written) / 2);
    if (k == 0) break;
    written += encoder.Update(in + done, k, out + written);
    done += k;
  }
  while (done < n) {
    char stretch[2 * kSizedStretch];
    const std::size_t k = std::min(kSizedStretch, n - done);
    const std::size_t length = encoder.Update(in + done, k, stretch);
    std::memcpy(out + written, stretch, length);
    written += length;
    done += k;
  }
  return written;
}

std::size_t EncodeSized(const char* in, std::size_t n, char* out, std::size_t capacity) {
  if (out == nullptr) capacity = 0;
  const bool overlap = n > 0 && capacity > 0 && Overlap(in, n, out, capacity);
  // With room for the worst case, no count first.
  if (!overlap && n <= capacity / 2) return EncodeInStretches(in, n, out, capacity);
  if (n > (VORNAK_ERROR - 1) / 2) return VORNAK_ERROR;  // 2 * n would not fit
  const std::size_t size = Vornak::EncodedSize(in, n);
  if (size > capacity) return size;
  if (!overlap) return EncodeInStretches(in, n, out, capacity);
  Scratch copy(n);
  return EncodeInStretches(static_cast<const char*>(std::memcpy(copy.data(), in, n)), n, out,
                           capacity);
}

int FaultCode(Vornak::FaultKind kind) {
  switch (kind) {
    case Vornak::FaultKind::kForeignCharacter:
      return VORNAK_FAULT_FOREIGN_CHARACTER;
    case Vornak::FaultKind::kEscapeAfterEscape:
      return VORNAK_FAULT_ESCAPE_AFTER_ESCAPE;
    case Vornak::FaultKind::kMissingSymbol:
      return VORNAK_FAULT_MISSING_SYMBOL;
  }
  return VORNAK_FAULT_NONE;
}

void Report(const std::optional<Vornak::Fault>& found, vornak_fault* fault) {
  if (fault == nullptr) return;
  *fault = found ? vornak_fault{found->position, FaultCode(found->kind)}
                 : vornak_fault{0, VORNAK_FAULT_NONE};
}

// Decodes all of `in` into `out`, which holds at least the result: pieces
// go straight into `out` while it has room for as many bytes as they have
// characters, the rest through a buffer of our own. Finish gives at most
// one byte more.
std::size_t DecodeInStretches(const char* in, std::size_t m, char* out, std::size_t capacity,
                              Vornak::Validation validation) {
  Vornak::Decoder decoder(validation);
  std::size_t written = 0;
  std::size_t done = 0;
  while (done < m) {
    const std::size_t k = std::min(m - done, capacity - written);
    if (k == 0) break;
    written += decoder.Update(in + done, k, out + written);
    done += k;
  }
  char stretch[kSizedStretch];
  while (done < m) {
    const std::size_t k = std::min(kSizedStretch, m - done);
    const std::size_t length = decoder.Update(in + done, k, stretch);
    std::memcpy(out + written, stretch, length);
    written += length;
    done += k;
  }
  const std::size_t last = decoder.Finish(stretch);
  std::memcpy(out + written, stretch, last);
  return written + last;
}

std::size_t DecodeSized(const char* in, std::size_t m, char* out, std::size_t capacity,
                        unsigned flags, vornak_fault* fault) {
  Report(std::nullopt, fault);
  if (out == nullptr) capacity = 0;
  const Vornak::Validation validation =
      flags & VORNAK_STRICT ? Vornak::Validation::kStrict : Vornak::Validation::kLenient;
  const bool overlap = m > 0 && capacity > 0 && Overlap(in, m, out, capacity);
  if (!overlap && m <= capacity) {
    // Room for any result: one pass, and the scan for a fault only where
    // lenient decoding was asked to report one.
    Vornak::Decoder decoder(validation);
    std::size_t written = decoder.Update(in, m, out);
    written += decoder.Finish(out + written);
    if (fault != nullptr) {
      if (const auto& found = decoder.fault()) {
        Report(Vornak::Fault{static_cast<std::size_t>(found->offset), found->kind}, fault);
      } else if (validation == Vornak::Validation::kLenient) {
        Report(Vornak::FindFault(std::string_view(in, m)), fault);
      }
    }
    return written;
  }
  // The size first: the units of the text, or of those before its fault.
  Vornak::detail::EnsureSymbolTables();
  const std::optional<Vornak::Fault> found =
      m == 0 ? std::nullopt : Vornak::FindFault(std::string_view(in, m));
  const std::size_t units_end = found && validation == Vornak::Validation::kStrict
                                    ? Vornak::detail::UnitsEndBeforeFault(in, found->position)
                                    : m;
  const auto size = static_cast<std::size_t>(Vornak::detail::CountUnits(in, units_end));
  if (size > 0 && size <= capacity) {  // nothing to write for an empty result
    if (!overlap) {
      DecodeInStretches(in, units_end, out, capacity, validation);
    } else {
      Scratch copy(units_end);
      DecodeInStretches(static_cast<const char*>(std::memcpy(copy.data(), in, units_end)),
                        units_end, out, capacity, validation);
    }
  }
  Report(found, fault);
  return size;
}

}  // namespace

extern "C" VORNAK_API size_t VORNAK_CALL vornak_encode(const void* in, size_t in_size, char* out,
                                                       size_t out_capacity) {
  try {
    return EncodeSized(static_cast<const char*>(in), in_size, out, out_capacity);
  } catch (...) {
    return VORNAK_ERROR;
  }
}

extern "C" VORNAK_API size_t VORNAK_CALL vornak_decode(const char* in, size_t in_size, void* out,
                                                       size_t out_capacity, unsigned flags,
                                                       vornak_fault* fault) {
  try {
    return DecodeSized(in, in_size, static_cast<char*>(out), out_capacity, flags, fault);
  } catch (...) {
    Report(std::nullopt, fault);
    return VORNAK_ERROR;
  }
}
