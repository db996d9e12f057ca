# The order of the folders, kept by the build. The engine (platform/) includes only itself. A game
# folder includes the engine, itself and the game folders whose targets its own target links,
# directly or through another: the links below say which folder sits above which, and an include
# of any other folder fails the build (cmake/CheckIncludes.cmake, run again whenever a file of the
# folder changes).
set(bb_game_folders design render match editor lobby ads)
set(bb_game_folder_target_design bb_design)
set(bb_game_folder_target_render bb_render)
set(bb_game_folder_target_match bb_match)
set(bb_game_folder_target_editor bb_editor)
set(bb_game_folder_target_lobby bb_lobby)
set(bb_game_folder_target_ads bb_ads_game)

# The game folders whose targets `target` links, directly or through other game targets.
function(bb_linked_game_folders target out)
  set(found "")
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    foreach(link IN LISTS links)
      foreach(folder IN LISTS bb_game_folders)
        if(link STREQUAL bb_game_folder_target_${folder} AND NOT folder IN_LIST found)
          list(APPEND found ${folder})
          bb_linked_game_folders(${link} below)
          list(APPEND found ${below})
        endif()
      endforeach()
    endforeach()
  endif()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(bb_check_folder_includes folder allowed recurse)
  set(dir "${PROJECT_SOURCE_DIR}/${folder}")
  if(recurse)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.hpp")
  else()
    file(GLOB files CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.hpp")
  endif()
  set(stamp "${PROJECT_BINARY_DIR}/include_layers/${folder}.stamp")
  string(REPLACE ";" "," allowed_arg "${allowed}")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND ${CMAKE_COMMAND} "-DFOLDER=${dir}" "-DALLOWED=${allowed_arg}" "-DRECURSE=${recurse}" "-DSTAMP=${stamp}"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake"
    COMMENT "Checking that ${folder}/ includes only ${allowed_arg}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY bb_include_layer_stamps "${stamp}")
endfunction()

# Call once every folder's target exists.
function(bb_check_layers)
  file(MAKE_DIRECTORY "${PROJECT_BINARY_DIR}/include_layers")
  bb_check_folder_includes(platform platform ON)
  foreach(folder IN LISTS bb_game_folders)
    set(target ${bb_game_folder_target_${folder}})
    if(TARGET ${target})
      bb_linked_game_folders(${target} below)
      set(allowed platform ${folder} ${below})
      bb_check_folder_includes(${folder} "${allowed}" OFF)
    endif()
  endforeach()
  get_property(stamps GLOBAL PROPERTY bb_include_layer_stamps)
  add_custom_target(bb_include_layers ALL DEPENDS ${stamps})
endfunction()
