# The AVX-512 kernel (avx512.cpp), which takes the AVX2 kernel's count of
# escapes; see sse41.cmake. Ice Lake and Zen 4 on: the first AVX-512
# processors lack VBMI2, and their clock drops for 512-bit work would slow
# the host around a call. GCC 12's own AVX-512 headers start some
# intrinsics from an undefined vector, which its uninitialized checks
# report (clang builds keep them).
vornak_kernel(avx512
  ARCHITECTURES x86_64 i386
  FLAGS -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mavx512vbmi2 -mbmi2 -mpopcnt
  GCC_FLAGS -Wno-maybe-uninitialized -Wno-uninitialized
  CPU_FEATURES avx512f avx512bw avx512vl avx512vbmi avx512vbmi2 bmi bmi2 popcnt)

# Its inline assembly, all in avx512_asm.inc, can be left out for the C++
# forms beside it.
option(VORNAK_AVX512_ASM "Build the AVX-512 kernel with its inline assembly (OFF: its C++ forms)"
       ON)
set_property(SOURCE src/kernels/avx512.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             VORNAK_AVX512_ASM=$<BOOL:${VORNAK_AVX512_ASM}>)
