# Each frame the window shows is redrawn only where something changed: every
# frame written while the movie plays (--png-every) must be the same bytes as
# the whole stage drawn again after that frame (--png of a run stopped there),
# in each render mode. A change that reaches no dirty region leaves a stale
# picture in the played frames.
#   cmake -DQEL=... -DQELPACK=... -DMOVIE=m.swf -DFRAMES=n -DMODES="cpu;gpu" -DOUT=... -P RedrawFrames.cmake
# Optional: INPUT, a timed input script every run follows. What a window (SDL's
# offscreen driver) shows after the last frame must be that whole stage too.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
get_filename_component(file ${MOVIE} NAME)
get_filename_component(name ${MOVIE} NAME_WE)
set(failed "")
set(input "")
if(INPUT)
  set(input --input ${INPUT})
endif()
foreach(mode IN LISTS MODES)
  set(d ${OUT}/${mode})
  file(MAKE_DIRECTORY ${d}/movies ${d}/played)
  file(COPY ${MOVIE} DESTINATION ${d}/movies)
  file(WRITE ${d}/application.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">
  <id>com.vexli.qel.tests.redrawframes</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>${file}</content><renderMode>${mode}</renderMode></initialWindow>
</application>
")
  execute_process(COMMAND ${QELPACK} ${d}/application.xml ${d}/app.bundle --movies ${d}/movies
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack ${name} ${mode}: ${rc}\n${err}")
  endif()
  set(ENV{XDG_DATA_HOME} ${d}/data)
  set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
  execute_process(COMMAND ${QEL} --frames ${FRAMES} --log-dir ${d}/logs --png-every 1 ${d}/played ${input} ${d}/app.bundle
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qel ${name} ${mode}: ${rc}\n${err}")
  endif()
  foreach(k RANGE 1 ${FRAMES})
    string(LENGTH "0000${k}" len)
    math(EXPR from "${len} - 5")
    string(SUBSTRING "0000${k}" ${from} 5 padded)
    set(played ${d}/played/frame-${padded}.png)
    if(NOT EXISTS ${played})
      message(FATAL_ERROR "${name} ${mode}: frame ${k} was not written")
    endif()
    execute_process(COMMAND ${QEL} --frames ${k} --log-dir ${d}/logs-${k} --png ${d}/whole-${k}.png ${input} ${d}/app.bundle
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel ${name} ${mode} --frames ${k}: ${rc}\n${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${played} ${d}/whole-${k}.png RESULT_VARIABLE same)
    if(NOT same EQUAL 0)
      list(APPEND failed "${mode} frame ${k}")
    endif()
  endforeach()
  set(ENV{SDL_VIDEODRIVER} offscreen)
  execute_process(COMMAND ${QEL} --frames ${FRAMES} --log-dir ${d}/logs-window --window --audio none
                          --window-png ${d}/window.png ${input} ${d}/app.bundle
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
  unset(ENV{SDL_VIDEODRIVER})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qel ${name} ${mode} --window: ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${d}/window.png ${d}/whole-${FRAMES}.png RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    list(APPEND failed "${mode} window")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${name}: played frames that differ from the whole stage drawn again: ${failed}")
endif()
