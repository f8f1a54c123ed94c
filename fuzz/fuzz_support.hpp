// Shared by the fuzz targets: a property that fails aborts, so that the
// fuzzer (or the replay driver) reports the input.
#ifndef VORNAK_FUZZ_SUPPORT_HPP
#define VORNAK_FUZZ_SUPPORT_HPP

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (0)

#endif  // VORNAK_FUZZ_SUPPORT_HPP
