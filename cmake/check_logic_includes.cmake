# Two checks of what the sources include, each run by cmake -P:
#
# cmake -DDIR=<folder> -P check_logic_includes.cmake (at every build of a program's logic and of
# the common library): fails when a source of that logic (the .h and .cpp files directly in DIR,
# tests excepted) includes a POSIX, termios or signal header, or a header of the standard library
# that reaches files or the standard streams (<filesystem>, <fstream>, <cstdio>, <iostream>). The
# logic reaches the host only through its interfaces; posix/ holds the host layer (common/posix/
# the common library's).
#
# cmake -DROOT=<tree> -DROOMS=<table> -P check_logic_includes.cmake (the ctest
# Includes.EachRoomIncludesOnlyTheRoomsBelowIt): fails when a file of the tree includes a file of
# a room that its own room may not include (the table, include_rooms.cmake, says which may include
# which), when a file stands in no room of the table, or when files include each other in a
# circle. Quoted includes are followed, each found as the compiler finds it: beside the file, then
# in its program's folders, then in common/ (a generated header by its .in).
cmake_minimum_required(VERSION 3.20)

if(DEFINED ROOMS)
  set(problems "")
  macro(problem)
    string(APPEND problems "\n  " ${ARGV})
  endmacro()

  # The table: room() rows and include_roots.
  set(room_names "")
  function(room name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "FILES;MAY")
    if(name IN_LIST room_names)
      message(FATAL_ERROR "The include table (${ROOMS}) names the room ${name} twice")
    endif()
    set(room_names ${room_names} ${name} PARENT_SCOPE)
    set(room_folder_${name} "${arg_FOLDER}" PARENT_SCOPE)
    set(room_files_${name} "${arg_FILES}" PARENT_SCOPE)
    set(room_may_${name} "${arg_MAY}" PARENT_SCOPE)
  endfunction()
  include(${ROOMS})
  file(RELATIVE_PATH table ${ROOT} ${ROOMS})

  # What each room may include: the rooms after its MAY, and what those may include in turn.
  foreach(name IN LISTS room_names)
    set(reach_${name} "")
    set(queue ${room_may_${name}})
    while(queue)
      list(POP_FRONT queue below)
      if(NOT below IN_LIST room_names)
        message(FATAL_ERROR "The include table (${ROOMS}): ${name} may include ${below}, "
                            "which is no room of it")
      endif()
      if(NOT below IN_LIST reach_${name})
        list(APPEND reach_${name} ${below})
        list(APPEND queue ${room_may_${below}})
      endif()
    endwhile()
    if(name IN_LIST reach_${name})
      message(FATAL_ERROR "The include table (${ROOMS}): ${name} may include itself through "
                          "${reach_${name}}; the rooms must stand in floors")
    endif()
  endforeach()

  # Each file's room: the room that names it, or the room that takes its whole folder.
  foreach(name IN LISTS room_names)
    set(folder ${room_folder_${name}})
    foreach(file IN LISTS room_files_${name})
      if(file STREQUAL "*")
        set(room_of_folder_${folder} ${name})
        continue()
      endif()
      set(unit ${folder}/${file})
      if(DEFINED room_of_${unit})
        problem("${unit} stands in two rooms of the table, ${room_of_${unit}} and ${name}")
      endif()
      set(room_of_${unit} ${name})
      file(GLOB unit_files "${ROOT}/${unit}.h" "${ROOT}/${unit}.cpp" "${ROOT}/${unit}.h.in"
           "${ROOT}/${unit}.inc")
      if(NOT unit_files)
        problem("the table names ${unit} in ${name}, and there is no such file: take it out")
      endif()
    endforeach()
  endforeach()

  # A file's name without its extension, and its room (empty: none).
  function(unit_and_room path unit_var room_var)
    string(REGEX REPLACE "\\.(h\\.in|h|cpp|inc)$" "" unit "${path}")
    get_filename_component(folder "${path}" DIRECTORY)
    if(DEFINED room_of_${unit})
      set(${room_var} ${room_of_${unit}} PARENT_SCOPE)
    elseif(DEFINED room_of_folder_${folder})
      set(${room_var} ${room_of_folder_${folder}} PARENT_SCOPE)
    else()
      set(${room_var} "" PARENT_SCOPE)
    endif()
    set(${unit_var} ${unit} PARENT_SCOPE)
  endfunction()

  # The file a quoted include of `path` finds (empty: none), as the compiler looks for it.
  function(resolve_include path name result)
    get_filename_component(folder "${path}" DIRECTORY)
    string(REGEX REPLACE "/.*" "" program "${path}")
    set(${result} "" PARENT_SCOPE)
    set(dirs ${folder} ${program} ${program}/posix ${program}/testing common common/posix
             code_pages)
    if(program STREQUAL "web")
      # The page is built over both programs' logic, in the order of its include directories.
      set(dirs ${folder} mergeloom common text code_pages)
    endif()
    foreach(dir ${dirs})
      foreach(candidate "${dir}/${name}" "${dir}/${name}.in")
        if(EXISTS "${ROOT}/${candidate}" AND NOT IS_DIRECTORY "${ROOT}/${candidate}")
          cmake_path(SET found NORMALIZE "${candidate}")
          set(${result} ${found} PARENT_SCOPE)
          return()
        endif()
      endforeach()
    endforeach()
  endfunction()

  set(sources "")
  foreach(root IN LISTS include_roots)
    file(GLOB_RECURSE found RELATIVE ${ROOT} "${ROOT}/${root}/*.h" "${ROOT}/${root}/*.cpp"
         "${ROOT}/${root}/*.h.in" "${ROOT}/${root}/*.inc")
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/node_modules/")
  list(SORT sources)

  set(units "")
  foreach(source IN LISTS sources)
    unit_and_room(${source} unit room)
    if(NOT room)
      problem("${source} stands in no room: add its name to the room whose job it shares in "
              "${table}")
      continue()
    endif()
    file(STRINGS "${ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" name "${line}")
      resolve_include(${source} ${name} target)
      if(NOT target)
        problem("${source} includes \"${name}\", which is no file of the tree")
        continue()
      endif()
      unit_and_room(${target} target_unit target_room)
      if(target_unit STREQUAL unit)
        continue()
      endif()
      if(NOT target_room)
        problem("${source} includes ${target}, which stands in no room: add it to ${table}")
      elseif(NOT target_room STREQUAL room AND NOT target_room IN_LIST reach_${room})
        problem("${source} (${room}) includes ${target} (${target_room}), which ${room} may not "
                "include")
      endif()
      if(NOT unit IN_LIST units)
        list(APPEND units ${unit})
      endif()
      if(NOT target_unit IN_LIST arrows_${unit})
        list(APPEND arrows_${unit} ${target_unit})
      endif()
    endforeach()
  endforeach()

  # Circles: take away, again and again, each file that includes no file left; what is left
  # includes files in circles, or leads into one. A file of those that the file it includes leads
  # back to stands in a circle.
  set(left ${units})
  set(changed TRUE)
  while(changed)
    set(changed FALSE)
    foreach(unit IN LISTS left)
      set(leads_on FALSE)
      foreach(target IN LISTS arrows_${unit})
        if(target IN_LIST left)
          set(leads_on TRUE)
          break()
        endif()
      endforeach()
      if(NOT leads_on)
        list(REMOVE_ITEM left ${unit})
        set(changed TRUE)
      endif()
    endforeach()
  endwhile()
  foreach(unit IN LISTS left)
    set(reached_${unit} "")
    set(queue ${arrows_${unit}})
    while(queue)
      list(POP_FRONT queue next)
      if(next IN_LIST left AND NOT next IN_LIST reached_${unit})
        list(APPEND reached_${unit} ${next})
        list(APPEND queue ${arrows_${next}})
      endif()
    endwhile()
  endforeach()
  foreach(unit IN LISTS left)
    foreach(target IN LISTS arrows_${unit})
      if(target IN_LIST left AND unit IN_LIST reached_${target})
        problem("${unit} includes ${target}, which leads back to it: a circle of includes")
      endif()
    endforeach()
  endforeach()

  if(problems)
    message(FATAL_ERROR "An include breaks the rooms of the tree (${table}):${problems}")
  endif()
  return()
endif()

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
