# The Windows build (cross-built with MinGW-w64, see mingw-w64-x86_64.cmake). svt32.dll and
# svt.exe take the static runtime and zlib, so they need nothing beyond the Windows system DLLs.
# The Qt program links the libraries scripts/windows-deps built (Qt, ICU, TurboJPEG, SQLite,
# libarchive) as DLLs, with the runtime DLLs beside it (scripts/build-windows puts them there).
set(ZLIB_USE_STATIC_LIBS ON)
set(HB_WINDOWS_STATIC_RUNTIME -static -static-libgcc -static-libstdc++)
if(NOT HB_GUI)
  add_link_options(${HB_WINDOWS_STATIC_RUNTIME})
endif()
add_link_options($<$<CONFIG:Release>:-s>)
# Lean Windows headers without min/max macros; the Windows 7 API (GetFinalPathNameByHandleW).
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# GCC 12 reports a false -Wrestrict inside std::string's operator+ at -O3 (GCC bug 105329).
add_compile_options(-Wno-restrict)

# hb_windows_static_runtime(target...): the targets that must run with Windows' DLLs alone.
function(hb_windows_static_runtime)
  foreach(target IN LISTS ARGN)
    if(TARGET ${target})
      target_link_options(${target} PRIVATE ${HB_WINDOWS_STATIC_RUNTIME})
    endif()
  endforeach()
endfunction()

# hb_windows_utf8(target...): executables whose process code page is UTF-8 (the manifest in
# packaging/windows): the Qt program and its widget suites. svt.exe stays an ANSI tool.
function(hb_windows_utf8)
  foreach(target IN LISTS ARGN)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/packaging/windows/utf8.rc)
  endforeach()
endfunction()

# Debian has no MinGW GoogleTest; its googletest package ships the sources to build it with.
find_package(GTest QUIET)
if(NOT GTest_FOUND)
  set(HB_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${HB_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
