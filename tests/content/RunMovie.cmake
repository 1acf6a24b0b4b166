# Runs one movie through qel and compares its trace with an expected file.
#   cmake -DQEL=... -DMOVIE=... -DEXPECTED=... -DOPTIONS=... -DSTATUS=... -DDIR=... -DOUT=... -P RunMovie.cmake
cmake_minimum_required(VERSION 3.25) # new policies: "@DIR@" stays literal text
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "@DIR@" "${DIR}" opts "${OPTIONS}")
string(REPLACE "@OUT@" "${OUT}" opts "${opts}")
separate_arguments(opts UNIX_COMMAND "${opts}")
set(ENV{XDG_DATA_HOME} ${OUT}/data)
execute_process(COMMAND ${QEL} --trace --log-dir ${OUT}/logs ${opts} ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 120)
file(READ ${EXPECTED} expected)
if(NOT rc STREQUAL "${STATUS}")
  message(FATAL_ERROR "qel ${opts} ${MOVIE} exited with ${rc}, expected ${STATUS}\n${err}\n--- trace ---\n${out}")
endif()
if(NOT out STREQUAL expected)
  file(WRITE ${OUT}/trace.txt "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${OUT}/trace.txt OUTPUT_VARIABLE d)
  message(FATAL_ERROR "trace differs from ${EXPECTED}\n${d}\n--- stderr ---\n${err}")
endif()
