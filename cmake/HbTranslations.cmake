# Translations. The English texts in the code are the source; lupdate gathers every text that
# goes through tr() (and the .ui files) into a template, <build>/translations/hangarbook.ts, at
# every build. A translation is translations/hangarbook_<locale>.ts in the source tree: lrelease
# makes it bin/translations/hangarbook_<locale>.qm, which the program loads for the system's
# locale.
find_program(HB_LUPDATE lupdate HINTS /usr/lib/qt6/bin ${QT6_INSTALL_PREFIX}/bin)
find_program(HB_LRELEASE lrelease HINTS /usr/lib/qt6/bin ${QT6_INSTALL_PREFIX}/bin)

# The folders whose texts a user sees (the Qt-free ones speak through these).
set(HB_TRANSLATED_DIRS app archive/ui bulkedit callsigns catalogue check common disable install
    options pages search simulators undo)

function(hb_add_translations)
  if(NOT HB_LUPDATE OR CMAKE_CROSSCOMPILING)
    message(STATUS "Translations: no template (lupdate not found or cross-building)")
    return()
  endif()
  set(_sources)
  foreach(dir IN LISTS HB_TRANSLATED_DIRS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp
         ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.ui)
    list(APPEND _sources ${_found})
  endforeach()
  # lupdate finds the classes' namespaces through their headers.
  file(GLOB _includes LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/*/include ${PROJECT_SOURCE_DIR}/*/*/include)
  list(TRANSFORM _includes PREPEND "-I")
  set(_list ${CMAKE_BINARY_DIR}/translations/sources.lst)
  string(REPLACE ";" "\n" _lines "${_includes};${_sources}")
  file(WRITE ${_list}.in "${_lines}\n")
  configure_file(${_list}.in ${_list} COPYONLY)
  set(_template ${CMAKE_BINARY_DIR}/translations/hangarbook.ts)
  add_custom_command(OUTPUT ${_template}
    COMMAND ${HB_LUPDATE} -silent -no-obsolete -locations relative @${_list} -ts ${_template}
    DEPENDS ${_sources} ${_list}
    COMMENT "Gathering the texts for translation (hangarbook.ts)"
    VERBATIM)
  add_custom_target(hangarbook_ts ALL DEPENDS ${_template})
  set(HB_TRANSLATION_TEMPLATE ${_template} PARENT_SCOPE)

  file(GLOB _translations CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/hangarbook_*.ts)
  if(_translations AND HB_LRELEASE)
    set(_qms)
    foreach(ts IN LISTS _translations)
      get_filename_component(_name ${ts} NAME_WE)
      set(_qm ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/translations/${_name}.qm)
      add_custom_command(OUTPUT ${_qm}
        COMMAND ${HB_LRELEASE} -silent ${ts} -qm ${_qm}
        DEPENDS ${ts} VERBATIM)
      list(APPEND _qms ${_qm})
    endforeach()
    add_custom_target(hangarbook_qm ALL DEPENDS ${_qms})
    set(HB_TRANSLATION_FILES ${_qms} PARENT_SCOPE)
  endif()
endfunction()
