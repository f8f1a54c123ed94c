# 64-bit ARM Linux (little-endian, no x86 vector units); see linux-cross.cmake.
set(VORNAK_CROSS_TRIPLET aarch64-linux-gnu)
set(VORNAK_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
