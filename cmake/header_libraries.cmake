# The header-only libraries the program is built on: CLI11 and
# nlohmann-json, Debian's packages (libcli11-dev, nlohmann-json3-dev). A
# native build finds them by their CMake files. The Windows cross build
# takes the same headers from the build machine through a folder of their
# own, which holds links to those two libraries' folders only, so that no
# other header of the build machine can stand in for one of mingw-w64's.
if(NOT CMAKE_CROSSCOMPILING)
  if(WEXTOOLS_CLI)
    find_package(CLI11 CONFIG REQUIRED)
  endif()
  find_package(nlohmann_json 3 REQUIRED)
  return()
endif()

set(WEXTOOLS_HEADER_LIBRARIES_FROM /usr/include CACHE PATH
  "Where the cross build takes the header-only libraries from (the folders CLI/ and nlohmann/)")
set(wextools_header_libraries ${PROJECT_BINARY_DIR}/header-libraries)
file(MAKE_DIRECTORY ${wextools_header_libraries})
foreach(folder CLI nlohmann)
  if(NOT EXISTS ${WEXTOOLS_HEADER_LIBRARIES_FROM}/${folder})
    message(FATAL_ERROR "${WEXTOOLS_HEADER_LIBRARIES_FROM}/${folder} is missing: the Windows build of the program "
      "takes CLI11 and nlohmann-json from there (on Debian: apt-get install libcli11-dev nlohmann-json3-dev)")
  endif()
  file(CREATE_LINK ${WEXTOOLS_HEADER_LIBRARIES_FROM}/${folder} ${wextools_header_libraries}/${folder} SYMBOLIC)
endforeach()
foreach(library CLI11::CLI11 nlohmann_json::nlohmann_json)
  add_library(${library} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${library} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${wextools_header_libraries})
endforeach()
