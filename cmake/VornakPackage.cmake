# cmake --build --preset NAME --target package makes the release artefacts in
# the build folder: on Windows one zip of the whole install tree; on Linux
# Debian packages split as Debian splits a library (runtime named after the
# SONAME, -dev, the tool), and a .tar.gz of the whole install tree.
set(VORNAK_PACKAGE_MAINTAINER
    "Vornak maintainers <maintainers@users.noreply.c-seed-804b9202.example>"
    CACHE STRING "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME vornak)
set(CPACK_PACKAGE_VENDOR "Vornak maintainers")
set(CPACK_PACKAGE_CONTACT "${VORNAK_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES ON)
# Per-generator settings, read when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/VornakCPackOptions.cmake")

if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_PACKAGE_FILE_NAME "vornak-${PROJECT_VERSION}-win32")
  else()
    set(CPACK_PACKAGE_FILE_NAME "vornak-${PROJECT_VERSION}-win64")
  endif()
  set(CPACK_GENERATOR ZIP)
  # bin\, include\ and lib\ at the top, as Windows packages of libraries have them.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(CPACK_PACKAGE_FILE_NAME
      "vornak-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
  string(TOLOWER "${CPACK_PACKAGE_FILE_NAME}" CPACK_PACKAGE_FILE_NAME)
  set(CPACK_GENERATOR DEB TGZ)

  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # A shlibs file, so that packages built against libvornak1 depend on it.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(deb_version "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
  set(about "Vornak scrambles short texts into printable ASCII and back, with a key
built into the library. It is obfuscation, not encryption: never use it to
protect a secret.")

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME "libvornak${PROJECT_VERSION_MAJOR}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "text scrambler - shared library
${about}
.
This package holds the shared library, libvornak.so.${PROJECT_VERSION_MAJOR}, with the C functions
encode and decode.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvornak-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} (= ${deb_version})")
  set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "text scrambler - development files
${about}
.
This package holds the C header vornak.h for the shared library, the C++
class Vornak::Crypto as a static library with its headers, a CMake package
(find_package(Vornak)) and a pkg-config file (vornak).")

  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vornak)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_TOOL_DESCRIPTION "text scrambler - command-line tool
${about}
.
This package holds the vornak tool, which scrambles and restores texts given
as arguments, as lines or as whole binary input, like base64.")
endif()

include(CPack)
