# The tool round-trips a large binary file with --whole: from standard input
# to a file, and back from --input FILE, compared byte for byte. Under Wine
# this runs the Windows tool, which has a C runtime of its own for files.
# Usage: cmake -DTOOL=vornak[.exe] [-DEMULATOR=wine] -DMEBIBYTES=64 -DWORK=dir
#              -P tool_whole.cmake
set(plain "${WORK}/whole.plain")
set(scrambled "${WORK}/whole.scrambled")
set(back "${WORK}/whole.back")
execute_process(COMMAND head -c ${MEBIBYTES}M /dev/urandom OUTPUT_FILE "${plain}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not make ${plain}")
endif()

execute_process(COMMAND ${EMULATOR} ${TOOL} encode --whole INPUT_FILE "${plain}"
                OUTPUT_FILE "${scrambled}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "encode --whole failed: ${status}")
endif()
execute_process(COMMAND ${EMULATOR} ${TOOL} decode --whole --input "${scrambled}"
                OUTPUT_FILE "${back}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "decode --whole failed: ${status}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${plain}" "${back}"
                RESULT_VARIABLE status)
file(SIZE "${scrambled}" size)
file(REMOVE "${plain}" "${scrambled}" "${back}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the round trip of ${MEBIBYTES} MiB changed the file")
endif()
message("${MEBIBYTES} MiB round-tripped, ${size} characters scrambled")
