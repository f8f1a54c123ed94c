// The exports with buffers of exactly the size they document, each allocated
// on its own like the input, so that one byte read or written too many is
// caught: decode into strlen(in) + 1 bytes (and in place), encode into
// 2 * strlen(in) + 1, which must come back, with nothing past the result and
// its NUL touched.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz_support.hpp"
#include "vornak.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
