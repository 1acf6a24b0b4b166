# Every movie packed with renderMode cpu, direct and gpu, run for a few
# frames with each frame written as PNG: the pictures of the three modes are
# the same bytes (direct and gpu come back from the GL display).
#   cmake -DQEL=... -DQELPACK=... -DMOVIES="a.swf;b.swf" -DDESCRIPTORS="a.xml;-" -DOUT=... -P RenderModes.cmake
# A descriptor of "-" stands for a plain one. -DEXACT="direct" limits the
# byte comparison to those modes (gpu mode's own renderer is compared within
# tolerances by the GPU frame tests).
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
  foreach(mode cpu direct gpu)
    set(d ${OUT}/${name}-${mode})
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
    execute_process(COMMAND ${QEL} --frames 4 --log-dir ${d}/logs --png-every 1 ${d}/frames ${d}/app.bundle
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 120)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel ${name} ${mode}: ${rc}\n${err}")
    endif()
    file(READ ${d}/logs/hostevents.txt events)
    if(NOT mode STREQUAL "cpu" AND NOT events MATCHES "stage drawn through the display context")
      message(FATAL_ERROR "${name} ${mode}: the stage did not come from the GL display\n${events}")
    endif()
  endforeach()
  file(GLOB frames RELATIVE ${OUT}/${name}-cpu/frames ${OUT}/${name}-cpu/frames/*.png)
  list(LENGTH frames n)
  if(n EQUAL 0)
    message(FATAL_ERROR "${name}: no frames written")
  endif()
  foreach(f IN LISTS frames)
    foreach(mode IN LISTS EXACT)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}-cpu/frames/${f}
                              ${OUT}/${name}-${mode}/frames/${f} RESULT_VARIABLE differ)
      if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${name} frame ${f}: ${mode} differs from cpu")
      endif()
    endforeach()
  endforeach()
  message(STATUS "${name}: ${n} frames the same in cpu and ${EXACT}")
endforeach()
