# The Windows suites, run in the Windows loader under Wine (the toolchain's
# cross-compiling emulator). One fresh prefix serves the whole test run.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(wine_arch win32)
else()
  set(wine_arch win64)
endif()
set(wine_prefix "${CMAKE_CURRENT_BINARY_DIR}/wineprefix")
set(wine_environment WINEPREFIX=${wine_prefix} WINEARCH=${wine_arch} WINEDEBUG=-all
                     "WINEDLLOVERRIDES=mscoree,mshtml=")
set(prefix_script "${CMAKE_CURRENT_SOURCE_DIR}/wine_prefix.cmake")

add_test(NAME Wine.CreatePrefix COMMAND ${CMAKE_COMMAND} -DWINEPREFIX=${wine_prefix}
         -DWINEARCH=${wine_arch} -DACTION=create -P ${prefix_script})
add_test(NAME Wine.StopServer COMMAND ${CMAKE_COMMAND} -DWINEPREFIX=${wine_prefix}
         -DWINEARCH=${wine_arch} -DACTION=stop -P ${prefix_script})
set_tests_properties(Wine.CreatePrefix PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(Wine.StopServer PROPERTIES FIXTURES_CLEANUP wine)

add_executable(vornak_windows_host_test windows_host_test.cpp)
target_link_libraries(vornak_windows_host_test PRIVATE vornak_warnings)
add_dependencies(vornak_windows_host_test vornak_module)
add_test(NAME WindowsHost COMMAND vornak_windows_host_test)

add_executable(vornak_windows_generator_test windows_generator_test.cpp)
target_link_libraries(vornak_windows_generator_test PRIVATE vornak_scrambler_internals vornak_warnings)
add_test(NAME WindowsGenerator.StatePerThread COMMAND vornak_windows_generator_test)

# Linux and Windows builds made with the same settings read each other's
# texts. The native side comes from the release preset's build.
set(VORNAK_NATIVE_CROSSCHECK "${PROJECT_SOURCE_DIR}/build/release/tests/vornak_crosscheck"
    CACHE FILEPATH "The Linux build's vornak_crosscheck, for the cross-platform check")
foreach(mode IN ITEMS decode same-second)
  if(mode STREQUAL "decode")
    set(name CrossPlatform.EachDecodesTheOther)
  else()
    set(name CrossPlatform.SameSecondAlike)
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=${mode} -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}
                   -DFOREIGN=$<TARGET_FILE:vornak_crosscheck> -DNATIVE=${VORNAK_NATIVE_CROSSCHECK}
                   -DTEXTS=${CMAKE_CURRENT_SOURCE_DIR}/crosscheck_texts.hex
                   -DWORK=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/crosscheck.cmake)
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION "SKIPPED")
endforeach()

# The Windows tool streams a large file through --whole and back.
add_test(NAME Tool.WholeRoundTrips64MiB
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:vornak_cli>
                 -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DMEBIBYTES=64
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/tool_whole.cmake)

set_tests_properties(WindowsHost WindowsGenerator.StatePerThread CrossPlatform.EachDecodesTheOther
                     CrossPlatform.SameSecondAlike Tool.WholeRoundTrips64MiB PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}")

add_test(NAME Module.ExportsImportsAndVersion
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DWINDRES=${CMAKE_RC_COMPILER}
                 -DDLL=$<TARGET_FILE:vornak_module> -P ${CMAKE_CURRENT_SOURCE_DIR}/check_dll.cmake)
