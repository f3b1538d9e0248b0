# Runs an ignition sweep (ARGS, ;-separated) on one thread and on THREADS
# threads and fails unless both tables are the same, byte for byte, and
# every case succeeded.
separate_arguments(arguments UNIX_COMMAND "${ARGS}")
execute_process(COMMAND ${KINSIM} ${arguments} --threads 1 OUTPUT_VARIABLE one RESULT_VARIABLE one_status)
execute_process(COMMAND ${KINSIM} ${arguments} --threads ${THREADS} OUTPUT_VARIABLE many RESULT_VARIABLE many_status)
if(NOT one_status EQUAL 0 OR NOT many_status EQUAL 0)
  message(FATAL_ERROR "the sweep failed: ${one_status} on one thread, ${many_status} on ${THREADS}")
endif()
if(NOT one STREQUAL many)
  message(FATAL_ERROR "the tables differ:\n${one}\n--- on ${THREADS} threads ---\n${many}")
endif()
string(REGEX MATCHALL "\n[^\n]*,success" rows "${one}")
list(LENGTH rows count)
if(NOT count EQUAL ${CASES})
  message(FATAL_ERROR "${count} successful cases of ${CASES}:\n${one}")
endif()
