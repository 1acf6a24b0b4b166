# qel_gpu_frames(<test name> <output folder> <tolerance>
#                [GLES <version>] [INPUT <script>] [EVENTS <regex>] [TIMEOUT <seconds>]
#                [SAME <gpu frame pairs>...] [SAME_CPU <cpu frame pairs>...] [ARGS <qel option>...]
#                MOVIES <movie> <frames> <renderer> [<movie> <frames> <renderer>...])
#
# A test that runs each movie in cpu and gpu mode for its number of frames
# and compares the frames within the tolerance (gpu_frame_compare's
# options); the renderer is what the gpu run's log must say drew the movie
# ("gpu", "declined" or "mixed"). Each movie is one row of the MOVIES table.
function(qel_gpu_frames name out tolerance)
  cmake_parse_arguments(PARSE_ARGV 3 G "" "GLES;INPUT;EVENTS;TIMEOUT" "SAME;SAME_CPU;ARGS;MOVIES")
  list(LENGTH G_MOVIES count)
  math(EXPR rest "${count} % 3")
  if(count EQUAL 0 OR NOT rest EQUAL 0)
    message(FATAL_ERROR "qel_gpu_frames(${name}): MOVIES takes rows of movie, frames and renderer")
  endif()
  set(movies)
  set(frames)
  set(expect)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR f "${i} + 1")
    math(EXPR e "${i} + 2")
    list(GET G_MOVIES ${i} movie)
    list(GET G_MOVIES ${f} frame)
    list(GET G_MOVIES ${e} renderer)
    list(APPEND movies ${movie})
    list(APPEND frames ${frame})
    list(APPEND expect ${renderer})
  endforeach()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DQELPACK=$<TARGET_FILE:qelpack>
                   -DCOMPARE=$<TARGET_FILE:gpu_frame_compare> "-DFRAMES=${frames}" "-DMOVIES=${movies}"
                   "-DEXPECT=${expect}" "-DTOLERANCE=${tolerance}" "-DGLES=${G_GLES}" "-DINPUT=${G_INPUT}"
                   "-DEVENTS=${G_EVENTS}" "-DSAME=${G_SAME}" "-DSAME_CPU=${G_SAME_CPU}" "-DARGS=${G_ARGS}"
                   -DOUT=${out}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/render/gpu/GpuFrames.cmake)
  if(G_TIMEOUT)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${G_TIMEOUT})
  endif()
endfunction()
