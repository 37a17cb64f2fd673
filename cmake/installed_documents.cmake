# The installed documents that a Debian package must carry in its own forms: the manual pages and
# the changelog compressed with gzip -9n (no file name or time inside, so that the compressed
# file changes only with its text), and the copyright file in the machine-readable form, beside
# the LICENSE that --version names.
set(dostools_documents_dir ${PROJECT_BINARY_DIR}/documents)

# The changelog's newest entry is the project's version: a new version needs its entry first.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in dostools_changelog_top LIMIT_COUNT 1)
if(NOT dostools_changelog_top MATCHES "^dostools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in begins with '${dostools_changelog_top}', "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()
set(DOSTOOLS_MAINTAINER "dostools maintainers <maintainers@dostools.invalid>"
    CACHE STRING "The package's maintainer, as 'Name <address>'")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog
               @ONLY)

find_program(DOSTOOLS_GZIP gzip)
set(dostools_compressed)
# dostools_compressed_copy(<source> <name>): <name>.gz in the documents directory, built from
# <source> whenever it changes.
function(dostools_compressed_copy source name)
  set(copy ${dostools_documents_dir}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND ${DOSTOOLS_GZIP} -9nf ${copy}
    DEPENDS ${source} VERBATIM)
  set(dostools_compressed ${dostools_compressed} ${copy}.gz PARENT_SCOPE)
endfunction()

if(DOSTOOLS_GZIP)
  dostools_compressed_copy(${PROJECT_SOURCE_DIR}/man/mergeloom.1 mergeloom.1)
  dostools_compressed_copy(${PROJECT_SOURCE_DIR}/man/text.1 text.1)
  dostools_compressed_copy(${PROJECT_BINARY_DIR}/packaging/changelog changelog)
  add_custom_target(installed_documents ALL DEPENDS ${dostools_compressed})
  install(FILES ${dostools_documents_dir}/mergeloom.1.gz ${dostools_documents_dir}/text.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${dostools_documents_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/man/mergeloom.1 ${PROJECT_SOURCE_DIR}/man/text.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
