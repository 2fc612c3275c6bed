# The extraction library for other programs: libbrindlecut.so.0 (only the C
# API of include/brindlecut.h exported), libbrindlecut.a (every component in
# one archive), a pkg-config file and a CMake package, and the Python module.
include(GNUInstallDirs)

add_library(brindlecut_shared SHARED ${PROJECT_SOURCE_DIR}/src/extract/c_api.cpp)
set_target_properties(brindlecut_shared PROPERTIES
  OUTPUT_NAME brindlecut
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/brindlecut.map)
target_include_directories(brindlecut_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(brindlecut_shared PRIVATE bc_extract bc_warnings)
target_link_options(brindlecut_shared PRIVATE
  -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/brindlecut.map -Wl,--no-undefined)

# The static library: the components' archives merged into one, so a user
# links one file (and the compression libraries, which pkg-config lists).
set(BC_LIBRARY_PARTS bc_extract bc_parser bc_images bc_package bc_zip bc_xml bc_output bc_base)
set(bc_static_archive ${CMAKE_CURRENT_BINARY_DIR}/libbrindlecut.a)
set(bc_parts_files)
foreach(part ${BC_LIBRARY_PARTS})
  list(APPEND bc_parts_files $<TARGET_FILE:${part}>)
endforeach()
string(JOIN "|" bc_parts_files ${bc_parts_files})
add_custom_command(OUTPUT ${bc_static_archive}
  COMMAND ${CMAKE_COMMAND} -DAR=${CMAKE_AR} -DOUTPUT=${bc_static_archive}
          "-DINPUTS=${bc_parts_files}" -P ${CMAKE_CURRENT_LIST_DIR}/MergeArchives.cmake
  DEPENDS ${BC_LIBRARY_PARTS} ${CMAKE_CURRENT_LIST_DIR}/MergeArchives.cmake
  COMMENT "Merging the components into libbrindlecut.a"
  VERBATIM)
add_custom_target(brindlecut_static ALL DEPENDS ${bc_static_archive})

# pkg-config and CMake package files, with paths relative to the prefix the
# files end up under, so a package built for /usr or a copy in a throwaway
# root both work.
set(BC_PC_LIBS_PRIVATE "-ldeflate -lz -lbz2 -llzma -lzstd -lstdc++ -lm -pthread")
file(RELATIVE_PATH BC_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brindlecut.pc.in ${CMAKE_CURRENT_BINARY_DIR}/brindlecut.pc @ONLY)
file(RELATIVE_PATH BC_CMAKE_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/cmake/brindlecut /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/brindlecutConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/brindlecutConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/brindlecutConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)

install(TARGETS brindlecut_shared
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${bc_static_archive} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/brindlecut.h
              ${PROJECT_BINARY_DIR}/generated/include/brindlecut_version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brindlecut.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/brindlecutConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/brindlecutConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/brindlecut COMPONENT development)

# The Python module links the components like the shared library does, and
# needs an interpreter that does not load the sanitizers' runtime.
if(NOT BRINDLECUT_SANITIZE AND NOT BRINDLECUT_BUILD_FUZZ)
  include(${CMAKE_CURRENT_LIST_DIR}/Python.cmake)
endif()
