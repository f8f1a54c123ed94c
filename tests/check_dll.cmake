# Checks the DLL's tables as a Windows host sees them: exactly encode at
# ordinal 1, decode at 2, vornak_encode at 3 and vornak_decode at 4, all by
# name, imports from system libraries only, and
# a version resource of VERSION (the project's, as 1.1.0).
# Usage: cmake -DOBJDUMP=objdump -DWINDRES=windres -DDLL=vornak.dll -DVERSION=1.1.0
#              -P check_dll.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p failed on ${DLL}")
endif()

# Exports: "[Ordinal/Name Pointer] Table" lists "[index] name", ordinal = base + index.
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" _ "${dump}")
set(base "${CMAKE_MATCH_1}")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
string(SUBSTRING "${dump}" ${start} -1 names_part)
string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" entries "${names_part}")
set(exports "")
foreach(entry IN LISTS entries)
  string(REGEX MATCH "\\[ *([0-9]+)\\] ([^\n]+)" _ "${entry}")
  math(EXPR ordinal "${base} + ${CMAKE_MATCH_1}")
  list(APPEND exports "${CMAKE_MATCH_2}@${ordinal}")
endforeach()
list(SORT exports)
if(NOT exports STREQUAL "decode@2;encode@1;vornak_decode@4;vornak_encode@3")
  message(FATAL_ERROR "expected exports encode@1, decode@2, vornak_encode@3 and vornak_decode@4, "
                      "found: ${exports}")
endif()

# Imports: only the operating system's own libraries.
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
string(REPLACE "DLL Name: " "" imports "${imports}")
foreach(import IN LISTS imports)
  string(TOLOWER "${import}" lower)
  if(NOT lower MATCHES "^(kernel32|msvcrt|user32|advapi32|ntdll|ws2_32)\\.dll$|^api-ms-win-")
    message(FATAL_ERROR "the DLL imports ${import}, which is not a system library")
  endif()
endforeach()

# The version resource.
execute_process(COMMAND "${WINDRES}" -J coff -O rc -i "${DLL}" OUTPUT_VARIABLE resources
                RESULT_VARIABLE status)
if(NOT VERSION MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
  message(FATAL_ERROR "VERSION must be the project's version, as 1.1.0, not '${VERSION}'")
endif()
set(numbers "${CMAKE_MATCH_1}, ${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}, 0")
foreach(field IN ITEMS "FILEVERSION ${numbers}" "PRODUCTVERSION ${numbers}"
                       "\"FileVersion\", \"${VERSION}.0\"" "\"ProductVersion\", \"${VERSION}.0\""
                       "\"OriginalFilename\", \"vornak.dll\"" "\"CompanyName\", \""
                       "\"FileDescription\", \"" "\"ProductName\", \"" "\"LegalCopyright\", \"")
  string(FIND "${resources}" "${field}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the version resource lacks ${field}")
  endif()
endforeach()
message(STATUS "exports: ${exports}; imports: ${imports}; version ${VERSION}.0")
