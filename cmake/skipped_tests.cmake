# Run by CTest after the tests (CTEST_CUSTOM_POST_TEST): prints every skipped test with its
# reason, as the test programs recorded them in the skip log (SKIP_LOG), then removes the log.
if(EXISTS "${SKIP_LOG}")
  file(READ "${SKIP_LOG}" skipped)
  if(NOT skipped STREQUAL "")
    message("Skipped tests and why:\n${skipped}")
  endif()
  file(REMOVE "${SKIP_LOG}")
endif()
