# cmake --install: the static C++ library and its headers, the shared library
# with its chief header, the tool and its man page, a CMake package
# (find_package(Vornak) gives Vornak::scrambler and Vornak::module) and a
# pkg-config file for the C library.
include(CMakePackageConfigHelpers)

set(VORNAK_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vornak")

install(TARGETS vornak_scrambler vornak_module EXPORT VornakTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY scrambler/include/ module/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS vornak_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES cli/vornak.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(EXPORT VornakTargets NAMESPACE Vornak:: DESTINATION ${VORNAK_CMAKE_DIR})
configure_package_config_file(cmake/VornakConfig.cmake.in
  "${PROJECT_BINARY_DIR}/VornakConfig.cmake" INSTALL_DESTINATION ${VORNAK_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VornakConfig.cmake"
              "${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake"
        DESTINATION ${VORNAK_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so that the package can
# be installed anywhere (cmake --install --prefix).
file(RELATIVE_PATH VORNAK_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VORNAK_PC_TO_PREFIX "${VORNAK_PC_TO_PREFIX}")
configure_file(cmake/vornak.pc.in "${PROJECT_BINARY_DIR}/vornak.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/vornak.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
