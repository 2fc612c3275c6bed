# Read by cpack (CPACK_PROJECT_CONFIG_FILE): the Depends field of the shared
# library's package, from dpkg-shlibdeps as CPack's own scan would give it.
# CPack's scan is off for that package because, finding a library below
# /usr/lib, it also writes postinst and postrm scripts that call ldconfig,
# which Debian replaces by the package's ldconfig trigger
# (packaging/debian/libbrindlecut0/triggers).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
find_program(BC_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT BC_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps (Debian package dpkg-dev) is needed for the library package's Depends")
endif()
# dpkg-shlibdeps wants to run in a source package: an empty debian/control
# is enough.
set(bc_work ${CPACK_BC_SHLIBDEPS_DIR})
file(MAKE_DIRECTORY ${bc_work}/debian)
file(TOUCH ${bc_work}/debian/control)
execute_process(COMMAND ${BC_DPKG_SHLIBDEPS} -O ${CPACK_BC_SHARED_LIBRARY}
  WORKING_DIRECTORY ${bc_work}
  OUTPUT_VARIABLE bc_out ERROR_VARIABLE bc_err RESULT_VARIABLE bc_status)
if(NOT bc_status EQUAL 0 OR NOT bc_out MATCHES "shlibs:Depends=([^\n]*)")
  message(FATAL_ERROR "dpkg-shlibdeps ${CPACK_BC_SHARED_LIBRARY} failed: ${bc_err}")
endif()
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "${CMAKE_MATCH_1}")
