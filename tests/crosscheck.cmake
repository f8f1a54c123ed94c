# Each platform decodes what the other encoded, for the same build settings.
# Usage: cmake -DEMULATOR=wine -DFOREIGN=tool.exe -DNATIVE=tool -DTEXTS=texts.hex
#              -DWORK=dir -P crosscheck.cmake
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
  file(READ "${WORK}/${direction}.decoded" decoded)
  string(REPLACE "\r\n" "\n" decoded "${decoded}")
  if(NOT decoded STREQUAL texts)
    message(FATAL_ERROR "${direction}: decoded texts differ from ${TEXTS}")
  endif()
  message(STATUS "${direction}: every text came back")
endforeach()
