# Installs the build into a fresh prefix and checks where every file lands,
# and that the systemd unit starts the server of that prefix.
# Run with -DBUILD_DIR=<build tree> -DPREFIX=<scratch directory>.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
foreach(f bin/shelfd bin/shelfctl share/man/man1/shelfd.1.gz share/man/man1/shelfctl.1.gz
          share/doc/shelfd/copyright share/doc/shelfd/changelog.gz lib/systemd/user/shelfd.service)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "${f} is not installed")
  endif()
endforeach()
file(STRINGS "${PREFIX}/lib/systemd/user/shelfd.service" exec REGEX "^ExecStart=")
if(NOT exec STREQUAL "ExecStart=${PREFIX}/bin/shelfd")
  message(FATAL_ERROR "the unit says '${exec}', not ExecStart=${PREFIX}/bin/shelfd")
endif()
file(REMOVE_RECURSE "${PREFIX}")
