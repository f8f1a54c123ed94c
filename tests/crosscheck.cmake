# Each platform decodes what the other encoded, for the same build settings
# (MODE=decode), and within one second both scramble alike (MODE=same-second).
# NATIVE and FOREIGN are vornak_crosscheck, which takes the texts one per
# line in hex; or, with -DWHOLE=PYTHON, the vornak tool, which takes all the
# texts' bytes as one input (--whole) and is compared byte for byte, and
# when decoding also binary texts of random bytes, up to 100 kB. With
# -DKERNEL=NAME the foreign program runs with VORNAK_KERNEL=NAME, and must
# name that kernel (the tool's --version).
# Usage: cmake -DMODE=... -DEMULATOR=wine -DFOREIGN=tool.exe -DNATIVE=tool
#              [-DWHOLE=python3] [-DKERNEL=name] -DTEXTS=texts.hex -DWORK=dir
#              -P crosscheck.cmake
# EMULATOR may be a command with arguments, separated by '|'.
if(NOT EXISTS "${NATIVE}")
  message("SKIPPED: no native ${NATIVE}; build the release preset first")
  return()
endif()
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
if(KERNEL)
  set(EMULATOR ${CMAKE_COMMAND} -E env VORNAK_KERNEL=${KERNEL} ${EMULATOR})
endif()
set(input "${TEXTS}")
set(inputs "${TEXTS}")
set(options "")
if(WHOLE)
  get_filename_component(name "${FOREIGN}" NAME_WE)
  set(WORK "${WORK}/${name}-${KERNEL}-${MODE}")
  file(MAKE_DIRECTORY "${WORK}")
  set(input "${WORK}/texts.bin")
  execute_process(COMMAND ${WHOLE} -c
    "import sys; open(sys.argv[2], 'wb').write(b''.join(bytes.fromhex(line) for line in open(sys.argv[1])))"
    "${TEXTS}" "${input}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${input}")
  endif()
  set(options --whole)
  set(inputs "${input}")
  if(MODE STREQUAL "decode")
    # Random bytes, 0 among them, in lengths about the kernels' block edges.
    set(sizes 1 15 16 17 63 64 65 1000 4097 65539 100000)
    execute_process(COMMAND ${WHOLE} -c
      "import random, sys
for size in sys.argv[2:]:
    open(f'{sys.argv[1]}/random-{size}.bin', 'wb').write(random.Random(int(size)).randbytes(int(size)))"
      "${WORK}" ${sizes} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "could not write the random texts")
    endif()
    foreach(size IN LISTS sizes)
      list(APPEND inputs "${WORK}/random-${size}.bin")
    endforeach()
  endif()
endif()

if(KERNEL AND WHOLE)
  execute_process(COMMAND ${EMULATOR} ${FOREIGN} --version OUTPUT_VARIABLE version
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT version MATCHES "\nkernel: ${KERNEL}\n")
    message(FATAL_ERROR "VORNAK_KERNEL=${KERNEL} ${FOREIGN} --version does not name ${KERNEL}: "
                        "${version}")
  endif()
endif()

function(run tool mode input output)
  execute_process(COMMAND ${tool} ${mode} ${options} INPUT_FILE "${input}" OUTPUT_FILE "${output}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${mode} failed: ${status}")
  endif()
endfunction()

# Whether two outputs hold the same texts: the tool's, byte for byte;
# vornak_crosscheck's with Windows line ends made plain.
function(same_texts first second out_var)
  if(WHOLE)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${first}" "${second}"
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(${out_var} TRUE PARENT_SCOPE)
    else()
      set(${out_var} FALSE PARENT_SCOPE)
    endif()
    return()
  endif()
  file(READ "${first}" a)
  file(READ "${second}" b)
  string(REPLACE "\r\n" "\n" a "${a}")
  string(REPLACE "\r\n" "\n" b "${b}")
  if(a STREQUAL b)
    set(${out_var} TRUE PARENT_SCOPE)
  else()
    set(${out_var} FALSE PARENT_SCOPE)
  endif()
endfunction()

if(MODE STREQUAL "decode")
  foreach(input IN LISTS inputs)
    get_filename_component(stem "${input}" NAME_WE)
    foreach(direction IN ITEMS native-to-foreign foreign-to-native)
      if(direction STREQUAL "native-to-foreign")
        set(encoder "${NATIVE}")
        set(decoder "${EMULATOR};${FOREIGN}")
      else()
        set(encoder "${EMULATOR};${FOREIGN}")
        set(decoder "${NATIVE}")
      endif()
      set(out "${WORK}/${stem}-${direction}")
      run("${encoder}" encode "${input}" "${out}.scrambled")
      run("${decoder}" decode "${out}.scrambled" "${out}.decoded")
      same_texts("${out}.decoded" "${input}" same)
      if(NOT same)
        message(FATAL_ERROR "${direction}: decoded texts differ from ${input}")
      endif()
      message(STATUS "${direction}: every text of ${stem} came back")
    endforeach()
  endforeach()
  return()
endif()

# Within one second both platforms scramble alike: the generator and the
# kernels are the same everywhere. A native run before and after the foreign
# one shows whether all three fell in one second; if not, try again, and
# skip when the emulator is too slow to start for any attempt to fit.
foreach(attempt RANGE 1 10)
  run("${NATIVE}" encode "${input}" "${WORK}/before.scrambled")
  run("${EMULATOR};${FOREIGN}" encode "${input}" "${WORK}/foreign.scrambled")
  run("${NATIVE}" encode "${input}" "${WORK}/after.scrambled")
  same_texts("${WORK}/before.scrambled" "${WORK}/after.scrambled" one_second)
  if(one_second)
    same_texts("${WORK}/before.scrambled" "${WORK}/foreign.scrambled" same)
    if(NOT same)
      message(FATAL_ERROR "within one second the two platforms scrambled differently")
    endif()
    message(STATUS "within one second both platforms scrambled alike")
    return()
  endif()
endforeach()
message("SKIPPED: no attempt fell within one second")
