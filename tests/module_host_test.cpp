// What only the Linux host has: the address space capped with setrlimit.
// The suite shared with Windows is host_test.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host_suite.hpp"

namespace vornak_test {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define VORNAK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
      __has_feature(memory_sanitizer)
#    define VORNAK_UNDER_SANITIZER 1
#  endif
#endif

// The process's address space in use now, from /proc.
std::size_t MappedBytes() {
  unsigned long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Caps the address space just above what the process uses, so that a copy
// of the long text in `buffer` cannot be made, and exits with 0 if `function`
// then wrote the empty string. `out` overlaps the text so that a copy is
// needed: the same buffer for encode, one byte on for decode (which decodes
// in place, or into a buffer before the text, without one).
[[noreturn]] void CallWithMemoryCap(Export function, char* buffer, char* out) {
  const rlim_t cap = MappedBytes() + (16 << 20);
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  function(buffer, out);
  std::_Exit(out[0] == '\0' ? 0 : 1);
}

TEST_F(ModuleHost, ExhaustedMemoryGivesTheEmptyString) {
#ifdef VORNAK_UNDER_SANITIZER
  GTEST_SKIP() << "sanitizers reserve address space of their own";
#endif
#ifdef VORNAK_TESTS_EMULATED
  GTEST_SKIP() << "qemu-user keeps RLIMIT_AS to itself: the program it runs is not capped";
#endif
  const std::size_t n = 64 << 20;
  std::vector<char> buffer(2 * n + 1, 'v');
  buffer[n] = '\0';
  EXPECT_EXIT(CallWithMemoryCap(encode_, buffer.data(), buffer.data()),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(CallWithMemoryCap(decode_, buffer.data(), buffer.data() + 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornak_test
