# Fails unless the dynamic symbol table of LIBRARY defines exactly encode,
# decode, vornak_encode and vornak_decode. Usage: cmake -DNM=nm -DLIBRARY=libvornak.so -P check_exports.cmake
execute_process(COMMAND "${NM}" -D --defined-only "${LIBRARY}"
                OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names "${name}")
endforeach()
list(SORT names)
if(NOT names STREQUAL "decode;encode;vornak_decode;vornak_encode")
  message(FATAL_ERROR "expected exactly decode, encode, vornak_decode and vornak_encode, "
                      "the library defines: ${names}")
endif()
message(STATUS "exports: ${names}")
