# The NEON kernel (neon.cpp); see sse41.cmake. Every ARMv8-A processor has
# Advanced SIMD, so it needs no flags and no test.
vornak_kernel(neon
  ARCHITECTURES aarch64)
