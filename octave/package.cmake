# The Octave package: colljac-<version>.tar.gz in Octave's package layout.
#   colljac-<version>/DESCRIPTION, INDEX, COPYING
#   colljac-<version>/inst/    the host functions, the mesh helper, the check
#   colljac-<version>/src/     copies of the plug-in, host-layer and core
#                              sources, and a Makefile that builds the eight
#                              plug-ins with mkoctfile --mex
# `pkg install colljac-<version>.tar.gz` builds and installs it; `pkg load
# colljac` puts the plug-ins and the functions on the path.

set(COLLJAC_OCTAVE_PACKAGE_FILE ${CMAKE_BINARY_DIR}/octave/colljac-${PROJECT_VERSION}.tar.gz)

# Every source the Makefile compiles, relative to the project root, and the
# headers beside them.
set(package_sources ${colljac_host_sources} ${colljac_core_sources})
set(plugin_lines)
foreach(plugin ${colljac_plugins})
  get_property(plugin_sources GLOBAL PROPERTY COLLJAC_PLUGIN_SOURCES_${plugin})
  list(REMOVE_ITEM plugin_sources ${colljac_host_sources} ${colljac_core_sources})
  list(APPEND package_sources ${plugin_sources})
  set(relative)
  foreach(source ${plugin_sources})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
    list(APPEND relative ${path})
  endforeach()
  list(JOIN relative " " relative)
  string(APPEND plugin_lines "${plugin}_SOURCES := ${relative}\n")
endforeach()
set(common_relative)
foreach(source ${colljac_host_sources} ${colljac_core_sources})
  file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${source})
  list(APPEND common_relative ${path})
endforeach()
list(JOIN common_relative " " common_relative)
list(JOIN colljac_plugins " " plugin_names)

set(source_dirs)
foreach(source ${package_sources})
  get_filename_component(dir ${source} DIRECTORY)
  list(APPEND source_dirs ${dir})
endforeach()
list(REMOVE_DUPLICATES source_dirs)
set(package_headers)
foreach(dir ${source_dirs})
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h)
  list(APPEND package_headers ${headers})
endforeach()
# mex_api.h and the other host headers are included by path from the root.
file(GLOB host_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/host/*.h)
list(APPEND package_headers ${host_headers})
# So is the plug-in table, plugins/table.h.
file(GLOB plugin_table_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/plugins/*.h)
list(APPEND package_headers ${plugin_table_headers})
list(REMOVE_DUPLICATES package_headers)

file(GLOB package_functions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/inst/*.m)
file(GLOB package_private CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/inst/private/*.m)

set(license_file ${CMAKE_CURRENT_SOURCE_DIR}/package/COPYING)
foreach(candidate LICENSE LICENSE.txt LICENSE.md COPYING)
  if(EXISTS ${PROJECT_SOURCE_DIR}/${candidate})
    set(license_file ${PROJECT_SOURCE_DIR}/${candidate})
    break()
  endif()
endforeach()

string(TIMESTAMP package_date "%Y-%m-%d" UTC)
set(package_stage ${CMAKE_BINARY_DIR}/octave/package-stage)
set(package_manifest ${CMAKE_BINARY_DIR}/octave/package-manifest.cmake)
file(CONFIGURE OUTPUT ${package_manifest} CONTENT [=[
set(PACKAGE_VERSION "@PROJECT_VERSION@")
set(PACKAGE_DATE "@package_date@")
set(PACKAGE_ROOT "@PROJECT_SOURCE_DIR@")
set(PACKAGE_SOURCES "@package_sources@")
set(PACKAGE_HEADERS "@package_headers@")
set(PACKAGE_FUNCTIONS "@package_functions@")
set(PACKAGE_PRIVATE "@package_private@")
set(PACKAGE_LICENSE "@license_file@")
set(PACKAGE_FILES_DIR "@CMAKE_CURRENT_SOURCE_DIR@/package")
set(PACKAGE_MAP "@CMAKE_CURRENT_SOURCE_DIR@/mex.map")
set(PACKAGE_STAGE "@package_stage@")
set(PACKAGE_OUTPUT "@COLLJAC_OCTAVE_PACKAGE_FILE@")
set(PACKAGE_SOURCES_MK [[
PLUGINS := @plugin_names@
COMMON_SOURCES := @common_relative@
@plugin_lines@]])
]=] @ONLY)

add_custom_command(OUTPUT ${COLLJAC_OCTAVE_PACKAGE_FILE}
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${package_manifest}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/make_package.cmake
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_package.cmake ${package_manifest}
          ${package_sources} ${package_headers} ${package_functions} ${package_private}
          ${license_file}
          ${CMAKE_CURRENT_SOURCE_DIR}/package/DESCRIPTION.in
          ${CMAKE_CURRENT_SOURCE_DIR}/package/INDEX
          ${CMAKE_CURRENT_SOURCE_DIR}/package/Makefile
          ${CMAKE_CURRENT_SOURCE_DIR}/mex.map
  COMMENT "Octave package colljac-${PROJECT_VERSION}.tar.gz"
  VERBATIM)
add_custom_target(octave-package ALL DEPENDS ${COLLJAC_OCTAVE_PACKAGE_FILE})
