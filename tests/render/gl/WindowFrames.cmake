# Movies run headless and with --window on SDL's offscreen driver, each in
# its render mode: every frame is the same bytes both ways, and what the
# window shows after the last frame (read back from it) is that frame. The
# window's own drawing must stay out of the GL contexts the displays, the
# GPU renderer and Stage3D draw with.
#   cmake -DQEL=... -DQELPACK=... -DMOVIES="a.swf;b.swf" -DMODES="direct;gpu" -DOUT=... -P WindowFrames.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
list(LENGTH MOVIES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET MOVIES ${i} movie)
  list(GET MODES ${i} mode)
  get_filename_component(file ${movie} NAME)
  get_filename_component(name ${movie} NAME_WE)
  set(bundle ${OUT}/${name}-${mode})
  file(MAKE_DIRECTORY ${bundle}/movies)
  file(COPY ${movie} DESTINATION ${bundle}/movies)
  file(WRITE ${bundle}/application.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">
  <id>com.vexli.qel.tests.windowframes</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>${file}</content><renderMode>${mode}</renderMode></initialWindow>
</application>
")
  execute_process(COMMAND ${QELPACK} ${bundle}/application.xml ${bundle}/app.bundle --movies ${bundle}/movies
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack ${name}: ${rc}\n${err}")
  endif()
  set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
  foreach(run headless window)
    set(d ${bundle}/${run})
    file(MAKE_DIRECTORY ${d}/frames)
    set(ENV{XDG_DATA_HOME} ${d}/data)
    set(extra)
    unset(ENV{SDL_VIDEODRIVER})
    if(run STREQUAL "window")
      set(ENV{SDL_VIDEODRIVER} offscreen)
      set(extra --window --audio none --window-png ${d}/shown.png)
    endif()
    execute_process(COMMAND ${QEL} --frames 6 --log-dir ${d}/logs --png-every 1 ${d}/frames ${extra} ${bundle}/app.bundle
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
    unset(ENV{SDL_VIDEODRIVER})
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel ${name} ${mode} ${run}: ${rc}\n${err}")
    endif()
    file(READ ${d}/logs/hostevents.txt events)
    if(NOT events MATCHES "stage drawn through the display context")
      message(FATAL_ERROR "${name} ${mode} ${run}: the stage did not come from the GL display\n${events}")
    endif()
  endforeach()
  file(GLOB frames RELATIVE ${bundle}/headless/frames ${bundle}/headless/frames/*.png)
  list(LENGTH frames n)
  if(n EQUAL 0)
    message(FATAL_ERROR "${name}: no frames written")
  endif()
  list(SORT frames)
  foreach(f IN LISTS frames)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${bundle}/headless/frames/${f}
                            ${bundle}/window/frames/${f} RESULT_VARIABLE differ)
    if(NOT differ EQUAL 0)
      message(FATAL_ERROR "${name} ${mode} frame ${f}: drawn differently with a window")
    endif()
  endforeach()
  list(GET frames -1 lastFrame)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${bundle}/headless/frames/${lastFrame}
                          ${bundle}/window/shown.png RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name} ${mode}: the window does not show ${lastFrame}")
  endif()
  message(STATUS "${name} ${mode}: ${n} frames the same headless and in the window")
endforeach()
