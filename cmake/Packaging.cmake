# What `cmake --install` adds besides the programs (man pages, the bash
# completion, the systemd user unit), and the .deb that `make package` builds from the same rules.

# Manual pages and the changelog are installed compressed, as Debian has
# them; -n keeps the name and time out, so the bytes depend on the text only.
set(shelfd_gzipped "")
foreach(src man/shelfd.1 man/shelfctl.1 dist/changelog)
  get_filename_component(name ${src} NAME)
  set(gz ${CMAKE_BINARY_DIR}/dist-gz/${name}.gz)
  add_custom_command(OUTPUT ${gz}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist-gz
                     COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/${src} ${gz}
                     DEPENDS ${CMAKE_SOURCE_DIR}/${src} VERBATIM)
  list(APPEND shelfd_gzipped ${gz})
endforeach()
add_custom_target(shelfd_gzipped_docs ALL DEPENDS ${shelfd_gzipped})
install(FILES ${CMAKE_BINARY_DIR}/dist-gz/shelfd.1.gz ${CMAKE_BINARY_DIR}/dist-gz/shelfctl.1.gz
        DESTINATION share/man/man1)
install(FILES ${CMAKE_BINARY_DIR}/dist-gz/changelog.gz ${CMAKE_SOURCE_DIR}/dist/copyright
        DESTINATION share/doc/shelfd)
# Where bash-completion loads a command's completion from, by its name.
install(FILES ${CMAKE_SOURCE_DIR}/dist/shelfctl.bash-completion
        DESTINATION share/bash-completion/completions RENAME shelfctl)

# The units name the installed programs by their full paths, and the prefix
# is only known when installing: a package installs under /usr whatever
# prefix the build was configured with. The server's unit, and the sync
# service with the timer that runs it.
install(CODE "set(shelfd_unit_templates \"${CMAKE_SOURCE_DIR}/dist\")
              set(shelfd_unit_staging \"${CMAKE_BINARY_DIR}/dist-staging\")")
install(CODE [[
  set(SHELFD_BINDIR "${CMAKE_INSTALL_PREFIX}/bin")
  foreach(unit shelfd.service shelfd-sync.service shelfd-sync.timer)
    configure_file("${shelfd_unit_templates}/${unit}.in" "${shelfd_unit_staging}/${unit}" @ONLY)
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/user" TYPE FILE
         FILES "${shelfd_unit_staging}/${unit}")
  endforeach()
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shelfd)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-user bookmarks server for a web browser, and its command-line client")
set(CPACK_PACKAGE_DESCRIPTION
    "shelfd keeps one user's bookmarks in a plain text file and serves them to
the browser over a local tag protocol on 127.0.0.1:12345: a bookmarks page,
adding bookmarks and an editing interface. shelfctl speaks the same protocol
from the command line, lists and finds bookmarks, and imports and exports
the bookmark file that browsers exchange.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "shelfd maintainers <maintainers@shelfd.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, with their versions, as dpkg finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# shelfctl sync-setup and its merge driver work with git.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS git)
include(CPack)
