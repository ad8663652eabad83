# Runs the trace program (under the emulator when cross-compiling) and
# compares its output with the expected file.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${TRACE} OUTPUT_FILE ${ACTUAL} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "trace program failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${EXPECTED} ${ACTUAL} RESULT_VARIABLE diff)
if(NOT diff EQUAL 0)
  execute_process(COMMAND diff ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "trace differs from ${EXPECTED}; the new output is in ${ACTUAL}")
endif()
