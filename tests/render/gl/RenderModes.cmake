# Every movie packed with renderMode cpu, direct and gpu, run for a few
# frames with each frame written as PNG: the pictures of the three modes are
# the same bytes (direct and gpu come back from the GL display).
#   cmake -DQEL=... -DQELPACK=... -DMOVIES="a.swf;b.swf" -DDESCRIPTORS="a.xml;-" -DOUT=... -P RenderModes.cmake
# A descriptor of "-" stands for a plain one. -DEXACT="direct" limits the
# byte comparison to those modes (gpu mode's own renderer is compared within
# tolerances by the GPU frame tests).
# Direct mode runs twice more: with --window on SDL's offscreen driver, where
# what the window shows after the last frame (read back from the window)
# must be the cpu picture of that frame; and with EGL unable to find a
# driver, where the software display draws the same pictures and the event
# log says so.
cmake_minimum_required(VERSION 3.25)
set(plain [[<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.vexli.com/qel/application/2.7">
  <id>com.vexli.qel.tests.rendermodes</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>@CONTENT@</content></initialWindow>
</application>
]])
if(NOT DEFINED EXACT)
  set(EXACT direct gpu)
endif()
file(REMOVE_RECURSE ${OUT})
list(LENGTH MOVIES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET MOVIES ${i} movie)
  list(GET DESCRIPTORS ${i} descriptor)
  get_filename_component(file ${movie} NAME)
  get_filename_component(name ${movie} NAME_WE)
  if(descriptor STREQUAL "-")
    string(REPLACE "@CONTENT@" "${file}" xml "${plain}")
  else()
    file(READ ${descriptor} xml)
  endif()
  foreach(run cpu direct gpu direct-window direct-noegl)
    string(REGEX REPLACE "-.*" "" mode ${run})
    set(d ${OUT}/${name}-${run})
    file(MAKE_DIRECTORY ${d}/movies ${d}/frames)
    file(COPY ${movie} DESTINATION ${d}/movies)
    string(REPLACE "</initialWindow>" "<renderMode>${mode}</renderMode></initialWindow>" modeXml "${xml}")
    file(WRITE ${d}/application.xml "${modeXml}")
    execute_process(COMMAND ${QELPACK} ${d}/application.xml ${d}/app.bundle --movies ${d}/movies
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qelpack ${name} ${mode}: ${rc}\n${err}")
    endif()
    set(ENV{XDG_DATA_HOME} ${d}/data)
    set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
    set(extra)
    unset(ENV{SDL_VIDEODRIVER})
    unset(ENV{__EGL_VENDOR_LIBRARY_FILENAMES})
    if(run STREQUAL "direct-window")
      set(ENV{SDL_VIDEODRIVER} offscreen)
      set(extra --window --window-png ${d}/shown.png)
    elseif(run STREQUAL "direct-noegl")
      set(ENV{__EGL_VENDOR_LIBRARY_FILENAMES} ${d}/no-such-vendor.json)
    endif()
    execute_process(COMMAND ${QEL} --frames 4 --log-dir ${d}/logs --png-every 1 ${d}/frames ${extra} ${d}/app.bundle
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
    unset(ENV{SDL_VIDEODRIVER})
    unset(ENV{__EGL_VENDOR_LIBRARY_FILENAMES})
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel ${name} ${run}: ${rc}\n${err}")
    endif()
    file(READ ${d}/logs/hostevents.txt events)
    if(run STREQUAL "direct-noegl")
      if(NOT events MATCHES "display context software \\(EGL")
        message(FATAL_ERROR "${name} ${run}: no event-log line for the missing EGL driver\n${events}")
      endif()
    elseif(NOT mode STREQUAL "cpu" AND NOT events MATCHES "stage drawn through the display context")
      message(FATAL_ERROR "${name} ${run}: the stage did not come from the GL display\n${events}")
    endif()
  endforeach()
  file(GLOB frames RELATIVE ${OUT}/${name}-cpu/frames ${OUT}/${name}-cpu/frames/*.png)
  list(LENGTH frames n)
  if(n EQUAL 0)
    message(FATAL_ERROR "${name}: no frames written")
  endif()
  list(SORT frames)
  list(GET frames -1 lastFrame)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}-cpu/frames/${lastFrame}
                          ${OUT}/${name}-direct-window/shown.png RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${name}: the window in direct mode does not show the cpu picture of ${lastFrame}")
  endif()
  foreach(f IN LISTS frames)
    foreach(mode IN LISTS EXACT ITEMS direct-window direct-noegl)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}-cpu/frames/${f}
                              ${OUT}/${name}-${mode}/frames/${f} RESULT_VARIABLE differ)
      if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${name} frame ${f}: ${mode} differs from cpu")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${name}: ${n} frames the same in cpu, ${EXACT}, the direct window and without EGL")
endforeach()
