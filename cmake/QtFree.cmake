# brimvale_require_qt_free(TARGET...): fails the configure when a target reaches Qt through
# what it links, directly or through the libraries those link. The layers below the windows
# are built to be linked by programs without Qt (the demo-disk tool, the fuzz harnesses); a
# library of the windows added to them shows here, not in a program that grew by a GUI
# toolkit. Checked once every directory is read, so targets defined later are seen whole.
function(brimvale_require_qt_free)
  # The names are put into the call now: a deferred call reads its variables when it runs.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL _brimvale_check_qt_free ${ARGN})")
endfunction()

function(_brimvale_check_qt_free)
  foreach(target ${ARGN})
    set(pending ${target})
    set(seen "")
    while(pending)
      list(POP_FRONT pending item)
      # $<LINK_ONLY:x> (what a static library links privately) still ends up in the program.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      if(item STREQUAL "" OR item IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${item})
      if(item MATCHES "^Qt[0-9]*::|(^|/)libQt[0-9]*|^brimvale_vcl$")
        message(FATAL_ERROR "${target} must link no Qt, but reaches ${item} (among: ${seen})")
      endif()
      if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
          list(APPEND pending ${aliased})
          continue()
        endif()
        foreach(property INTERFACE_LINK_LIBRARIES LINK_LIBRARIES)
          get_target_property(libs ${item} ${property})
          if(libs)
            list(APPEND pending ${libs})
          endif()
        endforeach()
      endif()
    endwhile()
  endforeach()
endfunction()
