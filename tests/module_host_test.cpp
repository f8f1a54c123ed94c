// What only the Linux host has: the address space capped with setrlimit,
// for the plain functions and the sized ones.
// The suite shared with Windows is host_test.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host_suite.hpp"
#include "vornak.h"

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
// of the long text in the caller's buffer cannot be made, and exits with 0
// if `call` then reports what the function gave as it should.
template <class Call>
[[noreturn]] void WithMemoryCap(Call call) {
  const rlim_t cap = MappedBytes() + (16 << 20);
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
  std::_Exit(call() ? 0 : 1);
}

TEST_F(ModuleHost, ExhaustedMemoryGivesTheEmptyStringOrAnError) {
#ifdef VORNAK_UNDER_SANITIZER
  GTEST_SKIP() << "sanitizers reserve address space of their own";
#endif
#ifdef VORNAK_TESTS_EMULATED
  GTEST_SKIP() << "qemu-user keeps RLIMIT_AS to itself: the program it runs is not capped";
#endif
  // `out` overlaps the text so that a copy is needed: the same buffer for
  // encode, one byte on for decode (which decodes in place, or into a
  // buffer before the text, without one). The sized functions say
  // VORNAK_ERROR instead of the empty string.
  const std::size_t n = 64 << 20;
  std::vector<char> buffer(2 * n + 1, 'v');
  buffer[n] = '\0';
  char* const text = buffer.data();
  EXPECT_EXIT(WithMemoryCap([&] {
                encode_(text, text);
                return text[0] == '\0';
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WithMemoryCap([&] {
                decode_(text, text + 1);
                return text[1] == '\0';
              }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WithMemoryCap([&] { return sized_encode_(text, n, text, 2 * n) == VORNAK_ERROR; }),
              ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(WithMemoryCap([&] {
                vornak_fault fault;
                return sized_decode_(text, n, text + 1, n, VORNAK_LENIENT, &fault) ==
                           VORNAK_ERROR &&
                       fault.kind == VORNAK_FAULT_NONE;
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vornak_test
