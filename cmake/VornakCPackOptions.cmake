# Read by cpack for each generator.
if(CPACK_GENERATOR STREQUAL "DEB")
  # Each package's description starts with its own synopsis; the project's
  # one-line summary would otherwise be put in front of all three.
  unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
  # Installed as a packager installs: prefix /usr, staged through DESTDIR,
  # so that what names the prefix (the .pc file) names /usr.
  set(CPACK_SET_DESTDIR ON)
  set(CPACK_INSTALL_PREFIX /usr)
endif()
