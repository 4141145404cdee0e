# Runs one example for CTest and passes only when it exits with status 0 and, when
# EXPECT is given, its standard output matches that regular expression. (CTest's own
# PASS_REGULAR_EXPRESSION would stop looking at the exit status, and a fault found while
# the program shuts down must fail the test.)
execute_process(COMMAND ${PROGRAM} ${DATA}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}\n${errors}")
endif()
if(errors)
  message("${errors}")
endif()
if(DEFINED EXPECT AND NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "the output does not match: ${EXPECT}")
endif()
