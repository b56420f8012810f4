# What a user installs, and nothing else: the module file, the user's guide
# with its pictures, the previewer's page, and a notice with the version. scripts/package installs
# it into one folder and makes a zip of it:
#
#   cmake --install build/windows --prefix build/package/wextools-VERSION
#
# The pictures are drawn by the previewer (scripts/guide-pictures), which the
# Windows build does not make: the script draws them into guide-pictures/ of
# this build before installing.
configure_file(${PROJECT_SOURCE_DIR}/docs/NOTICE.txt.in ${PROJECT_BINARY_DIR}/NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS wextools LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/previewer.md ${PROJECT_BINARY_DIR}/NOTICE.txt
  DESTINATION .)
install(DIRECTORY ${PROJECT_BINARY_DIR}/guide-pictures/ DESTINATION pictures OPTIONAL FILES_MATCHING PATTERN "*.png")
