# What `cmake --install` puts in a prefix: the programs, the provider, the libraries with
# their headers, a CMake package (find_package(Rowfeed)), a pkg-config file, the man pages
# and the resources. The tree's include layout is kept under include/rowfeed/, so the
# headers' own includes ("host/db/DataSet.h") resolve there unchanged.
include(CMakePackageConfigHelpers)

set(ROWFEED_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Rowfeed)
set(ROWFEED_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/rowfeed)

# Programs in bindir, the provider in libdir, where the binding's own directory and the
# dynamic loader's search both find it.
foreach(program rowfeed rowfeed-server rowfeed-designer)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET ntwdblib)
  install(TARGETS ntwdblib LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()

get_property(rowfeed_exported GLOBAL PROPERTY ROWFEED_EXPORTED_LIBRARIES)
# The host framework is four libraries; Rowfeed::host names them together.
add_library(rowfeed_host INTERFACE)
target_link_libraries(rowfeed_host INTERFACE host_db host_classes host_variants host_sysutils)
set_target_properties(rowfeed_host PROPERTIES EXPORT_NAME host)
add_library(Rowfeed::host ALIAS rowfeed_host)
install(TARGETS ${rowfeed_exported} rowfeed_host EXPORT RowfeedTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${ROWFEED_INCLUDE_DIR})
install(EXPORT RowfeedTargets NAMESPACE Rowfeed:: DESTINATION ${ROWFEED_CMAKE_DIR})

# Headers of every installed layer, in the tree's layout; the short public names
# (<rowfeed/SQLServer.h>) come from include/rowfeed.
foreach(layer host client components resources design server)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${layer})
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${layer} DESTINATION ${ROWFEED_INCLUDE_DIR}
            FILES_MATCHING PATTERN "*.h" PATTERN "program" EXCLUDE)
  endif()
endforeach()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/rowfeed/ DESTINATION ${ROWFEED_INCLUDE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/RowfeedConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/RowfeedConfig.cmake INSTALL_DESTINATION ${ROWFEED_CMAKE_DIR})
# 0.x releases promise compatibility within a minor version only.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/RowfeedConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/RowfeedConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/RowfeedConfigVersion.cmake
        DESTINATION ${ROWFEED_CMAKE_DIR})

# pkg-config: the components and what they need. Static libraries need their own
# dependencies on the link line; shared ones bring them.
if(ROWFEED_SHARED)
  set(ROWFEED_PC_LIBS_PRIVATE "-pthread -ldl")
  set(ROWFEED_PC_LIBS_EXTRA "")
else()
  set(ROWFEED_PC_LIBS_PRIVATE "")
  set(ROWFEED_PC_LIBS_EXTRA "-pthread -ldl")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/rowfeed.pc.in ${CMAKE_CURRENT_BINARY_DIR}/rowfeed.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rowfeed.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/doc/man/rowfeed.1 ${PROJECT_SOURCE_DIR}/doc/man/rowfeed-server.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Stored-form layouts and palette bitmaps of the design-time support (also built into
# Rowfeed::resources), for tools that read them as files.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/palette/ DESTINATION ${CMAKE_INSTALL_DATADIR}/rowfeed/palette
        FILES_MATCHING PATTERN "*.bmp")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/forms/ DESTINATION ${CMAKE_INSTALL_DATADIR}/rowfeed/forms
        FILES_MATCHING PATTERN "*.form")
