# Cross-compiles for Linux on VORNAK_CROSS_TRIPLET (set by the including
# file) with Debian's cross compilers (g++-<triplet>), and runs the test
# programs under qemu-user, whose -L points it at that architecture's C
# library and loader.
set(CMAKE_SYSTEM_NAME Linux)
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${VORNAK_CROSS_TRIPLET}")

set(sysroot /usr/${VORNAK_CROSS_TRIPLET})
set(CMAKE_C_COMPILER ${VORNAK_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORNAK_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORNAK_QEMU qemu-${VORNAK_QEMU_ARCH} REQUIRED
             DOC "qemu-user for ${VORNAK_CROSS_TRIPLET} (Debian: apt-get install qemu-user)")
set(CMAKE_CROSSCOMPILING_EMULATOR ${VORNAK_QEMU} -L ${sysroot})
