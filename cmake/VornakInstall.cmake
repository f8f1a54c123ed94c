# cmake --install: the static C++ library and its headers, the shared library
# with its chief header, the tool and its man page, a CMake package
# (find_package(Vornak) gives Vornak::scrambler and Vornak::module) and
# pkg-config files for the C library and the C++ one. The components (runtime, development,
# tool) are what the Debian packages split along.
include(CMakePackageConfigHelpers)

set(VORNAK_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Vornak")

install(TARGETS vornak_scrambler vornak_module EXPORT VornakTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
install(DIRECTORY scrambler/include/ module/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT development)
install(TARGETS vornak_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(NOT WIN32)
  # Compressed, as man finds it and as Debian's policy wants it (-n: no name
  # or time stamp, the same bytes from every build).
  find_program(VORNAK_GZIP gzip REQUIRED)
  set(man_page "${PROJECT_BINARY_DIR}/man/vornak.1")
  add_custom_command(OUTPUT "${man_page}.gz"
    COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/cli/vornak.1" "${man_page}"
    COMMAND ${VORNAK_GZIP} -9nf "${man_page}"
    DEPENDS cli/vornak.1 VERBATIM)
  add_custom_target(vornak_man_page ALL DEPENDS "${man_page}.gz")
  install(FILES "${man_page}.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()

install(EXPORT VornakTargets NAMESPACE Vornak:: DESTINATION ${VORNAK_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/VornakConfig.cmake.in
  "${PROJECT_BINARY_DIR}/VornakConfig.cmake" INSTALL_DESTINATION ${VORNAK_CMAKE_DIR})
write_basic_package_version_file("${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/VornakConfig.cmake"
              "${PROJECT_BINARY_DIR}/VornakConfigVersion.cmake"
        DESTINATION ${VORNAK_CMAKE_DIR} COMPONENT development)

# The .pc files, vornak for the C functions and vornak-cpp for the C++
# library, name their prefix outright when installed where they are to be
# used: into the prefix the build was configured for, or staged for a
# package (DESTDIR; cpack makes the .debs so, with prefix /usr). Installed
# anywhere else (cmake --install --prefix, the tarball, the zips) they find
# the prefix from their own place, so that the tree can move.
file(RELATIVE_PATH VORNAK_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" VORNAK_PC_TO_PREFIX "${VORNAK_PC_TO_PREFIX}")
set(VORNAK_PC_PREFIX "@VORNAK_PC_PREFIX@")  # put in at install time
foreach(pc IN ITEMS vornak vornak-cpp)
  configure_file(cmake/${pc}.pc.in "${PROJECT_BINARY_DIR}/${pc}.pc.in" @ONLY)
endforeach()
set(pc_code [[
  if(NOT "$ENV{DESTDIR}" STREQUAL "" OR CMAKE_INSTALL_PREFIX STREQUAL "@CMAKE_INSTALL_PREFIX@")
    set(VORNAK_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  else()
    set(VORNAK_PC_PREFIX "\${pcfiledir}/@VORNAK_PC_TO_PREFIX@")
  endif()
  foreach(pc IN ITEMS vornak vornak-cpp)
    configure_file("@PROJECT_BINARY_DIR@/${pc}.pc.in" "@PROJECT_BINARY_DIR@/${pc}.pc" @ONLY)
  endforeach()
]])
string(CONFIGURE "${pc_code}" pc_code @ONLY)
install(CODE "${pc_code}" COMPONENT development)
install(FILES "${PROJECT_BINARY_DIR}/vornak.pc" "${PROJECT_BINARY_DIR}/vornak-cpp.pc"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(WIN32)
  # For Windows developers: the .def (their own tools can make an import
  # library from it), vornak.lib for Visual Studio when it could be made, and
  # a README that says what each file is for.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VORNAK_DLLTOOL_MACHINE i386)
    set(VORNAK_WINDOWS_BITS 32)
  else()
    set(VORNAK_WINDOWS_BITS 64)
    set(VORNAK_DLLTOOL_MACHINE i386:x86-64)
  endif()
  install(FILES "${VORNAK_DEF_FILE}" DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  if(VORNAK_MSVC_IMPORT_LIB)
    install(FILES "${VORNAK_MSVC_IMPORT_LIB}" DESTINATION ${CMAKE_INSTALL_LIBDIR}
            COMPONENT development)
    set(VORNAK_MSVC_LIB_LINE "lib\\vornak.lib       import library for Visual Studio (MSVC)")
    set(VORNAK_MSVC_LIB_NOTE "")
  else()
    set(VORNAK_MSVC_LIB_LINE "lib\\vornak.lib       MISSING from this package, see below")
    set(VORNAK_MSVC_LIB_NOTE
"This package has no vornak.lib: llvm-dlltool was not found when it was
built. Do not link Visual Studio projects against libvornak.dll.a instead
(32-bit projects fail there with /safeseh). Make vornak.lib from the .def
with llvm-dlltool (it comes with LLVM, for Windows too):
  llvm-dlltool -m ${VORNAK_DLLTOOL_MACHINE} -k -d lib\\vornak.def -l lib\\vornak.lib
")
  endif()
  string(REGEX MATCH "^[0-9]+" VORNAK_GCC_MAJOR "${CMAKE_CXX_COMPILER_VERSION}")
  configure_file(cmake/README-windows.txt.in "${PROJECT_BINARY_DIR}/README.txt" @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES "${PROJECT_BINARY_DIR}/README.txt" DESTINATION . COMPONENT runtime)
endif()
