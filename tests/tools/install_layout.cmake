# Installs the build into a fresh prefix and checks where every file lands,
# that the systemd units start the programs of that prefix, and that
# systemd reads them without a complaint.
# Run with -DBUILD_DIR=<build tree> -DPREFIX=<scratch directory>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/shelfd bin/shelfctl share/man/man1/shelfd.1.gz share/man/man1/shelfctl.1.gz
          share/doc/shelfd/copyright share/doc/shelfd/changelog.gz share/bash-completion/completions/shelfctl
          lib/systemd/user/shelfd.service lib/systemd/user/shelfd-sync.service lib/systemd/user/shelfd-sync.timer)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "${f} is not installed")
  endif()
endforeach()
file(STRINGS "${PREFIX}/lib/systemd/user/shelfd.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${PREFIX}/bin/shelfd")
  message(FATAL_ERROR "the unit says '${exec}', not ExecStart=${PREFIX}/bin/shelfd")
endif()
file(STRINGS "${PREFIX}/lib/systemd/user/shelfd-sync.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${PREFIX}/bin/shelfctl sync")
  message(FATAL_ERROR "the sync unit says '${exec}', not ExecStart=${PREFIX}/bin/shelfctl sync")
endif()
find_program(SYSTEMD_ANALYZE systemd-analyze REQUIRED)
set(units "")
foreach(u shelfd.service shelfd-sync.service shelfd-sync.timer)
  list(APPEND units "${PREFIX}/lib/systemd/user/${u}")
endforeach()
# The man pages the units name are those of the prefix.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "MANPATH=${PREFIX}/share/man" "${SYSTEMD_ANALYZE}" verify ${units}
                RESULT_VARIABLE rc OUTPUT_VARIABLE said ERROR_VARIABLE said)
if(NOT rc EQUAL 0 OR NOT said STREQUAL "")
  message(FATAL_ERROR "systemd-analyze verify: ${said}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
