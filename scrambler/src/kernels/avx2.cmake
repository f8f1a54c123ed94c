# The AVX2 kernel (avx2.cpp); see sse41.cmake. Every processor with AVX2 so
# far has BMI1 and BMI2 too, which its block steps use.
vornak_kernel(avx2
  ARCHITECTURES x86_64 i386
  FLAGS -mavx2 -mbmi -mbmi2 -mpopcnt
  CPU_FEATURES avx2 bmi bmi2 popcnt)
