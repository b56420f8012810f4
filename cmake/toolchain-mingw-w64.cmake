# Cross build for 64-bit Windows with Debian's mingw-w64 tool chain
# (g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64).
#
# Everything is linked statically against the C++ and GCC run-times, so the
# files built here need only DLLs that every 64-bit Windows (and Wine) has.
# The posix thread variant of the compilers is used: the C++ threading
# library is complete there, and its pthread layer is linked in statically.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WEXTOOLS_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${WEXTOOLS_MINGW_PREFIX}-gcc-posix ${WEXTOOLS_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${WEXTOOLS_MINGW_PREFIX}-g++-posix ${WEXTOOLS_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${WEXTOOLS_MINGW_PREFIX}-windres REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${WEXTOOLS_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(WEXTOOLS_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${WEXTOOLS_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${WEXTOOLS_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${WEXTOOLS_STATIC_RUNTIME}")

# Test programs run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
