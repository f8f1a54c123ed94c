# 64-bit IBM Z Linux, big-endian; see linux-cross.cmake.
set(VORNAK_CROSS_TRIPLET s390x-linux-gnu)
set(VORNAK_QEMU_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
