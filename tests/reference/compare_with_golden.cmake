# Runs the reference into WORK (with the extra argument MODE, if any) and
# compares its files with the golden GOLDEN_STDOUT and GOLDEN_DIFDAT byte for
# byte.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${PYTHON} ${REFERENCE} ${MODE} ${WORK} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reference run failed: ${rc}")
endif()
foreach(pair "stdout.txt;${GOLDEN_STDOUT}" "difdat.txt;${GOLDEN_DIFDAT}")
  list(GET pair 0 produced)
  list(GET pair 1 golden)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${produced} ${golden}
                  RESULT_VARIABLE differs)
  if(differs)
    message(FATAL_ERROR "${produced} differs from ${golden}")
  endif()
endforeach()
