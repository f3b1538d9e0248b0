# Runs a program in a scratch directory and compares what it writes with
# golden copies, byte for byte.
#   -DPROGRAM=...     the executable
#   -DARGS=...        its arguments (a list), "@OUT@" replaced by the output path
#   -DWORK=...        scratch directory
#   -DGOLDEN=...      directory of the golden files
#   -DSTDOUT=...      name under which its standard output is kept in WORK
#   -DFILES=...       files in WORK to compare with their golden copies,
#                     separated by commas
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
string(REPLACE "@OUT@" "${WORK}/trace.txt" args "${ARGS}")
execute_process(COMMAND "${PROGRAM}" ${args}
                WORKING_DIRECTORY "${WORK}"
                INPUT_FILE /dev/null
                OUTPUT_FILE "${WORK}/${STDOUT}"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}")
endif()
string(REPLACE "," ";" files "${FILES}")
foreach(name IN LISTS files)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${GOLDEN}/${name}"
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${WORK}/${name} differs from ${GOLDEN}/${name}: the results' bits changed")
  endif()
endforeach()
