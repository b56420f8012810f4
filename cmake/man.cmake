# The manual pages of the wextools program, made at build time by Debian's
# help2man from the program's own help: wextools(1), and wextools-NAME(1)
# for each subcommand the help lists, so that the help and the pages say the
# same. help2man runs the program it documents, so the pages are made where
# the program is built (the Linux builds), into share/man/man1/ of the build
# tree, and installed the same way.
find_program(WEXTOOLS_HELP2MAN help2man DOC "help2man, to make the manual pages from the program's help")
if(NOT WEXTOOLS_HELP2MAN)
  message(FATAL_ERROR "help2man not found: the manual pages of wextools are made with it. "
    "Install it (apt-get install help2man; scripts/lib/deps.sh lists it with what the build needs).")
endif()

set(WEXTOOLS_MAN_DIR ${PROJECT_BINARY_DIR}/share/man/man1)
add_custom_command(
  OUTPUT ${WEXTOOLS_MAN_DIR}/wextools.1
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:wextools-cli> -DHELP2MAN=${WEXTOOLS_HELP2MAN}
    -DVERSION=${PROJECT_VERSION} -DOUT=${WEXTOOLS_MAN_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/man_pages.cmake
  DEPENDS wextools-cli ${PROJECT_SOURCE_DIR}/cmake/man_pages.cmake
  COMMENT "Making the manual pages of wextools from its help"
  VERBATIM)
add_custom_target(wextools-man ALL DEPENDS ${WEXTOOLS_MAN_DIR}/wextools.1)
install(DIRECTORY ${WEXTOOLS_MAN_DIR}/ DESTINATION share/man/man1 FILES_MATCHING PATTERN "*.1")
