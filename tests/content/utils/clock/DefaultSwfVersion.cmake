# The movie's header carries SWF 17, and qel starts it as root content
# (without its peer it traces its first line and the loads' errors).
file(READ ${MOVIE} head LIMIT 4 HEX)
if(NOT head MATCHES "^(46|43|5a)575311$")
  message(FATAL_ERROR "qelc wrote the header ${head}, not SWF 17")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{XDG_DATA_HOME} ${OUT}/data)
execute_process(COMMAND ${QEL} --trace --frames 2 --log-dir ${OUT}/logs ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0 OR err MATCHES "3311")
  message(FATAL_ERROR "qel refused the movie (exit ${rc}):\n${err}")
endif()
