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

include(googletest.cmake)
# The win32 thread model has no std::mutex, which GoogleTest's Notification
# takes; ours stands in for it.
target_compile_definitions(gtest PUBLIC GTEST_HAS_NOTIFICATION_=1)
target_compile_options(gtest PUBLIC
  "SHELL:-include ${CMAKE_CURRENT_SOURCE_DIR}/gtest_win32_threads.hpp")

# The host suite that the Linux library runs too, and the Windows-only
# cases, against the DLL in the Windows loader.
add_executable(vornak_windows_host_test host_test.cpp windows_host_test.cpp)
target_link_libraries(vornak_windows_host_test PRIVATE Vornak::scrambler gtest_main
                      vornak_warnings)
# vornak.h for the sized functions' types; the DLL is loaded at run time.
target_include_directories(vornak_windows_host_test PRIVATE
  $<TARGET_PROPERTY:vornak_module,INTERFACE_INCLUDE_DIRECTORIES>)
add_dependencies(vornak_windows_host_test vornak_module)
add_test(NAME WindowsHost COMMAND vornak_windows_host_test)

# Every vector kernel against the scalar form, in the Windows build's own
# code and instruction mix (32-bit arithmetic and stack included).
add_executable(vornak_kernels_test kernels_test.cpp)
target_link_libraries(vornak_kernels_test PRIVATE vornak_scrambler_internals gtest_main
                      vornak_warnings)
add_test(NAME Kernels.AgreeWithScalar COMMAND vornak_kernels_test)

# A host from another toolchain for the i686 DLL: clang for the MSVC target,
# whose code keeps the stack aligned to 4 bytes only, as hosts built with
# Microsoft's compiler do. Its import library comes from a .def, since there
# is no Windows SDK here.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  find_program(VORNAK_CLANG NAMES clang clang-14)
  find_program(VORNAK_LLD_LINK NAMES lld-link lld-link-14)
  find_program(VORNAK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
endif()
if(VORNAK_CLANG AND VORNAK_LLD_LINK AND VORNAK_LLVM_DLLTOOL)
  set(msvc_host_dir "${CMAKE_CURRENT_BINARY_DIR}/msvc_host")
  set(msvc_host "${PROJECT_BINARY_DIR}/bin/vornak_msvc_host.exe")  # beside the DLL
  add_custom_command(OUTPUT "${msvc_host}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${msvc_host_dir}"
    COMMAND ${VORNAK_LLVM_DLLTOOL} -m i386 -k -d "${CMAKE_CURRENT_SOURCE_DIR}/msvc_host_kernel32.def"
            -l "${msvc_host_dir}/kernel32.lib"
    COMMAND ${VORNAK_CLANG} --target=i686-pc-windows-msvc -O2 -Wall -Wextra -Werror
            -c "${CMAKE_CURRENT_SOURCE_DIR}/msvc_host.c" -o "${msvc_host_dir}/msvc_host.obj"
    COMMAND ${VORNAK_LLD_LINK} /nologo /entry:Start /subsystem:console /nodefaultlib
            "${msvc_host_dir}/msvc_host.obj" "${msvc_host_dir}/kernel32.lib" "/out:${msvc_host}"
    DEPENDS msvc_host.c msvc_host_kernel32.def stack_offset_call.h
    VERBATIM)
  add_custom_target(vornak_msvc_host ALL DEPENDS "${msvc_host}")
  add_dependencies(vornak_msvc_host vornak_module)
  add_test(NAME WindowsHost.MsvcStyleCaller COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} "${msvc_host}")
  set_tests_properties(WindowsHost.MsvcStyleCaller PROPERTIES
    FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}"
    PASS_REGULAR_EXPRESSION "all four stack offsets: round trips pass")
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  message(STATUS "No clang, lld-link or llvm-dlltool: the MSVC-style host test is left out")
endif()

add_executable(vornak_windows_generator_test windows_generator_test.cpp)
target_link_libraries(vornak_windows_generator_test PRIVATE vornak_scrambler_internals vornak_warnings)
add_test(NAME WindowsGenerator.StatePerThread COMMAND vornak_windows_generator_test)

# Linux and Windows builds made with the same settings read each other's
# texts.
vornak_crosscheck_tests(CrossPlatform vornak_crosscheck
                        ${VORNAK_NATIVE_BUILD}/tests/vornak_crosscheck)

# The Windows tool passes a large file through --whole and back.
add_test(NAME Tool.WholeRoundTrips64MiB
         COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:vornak_cli>
                 -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DMEBIBYTES=64
                 -DWORK=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/tool_whole.cmake)

# The tool's arguments as typed: UTF-8 everywhere, or the ANSI code page's
# bytes with --ansi; the Linux tool reads what it wrote.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Tool.ArgumentsAsTyped
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/windows_arguments.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vornak_cli>
                 ${VORNAK_NATIVE_BUILD}/cli/vornak ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(Tool.ArgumentsAsTyped PROPERTIES
  PASS_REGULAR_EXPRESSION "all argument checks passed|SKIPPED" SKIP_REGULAR_EXPRESSION "SKIPPED")

# Decoded text on a console, shown as its characters whatever the console's
# code page (cmd's console under a terminal from script(1)).
add_test(NAME Tool.ConsoleShowsCharacters
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/windows_console.py
                 ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:vornak_cli>
                 ${VORNAK_NATIVE_BUILD}/cli/vornak ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(Tool.ConsoleShowsCharacters PROPERTIES
  PASS_REGULAR_EXPRESSION "all console checks passed|SKIPPED" SKIP_REGULAR_EXPRESSION "SKIPPED")

set_tests_properties(WindowsHost WindowsGenerator.StatePerThread Kernels.AgreeWithScalar
                     CrossPlatform.EachDecodesTheOther CrossPlatform.SameSecondAlike
                     Tool.WholeRoundTrips64MiB Tool.ArgumentsAsTyped Tool.ConsoleShowsCharacters
                     PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${wine_environment}")
# A program that crashes under Wine may still exit with status 0 (after
# Wine's debugger has run): the suites pass only on their own last word.
set_tests_properties(WindowsGenerator.StatePerThread PROPERTIES
  PASS_REGULAR_EXPRESSION "[0-9]+ passed, 0 failed")
set_tests_properties(WindowsHost PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests" FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
# Kernels the processor lacks report themselves skipped; where the machine
# that builds and runs the suite has every kernel's instructions, the
# suite must run them all under Wine, AVX-512 included.
set(kernel_test_failures "\\[  FAILED  \\]")
if(EXISTS /proc/cpuinfo)
  file(READ /proc/cpuinfo cpuinfo)
  if(cpuinfo MATCHES "avx512_vbmi2")
    list(APPEND kernel_test_failures "\\[  SKIPPED \\]")
  endif()
endif()
set_tests_properties(Kernels.AgreeWithScalar PROPERTIES
  PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests"
  FAIL_REGULAR_EXPRESSION "${kernel_test_failures}")

add_test(NAME Module.ExportsImportsAndVersion
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DWINDRES=${CMAKE_RC_COMPILER}
                 -DDLL=$<TARGET_FILE:vornak_module> -DVERSION=${PROJECT_VERSION}
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/check_dll.cmake)

# Hosts call with the stack only as aligned as the ABI promises (4 bytes on
# 32-bit Windows): no vector access to a stack frame that the function has
# not aligned itself.
add_test(NAME Module.StackFramesAlignedForVectors
         COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/check_stack_alignment.py
                 ${CMAKE_OBJDUMP} $<TARGET_FILE:vornak_module>)
