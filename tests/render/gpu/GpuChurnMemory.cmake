# A movie that makes a new bitmap every frame, run in renderMode gpu with
# every frame drawn: the process's peak resident memory must stay under
# MAX_RSS_KB. Each frame's texture is dropped; the memory its store took
# must go back to the system, not pile up in the allocator.
#   cmake -DQEL=... -DQELPACK=... -DPEAK_RSS=hostile_peak_rss -DMOVIE=a.swf
#         -DFRAMES=n -DMAX_RSS_KB=k -DOUT=... -P GpuChurnMemory.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
include(${CMAKE_CURRENT_LIST_DIR}/PackGpuMovie.cmake)
file(MAKE_DIRECTORY ${OUT}/frames)
pack_gpu_movie(${MOVIE} ${OUT} gpuchurn)
# The allocator's own settings would hide the fault.
unset(ENV{MALLOC_MMAP_THRESHOLD_})
unset(ENV{MALLOC_TRIM_THRESHOLD_})
unset(ENV{MALLOC_TOP_PAD_})
unset(ENV{MALLOC_MMAP_MAX_})
unset(ENV{GLIBC_TUNABLES})
execute_process(COMMAND ${PEAK_RSS} ${OUT}/peak.txt ${QEL} --frames ${FRAMES} --log-dir ${OUT}/logs
                        --png-every 1 ${OUT}/frames ${OUT}/app.bundle
                RESULT_VARIABLE rc OUTPUT_VARIABLE trace ERROR_VARIABLE err TIMEOUT 600)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qel: ${rc}\n${err}")
endif()
file(READ ${OUT}/logs/hostevents.txt events)
if(NOT events MATCHES "stage drawn by the GPU")
  message(FATAL_ERROR "the GPU renderer did not draw the stage\n${events}")
endif()
file(GLOB drawn ${OUT}/frames/*.png)
list(LENGTH drawn count)
if(count LESS FRAMES)
  message(FATAL_ERROR "${count} of ${FRAMES} frames drawn")
endif()
file(STRINGS ${OUT}/peak.txt peak)
message(STATUS "peak resident memory ${peak} KB over ${FRAMES} frames")
if(peak GREATER MAX_RSS_KB)
  message(FATAL_ERROR "peak resident memory ${peak} KB over ${FRAMES} frames, more than ${MAX_RSS_KB} KB")
endif()
file(REMOVE_RECURSE ${OUT}/frames)
