# The libraries of the test tools, shared by tests/, soak/, fuzz/ and bench/:
#   colljac_plugin_table  the table of the plug-ins (no host)
#   colljac_small_problem small calls of any plug-in and cheap host functions
#                         through the stand-in host (the soak test, the fuzz
#                         targets)
# and COLLJAC_TOOL_PLUGINS, the built plug-ins, each a row of the plug-in
# table (plugins/table.h). Included from each of those directories,
# whichever comes first.
get_property(COLLJAC_TOOL_PLUGINS GLOBAL PROPERTY COLLJAC_PLUGINS)

if(TARGET colljac_plugin_table)
  return()
endif()

add_library(colljac_plugin_table STATIC ${CMAKE_CURRENT_LIST_DIR}/plugins.cpp)
target_include_directories(colljac_plugin_table PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${PROJECT_SOURCE_DIR})

add_library(colljac_small_problem STATIC ${CMAKE_CURRENT_LIST_DIR}/small_problem.cpp)
target_link_libraries(colljac_small_problem PUBLIC colljac_plugin_table standin)

