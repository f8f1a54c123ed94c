# The AVX2 kernel (avx2.cpp); see sse41.cmake.
vornak_kernel(avx2
  ARCHITECTURES x86_64 i386
  FLAGS -mavx2 -mpopcnt
  CPU_FEATURES avx2 popcnt)
