# i686 Windows with MinGW-w64; see mingw.cmake.
set(VORNAK_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
