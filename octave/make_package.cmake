# Stages and packs the Octave package; run with -DMANIFEST=<file> by the
# octave-package target.
include(${MANIFEST})

set(top colljac-${PACKAGE_VERSION})
set(dir ${PACKAGE_STAGE}/${top})
file(REMOVE_RECURSE ${PACKAGE_STAGE})
file(MAKE_DIRECTORY ${dir}/inst ${dir}/src)

configure_file(${PACKAGE_FILES_DIR}/DESCRIPTION.in ${dir}/DESCRIPTION @ONLY)
file(COPY ${PACKAGE_FILES_DIR}/INDEX DESTINATION ${dir})
configure_file(${PACKAGE_LICENSE} ${dir}/COPYING COPYONLY)

file(COPY ${PACKAGE_FUNCTIONS} DESTINATION ${dir}/inst)
if(PACKAGE_PRIVATE)
  file(COPY ${PACKAGE_PRIVATE} DESTINATION ${dir}/inst/private)
endif()

# Sources keep their paths below the project root, so #include "host/..."
# and "core/..." resolve from src/.
foreach(file ${PACKAGE_SOURCES} ${PACKAGE_HEADERS})
  file(RELATIVE_PATH relative ${PACKAGE_ROOT} ${file})
  get_filename_component(subdir ${relative} DIRECTORY)
  file(COPY ${file} DESTINATION ${dir}/src/${subdir})
endforeach()
file(COPY ${PACKAGE_FILES_DIR}/Makefile DESTINATION ${dir}/src)
configure_file(${PACKAGE_MAP} ${dir}/src/mex.map COPYONLY)
file(WRITE ${dir}/src/sources.mk "${PACKAGE_SOURCES_MK}")

get_filename_component(output_dir ${PACKAGE_OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${PACKAGE_OUTPUT} ${top}
  WORKING_DIRECTORY ${PACKAGE_STAGE} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not write ${PACKAGE_OUTPUT}")
endif()
