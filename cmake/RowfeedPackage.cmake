# `cpack` (./dev package) makes a Debian package of what the install rules put in the prefix.
# Configure with -DCMAKE_INSTALL_PREFIX=/usr for it, so the libraries land in Debian's
# multiarch library directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rowfeed)
set(CPACK_PACKAGE_VENDOR "Rowfeed developers")
set(CPACK_PACKAGE_CONTACT "Rowfeed developers <rowfeed-dev@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "TSQLServer, TRowfeed, TParams and TSQLUpdate for C++20 programs, the rowfeed SQL shell,\nrowfeed-server (a local TDS server over SQLite) and libntwdblib.so, the DB-Library\nprovider over FreeTDS.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
# The libraries the package links are found by dpkg-shlibdeps; FreeTDS's DB-Library is opened
# at run time by the provider, so it is named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsybdb5")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "freetds-bin")
include(CPack)
