# The game client for the browser: boxbots.js + boxbots.wasm + boxbots.data (assets and the
# font), and the page around them, gathered in <build>/app/site: static files any web server can
# serve (docs/web.md).
set(bb_site "${CMAKE_CURRENT_BINARY_DIR}/site")
file(MAKE_DIRECTORY "${bb_site}")

# The font holds only the glyphs the game can show (Latin scripts, punctuation, the replacement
# character): a tenth of the whole file, and most of what the first frame downloads.
set(bb_font_full /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
set(bb_font "${CMAKE_CURRENT_BINARY_DIR}/DejaVuSans-game.ttf")
find_program(BB_PYFTSUBSET pyftsubset REQUIRED)
add_custom_command(OUTPUT "${bb_font}"
  COMMAND ${BB_PYFTSUBSET} ${bb_font_full} "--output-file=${bb_font}"
          "--unicodes=U+0020-007E,U+00A0-017F,U+2010-2027,U+2030-203A,U+2190-2193,U+2212,U+25A0-25CF,U+FFFD"
          --layout-features=kern --no-hinting --desubroutinize
  DEPENDS ${bb_font_full}
  COMMENT "Subsetting the game's font")
add_custom_target(bb_web_font DEPENDS "${bb_font}")

add_executable(boxbots web_main.cpp client_setup.cpp status_report.cpp)
add_dependencies(boxbots bb_web_font)
set_target_properties(boxbots PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${bb_site}")
target_link_libraries(boxbots PRIVATE bb_flags bb_app bb_core bb_store bb_audio bb_physics bb_input bb_ui bb_ads
                                      bb_net bb_service SDL2::SDL2)
foreach(game bb_render bb_match bb_editor bb_lobby bb_ads_game)
  target_link_libraries(boxbots PRIVATE ${game})
endforeach()
target_compile_definitions(boxbots PRIVATE BB_VERSION="${PROJECT_VERSION}")
# SDL2 built from its sources wants two of Emscripten's library functions kept; CMake would
# expand the '$' in them, so they go through a response file.
file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/sdl2-library-funcs.rsp"
     "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[\"$autoResumeAudioContext\",\"$dynCall\"]\n")
target_link_options(boxbots PRIVATE
  "@${CMAKE_CURRENT_BINARY_DIR}/sdl2-library-funcs.rsp"
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=1048576
  -sEXIT_RUNTIME=0 -lidbfs.js
  "--pre-js=${CMAKE_CURRENT_SOURCE_DIR}/web/pre.js"
  "--preload-file=${PROJECT_SOURCE_DIR}/assets@/assets"
  "--preload-file=${bb_font}@${bb_font_full}")
set_property(TARGET boxbots APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/web/pre.js" "${bb_font}")

# The page, the installable app's manifest and icons, and the service worker that keeps it all
# for playing offline (its cache is named after the build's files, so a new build replaces it).
set(bb_page_files index.html shell.js manifest.webmanifest)
foreach(f IN LISTS bb_page_files)
  configure_file(web/${f} "${bb_site}/${f}" COPYONLY)
endforeach()
add_custom_command(TARGET boxbots POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DSITE=${bb_site} -DTEMPLATE=${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js
          -DICONS=${CMAKE_CURRENT_SOURCE_DIR}/web/make_icons.py -P ${CMAKE_CURRENT_SOURCE_DIR}/web/finish_site.cmake
  COMMENT "Writing the service worker and icons")
