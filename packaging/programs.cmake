# Every program a user runs is installed by bq_install_program, which also makes its
# manual page, so that neither the package nor `cmake --install` can ship a program
# without one. The pages are written once, in scdoc's markup (docs/man/NAME.1.scd).
include(GNUInstallDirs)
find_program(BQ_SCDOC scdoc)
# The installed programs in the order installed, for the tests that compare each page
# with its program's --help and run each program from the package.
set_property(GLOBAL PROPERTY BQ_INSTALLED_PROGRAMS "")

function(bq_install_program target)
  set(source ${CMAKE_SOURCE_DIR}/docs/man/${target}.1.scd)
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${target} is installed without a manual page: write docs/man/${target}.1.scd")
  endif()
  if(NOT BQ_SCDOC)
    message(FATAL_ERROR "scdoc makes the manual pages: run scripts/deps.sh")
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1)
  add_custom_command(
    OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DSCDOC=${BQ_SCDOC} -DSOURCE=${source} -DPAGE=${page}
            -P ${CMAKE_SOURCE_DIR}/packaging/manual_page.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/packaging/manual_page.cmake
    VERBATIM)
  add_custom_target(${target}-manual-page ALL DEPENDS ${page} ${page}.gz)
  # Tells the program it runs from its build tree, so that it keeps its files beside
  # itself; no install rule copies it, so an installed copy keeps in the user's data
  # directory (core/data_dir.h).
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E touch $<TARGET_FILE_DIR:${target}>/bramblequist-build-tree
    VERBATIM)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY BQ_INSTALLED_PROGRAMS ${target})
endfunction()
