# The flags every target of this tree is built with, on one interface target: warnings (errors
# with DOSTOOLS_WERROR) and, with DOSTOOLS_SANITIZERS, AddressSanitizer and UBSan.
add_library(dostools_build_flags INTERFACE)
target_compile_options(dostools_build_flags INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${DOSTOOLS_WERROR}>:-Werror>)
# GCC 12 reports a false -Wrestrict inside libstdc++ for "text" + std::string at -O2.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(dostools_build_flags INTERFACE -Wno-restrict)
endif()
if(DOSTOOLS_SANITIZERS)
  target_compile_options(dostools_build_flags INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(dostools_build_flags INTERFACE -fsanitize=address,undefined)
endif()

# dostools_test(<target> LABEL <label> SOURCES ... LIBRARIES ... [DEFINITIONS ...]): a GoogleTest
# program whose cases CTest finds one by one, each labelled (unit: in memory; system: real files,
# pipes, terminals and the finished programs; root: needs root or a private user namespace).
function(dostools_test target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "SOURCES;LIBRARIES;DEFINITIONS")
  add_executable(${target} ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES} dostools_build_flags
    GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${arg_DEFINITIONS})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${arg_LABEL})
endfunction()
