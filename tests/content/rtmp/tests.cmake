# Movies of this family that talk to an RTMP server on a free loopback port,
# started by the test's runner: nginx with its RTMP module for server/Nginx*.as,
# the remoting gateway of tests/net/remoting for server/Remoting*.as, the
# application peer behind the RTMPT front of tests/net/rtmp/peers over HTTP
# for server/Rtmpt*.as and over HTTPS for server/Rtmps*.as, the application
# peer of tests/net/rtmp/peers for the other server/<Name>.as (reading slowly
# for server/AppSlow*.as), the misbehaving server of that folder for
# server/Hostile*.as.
# Each is compiled like the other movies (its trace in <Name>.trace, so the
# plain movie runner leaves it alone) and run through
# tests/net/rtmp/peers/run_movie_with_peer.py.

# One movie of a family: compiled from <folder>/<name>.as (its version from a
# first line "// swf-version: <n>", 13 by default) and run by the runner
# script of tests/net/rtmp/peers with the runner's arguments before the
# player's, comparing with <folder>/<name>.trace.
function(qel_rtmp_movie folder src runner)
  cmake_parse_arguments(M "" "" "RUNNER_ARGS;OPTIONS" ${ARGN})
  get_filename_component(name ${src} NAME_WE)
  set(id content_rtmp_${folder}_${name})
  file(STRINGS ${src} head LIMIT_COUNT 1)
  set(version 13)
  if(head MATCHES "^// swf-version: ([0-9]+)")
    set(version ${CMAKE_MATCH_1})
  endif()
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/rtmp/${folder}/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmp/${folder}/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  add_test(NAME content.rtmp.${folder}.${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/${runner} ${M_RUNNER_ARGS}
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/${folder}/${name}.swf
                   ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${folder}/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/${folder}/${name}.out ${M_OPTIONS})
  set_tests_properties(content.rtmp.${folder}.${name} PROPERTIES TIMEOUT 90)
endfunction()

find_package(Python3 COMPONENTS Interpreter)
# The movies checked by their sound as well, each with its check.
set(rtmp_wav_checks AppSpeexLoss check_speex_loss.py AppSpeexDtx check_speex_dtx.py
    AppSpeexSpurts check_speex_spurts.py AppLiveVolume check_live_volume.py
    AppSwitchSound check_switch_sound.py AppG711Jitter check_g711_jitter.py
    AppG711Pair check_g711_pair.py)
file(GLOB rtmp_server_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/server/*.as)
foreach(src IN LISTS rtmp_server_movies)
  get_filename_component(name ${src} NAME_WE)
  set(peer app)
  # A tunnel movie waits for the tunnel's request time-out of 10 s.
  set(seconds 20)
  if(name MATCHES "^Rtmp[ts]")
    set(seconds 45)
  endif()
  if(name MATCHES "^Nginx")
    set(peer nginx)
  elseif(name MATCHES "^AppHttp")
    set(peer apphttp)
  elseif(name MATCHES "^Hostile")
    set(peer hostile)
    set(seconds 60)
    if(QEL_SANITIZE)
      set(seconds 150)
    endif()
  elseif(name MATCHES "^AppSlow")
    set(peer slow)
  elseif(name MATCHES "^Remoting")
    set(peer remoting)
  elseif(name MATCHES "^Rtmpt")
    set(peer rtmpt)
  elseif(name MATCHES "^Rtmps")
    set(peer rtmps)
  endif()
  # A publishing movie sends the pattern camera, to a slow peer for long.
  set(camera)
  if(name MATCHES "Publish$")
    set(camera --camera pattern)
    set(seconds 100)
  endif()
  # A movie checked by its sound as well writes the mix to <Name>.wav,
  # which its check (rtmp_wav_checks) reads after it.
  set(wav)
  set(wav_file ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/server/${name}.wav)
  list(FIND rtmp_wav_checks ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET rtmp_wav_checks ${at} wav_check)
    set(wav --audio wav:${wav_file})
  endif()
  qel_rtmp_movie(server ${src} run_movie_with_peer.py RUNNER_ARGS ${peer}
                 OPTIONS --clock real --seconds ${seconds} --end-on-trace done ${camera} ${wav})
  if(wav)
    # The peer sends the sound at once and the jitter buffer's losses and
    # catch-up follow the real clock: beside a full test run the player can
    # fall behind its own schedule, so these run alone.
    set_tests_properties(content.rtmp.server.${name} PROPERTIES FIXTURES_SETUP rtmp_wav_${name} RUN_SERIAL TRUE)
    add_test(NAME content.rtmp.server.${name}.wav
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${wav_check} ${wav_file})
    set_tests_properties(content.rtmp.server.${name}.wav PROPERTIES FIXTURES_REQUIRED rtmp_wav_${name})
  endif()
  if(name MATCHES "Publish$")
    set_tests_properties(content.rtmp.server.${name} PROPERTIES TIMEOUT 150)
  endif()
  if(name MATCHES "^Hostile")
    # The player's peak memory is checked in the release build only (the
    # sanitizers' own memory would count).
    if(QEL_SANITIZE)
      set_tests_properties(content.rtmp.server.${name} PROPERTIES TIMEOUT 180)
    else()
      set_tests_properties(content.rtmp.server.${name} PROPERTIES ENVIRONMENT "QEL_PEAK_MB=400")
    endif()
  endif()
endforeach()

# Shared-object movies run twice in one storage folder by
# tests/net/rtmp/peers/run_sol_movie.py, which reads their ".sol" files with a
# reader of its own between the runs. One frame each, or the qel options of a
# first line "// qel: <options>" (a movie that spreads its work over frames).
file(GLOB rtmp_sol_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sol/*.as)
foreach(src IN LISTS rtmp_sol_movies)
  file(STRINGS ${src} head LIMIT_COUNT 1)
  set(sol_opts --frames 1)
  if(head MATCHES "^// qel: (.*)$")
    separate_arguments(sol_opts UNIX_COMMAND "${CMAKE_MATCH_1}")
  endif()
  qel_rtmp_movie(sol ${src} run_sol_movie.py OPTIONS ${sol_opts})
endforeach()

# Movies of two SWFs of one application (the movie and a copy of it as
# <Name>Child.swf), run three times in one storage folder by
# tests/net/rtmp/peers/run_sol_movie.py, which stores a file of the layout of
# earlier versions after the first run.
file(GLOB rtmp_app_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/apps/*.as)
foreach(src IN LISTS rtmp_app_movies)
  get_filename_component(name ${src} NAME_WE)
  qel_rtmp_movie(apps ${src} run_sol_movie.py RUNNER_ARGS --child ${name}Child.swf
                 OPTIONS --clock real --seconds 20 --end-on-trace done)
endforeach()

# Route movies run in a network namespace of their own (fixed fallback ports,
# an address only tinyproxy reaches) by tests/net/rtmp/peers/run_movie_in_netns.py.
file(GLOB rtmp_route_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/routes/*.as)
foreach(src IN LISTS rtmp_route_movies)
  qel_rtmp_movie(routes ${src} run_movie_in_netns.py OPTIONS --clock real --seconds 45 --end-on-trace done)
endforeach()

# Movies of remote shared objects kept on the device, run twice against one
# application peer in one storage folder by
# tests/net/rtmp/peers/run_sol_movie.py, which reads their ".sor" files.
file(GLOB rtmp_stored_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/stored/*.as)
foreach(src IN LISTS rtmp_stored_movies)
  qel_rtmp_movie(stored ${src} run_sol_movie.py RUNNER_ARGS --with-peer OPTIONS --clock real --seconds 20 --end-on-trace done)
endforeach()

# Movies run in two players at once against one application peer by
# tests/net/rtmp/peers/run_movie_pair.py (each player's role in "role.txt").
file(GLOB rtmp_pair_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pair/*.as)
foreach(src IN LISTS rtmp_pair_movies)
  qel_rtmp_movie(pair ${src} run_movie_pair.py OPTIONS --clock real --seconds 30 --end-on-trace done)
endforeach()

# When answers reach script: one movie of calls made one after another, run
# on the real clock against the application peer (straight and through the
# RTMPT front) and against nginx (answers
# come between frames, as soon as the socket has them) and on the virtual
# clock (only a frame's timer pass polls: the run repeats exactly; the
# virtual clock does not wait for sockets, so a round trip takes some
# frames, many on a loaded machine: the frame limit is far off).
if(Python3_FOUND)
  set(frames_movie ${CMAKE_CURRENT_LIST_DIR}/frames/CallsBetweenFrames.as)
  qel_rtmp_movie(frames ${frames_movie} run_movie_with_peer.py RUNNER_ARGS app
                 OPTIONS --clock real --seconds 30 --end-on-trace done)
  foreach(variant IN ITEMS "CallsBetweenFramesNginx;nginx;--clock;real;--seconds;30"
                           "CallsBetweenFramesRtmpt;rtmpt;--clock;real;--seconds;30"
                           "CallsOnTheVirtualClock;app;--frames;20000")
    list(POP_FRONT variant test peer)
    add_test(NAME content.rtmp.frames.${test}
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_movie_with_peer.py ${peer}
                     $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/frames/CallsBetweenFrames.swf
                     ${CMAKE_CURRENT_LIST_DIR}/frames/${test}.trace
                     ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/frames/${test}.out ${variant} --end-on-trace done)
    set_tests_properties(content.rtmp.frames.${test} PROPERTIES TIMEOUT 90)
  endforeach()
endif()

# The AMF0 bytes of Amf0Arrays.expected decoded by the Python reader of the
# test peers, against the members the movie listed beside them.
add_test(NAME content.rtmp.Amf0ArraysPythonReader
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/check_amf0_arrays.py
                 ${CMAKE_CURRENT_LIST_DIR}/Amf0Arrays.expected)
