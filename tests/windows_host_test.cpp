// What only the Windows loader has: the exports by ordinal, the stdcall
// convention (and in the i686 build every 4-byte stack offset a caller may
// leave). The suite shared with Linux is host_test.cpp; both run under Wine
// in CI, against the i686 and the x86_64 DLL.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_suite.hpp"
#include "vornak.h"

#if defined(__i386__)
#  include "stack_offset_call.h"
#endif

namespace vornak_test {
namespace {

TEST_F(ModuleHost, ExportsByNameAndByOrdinal) {
  // The fixture found them by name; vornak.def fixes their ordinals.
  const struct {
    WORD ordinal;
    void* function;
  } exports[] = {
      {1, reinterpret_cast<void*>(encode_)},
      {2, reinterpret_cast<void*>(decode_)},
      {3, reinterpret_cast<void*>(sized_encode_)},
      {4, reinterpret_cast<void*>(sized_decode_)},
  };
  const HMODULE handle = library_.handle();
  for (const auto& e : exports) {
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(e.ordinal))),
              e.function)
        << "ordinal " << e.ordinal;
  }
  EXPECT_EQ(GetProcAddress(handle, MAKEINTRESOURCEA(5)), nullptr);
}

TEST_F(ModuleHost, ManyCallsInARow) {
  // A calling-convention mismatch leaves 8 to 24 bytes on the stack per
  // call: the stack overflows long before the loop ends, or the locals go
  // wrong.
  const std::string text = "calling convention";
  const std::string scrambled = Encode(text);
  char out[64];
  std::size_t size = 0;
  for (int i = 0; i < 300000; ++i) {
    decode_(scrambled.c_str(), out);
    encode_(text.c_str(), out);
    size =
        sized_decode_(scrambled.data(), scrambled.size(), out, sizeof out, VORNAK_STRICT, nullptr);
    size = sized_encode_(text.data(), text.size(), out, sizeof out);
  }
  ASSERT_LT(size, sizeof out);
  out[size] = '\0';
  EXPECT_EQ(Decode(out), text);
}

#if defined(__i386__)
// Both exports from each 4-byte stack offset (see stack_offset_call.h).
TEST_F(ModuleHost, EveryStackOffset) {
  ASSERT_TRUE(EveryEntryOffsetReached());

  // Short texts and texts long enough for the block loops of every kernel.
  unsigned state = 9;
  for (std::size_t length : {16u, 31u, 200u, 333u, 1000u, 4099u}) {
    std::string text(length, '\0');
    for (char& c : text) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(1 + (state >> 16) % 255);
    }
    for (unsigned offset = 0; offset < 16; offset += 4) {
      std::vector<char> scrambled(2 * length + 1, '\x7F');
      CallWithStackAt(encode_, text.c_str(), scrambled.data(), offset);
      ASSERT_EQ(Decode(scrambled.data()), text) << length << " bytes, offset " << offset;
      std::vector<char> back(std::strlen(scrambled.data()) + 1, '\x7F');
      CallWithStackAt(decode_, scrambled.data(), back.data(), offset);
      ASSERT_EQ(std::string(back.data()), text) << length << " bytes, offset " << offset;
    }
  }
}
#endif

}  // namespace
}  // namespace vornak_test
