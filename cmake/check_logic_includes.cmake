# cmake -DDIR=<folder> -P check_logic_includes.cmake: fails when a source of a program's logic or
# of the common library (the .h and .cpp files directly in DIR, tests excepted) includes a POSIX,
# termios or signal header, or a header of the standard library that reaches files or the
# standard streams (<filesystem>, <fstream>, <cstdio>, <iostream>). The logic reaches the host only
# through its interfaces; posix/ holds the host layer (common/posix/ the common library's).
file(GLOB sources LIST_DIRECTORIES false "${DIR}/*.h" "${DIR}/*.cpp" "${DIR}/*.h.in")
list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
set(forbidden
  "#[ \t]*include[ \t]*<(unistd|fcntl|termios|signal|poll|dirent|pthread|spawn|dlfcn|pwd|grp|termio|sched|semaphore|syslog)\\.h>"
  "#[ \t]*include[ \t]*<(sys|netinet|arpa|linux|asm)/"
  "#[ \t]*include[ \t]*<(csignal|filesystem|fstream|cstdio|iostream|stdio\\.h)>"
  "#[ \t]*include[ \t]*\"(posix|testing)/")
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS "${source}" lines REGEX "#[ \t]*include")
  foreach(line IN LISTS lines)
    foreach(pattern IN LISTS forbidden)
      if(line MATCHES "${pattern}")
        string(APPEND found "\n  ${source}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "The logic includes a host header (move that code to posix/):${found}")
endif()
