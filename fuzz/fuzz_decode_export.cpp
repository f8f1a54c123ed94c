// The decode export with a buffer of exactly strlen(in) + 1 bytes, allocated
// on its own, like the input: one byte read or written too many is caught.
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

  // In place, too.
  decode(in.get(), in.get());
  FUZZ_CHECK(std::strcmp(in.get(), out.get()) == 0);
  return 0;
}
