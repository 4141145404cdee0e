# Shared build settings: warnings, sanitizers and the test helper every folder uses.

set(ROWFEED_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

if(ROWFEED_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ROWFEED_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ROWFEED_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ROWFEED_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Our own code builds without warnings; include paths are rooted at the repository so an
# include names its layer: #include "host/sysutils/SysUtils.h".
function(rowfeed_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror=return-type)
  target_include_directories(${target} PUBLIC ${ROWFEED_ROOT})
endfunction()

# rowfeed_library(NAME [SHARED] SOURCES ... [LIBS ...])
function(rowfeed_library name)
  cmake_parse_arguments(A "SHARED" "" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED)
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  rowfeed_target_defaults(${name})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
endfunction()

# rowfeed_test(NAME SOURCES ... [LIBS ...] [LABELS ...]): one GoogleTest executable whose
# tests CTest discovers one by one.
include(GoogleTest)
function(rowfeed_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  rowfeed_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${A_LABELS}")
endfunction()
