# Where installed programs and libraries find the project's shared libraries and the
# provider: run paths relative to their own location, so an install into any prefix (or a
# staged DESTDIR) works without LD_LIBRARY_PATH. Programs look in the library directory
# beside their bin/, libraries in their own directory.
file(RELATIVE_PATH rowfeed_bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${rowfeed_bin_to_lib};$ORIGIN")
# In the build tree everything sits in bin/, and the tree's own programs must load the tree's
# own provider before any installed one the loader's search would find.
set(CMAKE_BUILD_RPATH "${CMAKE_BINARY_DIR}/bin")
