# Turns the VORNAK_SCRAMBLE_KEY build setting (twelve hex digits) into the
# comma-separated byte list that the scrambler compiles in. Builds made with
# the same setting read each other's texts; any other value makes a build
# incompatible with texts written before.

function(vornak_key_bytes key out_var)
  string(LENGTH "${key}" key_length)
  if(NOT key_length EQUAL 12 OR NOT key MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR
      "VORNAK_SCRAMBLE_KEY must be exactly twelve hex digits (six bytes), "
      "for example 5A3C961EC37B; got '${key}'.")
  endif()
  set(bytes "")
  foreach(offset RANGE 0 10 2)
    string(SUBSTRING "${key}" ${offset} 2 digits)
    list(APPEND bytes "0x${digits}")
  endforeach()
  list(JOIN bytes "," joined)
  set(${out_var} "${joined}" PARENT_SCOPE)
endfunction()

# Script mode, used by the tests: cmake -DKEY=... -P VornakKey.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vornak_key_bytes("${KEY}" bytes)
  message(STATUS "key bytes: ${bytes}")
endif()
