# The pictures of the user's guide, as docs/pictures.list lists them.

# guide_pictures: the list's lines without its comments and blank lines,
# each NAME MESH COMMAND [OPTIONS...].
guide_pictures() {
  grep -v -e '^#' -e '^[[:space:]]*$' docs/pictures.list
}

# guide_picture_names: the names alone, one a line.
guide_picture_names() {
  guide_pictures | cut -d ' ' -f 1
}
