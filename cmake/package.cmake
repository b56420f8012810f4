# What a user installs, and nothing else: the module file, the previewer
# wextools.exe beside it (the page of its serve inside), the user's guide
# with its pictures, the previewer's page, the licence, and a notice with
# the version that lists every file (wextools.exe is installed with the
# program, cli/CMakeLists.txt). scripts/package installs it into one
# folder and makes a zip of it:
#
#   cmake --install build/windows --prefix build/package/wextools-VERSION
#
# The pictures are drawn by the previewer (scripts/guide-pictures), which the
# Windows build does not make: the script draws them into guide-pictures/ of
# this build before installing.

# The notice's lines for the pictures, one for each of docs/pictures.list,
# their descriptions in the column of the other files'.
file(STRINGS ${PROJECT_SOURCE_DIR}/docs/pictures.list wextools_pictures REGEX "^[a-z_]+ ")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/pictures.list)
set(WEXTOOLS_NOTICE_PICTURES "")
foreach(line IN LISTS wextools_pictures)
  string(REGEX REPLACE " .*" "" picture "${line}")
  set(entry "  pictures/${picture}.png")
  string(LENGTH "${entry}" width)
  math(EXPR padding "35 - ${width}")
  string(REPEAT " " ${padding} blanks)
  list(APPEND WEXTOOLS_NOTICE_PICTURES "${entry}${blanks}a picture of the guide or the previewer's page")
endforeach()
list(JOIN WEXTOOLS_NOTICE_PICTURES "\n" WEXTOOLS_NOTICE_PICTURES)
configure_file(${PROJECT_SOURCE_DIR}/docs/NOTICE.txt.in ${PROJECT_BINARY_DIR}/NOTICE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
install(TARGETS wextools LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md ${PROJECT_SOURCE_DIR}/docs/previewer.md ${PROJECT_BINARY_DIR}/NOTICE.txt
  ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
install(DIRECTORY ${PROJECT_BINARY_DIR}/guide-pictures/ DESTINATION pictures OPTIONAL FILES_MATCHING PATTERN "*.png")
