# GoogleTest built from its sources with this build's compiler, for targets
# that Debian's packaged GoogleTest (built for the machine itself) cannot
# serve: Windows, and Linux on other processors. Debian ships the sources
# with libgtest-dev.
set(VORNAK_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built with the cross compiler for the cross-built suites")
if(NOT EXISTS "${VORNAK_GOOGLETEST_SOURCE_DIR}/googletest/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at VORNAK_GOOGLETEST_SOURCE_DIR "
                      "(${VORNAK_GOOGLETEST_SOURCE_DIR}); on Debian: apt-get install libgtest-dev")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory("${VORNAK_GOOGLETEST_SOURCE_DIR}" "${CMAKE_CURRENT_BINARY_DIR}/googletest"
                 EXCLUDE_FROM_ALL)
