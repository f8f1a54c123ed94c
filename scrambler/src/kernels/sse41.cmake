# The SSE4.1 kernel (sse41.cpp), read by scrambler/CMakeLists.txt, which
# builds it and tells the dispatch (kernels.cpp) how to test for it.
vornak_kernel(sse41
  ARCHITECTURES x86_64 i386
  FLAGS -msse4.1 -mpopcnt
  CPU_FEATURES sse4.1 popcnt)
