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
# include names its layer: #include "host/sysutils/SysUtils.h". include/ holds the headers
# a user's program names: #include <rowfeed/SQLServer.h>. An installed tree keeps the same
# layout under include/rowfeed/, so both spellings work there too.
function(rowfeed_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror=return-type)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${ROWFEED_ROOT}> $<BUILD_INTERFACE:${ROWFEED_ROOT}/include>)
endfunction()

# rowfeed_library(NAME [SHARED|STATIC] [EXPORT NAME] SOURCES ... [LIBS ...])
#
# A library with EXPORT is part of the installed package as Rowfeed::NAME (in the tree too, as
# an alias); unless SHARED or STATIC says otherwise it is shared when ROWFEED_SHARED is on.
# Libraries without EXPORT are the tree's own and always static.
function(rowfeed_library name)
  cmake_parse_arguments(A "SHARED;STATIC" "EXPORT" "SOURCES;LIBS" ${ARGN})
  if(A_SHARED OR (A_EXPORT AND ROWFEED_SHARED AND NOT A_STATIC))
    add_library(${name} SHARED ${A_SOURCES})
  else()
    add_library(${name} STATIC ${A_SOURCES})
  endif()
  rowfeed_target_defaults(${name})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(A_EXPORT)
    rowfeed_export_library(${name} ${A_EXPORT})
  endif()
endfunction()

# Installed libraries carry the project's prefix in their file names (librowfeed_host_db.so),
# ask their users for C++20, and are listed for the install rules of cmake/RowfeedInstall.cmake.
function(rowfeed_export_library name export_name)
  set(file_name ${name})
  if(NOT name MATCHES "^rowfeed_")
    set(file_name rowfeed_${name})
  endif()
  set_target_properties(${name} PROPERTIES EXPORT_NAME ${export_name} OUTPUT_NAME ${file_name})
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "SHARED_LIBRARY")
    set_target_properties(${name} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
  endif()
  target_compile_features(${name} PUBLIC cxx_std_20)
  add_library(Rowfeed::${export_name} ALIAS ${name})
  set_property(GLOBAL APPEND PROPERTY ROWFEED_EXPORTED_LIBRARIES ${name})
endfunction()

# rowfeed_test(NAME SOURCES ... [LIBS ...] [LABELS ...]): one GoogleTest executable whose
# tests CTest discovers one by one. Without ROWFEED_TESTS nothing is built.
if(ROWFEED_TESTS)
  include(GoogleTest)
endif()
function(rowfeed_test name)
  if(NOT ROWFEED_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  # While several people add tests at once, sources not written yet are left out of a local
  # build instead of stopping everyone's configure; CI stays strict.
  if(NOT DEFINED ENV{CI})
    set(present "")
    foreach(src ${A_SOURCES})
      set(path ${src})
      if(NOT IS_ABSOLUTE ${path})
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${path})
      endif()
      if(EXISTS ${path})
        list(APPEND present ${src})
      else()
        message(WARNING "${name}: ${src} is not written yet and is left out")
      endif()
    endforeach()
    if(NOT present)
      set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_unwritten.cpp)
      file(WRITE ${placeholder} "")
      set(present ${placeholder})
    endif()
    set(A_SOURCES ${present})
  endif()
  add_executable(${name} ${A_SOURCES})
  rowfeed_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${A_LABELS}")
endfunction()
