# One interface target carries the language level, warnings and strict Qt defines.
add_library(hb_common INTERFACE)
target_compile_features(hb_common INTERFACE cxx_std_20)
target_compile_options(hb_common INTERFACE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
target_compile_definitions(hb_common INTERFACE
  QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER QT_NO_CAST_FROM_BYTEARRAY QT_NO_URL_CAST_FROM_STRING)

if(HB_SANITIZE)
  set(_hb_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_hb_san})
  add_link_options(${_hb_san})
endif()

# On Windows the suites run as the program does: Qt's regular expressions without JIT (see
# app/src/main.cpp).
set(HB_TEST_PLATFORM_ENV)
if(WIN32)
  set(HB_TEST_PLATFORM_ENV "QT_ENABLE_REGEXP_JIT=0;")
endif()

# hb_add_gtest(name SOURCES ... LIBS ...): one GoogleTest executable registered with CTest.
function(hb_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE hb_common hb_testsupport GTest::gtest GTest::gtest_main ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  # The thumbnail cache of every test lives in the build tree, never in the user's cache.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT
                       "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache;${HB_TEST_PLATFORM_ENV}${T_ENV}")
endfunction()

# Screenshots of the windows are made on request only: with this on, the widget tests also save
# their pictures to <build>/screenshots (and the ones that only take pictures run at all).
option(HB_SCREENSHOTS "Widget tests save screenshots to <build>/screenshots" OFF)
set(HB_SCREENSHOT_ENV)
if(HB_SCREENSHOTS)
  set(HB_SCREENSHOT_ENV "HB_SCREENSHOT_DIR=${CMAKE_BINARY_DIR}/screenshots")
endif()

# hb_add_qtest(name SOURCES ... LIBS ... [PAGEVIEW]): one Qt Test executable, run offscreen.
# PAGEVIEW marks a suite that goes through the page view: it carries the label "pageview" and
# belongs to the target pageview_suites, which a build of the other view runs again.
function(hb_add_qtest name)
  cmake_parse_arguments(T "PAGEVIEW" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE hb_common hb_testsupport hb_testsupport_qt Qt6::Test
                        ${T_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  if(WIN32)
    hb_windows_utf8(${name})
  endif()
  set(_env "QT_QPA_PLATFORM=offscreen" ${HB_SCREENSHOT_ENV} ${HB_TEST_PLATFORM_ENV}
           "XDG_CACHE_HOME=${CMAKE_BINARY_DIR}/test-cache")
  if(T_PAGEVIEW)
    set_property(GLOBAL APPEND PROPERTY HB_PAGEVIEW_SUITES ${name})
    set_tests_properties(${name} PROPERTIES LABELS pageview)
    if(HB_WEBENGINE)
      # WebEngine trips a known ASan type-mismatch report inside Qt at shutdown.
      list(APPEND _env "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0"
                       "QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --no-sandbox")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT "${_env}")
endfunction()

# hb_add_fuzzer(name SOURCES ... LIBS ...): libFuzzer target, only in a clang fuzz build.
function(hb_add_fuzzer name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT HB_FUZZ)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE hb_common ${T_LIBS})
  set_property(GLOBAL APPEND PROPERTY HB_FUZZERS ${name})
endfunction()

if(HB_FUZZ)
  # Libraries that fuzz targets link get coverage instrumentation, not a second main().
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# hb_add_subfolders(): adds every subfolder that has a CMakeLists.txt, the libraries others lean on
# (model, ui, base, core) first.
function(hb_add_subfolders)
  file(GLOB subdirs LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT subdirs)
  foreach(first ui model base core)
    if(first IN_LIST subdirs)
      list(REMOVE_ITEM subdirs ${first})
      list(PREPEND subdirs ${first})
    endif()
  endforeach()
  foreach(sub IN LISTS subdirs)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${sub} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endfunction()

# _hb_direct_links(target out): the libraries a target links itself (an imported one's interface).
function(_hb_direct_links target out)
  get_target_property(imported ${target} IMPORTED)
  if(imported)
    get_target_property(libs ${target} INTERFACE_LINK_LIBRARIES)
  else()
    get_target_property(libs ${target} LINK_LIBRARIES)
  endif()
  if(NOT libs)
    set(libs)
  endif()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# hb_check_tiers(): a widget-free target (hb_<subsystem>_model) that links Qt Widgets, directly or
# through another library, stops the configure run.
function(_hb_targets_below dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _hb_targets_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(hb_check_tiers)
  _hb_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    if(NOT target MATCHES "^hb_.+_model$")
      continue()
    endif()
    set(seen)
    set(todo ${target})
    while(todo)
      list(POP_FRONT todo lib)
      if(lib IN_LIST seen OR lib MATCHES "^\\$<")
        continue()
      endif()
      list(APPEND seen ${lib})
      if(lib MATCHES "^Qt6::(.*Widgets|PrintSupport)$")
        message(FATAL_ERROR "${target} is widget-free but links ${lib} (${seen})")
      endif()
      if(TARGET ${lib})
        _hb_direct_links(${lib} libs)
        list(APPEND todo ${libs})
      endif()
    endwhile()
  endforeach()
endfunction()

# _hb_link_closure(target out): every library target reaches, directly or through others.
function(_hb_link_closure target out)
  set(seen)
  get_target_property(todo ${target} LINK_LIBRARIES)
  if(NOT todo)
    set(todo)
  endif()
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR lib MATCHES "^\\$<" OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    _hb_direct_links(${lib} libs)
    list(APPEND todo ${libs})
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# hb_check_house(): the shell on top, features side by side, common/ below them. Nothing outside
# app/, tests/ and bench/ links hb_app; a feature's ui target (hb_<feature>_ui) links no other
# feature's ui target, only hb_common_ui; a target in common/ links no library of ours outside
# common/, text/ and files/.
function(hb_check_house)
  _hb_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    _hb_link_closure(${target} closure)
    if(NOT rel MATCHES "^(app|tests|bench)(/|$)" AND "hb_app" IN_LIST closure)
      message(FATAL_ERROR "${target} (${rel}) links hb_app, the shell at the top")
    endif()
    if(rel MATCHES "^common(/|$)")
      foreach(lib IN LISTS closure)
        if(lib MATCHES "^hb_" AND NOT lib MATCHES "^hb_(common|common_.+|text|files)$")
          message(FATAL_ERROR "${target} (${rel}) links ${lib}: common/ is below the features")
        endif()
      endforeach()
    endif()
    if(target MATCHES "^hb_(.+)_ui$" AND NOT target STREQUAL "hb_common_ui")
      set(own ${target})
      foreach(lib IN LISTS closure)
        if(lib MATCHES "^hb_(.+)_ui$" AND NOT lib STREQUAL "hb_common_ui" AND NOT lib STREQUAL own)
          message(FATAL_ERROR "${target} links ${lib}: a feature's ui uses common/ui, never another feature's ui")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
