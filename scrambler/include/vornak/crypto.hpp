// Vornak: scrambles byte strings into printable ASCII and back.
//
// This is obfuscation, not encryption: every build made with the same key
// setting decodes what any other such build encoded. Never use it to protect
// a secret.
#ifndef VORNAK_CRYPTO_HPP
#define VORNAK_CRYPTO_HPP

#include <iosfwd>
#include <string>

namespace Vornak {

// The cipher. It holds no state of its own; constructing one reseeds the
// calling thread's escape-group generator from the calendar time (whole
// seconds) and, the first time in the process, fills the symbol table.
//
// Round trip: for every byte string x, NUL bytes included,
// Crypto().Decode(Crypto().Encode(x)) == x. Encodings made within the same
// second on any thread are identical; encodings made in different seconds may
// differ in their escape symbols but decode alike.
class Crypto {
 public:
  Crypto();

  // Scrambles every byte of `text` (NUL bytes included). The result is
  // printable ASCII without spaces, between text.size() and 2 * text.size()
  // characters long.
  std::string Encode(std::string text) const;

  // Turns a scrambled text back into the bytes it was made from. Any input is
  // accepted: a character outside the scrambled-text alphabet counts as the
  // symbol of value 0. The result is never longer than `text`.
  std::string Decode(std::string text) const;

  // The same operations over standard streams. `in` must be able to seek to
  // its end and back to its start: its whole content is processed from the
  // start, wherever it was positioned. Results are appended to `out`. Neither
  // reports anything; a failing `out` simply takes no more output.
  void EncodeStream(std::istream& in, std::ostream& out) const;
  void DecodeStream(std::istream& in, std::ostream& out) const;
};

// The name of the kernel that encodes and decodes in this process: "scalar",
// "sse41", "avx2" or "avx512", the fastest that the processor runs, chosen
// on first use. The environment variable VORNAK_KERNEL, read then, forces
// one of those by name where the processor runs it; any other value is
// ignored. For bug reports and benchmarks: every kernel gives the same
// results.
const char* KernelName();

}  // namespace Vornak

#endif  // VORNAK_CRYPTO_HPP
