# Runs one example for CTest and passes only when it exits with status 0 and, when EXPECTED
# names a file, its whole standard output equals that file. Two things differ from run to
# run and are written in a fixed form first: the data directory (as <data>) and the time of
# a trace line (as <time>). (CTest's own PASS_REGULAR_EXPRESSION would stop looking at the
# exit status, and a fault found while the program shuts down must fail the test.)
set(arguments)
if(DEFINED DATA)
  set(arguments ${DATA})
endif()
execute_process(COMMAND ${PROGRAM} ${arguments}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}\n${errors}")
endif()
if(errors)
  message("${errors}")
endif()
if(DEFINED EXPECTED)
  if(DEFINED DATA)
    string(REPLACE "${DATA}" "<data>" output "${output}")
  endif()
  string(REGEX REPLACE "trace: [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[ 0-9]+ " "trace: <time> " output "${output}")
  file(READ ${EXPECTED} expected)
  if(NOT output STREQUAL expected)
    message(FATAL_ERROR "the output differs from ${EXPECTED}:\n--- expected\n${expected}--- printed\n${output}")
  endif()
endif()
