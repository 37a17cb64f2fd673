# The flags every target of this tree is built with, on one interface target: warnings (errors
# with DOSTOOLS_WERROR) and, with DOSTOOLS_SANITIZERS, AddressSanitizer and UBSan.
add_library(dostools_build_flags INTERFACE)
target_compile_options(dostools_build_flags INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${DOSTOOLS_WERROR}>:-Werror>)
# GCC 12 reports a false -Wrestrict inside libstdc++ for "text" + std::string at -O2.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dostools_build_flags INTERFACE -Wno-restrict)
endif()
# WebAssembly (web/): the logic's exceptions as the engine's own, which cost nothing until thrown.
if(EMSCRIPTEN)
  target_compile_options(dostools_build_flags INTERFACE -fwasm-exceptions)
  target_link_options(dostools_build_flags INTERFACE -fwasm-exceptions)
endif()
if(DOSTOOLS_SANITIZERS)
  target_compile_options(dostools_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(dostools_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# dostools_test(<target> LABEL <label> SOURCES ... LIBRARIES ... [DEFINITIONS ...]): a GoogleTest
# program whose cases CTest finds one by one, each labelled (unit: in memory; system: real files,
# pipes, terminals and the finished programs; root: needs root or a private user namespace).
# A skipped test writes its reason to the skip log, which CTest prints after the run.
function(dostools_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "SOURCES;LIBRARIES;DEFINITIONS")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} dostools_build_flags
    dostools_test_main)
  target_compile_definitions(${target} PRIVATE SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${arg_DEFINITIONS})
  # The programs the tests run carry the sanitizers' runtime in these builds, also where the
  # test itself is built without it (the fuzzers' build puts it in the programs' cores only).
  if(DOSTOOLS_SANITIZERS OR DOSTOOLS_FUZZERS)
    target_compile_definitions(${target} PRIVATE DOSTOOLS_PROGRAMS_SANITIZED=1)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL}
    ENVIRONMENT DOSTOOLS_SKIP_LOG=${dostools_skip_log})
endfunction()

# The main of every test program, and CTest's own steps around a run: the skip log emptied
# before the tests and printed after them.
function(dostools_test_main)
  add_library(dostools_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(dostools_test_main PUBLIC GTest::gtest PRIVATE dostools_build_flags)
  file(WRITE ${PROJECT_BINARY_DIR}/CTestCustom.cmake
    "set(CTEST_CUSTOM_PRE_TEST \"\\\"${CMAKE_COMMAND}\\\" -E rm -f \\\"${dostools_skip_log}\\\"\")\n"
    "set(CTEST_CUSTOM_POST_TEST \"\\\"${CMAKE_COMMAND}\\\" \\\"-DSKIP_LOG=${dostools_skip_log}\\\" -P \\\"${PROJECT_SOURCE_DIR}/cmake/skipped_tests.cmake\\\"\")\n")
endfunction()
set(dostools_skip_log ${PROJECT_BINARY_DIR}/Testing/skipped-tests.txt)
