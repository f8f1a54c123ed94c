# Each platform decodes what the other encoded, for the same build settings
# (MODE=decode), and within one second both scramble alike (MODE=same-second).
# Usage: cmake -DMODE=... -DEMULATOR=wine -DFOREIGN=tool.exe -DNATIVE=tool
#              -DTEXTS=texts.hex -DWORK=dir -P crosscheck.cmake
if(NOT EXISTS "${NATIVE}")
  message("SKIPPED: no native ${NATIVE}; build the release preset first")
  return()
endif()
file(READ "${TEXTS}" texts)

function(run tool mode input output)
  execute_process(COMMAND ${tool} ${mode} INPUT_FILE "${input}" OUTPUT_FILE "${output}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tool} ${mode} failed: ${status}")
  endif()
endfunction()

# A tool's output, with Windows line ends made plain.
function(read_lines file out_var)
  file(READ "${file}" content)
  string(REPLACE "\r\n" "\n" content "${content}")
  set(${out_var} "${content}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "decode")
  foreach(direction IN ITEMS native-to-foreign foreign-to-native)
    if(direction STREQUAL "native-to-foreign")
      set(encoder "${NATIVE}")
      set(decoder "${EMULATOR};${FOREIGN}")
    else()
      set(encoder "${EMULATOR};${FOREIGN}")
      set(decoder "${NATIVE}")
    endif()
    run("${encoder}" encode "${TEXTS}" "${WORK}/${direction}.scrambled")
    run("${decoder}" decode "${WORK}/${direction}.scrambled" "${WORK}/${direction}.decoded")
    read_lines("${WORK}/${direction}.decoded" decoded)
    if(NOT decoded STREQUAL texts)
      message(FATAL_ERROR "${direction}: decoded texts differ from ${TEXTS}")
    endif()
    message(STATUS "${direction}: every text came back")
  endforeach()
  return()
endif()

# Within one second both platforms scramble alike: the generator and the
# kernels are the same everywhere. A native run before and after the foreign
# one shows whether all three fell in one second; if not, try again, and
# skip when the emulator is too slow to start for any attempt to fit.
foreach(attempt RANGE 1 10)
  run("${NATIVE}" encode "${TEXTS}" "${WORK}/before.scrambled")
  run("${EMULATOR};${FOREIGN}" encode "${TEXTS}" "${WORK}/foreign.scrambled")
  run("${NATIVE}" encode "${TEXTS}" "${WORK}/after.scrambled")
  read_lines("${WORK}/before.scrambled" before)
  read_lines("${WORK}/after.scrambled" after)
  if(before STREQUAL after)
    read_lines("${WORK}/foreign.scrambled" foreign)
    if(NOT foreign STREQUAL before)
      message(FATAL_ERROR "within one second the two platforms scrambled differently")
    endif()
    message(STATUS "within one second both platforms scrambled alike")
    return()
  endif()
endforeach()
message("SKIPPED: no attempt fell within one second")
