# What `cmake --install` adds besides the programs (man pages, the systemd
# user unit), and the .deb that `make package` builds from the same rules.

install(FILES ${CMAKE_SOURCE_DIR}/man/shelfd.1 ${CMAKE_SOURCE_DIR}/man/shelfctl.1
        DESTINATION share/man/man1)

# The unit names the installed server by its full path, and the prefix is
# only known when installing: a package installs under /usr whatever prefix
# the build was configured with.
install(CODE "set(shelfd_unit_template \"${CMAKE_SOURCE_DIR}/dist/shelfd.service.in\")
              set(shelfd_unit_staging \"${CMAKE_BINARY_DIR}/dist-staging\")")
install(CODE [[
  set(SHELFD_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
  configure_file("${shelfd_unit_template}" "${shelfd_unit_staging}/shelfd.service" @ONLY)
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
       FILES "${shelfd_unit_staging}/shelfd.service")
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shelfd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-user bookmarks server for a web browser, and its command-line client")
set(CPACK_PACKAGE_DESCRIPTION
    "shelfd keeps one user's bookmarks in a plain text file and serves them to the browser over a local tag protocol on 127.0.0.1:12345: a bookmarks page, adding bookmarks and an editing interface. shelfctl speaks the same protocol from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "shelfd maintainers <shelfd@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, with their versions, as dpkg finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
