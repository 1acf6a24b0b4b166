# A movie packed with renderMode gpu, run for FRAMES and for MORE frames
# with every frame drawn (PNG) and the upload counter preloaded: the later
# frames, whose pictures stand still, upload no pixels, and the stage video
# plane's pictures are never converted to ARGB on the CPU.
#   cmake -DQEL=... -DQELPACK=... -DCOUNTER=libgpu_upload_counter.so -DMOVIE=a.swf
#         -DFRAMES=n -DMORE=m -DOUT=... -P StillUploads.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/PackGpuMovie.cmake)
pack_gpu_movie(${MOVIE} ${OUT} stilluploads)
set(ENV{LD_PRELOAD} ${COUNTER})
foreach(n ${FRAMES} ${MORE})
  file(MAKE_DIRECTORY ${OUT}/frames-${n})
  execute_process(COMMAND ${QEL} --frames ${n} --log-dir ${OUT}/logs-${n} --png-every 1 ${OUT}/frames-${n}
                          ${OUT}/app.bundle
                  RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 240)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qel ${n} frames: ${rc}\n${err}")
  endif()
  file(READ ${OUT}/logs-${n}/hostevents.txt events)
  if(NOT events MATCHES "stage drawn by the GPU renderer" OR events MATCHES "the GPU renderer declined")
    message(FATAL_ERROR "the GPU renderer did not draw every frame\n${events}")
  endif()
  # The GPU renderer draws the stage video plane's pictures from their
  # planes: none is made into ARGB pixels.
  if(events MATCHES "stage video picture was converted to ARGB")
    message(FATAL_ERROR "the stage video plane's pictures were converted on the CPU\n${events}")
  endif()
  if(NOT err MATCHES "uploads ([0-9]+)")
    message(FATAL_ERROR "no upload count (was the counter preloaded?)\n${err}")
  endif()
  set(uploads_${n} ${CMAKE_MATCH_1})
endforeach()
if(NOT uploads_${FRAMES} EQUAL uploads_${MORE} OR uploads_${FRAMES} EQUAL 0)
  message(FATAL_ERROR "${uploads_${FRAMES}} uploads in ${FRAMES} frames, ${uploads_${MORE}} in ${MORE}: "
                      "still pictures were uploaded again")
endif()
message(STATUS "${uploads_${FRAMES}} uploads in ${FRAMES} frames and in ${MORE}")
