# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRINDLOW_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRINDLOW_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRINDLOW_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRINDLOW_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BRINDLOW_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${BRINDLOW_MINGW_TRIPLE}-gcc-ranlib-posix)

# Libraries and headers come from the mingw sysroot and from further roots
# the caller names in CMAKE_FIND_ROOT_PATH (the cache of Windows libraries),
# never from the Linux host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${BRINDLOW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
