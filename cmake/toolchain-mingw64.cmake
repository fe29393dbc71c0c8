# Cross build for 64-bit Windows with MinGW-w64. The -posix compilers are required:
# the plain ones use the win32 thread model and have no std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(Z9_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${Z9_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${Z9_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${Z9_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP      ${Z9_MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump of the cross binutils")
set(CMAKE_DLLTOOL      ${Z9_MINGW_TRIPLE}-dlltool CACHE FILEPATH "dlltool of the cross binutils")

set(CMAKE_FIND_ROOT_PATH /usr/${Z9_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows binary runs under Wine here, through the runner that gives each
# process its own prefix and wineserver.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run-in-wine.sh)
