# dostools_program(<program> LOGIC <sources>... POSIX <sources>... TESTING <sources>...): the
# libraries and the executable of one program of this tree, from the CMakeLists.txt of its
# folder:
#   <program>_logic    the logic (the folder's own sources), which includes no host header: the
#                      check runs at every build (cmake/check_logic_includes.cmake); it is built
#                      on the common library (common/, dostools_common)
#   <program>_posix    the host layer (posix/), over the logic
#   <program>          the executable (posix/main.cpp), installed
#   <program>_testing  the in-memory stand-ins (testing/), for tests, fuzzers and benchmarks only
# The logic sees the folder and its generated headers (generated/ in the build folder); the host
# layer and the stand-ins add their own folders.
function(dostools_program program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LOGIC;POSIX;TESTING")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})

  add_library(${program}_logic STATIC ${arg_LOGIC})
  target_include_directories(${program}_logic PUBLIC ${dir} ${CMAKE_CURRENT_BINARY_DIR}/generated)
  target_link_libraries(${program}_logic PUBLIC dostools_common PRIVATE dostools_build_flags)
  add_custom_target(${program}_logic_includes
    COMMAND ${CMAKE_COMMAND} -DDIR=${dir} -P ${PROJECT_SOURCE_DIR}/cmake/check_logic_includes.cmake
    COMMENT "Checking that the ${program} logic includes no host header" VERBATIM)
  add_dependencies(${program}_logic ${program}_logic_includes)

  # WebAssembly (the browser edition, web/) takes the logic alone: its host is the page.
  if(EMSCRIPTEN)
    return()
  endif()

  add_library(${program}_posix STATIC ${arg_POSIX})
  target_include_directories(${program}_posix PUBLIC ${dir}/posix)
  target_link_libraries(${program}_posix PUBLIC ${program}_logic PRIVATE dostools_build_flags)

  add_executable(${program} posix/main.cpp)
  target_link_libraries(${program} PRIVATE ${program}_posix dostools_build_flags)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  if(DOSTOOLS_TESTS OR DOSTOOLS_FUZZERS OR DOSTOOLS_BENCHMARKS)
    add_library(${program}_testing STATIC ${arg_TESTING})
    target_include_directories(${program}_testing PUBLIC ${dir}/testing)
    target_link_libraries(${program}_testing PUBLIC ${program}_logic PRIVATE dostools_build_flags)
  endif()
endfunction()
