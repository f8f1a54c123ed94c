# cmake --build --preset NAME --target package makes the release artefacts in
# the build folder: on Windows one zip of the whole install tree, in a folder
# of its own; on Linux Debian packages split as Debian splits a library
# (runtime named after the SONAME, -dev, the tool), and a .tar.gz of the
# whole install tree.
set(VORNAK_PACKAGE_MAINTAINER
    "Vornak maintainers <maintainers@users.noreply.c-seed-804b9202.example>"
    CACHE STRING "Maintainer named in the Debian packages")

set(CPACK_PACKAGE_NAME vornak)
set(CPACK_PACKAGE_VENDOR "Vornak maintainers")
set(CPACK_PACKAGE_CONTACT "${VORNAK_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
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
  # Everything in one folder named after the zip, so that unpacking it
  # spills nothing into the current folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  configure_file(LICENSE "${PROJECT_BINARY_DIR}/LICENSE.txt" NEWLINE_STYLE WIN32)
  install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" DESTINATION . COMPONENT runtime)
  include(CPack)
  return()
endif()

set(CPACK_PACKAGE_FILE_NAME
    "vornak-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
string(TOLOWER "${CPACK_PACKAGE_FILE_NAME}" CPACK_PACKAGE_FILE_NAME)
set(CPACK_GENERATOR DEB TGZ)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Cross builds are packaged for their target: its Debian architecture, and
# dpkg-shlibdeps looks for its libraries in the cross compiler's folder.
# The packages there (libc6-arm64-cross, libc6:arm64 in their shlibs) stand
# for the target's own, which VornakDebFinish.cmake names in their place.
if(CMAKE_CROSSCOMPILING)
  execute_process(COMMAND dpkg-architecture -t ${VORNAK_CROSS_TRIPLET} -qDEB_HOST_ARCH
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS /usr/${VORNAK_CROSS_TRIPLET}/lib)
  set(CPACK_VORNAK_CROSS_ARCHITECTURE ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
  # The cross libstdc++'s shlibs name no version: the major version of the
  # one linked against stands in for it.
  execute_process(COMMAND dpkg-query -W -f=\${Version}
                          libstdc++6-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross
                  OUTPUT_VARIABLE version ERROR_QUIET)
  string(REGEX MATCH "^[0-9]+" CPACK_VORNAK_CROSS_LIBSTDCXX_VERSION "${version}")
endif()
set(VORNAK_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
# What cpack cannot put in a package itself is done after it by this script
# (Multi-Arch, and ldconfig by trigger rather than maintainer scripts).
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/VornakDebFinish.cmake")

# The documents that every package carries in /usr/share/doc/PACKAGE: the
# licence as a machine-readable copyright file and the Debian changelog,
# both compressed or not as Debian's policy says.
set(deb_docs "${PROJECT_BINARY_DIR}/debian")
# The licence's text after its title and copyright line, as a DEP-5
# paragraph: each line indented by a space, empty lines as " .".
file(READ LICENSE licence)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n" "" licence "${licence}")
string(STRIP "${licence}" licence)
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " VORNAK_LICENSE_PARAGRAPH " ${licence}")
configure_file(cmake/debian/copyright.in "${deb_docs}/copyright" @ONLY)
configure_file(cmake/debian/changelog.in "${deb_docs}/changelog.Debian" @ONLY)
# gzip -9n: no name or time stamp, so that each architecture's package
# holds the same bytes (Multi-Arch: same).
add_custom_command(OUTPUT "${deb_docs}/changelog.Debian.gz"
  COMMAND ${VORNAK_GZIP} -9nkf "${deb_docs}/changelog.Debian"
  DEPENDS "${deb_docs}/changelog.Debian" VERBATIM)
add_custom_target(vornak_deb_docs ALL DEPENDS "${deb_docs}/changelog.Debian.gz")

set(about "Vornak scrambles short texts into printable ASCII and back, with a key
built into the library. It is obfuscation, not encryption: never use it to
protect a secret.")

# One Debian package per install component, with every setting of it here:
# vornak_deb_package(COMPONENT NAME SECTION MULTI_ARCH SYNOPSIS DETAILS
#                    [DEPENDS ...] [LDCONFIG])
# MULTI_ARCH is the Multi-Arch field ("same", "foreign", or "no" for none);
# LDCONFIG for the package of libvornak.so.N in the linker's folders, which
# also gets the shlibs file that makes packages built against it depend on
# it. (CPack's own GENERATE_SHLIBS applies to every package, and warns on
# the Python module, which has no soname and needs none.)
set(CPACK_VORNAK_MULTI_ARCH "")
function(vornak_deb_package component name section multi_arch synopsis details)
  cmake_parse_arguments(PARSE_ARGV 6 arg "LDCONFIG" "" "DEPENDS")
  string(TOUPPER "${component}" upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME "${name}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION "${section}" PARENT_SCOPE)
  set(CPACK_DEBIAN_${upper}_DESCRIPTION "${synopsis}\n${about}\n.\n${details}" PARENT_SCOPE)
  if(arg_DEPENDS)
    list(JOIN arg_DEPENDS ", " depends)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${depends}" PARENT_SCOPE)
  endif()
  if(arg_LDCONFIG)
    file(WRITE "${deb_docs}/${name}/triggers" "activate-noawait ldconfig\n")
    file(WRITE "${deb_docs}/${name}/shlibs"
         "libvornak ${PROJECT_VERSION_MAJOR} ${name} (>= ${VORNAK_DEB_VERSION})\n")
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_EXTRA
        "${deb_docs}/${name}/triggers" "${deb_docs}/${name}/shlibs" PARENT_SCOPE)
    set(CPACK_DEBIAN_${upper}_PACKAGE_CONTROL_STRICT_PERMISSION ON PARENT_SCOPE)
  endif()
  if(NOT multi_arch STREQUAL "no")
    set(CPACK_VORNAK_MULTI_ARCH ${CPACK_VORNAK_MULTI_ARCH} "${name}=${multi_arch}" PARENT_SCOPE)
  endif()
  install(FILES "${deb_docs}/copyright" "${deb_docs}/changelog.Debian.gz"
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${name} COMPONENT ${component})
endfunction()

vornak_deb_package(runtime "libvornak${PROJECT_VERSION_MAJOR}" libs same
  "text scrambler - shared library"
  "This package holds the shared library, libvornak.so.${PROJECT_VERSION_MAJOR}, with the C functions
vornak_encode and vornak_decode, which take sizes, and encode and decode."
  LDCONFIG)
vornak_deb_package(development libvornak-dev libdevel same
  "text scrambler - development files"
  "This package holds the C header vornak.h for the shared library, the C++
class Vornak::Crypto as a static library with its headers, a CMake package
(find_package(Vornak)) and pkg-config files (vornak for C, vornak-cpp for
C++)."
  DEPENDS "libvornak${PROJECT_VERSION_MAJOR} (= ${VORNAK_DEB_VERSION})")
vornak_deb_package(tool vornak utils no
  "text scrambler - command-line tool"
  "This package holds the vornak tool, which scrambles and restores texts given
as arguments, as lines or as whole binary input, like base64.")
if(VORNAK_BUILD_PYTHON)
  # The extension is built for this Python version only; its byte-compiling
  # scripts are the package's own (named in CPACK_VORNAK_OWN_SCRIPTS).
  math(EXPR python_next "${Python3_VERSION_MINOR} + 1")
  vornak_deb_package(python python3-vornak python no
    "text scrambler - Python 3 module"
    "This package holds the Python module vornak: encode and decode of any bytes,
strict decoding that reports where a text is malformed, and Encoder and
Decoder objects for texts too large to hold at once."
    DEPENDS "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~)"
            "python3 (<< ${Python3_VERSION_MAJOR}.${python_next})")
  foreach(script IN ITEMS postinst prerm)
    configure_file(cmake/debian/python3-vornak.${script} "${deb_docs}/python3-vornak/${script}"
                   COPYONLY)
    list(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${deb_docs}/python3-vornak/${script}")
  endforeach()
  set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_VORNAK_OWN_SCRIPTS python3-vornak)
endif()

include(CPack)
