# colljac_add_plugin(<name> <sources...>)
# Builds <name>.mexa64: a shared library that exports only mexFunction and
# mexfilerequiredapiversion under the version node MEX, needs libmx.so and
# libmex.so, and carries no RPATH (the host supplies its libraries).
function(colljac_add_plugin name)
  add_library(${name} MODULE ${ARGN} ${COLLJAC_ENTRY_SOURCE})
  target_link_libraries(${name} PRIVATE colljac_gateway mx mex)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    SUFFIX ".mexa64"
    LIBRARY_OUTPUT_DIRECTORY ${COLLJAC_MEX_DIR}
    SKIP_BUILD_RPATH ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/mex.map
    -Wl,--as-needed)
  if(COLLJAC_STATIC_RUNTIME)
    # The C++ library goes inside the plug-in (hidden by the version script),
    # so the file does not depend on the host's own C++ library. The unwinder
    # (libgcc_s) stays shared: a host error thrown by the host unwinds through
    # our frames, and only one unwinder may run a given exception.
    target_link_options(${name} PRIVATE -static-libstdc++ -Wl,--no-undefined)
    target_compile_definitions(${name} PRIVATE COLLJAC_STATIC_RUNTIME)
  endif()
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/mex.map)
  set_property(GLOBAL APPEND PROPERTY COLLJAC_PLUGINS ${name})
  # Absolute source paths, so another host flavour can build the same plug-in.
  set(sources)
  foreach(source ${ARGN})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  set_property(GLOBAL PROPERTY COLLJAC_PLUGIN_SOURCES_${name} ${sources})
endfunction()
