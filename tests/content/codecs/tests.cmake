# Media made by ffmpeg, played through PlayMedia.swf by run_codec_movie.py:
# the pictures against ffmpeg's decode (PSNR, every frame shown) and the mix
# against ffmpeg's decode of the sound (SNR, at the rate the codec plays).
add_executable(codecs_check_sound ${CMAKE_CURRENT_LIST_DIR}/check_codec_sound.cpp)
target_link_libraries(codecs_check_sound PRIVATE qel_options)
add_dependencies(qel_content_movies codecs_check_sound)
qel_abc_block(NAME content_codecs_PlayMedia
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayMedia.as
  OUTPUT content/codecs/PlayMedia.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF content/codecs/PlayMedia.swf SWF_VERSION 13 DOCUMENT_CLASS PlayMedia)
add_dependencies(qel_content_movies qel_abc_content_codecs_PlayMedia)
# The movie the runner puts a timeline video character in.
qel_abc_block(NAME content_codecs_TimelineVideo
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimelineVideo.as
  OUTPUT content/codecs/TimelineVideo.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF content/codecs/TimelineVideo.swf SWF_VERSION 13 DOCUMENT_CLASS TimelineVideo)
add_dependencies(qel_content_movies qel_abc_content_codecs_TimelineVideo)
find_package(Python3 COMPONENTS Interpreter)
# One test a group of cases (run_codec_movie.py names them).
foreach(entry
    "H264;h264-baseline h264-main-bf0 h264-main-bf1 h264-main-bf3 h264-high-bf0 h264-high-bf3 h264-baseline-mp4 h264-high-bf3-mp4 h264-bt709 h264-full-range h264-bt709-full h264-100x60 h264-130x74 h264-422 h264-444"
    "Screen;screen screen2 screen-timeline screen2-timeline"
    "TimelineResume;sorenson-resume sorenson-stream-resume pcm-resume"
    "Sorenson;sorenson sorenson-timeline sorenson-qcif sorenson-cif sorenson-qvga sorenson-100x60 sorenson-400x226 sorenson-q31 sorenson-q1"
    "PcmAdpcm;pcm-22050 adpcm-11025 adpcm-44100 pcm-u8-11025 pcm-stereo-44100 adpcm-stereo-22050"
    "Nellymoser;nelly-44100 nelly-22050 nelly-11025 nelly-16000 nelly-8000 nelly-swf-stream"
    "Speech;alaw mulaw alaw-44 speex speex-b2 speex-fpp4 speex-dtx"
    "Mp3Aac;mp3-44100 mp3-22050 mp3-11025 mp3-8000 mp3-junk mp3-rates aac mp3-stereo aac-stereo aac-22050")
  list(GET entry 0 name)
  list(GET entry 1 cases)
  separate_arguments(cases UNIX_COMMAND "${cases}")
  add_test(NAME content.codecs.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_codec_movie.py $<TARGET_FILE:qel>
                   ${CMAKE_CURRENT_BINARY_DIR}/content/codecs/PlayMedia.swf $<TARGET_FILE:codecs_check_sound>
                   ${CMAKE_CURRENT_BINARY_DIR}/content/codecs/${name} ${cases})
  set_tests_properties(content.codecs.${name} PROPERTIES TIMEOUT 300)
endforeach()
