# cmake -DSOURCE=<the tree's top> -P run.cmake: the include check, run over the small tree beside
# this file, names each fault of it.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_LIST_DIR}/tree
          -DROOMS=${CMAKE_CURRENT_LIST_DIR}/rooms.cmake
          -P ${SOURCE}/cmake/check_logic_includes.cmake
  RESULT_VARIABLE status ERROR_VARIABLE report)
if(status EQUAL 0)
  message(FATAL_ERROR "The check passed a tree whose includes break its rooms")
endif()
string(REGEX REPLACE "[ \t\n]+" " " report "${report}")
set(expected
  "the table names app/gone in app.low, and there is no such file"
  "app/low.h (app.low) includes app/high.h (app.high), which app.low may not include"
  "app/low.cpp (app.low) includes app/posix/host.h (app.posix), which app.low may not include"
  "app/stray.cpp stands in no room: add its name to the room whose job it shares in ../rooms.cmake"
  "common/shared.h includes \"low.h\", which is no file of the tree"
  "app/low includes app/high, which leads back to it: a circle of includes"
  "app/high includes app/low, which leads back to it: a circle of includes")
foreach(line IN LISTS expected)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "The check did not say: ${line}\nIt said: ${report}")
  endif()
endforeach()
