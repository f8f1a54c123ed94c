# Run by cpack after each generator, on the packages it made. For the .deb
# files it does what CPack 3.25 cannot say itself: the Multi-Arch field
# (CPACK_VORNAK_MULTI_ARCH, NAME=VALUE for each package that has one), and
# ldconfig by the trigger that the package declares (its CONTROL_EXTRA)
# instead of the postinst and postrm that CPack writes for any package with
# a shared library in /usr/lib, which only call ldconfig. The packages named
# in CPACK_VORNAK_OWN_SCRIPTS keep the scripts they bring.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)

# CPack's scripts, as it writes them: nothing but ldconfig.
set(ldconfig_only "#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(work "${deb}" DIRECTORY)
  set(tree "${work}/finish")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX MATCH "(^|\n)Package: ([^\n]+)" _ "${control}")
  set(package "${CMAKE_MATCH_2}")
  set(scripts postinst postrm)
  list(FIND CPACK_VORNAK_OWN_SCRIPTS "${package}" own)
  if(own GREATER -1)
    set(scripts "")
  endif()
  foreach(script IN LISTS scripts)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" content)
      if(NOT content MATCHES "^${ldconfig_only}")
        message(FATAL_ERROR "${package}: ${script} does more than call ldconfig:\n${content}")
      endif()
      if(NOT EXISTS "${tree}/DEBIAN/triggers")
        message(FATAL_ERROR "${package} has shared libraries but no ldconfig trigger")
      endif()
      file(REMOVE "${tree}/DEBIAN/${script}")
    endif()
  endforeach()
  # A cross build's dependencies as the target's packages (see
  # VornakPackage.cmake): libc6:arm64 and libgcc-s1-arm64-cross are libc6
  # and libgcc-s1.
  set(arch "${CPACK_VORNAK_CROSS_ARCHITECTURE}")
  if(arch AND control MATCHES "\nDepends: ([^\n]*)")
    set(depends "${CMAKE_MATCH_1}")
    string(REPLACE ":${arch}" "" fixed "${depends}")
    string(REPLACE "-${arch}-cross" "" fixed "${fixed}")
    if(CPACK_VORNAK_CROSS_LIBSTDCXX_VERSION)
      string(REGEX REPLACE "(^|, )libstdc\\+\\+6(,|$)"
             "\\1libstdc++6 (>= ${CPACK_VORNAK_CROSS_LIBSTDCXX_VERSION})\\2" fixed "${fixed}")
    endif()
    string(REPLACE "\nDepends: ${depends}" "\nDepends: ${fixed}" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  foreach(entry IN LISTS CPACK_VORNAK_MULTI_ARCH)
    if(entry MATCHES "^${package}=(.+)$")
      string(REPLACE "\nPackage: " "\nMulti-Arch: ${CMAKE_MATCH_1}\nPackage: " control "${control}")
      file(WRITE "${tree}/DEBIAN/control" "${control}")
    endif()
  endforeach()

  file(REMOVE "${deb}")
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
