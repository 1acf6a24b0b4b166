# Runs a program on one input and compares its standard output with an
# expected-output file.
#   cmake -DPROGRAM=... -DINPUT=... -DEXPECTED=... [-DARGS_FILE=...] [-DSTDIN_FILE=...] -P RunExpected.cmake
# ARGS_FILE holds extra options, one per line, placed before the input;
# STDIN_FILE is fed to the program's standard input.
set(extra "")
if(DEFINED ARGS_FILE AND EXISTS "${ARGS_FILE}")
  file(STRINGS "${ARGS_FILE}" extra)
endif()
set(stdin_opt "")
if(DEFINED STDIN_FILE AND EXISTS "${STDIN_FILE}")
  set(stdin_opt INPUT_FILE "${STDIN_FILE}")
endif()
execute_process(COMMAND ${PROGRAM} ${extra} ${INPUT} ${stdin_opt}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${EXPECTED} expected)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${INPUT} exited with ${rc}\n${err}\n--- output ---\n${out}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "output differs from ${EXPECTED}\n--- got ---\n${out}\n--- expected ---\n${expected}\n${err}")
endif()
