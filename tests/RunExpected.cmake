# Runs a program on one input and compares its standard output with an
# expected-output file.
#   cmake -DPROGRAM=... -DINPUT=... -DEXPECTED=... -P RunExpected.cmake
execute_process(COMMAND ${PROGRAM} ${INPUT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${INPUT} exited with ${rc}\n${err}\n--- output ---\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}\n--- got ---\n${out}\n--- expected ---\n${expected}\n${err}")
endif()
