# Movies of this family play media over HTTP from nginx on a free loopback
# port, run through run_netstream_movie.py, which makes the media with ffmpeg
# and compares the trace with <Name>.trace (so the plain movie runner leaves
# them alone). A movie whose first line is "// clock: real" runs on the real
# clock. Movies named in netstream_wav_movies also have their mix
# compared with ffmpeg's decode of the sound they played.
# A support program of this family's tests, built with the content movies.
function(netstream_tool name source)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${source})
  target_link_libraries(${name} PRIVATE ${ARGN} qel_options)
  add_dependencies(qel_content_movies ${name})
endfunction()
netstream_tool(netstream_check_wav check_stream_wav.cpp)
# VP6 clips come from the test writer (ffmpeg writes no VP6); the runner
# finds the writer beside qel.
netstream_tool(netstream_make_vp6_clip make_vp6_clip.cpp)
set(netstream_wav_movies ProgressivePlay AppendPlay Mp4Play H264Play StageVideoSound ShownFrames HeavyScriptSound
    StreamVolume)
file(GLOB netstream_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.as)
find_package(Python3 COMPONENTS Interpreter)
foreach(src IN LISTS netstream_movies)
  get_filename_component(name ${src} NAME_WE)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}.trace)
    continue()
  endif()
  set(id content_netstream_${name})
  set(version 13)
  set(clock virtual)
  set(extra)
  file(STRINGS ${src} head LIMIT_COUNT 4)
  foreach(line IN LISTS head)
    if(line MATCHES "^// swf-version: ([0-9]+)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^// qel: (.*)$")
      # More options of qel; @HERE@ is this folder.
      string(REPLACE "@HERE@" "${CMAKE_CURRENT_LIST_DIR}" options "${CMAKE_MATCH_1}")
      separate_arguments(extra UNIX_COMMAND "${options}")
    elseif(line MATCHES "^// clock: real")
      set(clock real) # a server streams at its own pace
    endif()
  endforeach()
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/netstream/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/netstream/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  set(checker none)
  if(name IN_LIST netstream_wav_movies)
    set(checker $<TARGET_FILE:netstream_check_wav>)
  endif()
  add_test(NAME content.netstream.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_netstream_movie.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/${name}.out ${checker}
                   --clock ${clock} --seconds 30 --end-on-trace done ${extra})
  set_tests_properties(content.netstream.${name} PROPERTIES TIMEOUT 120)
endforeach()

# Publishing: the pattern camera and the tone microphone to nginx's live
# application, played back live by a second run and read back from nginx's
# recordings by ffmpeg (run_publish.py, check_published.cpp).
netstream_tool(netstream_check_published check_published.cpp qel_media_codecs)
qel_content_extra_movie(netstream PublishLive)
qel_content_extra_movie(netstream PlayLive)
add_test(NAME content.netstream.PublishLive
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_publish.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/PublishLive.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/PlayLive.swf
                 $<TARGET_FILE:netstream_check_published> ${CMAKE_CURRENT_LIST_DIR}
                 ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/PublishLive.out)
set_tests_properties(content.netstream.PublishLive PROPERTIES TIMEOUT 300)
if(QEL_SANITIZE)
  set_property(TEST content.netstream.PublishLive APPEND PROPERTY ENVIRONMENT QEL_SANITIZED=1)
endif()

# Live play from a real publisher, ffmpeg publishing with -re into nginx's
# live application, one movie and runner each:
# - FfmpegLive plays bars and a tone with buffer times 0 and 1 s
#   (run_ffmpeg_live.py compares the bars it shows with ffmpeg's);
# - LiveCatchUp plays a stream with sound and one without with more
#   buffered than their bufferTimeMax and sees the buffers shrink
#   (run_live_catchup.py);
# - LiveDelay plays with buffer times 0 and 1 s and measures each frame's
#   delay against the time the publisher started (run_live_delay.py).
foreach(entry FfmpegLive|run_ffmpeg_live.py LiveCatchUp|run_live_catchup.py LiveDelay|run_live_delay.py)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 runner)
  qel_content_extra_movie(netstream ${name})
  add_test(NAME content.netstream.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${runner} $<TARGET_FILE:qel>
                   ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/${name}.swf ${CMAKE_CURRENT_LIST_DIR}
                   ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/${name}.out)
  set_tests_properties(content.netstream.${name} PROPERTIES TIMEOUT 200)
endforeach()

# A large progressive download held in a temporary cache file (and, without
# one, in memory): run_large_download.py plays it from nginx at a limited
# rate and watches the player's resident memory.
qel_content_extra_movie(netstream LargeDownload)
add_test(NAME content.netstream.LargeDownload
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_large_download.py $<TARGET_FILE:qel>
                 $<TARGET_FILE:qelpack>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/LargeDownload.swf
                 ${CMAKE_CURRENT_LIST_DIR}/LargeDownload.wanted
                 ${CMAKE_CURRENT_BINARY_DIR}/content/netstream/LargeDownload.out)
set_tests_properties(content.netstream.LargeDownload PROPERTIES TIMEOUT 400)
if(QEL_SANITIZE)
  set_property(TEST content.netstream.LargeDownload APPEND PROPERTY ENVIRONMENT QEL_SANITIZED=1)
endif()
