# Project-wide compile flags. Applied through an interface target so that third-party headers
# found through the system include path are not affected by -Werror.
add_library(bb_flags INTERFACE)
target_compile_options(bb_flags INTERFACE -Wall -Wextra -Wpedantic)
if(BB_WERROR)
  target_compile_options(bb_flags INTERFACE -Werror)
endif()
if(BB_SANITIZE)
  target_compile_options(bb_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                            -fno-sanitize-recover=undefined)
  target_link_options(bb_flags INTERFACE -fsanitize=address,undefined)
endif()
if(BB_SANITIZE_THREAD)
  target_compile_options(bb_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(bb_flags INTERFACE -fsanitize=thread)
endif()

# Declares a static library for one module: sources, public include root at the repository top.
function(bb_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC bb_flags ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
  target_compile_definitions(${name} PRIVATE BB_ASSETS_DIR="${BB_ASSETS_DIR}")
endfunction()

# Declares a game-module library. Game components register themselves with static registrars,
# so the library is linked whole into executables (see bb_link_game).
function(bb_game_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC bb_flags ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# Declares one GoogleTest executable and registers its cases with ctest.
# TIMEOUT: seconds each case may take (default 120).
function(bb_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE bb_flags bb_test_support ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE BB_ASSETS_DIR="${BB_ASSETS_DIR}"
                                             BB_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # g++ 12 reports std::string concatenations inlined into optimised test bodies as overlapping
  # copies (a known false positive of its -Wrestrict / -Warray-bounds analysis).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-array-bounds>)
  endif()
  # LP_NUM_THREADS=0: the software GL driver draws on the calling thread. Its worker threads
  # otherwise outlive the tests' shared offscreen window and can stop LeakSanitizer's exit scan.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "LP_NUM_THREADS=0")
endfunction()
