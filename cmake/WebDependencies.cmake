# The browser build's dependencies (preset "web", Emscripten). SDL2, Box2D and SQLite come from
# the cache that scripts/web-libs builds from Debian's source packages; the header-only libraries
# are Debian's own headers. Each gets the target name the desktop build uses, so the modules'
# CMakeLists are the same for both builds. Emscripten's own SDL2 config is never looked at: it
# would try to download its port.
set(BB_WEB_LIBS "$ENV{BB_WEB_LIBS}" CACHE PATH "Libraries built by scripts/web-libs (its output)")
if(NOT BB_WEB_LIBS)
  set(BB_WEB_LIBS "$ENV{HOME}/.cache/boxbots/web-libs/current")
endif()
if(NOT EXISTS "${BB_WEB_LIBS}/lib/libSDL2.a")
  message(FATAL_ERROR "No browser libraries in ${BB_WEB_LIBS}: run scripts/web-libs (or scripts/web) first")
endif()

function(bb_web_library name)
  cmake_parse_arguments(ARG "" "" "LIBS;INCLUDES;DEFINES;LINK_OPTIONS" ${ARGN})
  string(MAKE_C_IDENTIFIER "bb_web_${name}" target)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${ARG_LIBS})
  target_include_directories(${target} SYSTEM INTERFACE ${ARG_INCLUDES})
  target_compile_definitions(${target} INTERFACE ${ARG_DEFINES})
  target_link_options(${target} INTERFACE ${ARG_LINK_OPTIONS})
  add_library(${name} ALIAS ${target})
endfunction()

# Debian's header-only libraries, seen through a folder of their own: the whole of /usr/include
# would bring the host's C library headers in front of Emscripten's.
set(bb_web_headers "${CMAKE_BINARY_DIR}/system-headers")
file(MAKE_DIRECTORY "${bb_web_headers}")
foreach(dir nlohmann glm spdlog fmt stb)
  if(NOT EXISTS "/usr/include/${dir}")
    message(FATAL_ERROR "/usr/include/${dir} is missing: run scripts/deps")
  endif()
  file(CREATE_LINK "/usr/include/${dir}" "${bb_web_headers}/${dir}" SYMBOLIC)
endforeach()

find_package(Threads)
if(NOT TARGET Threads::Threads)
  add_library(Threads::Threads INTERFACE IMPORTED)
endif()
bb_web_library(SDL2::SDL2 LIBS "${BB_WEB_LIBS}/lib/libSDL2.a" INCLUDES "${BB_WEB_LIBS}/include/SDL2" "${BB_WEB_LIBS}/include")
bb_web_library(box2d::box2d LIBS "${BB_WEB_LIBS}/lib/libbox2d.a" INCLUDES "${BB_WEB_LIBS}/include")
bb_web_library(SQLite::SQLite3 LIBS "${BB_WEB_LIBS}/lib/libsqlite3.a" INCLUDES "${BB_WEB_LIBS}/include")
bb_web_library(nlohmann_json::nlohmann_json INCLUDES "${bb_web_headers}")
bb_web_library(glm::glm INCLUDES "${bb_web_headers}")
# Debian builds spdlog and fmt as shared libraries; here both are used as their headers alone.
bb_web_library(spdlog::spdlog INCLUDES "${bb_web_headers}" DEFINES FMT_HEADER_ONLY)
# WebGL 2 is OpenGL ES 3.0; Emscripten carries the headers.
bb_web_library(PkgConfig::GLES LINK_OPTIONS -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2)
# Debian's stb is a compiled library: its implementations are compiled here instead.
add_library(bb_web_stb_impl STATIC "${CMAKE_CURRENT_LIST_DIR}/web/stb_impl.c")
target_include_directories(bb_web_stb_impl SYSTEM PUBLIC "${bb_web_headers}/stb")
bb_web_library(PkgConfig::STB LIBS bb_web_stb_impl)

# Every target of the browser build: C++ exceptions as WebAssembly's own (the scene loader and
# the share codes catch theirs), no threads.
add_compile_options(-fwasm-exceptions)
# The coroutine header of this standard library is the experimental one (see platform/core/routine.hpp).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)
add_link_options(-fwasm-exceptions)
