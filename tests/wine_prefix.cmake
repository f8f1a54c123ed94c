# Makes a fresh Wine prefix for one test run, or stops its server afterwards.
# Usage: cmake -DWINEPREFIX=dir -DWINEARCH=win32|win64 -DACTION=create|stop
#              -P wine_prefix.cmake
set(ENV{WINEPREFIX} "${WINEPREFIX}")
set(ENV{WINEARCH} "${WINEARCH}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")  # no Mono or Gecko installers
if(ACTION STREQUAL "create")
  file(REMOVE_RECURSE "${WINEPREFIX}")
  # Wine's background services inherit the standard streams: give them none.
  execute_process(COMMAND wineboot -i INPUT_FILE /dev/null OUTPUT_FILE /dev/null
                  ERROR_FILE /dev/null RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "wineboot failed (${status}) for ${WINEPREFIX}")
  endif()
else()
  execute_process(COMMAND wineserver -k INPUT_FILE /dev/null OUTPUT_FILE /dev/null
                  ERROR_FILE /dev/null)
endif()
