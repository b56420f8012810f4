# The page of `wextools serve`: web/src bundled by esbuild (web/build.mjs)
# into share/wextools/web/ of the build tree, {index.html, app.js}, where the
# server finds it beside bin/ (and installed the same way). npm ci installs
# the locked packages into web/node_modules first, when they are missing or
# older than web/package-lock.json.
#
# On by default where Node.js and npm are found and the program is built
# (the Windows cross build too: wextools.exe carries the page inside); the
# fuzz build makes no program, hence no page.
find_program(WEXTOOLS_NODE NAMES node nodejs DOC "Node.js, to bundle the page and run the browser tests")
find_program(WEXTOOLS_NPM NAMES npm DOC "npm, to install the page's locked packages")
set(wextools_web_default OFF)
if(WEXTOOLS_NODE AND WEXTOOLS_NPM AND WEXTOOLS_CLI AND NOT WEXTOOLS_FUZZ)
  set(wextools_web_default ON)
endif()
option(WEXTOOLS_WEB "Build the page of wextools serve (needs Node.js and npm)" ${wextools_web_default})
if(NOT WEXTOOLS_WEB)
  return()
endif()
if(NOT WEXTOOLS_NODE OR NOT WEXTOOLS_NPM)
  message(FATAL_ERROR "WEXTOOLS_WEB needs node and npm (or configure with -DWEXTOOLS_WEB=OFF)")
endif()

set(WEXTOOLS_WEB_SOURCE_DIR ${PROJECT_SOURCE_DIR}/web)
set(WEXTOOLS_WEB_DIR ${PROJECT_BINARY_DIR}/share/wextools/web)
# What the page is built from: its sources, and the user's guide, whose
# tables give the texts it shows (web/guide_texts.mjs).
file(GLOB_RECURSE wextools_web_src CONFIGURE_DEPENDS ${WEXTOOLS_WEB_SOURCE_DIR}/src/*.js)
set(wextools_web_sources
  ${WEXTOOLS_WEB_SOURCE_DIR}/build.mjs
  ${WEXTOOLS_WEB_SOURCE_DIR}/guide_texts.mjs
  ${WEXTOOLS_WEB_SOURCE_DIR}/package.json
  ${WEXTOOLS_WEB_SOURCE_DIR}/package-lock.json
  ${WEXTOOLS_WEB_SOURCE_DIR}/src/index.html
  ${PROJECT_SOURCE_DIR}/docs/guide.md
  ${wextools_web_src})
add_custom_command(
  OUTPUT ${WEXTOOLS_WEB_DIR}/index.html ${WEXTOOLS_WEB_DIR}/app.js
  COMMAND ${CMAKE_COMMAND} -DNPM=${WEXTOOLS_NPM} -DWEB=${WEXTOOLS_WEB_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/web_packages.cmake
  COMMAND ${WEXTOOLS_NODE} ${WEXTOOLS_WEB_SOURCE_DIR}/build.mjs ${WEXTOOLS_WEB_DIR}
  DEPENDS ${wextools_web_sources}
  COMMENT "Bundling the page of wextools serve"
  VERBATIM)
add_custom_target(wextools-web ALL DEPENDS ${WEXTOOLS_WEB_DIR}/index.html ${WEXTOOLS_WEB_DIR}/app.js)
if(NOT CMAKE_CROSSCOMPILING)
  install(DIRECTORY ${WEXTOOLS_WEB_DIR}/ DESTINATION share/wextools/web)
endif()
