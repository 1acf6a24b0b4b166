# Every movie packed with renderMode cpu and gpu, run for some frames with
# each frame written as PNG: the gpu frames must come from the GPU renderer
# and match the cpu frames within the stated tolerances (gpu_frame_compare);
# a movie whose frames the GPU renderer declines must give the cpu frames
# exactly; "mixed", a movie with some frames declined, must have both and
# match within the tolerances.
#   cmake -DQEL=... -DQELPACK=... -DCOMPARE=gpu_frame_compare
#         -DMOVIES="a.swf;b.swf" -DEXPECT="gpu;declined" -DFRAMES="n;m"
#         -DTOLERANCE="--interior 8 --edge 32 --edge-share 0.01" -DOUT=... -P GpuFrames.cmake
# Optional: INPUT, a timed input script both modes run with; EVENTS, a
# regular expression the gpu run's host event log must match; SAME, pairs
# of gpu frames ("3:6;4:9") that must be the same picture; SAME_CPU, such
# pairs of cpu frames; ARGS, more qel
# options both modes run with ("--camera;pattern"); GLES, the OpenGL ES
# version the gpu run's context has (2.0 without it).
cmake_minimum_required(VERSION 3.25)
set(plain [[<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.vexli.com/qel/application/2.7">
  <id>com.vexli.qel.tests.gpuframes</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>@CONTENT@</content><renderMode>@MODE@</renderMode></initialWindow>
</application>
]])
separate_arguments(tolerance UNIX_COMMAND "${TOLERANCE}")
file(REMOVE_RECURSE ${OUT})
list(LENGTH MOVIES count)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET MOVIES ${i} movie)
  list(GET EXPECT ${i} expect)
  list(GET FRAMES ${i} frames)
  get_filename_component(file ${movie} NAME)
  get_filename_component(name ${movie} NAME_WE)
  foreach(mode cpu gpu)
    set(d ${OUT}/${name}-${mode})
    file(MAKE_DIRECTORY ${d}/movies ${d}/frames)
    file(COPY ${movie} DESTINATION ${d}/movies)
    string(REPLACE "@CONTENT@" "${file}" xml "${plain}")
    string(REPLACE "@MODE@" "${mode}" xml "${xml}")
    file(WRITE ${d}/application.xml "${xml}")
    execute_process(COMMAND ${QELPACK} ${d}/application.xml ${d}/app.bundle --movies ${d}/movies
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qelpack ${name} ${mode}: ${rc}\n${err}")
    endif()
    set(ENV{XDG_DATA_HOME} ${d}/data)
    # An OpenGL ES 2.0 context, or the version GLES names (3.0: the
    # stage's targets multisampled).
    if(GLES)
      set(ENV{MESA_GLES_VERSION_OVERRIDE} ${GLES})
    else()
      set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
    endif()
    set(input "")
    if(INPUT)
      set(input --input ${INPUT})
    endif()
    execute_process(COMMAND ${QEL} --frames ${frames} --log-dir ${d}/logs --png-every 1 ${d}/frames ${input} ${ARGS}
                            ${d}/app.bundle
                    RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 240)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "qel ${name} ${mode}: ${rc}\n${err}")
    endif()
  endforeach()
  file(READ ${OUT}/${name}-gpu/logs/hostevents.txt events)
  if(EVENTS AND NOT events MATCHES "${EVENTS}")
    message(FATAL_ERROR "${name}: the host event log does not match ${EVENTS}\n${events}")
  endif()
  foreach(mode gpu cpu)
    set(pairs ${SAME})
    if(mode STREQUAL "cpu")
      set(pairs ${SAME_CPU})
    endif()
    foreach(pair IN LISTS pairs)
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 a)
      list(GET pair 1 b)
      foreach(f a b)
        string(LENGTH "${${f}}" n)
        math(EXPR n "5 - ${n}")
        string(REPEAT "0" ${n} zeros)
        set(${f} ${OUT}/${name}-${mode}/frames/frame-${zeros}${${f}}.png)
      endforeach()
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${a} ${b} RESULT_VARIABLE differ)
      if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${name}: ${mode} frames ${a} and ${b} differ")
      endif()
    endforeach()
  endforeach()
  if(expect STREQUAL "gpu" OR expect STREQUAL "mixed")
    if(NOT events MATCHES "stage drawn by the GPU renderer")
      message(FATAL_ERROR "${name}: the GPU renderer drew no frame\n${events}")
    endif()
    if(expect STREQUAL "gpu" AND events MATCHES "the GPU renderer declined")
      message(FATAL_ERROR "${name}: the GPU renderer did not draw every frame\n${events}")
    endif()
    if(expect STREQUAL "mixed" AND NOT events MATCHES "the GPU renderer declined")
      message(FATAL_ERROR "${name}: the GPU renderer was expected to decline some frames\n${events}")
    endif()
    execute_process(COMMAND ${COMPARE} ${tolerance} ${OUT}/${name}-cpu/frames ${OUT}/${name}-gpu/frames
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: gpu frames out of tolerance: ${err}")
    endif()
    message(STATUS "${name}: ${out}")
  else()
    if(NOT events MATCHES "the GPU renderer declined")
      message(FATAL_ERROR "${name}: the GPU renderer was expected to decline\n${events}")
    endif()
    file(GLOB frames RELATIVE ${OUT}/${name}-cpu/frames ${OUT}/${name}-cpu/frames/*.png)
    foreach(f IN LISTS frames)
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${name}-cpu/frames/${f}
                              ${OUT}/${name}-gpu/frames/${f} RESULT_VARIABLE differ)
      if(NOT differ EQUAL 0)
        message(FATAL_ERROR "${name} frame ${f}: a declined gpu frame differs from cpu")
      endif()
    endforeach()
    message(STATUS "${name}: declined, the software frames shown")
  endif()
endforeach()
