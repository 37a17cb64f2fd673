# With DOSTOOLS_DPKG_BUILDFLAGS, the programs are built with the flags that Debian builds its
# packages with (dpkg-buildflags: the stack protector, _FORTIFY_SOURCE, format checks, read-only
# relocations), after the build type's own. A package's build turns it on; a plain build keeps
# the compiler's defaults. The flags are read in the source directory, so that the file-prefix
# map they carry names the sources as the package's build sees them.
option(DOSTOOLS_DPKG_BUILDFLAGS "Build with the flags from dpkg-buildflags (for a Debian package)"
       OFF)
if(DOSTOOLS_DPKG_BUILDFLAGS)
  find_program(DOSTOOLS_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(COMMAND ${DOSTOOLS_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE dostools_dpkg_${kind}
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
  string(APPEND CMAKE_CXX_FLAGS " ${dostools_dpkg_CPPFLAGS} ${dostools_dpkg_CXXFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${dostools_dpkg_LDFLAGS}")
  message(STATUS "The programs are built with dpkg-buildflags' flags")
endif()
