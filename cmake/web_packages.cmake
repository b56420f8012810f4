# cmake -DNPM=npm -DWEB=web -P web_packages.cmake
# Runs npm ci in WEB when its node_modules is missing or older than the lock
# file, under a lock, so that two builds at once install once.
file(LOCK ${WEB}/.npm-ci.lock GUARD PROCESS TIMEOUT 900)
set(installed ${WEB}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${WEB}/package-lock.json IS_NEWER_THAN ${installed})
  return()
endif()
message(STATUS "npm ci in ${WEB}")
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${WEB} (configure with -DWEXTOOLS_WEB=OFF to build without the page)")
endif()
