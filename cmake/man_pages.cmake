# cmake -DPROGRAM=wextools -DHELP2MAN=help2man -DVERSION=1.2.3 -DOUT=dir -P man_pages.cmake
# Writes OUT/wextools.1 from `wextools --help` and OUT/wextools-NAME.1 from
# `wextools NAME --help` for each subcommand that help lists, each page
# naming the others under SEE ALSO. The pages of an earlier run go first, so
# that a subcommand no longer listed leaves no page behind.
cmake_minimum_required(VERSION 3.25)
cmake_path(GET PROGRAM PARENT_PATH folder)
cmake_path(GET PROGRAM FILENAME name)
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status}): the manual pages need the program's help")
endif()

# The first line, "wextools: WHAT IT DOES", names the program; the lines of
# the section "Subcommands:" name each subcommand and what it does. (A
# semicolon would split CMake's list of lines: it is read as a comma.)
string(REPLACE ";" "," help "${help}")
string(REPLACE "\n" ";" lines "${help}")
list(GET lines 0 first)
string(REGEX REPLACE "^[^:]*: *" "" summary "${first}")
set(subcommands "")
set(inSection FALSE)
foreach(line IN LISTS lines)
  if(line STREQUAL "Subcommands:")
    set(inSection TRUE)
  elseif(inSection AND line MATCHES "^  ([a-z]+)  +(.*)$")
    list(APPEND subcommands ${CMAKE_MATCH_1})
    set(summary_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
  elseif(inSection)
    break()
  endif()
endforeach()
if(NOT subcommands)
  message(FATAL_ERROR "${PROGRAM} --help lists no subcommands")
endif()

file(MAKE_DIRECTORY ${OUT})
file(GLOB old ${OUT}/*.1)
if(old)
  file(REMOVE ${old})
endif()

# see_also FILE PAGE...: a help2man include file naming those pages.
function(see_also file)
  set(text "[SEE ALSO]\n")
  set(separator "")
  foreach(page IN LISTS ARGN)
    string(APPEND text "${separator}.BR ${page} (1)")
    set(separator ",\n")
  endforeach()
  file(WRITE ${file} "${text}\n")
endfunction()

# page OUTPUT SUMMARY HELP_OPTION VERSION_TEXT: one page, by help2man.
function(page output summary helpOption versionText)
  execute_process(
    COMMAND ${HELP2MAN} --no-info --section=1 --name=${summary} --help-option=${helpOption}
      --version-string=${versionText} --include=${OUT}/see-also.h2m --output=${output} ./${name}
    WORKING_DIRECTORY ${folder}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed (${status}) on ${PROGRAM} ${helpOption}")
  endif()
endfunction()

set(pages "")
foreach(sub IN LISTS subcommands)
  list(APPEND pages wextools-${sub})
endforeach()
see_also(${OUT}/see-also.h2m ${pages})
page(${OUT}/wextools.1 "${summary}" --help "wextools ${VERSION}")
foreach(sub IN LISTS subcommands)
  set(others wextools ${pages})
  list(REMOVE_ITEM others wextools-${sub})
  see_also(${OUT}/see-also.h2m ${others})
  page(${OUT}/wextools-${sub}.1 "${summary_${sub}}" "${sub} --help" "wextools-${sub} (wextools) ${VERSION}")
endforeach()
file(REMOVE ${OUT}/see-also.h2m)
