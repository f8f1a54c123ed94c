// The exports with buffers of exactly the size they document, each allocated
// on its own like the input, so that one byte read or written too many is
// caught: decode into strlen(in) + 1 bytes (and in place), encode into
// 2 * strlen(in) + 1, which must come back, with nothing past the result and
// its NUL touched. The sized functions take all the bytes, NULs included,
// into exactly the room they say they need, and one byte less.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz_support.hpp"
#include "vornak.h"
#include "vornak/crypto.hpp"
#include "vornak/validate.hpp"

namespace {

void CheckSized(const std::uint8_t* data, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  // Decoding: lenient as Crypto::Decode, strict a prefix of it, and the
  // fault of FindFault in both.
  const std::string lenient = Vornak::Crypto().Decode(std::string(text, size));
  const auto found = Vornak::FindFault(std::string_view(text, size));
  for (const unsigned flags : {VORNAK_LENIENT, VORNAK_STRICT}) {
    vornak_fault fault{};
    const std::size_t needed = vornak_decode(text, size, nullptr, 0, flags, &fault);
    FUZZ_CHECK(found ? fault.offset == found->position &&
                           fault.kind == static_cast<int>(found->kind) + 1
                     : fault.offset == 0 && fault.kind == VORNAK_FAULT_NONE);
    FUZZ_CHECK(flags == VORNAK_STRICT && found ? needed <= lenient.size()
                                               : needed == lenient.size());
    const std::unique_ptr<char[]> out(new char[needed]);
    FUZZ_CHECK(vornak_decode(text, size, out.get(), needed, flags, nullptr) == needed);
    FUZZ_CHECK(lenient.compare(0, needed, out.get(), needed) == 0);
    if (needed > 0) {
      const std::unique_ptr<char[]> short_out(new char[needed - 1]);
      FUZZ_CHECK(vornak_decode(text, size, short_out.get(), needed - 1, flags, nullptr) == needed);
    }
  }

  // Encoding, into the room it needs, back through the strict decoder.
  const std::size_t needed = vornak_encode(data, size, nullptr, 0);
  FUZZ_CHECK(needed >= size && needed <= 2 * size);
  const std::unique_ptr<char[]> scrambled(new char[needed]);
  FUZZ_CHECK(vornak_encode(data, size, scrambled.get(), needed) == needed);
  const std::unique_ptr<char[]> back(new char[size]);
  vornak_fault fault{};
  FUZZ_CHECK(vornak_decode(scrambled.get(), needed, back.get(), size, VORNAK_STRICT, &fault) ==
             size);
  FUZZ_CHECK(fault.kind == VORNAK_FAULT_NONE && std::memcmp(back.get(), data, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckSized(data, size);

  const auto* end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t length = end ? static_cast<std::size_t>(end - data) : size;
  const std::unique_ptr<char[]> in(new char[length + 1]);
  std::memcpy(in.get(), data, length);
  in[length] = '\0';
  const std::unique_ptr<char[]> out(new char[length + 1]);
  decode(in.get(), out.get());
  FUZZ_CHECK(std::strlen(out.get()) <= length);

  const std::unique_ptr<char[]> scrambled(new char[2 * length + 1]);
  std::memset(scrambled.get(), 0x5A, 2 * length + 1);
  encode(in.get(), scrambled.get());
  const std::size_t scrambled_length = std::strlen(scrambled.get());
  FUZZ_CHECK(scrambled_length >= length && scrambled_length <= 2 * length);
  for (std::size_t i = scrambled_length + 1; i < 2 * length + 1; ++i)
    FUZZ_CHECK(scrambled[i] == 0x5A);
  const std::unique_ptr<char[]> back(new char[scrambled_length + 1]);
  decode(scrambled.get(), back.get());
  FUZZ_CHECK(std::strcmp(back.get(), in.get()) == 0);

  // In place, too.
  decode(in.get(), in.get());
  FUZZ_CHECK(std::strcmp(in.get(), out.get()) == 0);
  return 0;
}
