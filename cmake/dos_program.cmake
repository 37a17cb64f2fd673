# One program of this tree, built from the folder it lives in: every .cpp but main.cpp, the
# *_test.cpp files and the fake_*.cpp test doubles is the program's logic and platform (the
# <name>_core library); main.cpp makes the program; the tests and fakes make <name>_tests.
function(add_dos_program name)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/(main|fake_[^/]*|[^/]*_test)\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp ${dir}/fake_*.cpp)

  add_library(${name}_core STATIC ${sources})
  target_include_directories(${name}_core PUBLIC ${dir})

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
  install(TARGETS ${name} RUNTIME DESTINATION bin)

  if(BUILD_TESTING AND tests)
    string(TOUPPER ${name} upper)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name}_core GTest::gtest GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      ${upper}_BINARY="$<TARGET_FILE:${name}>"
      SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    add_dependencies(${name}_tests ${name})
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
