# The Python package brindlecut: the pure-Python front in python/brindlecut
# and the extension module _native over the C API, laid out together in
# <build>/python so tests import it from there. cmake --install puts the
# package into the interpreter's site-packages (BRINDLECUT_PYTHON_DIR).
set(BRINDLECUT_PYTHON /usr/bin/python3 CACHE FILEPATH "Python interpreter the module is built for")
set(Python_EXECUTABLE ${BRINDLECUT_PYTHON})
find_package(Python 3.9 COMPONENTS Interpreter Development.Module QUIET)
if(Python_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(STATUS "Python module: off (needs ${BRINDLECUT_PYTHON} with its headers and pybind11)")
  return()
endif()

# The interpreter's site-packages under the install prefix: on Debian
# /usr/local/lib/python3.X/dist-packages for the default prefix, and for the
# prefix /usr (a Debian package) the folder of Debian's own modules,
# lib/python3/dist-packages, which every Python 3 version reads.
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(bc_python_scheme deb_system)
else()
  set(bc_python_scheme posix_prefix)
endif()
execute_process(COMMAND ${Python_EXECUTABLE} -c
  "import os, sys, sysconfig; debian = 'deb_system' in sysconfig.get_scheme_names(); \
scheme = sys.argv[1] if debian else 'posix_prefix'; \
d = os.path.relpath(sysconfig.get_path('platlib', scheme, vars={'platbase': '/p', 'base': '/p'}), '/p'); \
print(d.replace('site-packages', 'dist-packages') if debian else d, end='')" ${bc_python_scheme}
  OUTPUT_VARIABLE bc_python_site RESULT_VARIABLE bc_python_status)
if(NOT bc_python_status EQUAL 0)
  set(bc_python_site ${Python_SITEARCH})
endif()
set(BRINDLECUT_PYTHON_DIR ${bc_python_site} CACHE STRING
  "Where cmake --install puts the Python package (relative paths are under the prefix)")

set(bc_python_out ${CMAKE_BINARY_DIR}/python/brindlecut)
pybind11_add_module(bc_python_native MODULE ${PROJECT_SOURCE_DIR}/src/python/native.cpp
  ${PROJECT_SOURCE_DIR}/src/python/json_objects.cpp)
set_target_properties(bc_python_native PROPERTIES
  OUTPUT_NAME _native
  LIBRARY_OUTPUT_DIRECTORY ${bc_python_out})
target_link_libraries(bc_python_native PRIVATE bc_extract bc_warnings)

set(BC_PYTHON_FILES __init__.py __main__.py _native.pyi py.typed)
foreach(file ${BC_PYTHON_FILES})
  configure_file(${PROJECT_SOURCE_DIR}/python/brindlecut/${file} ${bc_python_out}/${file} COPYONLY)
endforeach()

install(TARGETS bc_python_native LIBRARY DESTINATION ${BRINDLECUT_PYTHON_DIR}/brindlecut
  COMPONENT python)
list(TRANSFORM BC_PYTHON_FILES PREPEND ${PROJECT_SOURCE_DIR}/python/brindlecut/
  OUTPUT_VARIABLE bc_python_sources)
install(FILES ${bc_python_sources} DESTINATION ${BRINDLECUT_PYTHON_DIR}/brindlecut COMPONENT python)
set(BC_PYTHON_MODULE ON)
