# Cross-build for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64).
# The posix thread flavour: std::thread and std::mutex need it with GCC 12.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(HB_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${HB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HB_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${HB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Executables run under Wine when CMake or CTest needs to run them (scripts/build-windows names
# tests/wine/wine-emulator, which also hands the Qt variables over).
find_program(HB_WINE wine)
if(HB_WINE AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${HB_WINE})
endif()

# The libraries scripts/windows-deps built, one installed folder each (a ';' list, or the
# environment's HB_WINDOWS_PREFIXES). Forwarded to the checks CMake compiles.
if(NOT HB_WINDOWS_PREFIXES AND DEFINED ENV{HB_WINDOWS_PREFIXES})
  set(HB_WINDOWS_PREFIXES "$ENV{HB_WINDOWS_PREFIXES}")
endif()
if(HB_WINDOWS_PREFIXES)
  list(APPEND CMAKE_FIND_ROOT_PATH ${HB_WINDOWS_PREFIXES})
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES HB_WINDOWS_PREFIXES)
endif()
