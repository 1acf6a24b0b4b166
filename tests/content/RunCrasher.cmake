# Runs a damaged or hostile movie through qel: it must end with status 0 or 1
# (a clean run or a clear error), within the time-out, and the sanitizer
# build must report nothing.
#   cmake -DQEL=... -DMOVIE=... -DOPTIONS=... -DDIR=... -DOUT=... -P RunCrasher.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "@DIR@" "${DIR}" opts "${OPTIONS}")
string(REPLACE "@OUT@" "${OUT}" opts "${opts}")
separate_arguments(opts UNIX_COMMAND "${opts}")
set(ENV{XDG_DATA_HOME} ${OUT}/data)
# Leaks are not what these movies look for.
if(NOT DEFINED ENV{ASAN_OPTIONS})
  set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
execute_process(COMMAND ${QEL} --headless --clock virtual --trace --log-dir ${OUT}/logs ${opts} ${MOVIE}
                WORKING_DIRECTORY ${OUT}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 60)
if(NOT rc STREQUAL "0" AND NOT rc STREQUAL "1")
  message(FATAL_ERROR "qel ${opts} ${MOVIE} ended with ${rc}\n${err}")
endif()
if(err MATCHES "Sanitizer|runtime error:")
  message(FATAL_ERROR "qel ${opts} ${MOVIE}: sanitizer report\n${err}")
endif()
