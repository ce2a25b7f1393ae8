# The platform sits below everything: no library of platform/ links the simulation or anything
# drawn or run on it. The include roots keep a platform library from seeing those headers; this
# keeps it from linking their code, which the include roots cannot see (a source may declare
# what it calls). Checked over every target of the configured tree once the whole tree is read,
# in every build (Linux, Windows, browser): a link that runs up fails the configure.
#
# A platform library is a target declared in a folder under platform/, or one named plat_*
# wherever it is declared. A link runs up when it reaches, directly or through any chain of
# libraries, a target declared under one of the folders below.
set(STK_ABOVE_PLATFORM_FOLDERS terrain physics play gfx app)

# Every target declared in dir and the folders added below it.
function(_stk_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _stk_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The top folder of root that target was declared in ("platform", "physics"; empty outside root).
function(_stk_target_folder root target out)
  set(folder "")
  get_target_property(imported ${target} IMPORTED)
  if(NOT imported)
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${root} ${dir})
    if(relative MATCHES "^([^/.][^/]*)")
      set(folder "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

# The targets that target links directly, privately or for its users. A generator expression
# is read as if each of its conditions held, so a link made only in some builds is seen in all.
function(_stk_linked_targets target out)
  set(items "")
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      list(APPEND items ${value})
    endif()
  endforeach()
  set(linked "")
  foreach(item IN LISTS items)
    if(item MATCHES "\\$<")
      string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${item}")
    else()
      set(names "${item}")
    endif()
    foreach(name IN LISTS names)
      if(TARGET ${name})
        get_target_property(aliased ${name} ALIASED_TARGET)
        if(aliased)
          set(name ${aliased})
        endif()
        list(APPEND linked ${name})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES linked)
  set(${out} ${linked} PARENT_SCOPE)
endfunction()

# out: one entry per platform library and target above the platform it reaches, as the chain
# of links that reaches it ("plat_x -> helper -> stk_physics"), sorted. Every target of the
# project is looked at; root is the folder that holds platform/ and the layers above it.
function(stk_platform_links_above root out)
  _stk_targets_below(${CMAKE_SOURCE_DIR} all)
  set(found "")
  foreach(start IN LISTS all)
    _stk_target_folder(${root} ${start} start_folder)
    if(NOT start_folder STREQUAL "platform" AND NOT start MATCHES "^plat_")
      continue()
    endif()
    # Breadth first from the library, each target reached remembering what reached it.
    set(queue ${start})
    set(seen ${start})
    while(queue)
      list(POP_FRONT queue current)
      _stk_linked_targets(${current} linked)
      foreach(next IN LISTS linked)
        if(next IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${next})
        set(reached_from_${next} ${current})
        _stk_target_folder(${root} ${next} next_folder)
        if(next_folder AND next_folder IN_LIST STK_ABOVE_PLATFORM_FOLDERS)
          set(chain ${next})
          set(back ${current})
          while(NOT back STREQUAL start)
            list(PREPEND chain ${back})
            set(back ${reached_from_${back}})
          endwhile()
          list(PREPEND chain ${start})
          list(JOIN chain " -> " chain)
          list(APPEND found "${chain}")
        else()
          list(APPEND queue ${next})  # what lies above is reported, not walked through
        endif()
      endforeach()
    endwhile()
  endforeach()
  list(SORT found)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Fails the configure when a platform library links above the platform, naming each chain.
function(stk_check_platform_links root)
  stk_platform_links_above(${root} found)
  if(found)
    list(JOIN found "\n  " lines)
    list(JOIN STK_ABOVE_PLATFORM_FOLDERS ", " above)
    message(SEND_ERROR "a platform library links a layer above the platform (${above}; "
      "docs/architecture.md):\n  ${lines}")
  endif()
endfunction()
