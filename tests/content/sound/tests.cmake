# The sound family's mixes: each movie runs again with its mix written to a
# WAV file, which the checker compares with the mix its sounds must give.
add_executable(sound_check_wav ${CMAKE_CURRENT_LIST_DIR}/check_wav.cpp)
target_include_directories(sound_check_wav PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(sound_check_wav PRIVATE qel_options)
add_dependencies(qel_content_movies sound_check_wav)
# Name, qel frames, the frames of the WAV (the virtual clock's time after the
# frames, times 44.1: ticks fall on whole milliseconds, so 12 frames at 24
# per second end at 501 ms) and the movie's suffix (built by movies.cpp or
# compiled alone).
foreach(entry "EventSounds;12;22094;built.swf" "NestedTransforms;6;11025;built.swf" "ScriptSpriteTransform;6;11025;built.swf"
              "RootSoundTransform;12;22094;built.swf" "SoundTiming;12;22094;built.swf" "RemovedClipSound;12;22094;built.swf" "ScriptSounds;20;36779;built.swf" "StreamSound;20;35280;built.swf" "StreamLateSound;20;35280;built.swf"
              "DynamicSound;250;459390;swf" "PcmRates;16;29415;swf")
  list(GET entry 0 name)
  list(GET entry 1 frames)
  list(GET entry 2 wavFrames)
  list(GET entry 3 suffix)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.wav)
  add_test(NAME content.sound.${name}.mix
           COMMAND sh -c "$<TARGET_FILE:qel> --frames ${frames} --audio wav:${out} ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.${suffix} > /dev/null && $<TARGET_FILE:sound_check_wav> ${name} ${out} ${wavFrames}")
endforeach()
# The paced stream: its WAV block by block, and the frames of its trace
# against the block sounding at their time.
set(out ${CMAKE_CURRENT_BINARY_DIR}/content/sound/StreamPacing.wav)
set(trace ${CMAKE_CURRENT_BINARY_DIR}/content/sound/StreamPacing.pacing.out)
add_test(NAME content.sound.StreamPacing.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --trace --frames 1850 --audio wav:${out} ${CMAKE_CURRENT_BINARY_DIR}/content/sound/StreamPacing.built.swf > ${trace} && $<TARGET_FILE:sound_check_wav> StreamPacing ${out} 2759602 ${trace}")
# The sounds SoundDataFreed makes and drops hold 150 MB of samples in all:
# kept, they would pass the limit. (The sanitizer's quarantine keeps freed
# memory for a while, so only the plain build measures.)
if(NOT QEL_SANITIZE)
  set(rss ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundDataFreed.rss)
  add_test(NAME content.sound.SoundDataFreed.memory
           COMMAND sh -c "/usr/bin/time -f %M -o ${rss} $<TARGET_FILE:qel> --frames 40 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundDataFreed.swf > /dev/null && test $(cat ${rss}) -lt 100000")
endif()
find_package(Python3 COMPONENTS Interpreter)
# The movies these tests run beside a server, the child UnloadStops loads
# beside itself, and the movies checked by scripts of their own.
foreach(name SoundLoad SoundAccess SoundAccessChild UnloadStopsChild Id3Cases MixerAccess MixerAccessChild StreamChildLoad StreamChildRate
             SlowSoundBuffering ExtractMp3 LoopEvents)
  qel_abc_block(NAME content_sound_${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.as
    OUTPUT content/sound/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/sound/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_content_sound_${name})
endforeach()
add_dependencies(qel_content_movies netstream_check_wav)
# Sound.load over HTTP, beside nginx (run_sound_load.py): the trace and the
# mix of the loaded MP3 against ffmpeg's decode.
add_test(NAME content.sound.SoundLoad
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_sound_load.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundLoad.swf
                 ${CMAKE_CURRENT_LIST_DIR}/SoundLoad.trace ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundLoad.out
                 $<TARGET_FILE:netstream_check_wav> --seconds 30 --end-on-trace done)
set_tests_properties(content.sound.SoundLoad PROPERTIES TIMEOUT 120)
# The MP3 stream sound: its mix against ffmpeg's decode of the MP3 the
# movie was made from.
set(dir ${CMAKE_CURRENT_BINARY_DIR}/content/sound)
add_test(NAME content.sound.Mp3Stream.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 120 --audio wav:${dir}/Mp3Stream.wav ${dir}/Mp3Stream.built.swf > /dev/null && ffmpeg -hide_banner -loglevel error -y -i ${dir}/Mp3Stream.mp3 -f s16le -ac 2 -ar 44100 ${dir}/Mp3Stream.raw < /dev/null && $<TARGET_FILE:netstream_check_wav> ${dir}/Mp3Stream.wav ${dir}/Mp3Stream.raw")
# The Speex event sound: its mix against ffmpeg's decode of the packets the
# movie was made from, made 44.1 kHz stereo by ffmpeg at full level in both
# channels (40 dB: the decoder interpolates its 16 kHz linearly).
add_test(NAME content.sound.SpeexEvent.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 48 --audio wav:${dir}/SpeexEvent.wav ${dir}/SpeexEvent.built.swf > /dev/null && ffmpeg -hide_banner -loglevel error -y -c:a libspeex -i ${dir}/SpeexEvent.flv -af 'pan=stereo|c0=c0|c1=c0' -f s16le -ar 44100 ${dir}/SpeexEvent.raw < /dev/null && $<TARGET_FILE:sound_check_wav> SpeexEvent ${dir}/SpeexEvent.wav 88244 ${dir}/SpeexEvent.raw")
# Who may read a loaded sound (run_sound_access.py): a root movie of the
# application loads a child from the server, whose sounds come from another
# name of the same server.
add_test(NAME content.sound.SoundAccess
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_sound_access.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundAccess.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundAccessChild.swf
                 ${CMAKE_CURRENT_LIST_DIR}/SoundAccess.trace ${CMAKE_CURRENT_BINARY_DIR}/content/sound/SoundAccess.out)
set_tests_properties(content.sound.SoundAccess PROPERTIES TIMEOUT 120)
# The ID3 tags script reads from files Sound.load takes from nginx
# (run_id3_cases.py): mutagen's tags against mutagen's reading, and
# hand-made tags for the reader's rules.
add_test(NAME content.sound.Id3Cases
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_id3_cases.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/sound/Id3Cases.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/Id3Cases.out)
set_tests_properties(content.sound.Id3Cases PROPERTIES TIMEOUT 120)
# What a Sound reports by the content's SWF version, beside nginx
# (../security/run_served_movie.py): the same rules compiled for SWF 9 and
# for SWF 13, with a minute of a 22050 Hz MP3 to load (longer than the
# blocks a load hands over).
set(tone ${CMAKE_CURRENT_BINARY_DIR}/content/sound/tone22050.mp3)
add_custom_command(OUTPUT ${tone}
  COMMAND ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=f=440:d=60 -ac 1 -ar 22050
          -c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 ${tone} < /dev/null
  COMMENT "Writing content/sound/tone22050.mp3")
add_custom_target(content_sound_tone DEPENDS ${tone})
add_dependencies(qel_content_movies content_sound_tone)
foreach(version 9 13)
  set(name SoundVersions${version})
  qel_abc_block(NAME content_sound_${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.as ${CMAKE_CURRENT_LIST_DIR}/SoundVersionRules.as
    OUTPUT content/sound/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/sound/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_content_sound_${name})
  add_test(NAME content.sound.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/../security/run_served_movie.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/${name}.trace ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.out
                   ${tone} -- --frames 200)
  set_tests_properties(content.sound.${name} PROPERTIES TIMEOUT 120)
endforeach()
# A paused player's sounds (SoundPause, paused by the input script): its mix
# holds the sine, a silence as long as the pause, and the sine on from the
# sample where it stopped.
add_test(NAME content.sound.SoundPause.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 100 --input ${CMAKE_CURRENT_LIST_DIR}/pause.txt --audio wav:${dir}/SoundPause.wav ${dir}/SoundPause.swf > /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_pause.py ${dir}/SoundPause.wav")
# An audio interruption (SoundInterruption, raised by the input script)
# halts the output until its end restarts it: the same shape of mix, a
# silence as long as the interruption between the two parts of the sine.
add_test(NAME content.sound.SoundInterruption.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 100 --input ${CMAKE_CURRENT_LIST_DIR}/interruption.txt --audio wav:${dir}/SoundInterruption.wav ${dir}/SoundInterruption.swf > /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_pause.py ${dir}/SoundInterruption.wav")
# A variant of a built movie: the family's movies.cpp writes movie `variant`
# around the block `abc` (the code of the movie of that name).
function(sound_variant_movie variant abc)
  set(movie ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${variant}.built.swf)
  add_custom_command(OUTPUT ${movie}
    COMMAND content_sound_movies ${variant} ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${abc}.abc ${movie} 13
    DEPENDS content_sound_movies ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${abc}.abc
    COMMENT "Building movie sound/${variant}")
  add_custom_target(qel_movie_content_sound_${variant} DEPENDS ${movie})
  add_dependencies(qel_movie_content_sound_${variant} qel_abc_content_sound_${abc})
  add_dependencies(qel_content_movies qel_movie_content_sound_${variant})
endfunction()
# Whose sounds the mixer's script members reach (run_mixer_access.py): the
# application's movie, with a timeline sound (an event sound, or a stream
# sound), loads a child from the server.
foreach(variant MixerAccess MixerAccessStream)
  set(movie ${dir}/${variant}.built.swf)
  sound_variant_movie(${variant} MixerAccess)
  add_test(NAME content.sound.${variant}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_mixer_access.py
                   $<TARGET_FILE:qel> ${movie} ${dir}/MixerAccessChild.swf
                   ${CMAKE_CURRENT_LIST_DIR}/MixerAccess.trace ${dir}/${variant}.out)
  set_tests_properties(content.sound.${variant} PROPERTIES TIMEOUT 120)
endforeach()
# The SDL audio device gives the sink's PCM: EventSounds played in a window
# on the real clock through SDL's disk driver (no sound card needed) against
# its WAV on the virtual clock, equal from their first sounding frame to
# their last (check_device_pcm.py): the device never ran dry inside the
# sound. The second run has sixteen busy loops beside it, as a loaded
# machine would (its ticks and pictures come late).
add_test(NAME content.sound.EventSounds.device
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_device_pcm.py --run $<TARGET_FILE:qel>
                 ${dir}/EventSounds.built.swf ${dir} EventSounds.device)
add_test(NAME content.sound.EventSounds.deviceLoaded
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_device_pcm.py --run $<TARGET_FILE:qel>
                 ${dir}/EventSounds.built.swf ${dir} EventSounds.loaded 16)
# The libraries SDL loads keep allocations past exit that are not ours. The
# device plays on the real clock: a main thread held back longer than the
# device's lead (about 130 ms) by other tests starves it, so these two run
# alone.
set_tests_properties(content.sound.EventSounds.device content.sound.EventSounds.deviceLoaded PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" RUN_SERIAL TRUE)
# A loaded child's stream sound outruns its download from a slow loopback
# peer (run_slow_peer.py): frames, timers and the load go on while the
# stream waits for data.
# With no buffer time the child's stream waits for data again and again;
# another loaded movie, with no stream, follows the frames played (the
# stream's while it plays, the timer's while it waits), keeps its rate and
# moves one frame at every enterFrame.
# A Sound loading from the same peer runs short while it plays: it buffers
# (isBuffering true, its position held) until its buffer time has come.
# The other movie's frame rate is measured on the real clock: unoptimised
# on a loaded machine it falls short, so only the release build measures it.
set(slow_peer_tests StreamChildLoad StreamChildRate SlowSoundBuffering)
if(QEL_SANITIZE)
  list(REMOVE_ITEM slow_peer_tests StreamChildRate)
endif()
foreach(name IN LISTS slow_peer_tests)
  add_test(NAME content.sound.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_slow_peer.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/${name}.trace ${CMAKE_CURRENT_BINARY_DIR}/content/sound/${name}.out)
  set_tests_properties(content.sound.${name} PROPERTIES TIMEOUT 120)
endforeach()
# The sound transforms of the root, of a sprite it places and of the mixer
# on the sounds of both timelines (check_transforms.py reads the WAV).
add_test(NAME content.sound.SoundTransforms.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 6 --audio wav:${dir}/SoundTransforms.wav ${dir}/SoundTransforms.built.swf > /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_transforms.py ${dir}/SoundTransforms.wav")
# The G.711 event sounds against ffmpeg's decode of their codes, sample for
# sample after the concealer's delay (check_g711.py).
add_test(NAME content.sound.G711Events.mix
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 12 --audio wav:${dir}/G711Events.wav ${dir}/G711Events.built.swf > /dev/null && ffmpeg -hide_banner -loglevel error -y -f alaw -ar 44100 -ac 1 -i ${dir}/G711Events.alaw -f s16le ${dir}/G711Events.alaw.raw < /dev/null && ffmpeg -hide_banner -loglevel error -y -f mulaw -ar 44100 -ac 1 -i ${dir}/G711Events.mulaw -f s16le ${dir}/G711Events.mulaw.raw < /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_g711.py ${dir}/G711Events.wav ${dir}/G711Events.alaw.raw ${dir}/G711Events.mulaw.raw")
# Event sounds of the codings ffmpeg writes, each in its own movie
# (FfmpegEvents' variants), against ffmpeg's decode of its file
# (check_ffmpeg_event.py).
foreach(entry "Pcm16;raw" "Pcm8;u8" "Adpcm;flv" "Nellymoser;flv" "Mp3;mp3")
  list(GET entry 0 kind)
  list(GET entry 1 ext)
  set(variant FfmpegEvents${kind})
  set(movie ${dir}/FfmpegEvents.built.swf)
  if(NOT kind STREQUAL "Pcm16")
    set(movie ${dir}/${variant}.built.swf)
    sound_variant_movie(${variant} FfmpegEvents)
  endif()
  add_test(NAME content.sound.${variant}.mix
           COMMAND sh -c "$<TARGET_FILE:qel> --frames 16 --audio wav:${dir}/${variant}.wav ${movie} > /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_ffmpeg_event.py ${kind} ${dir}/${variant}.wav ${dir}/FfmpegEvents${kind}.${ext}")
endforeach()
# A SWF ffmpeg writes with an 11025 Hz MP3 stream sound (some frames
# without a block) against ffmpeg's decode of its stream (check_ffmpeg_swf.py).
add_test(NAME content.sound.FfmpegSwfStream.mix
         COMMAND sh -c "ffmpeg -hide_banner -loglevel error -y -f lavfi -i color=c=blue:s=64x48:r=25:d=3 -f lavfi -i \"aevalsrc=0.4*sin(2*PI*300*t)+0.2*sin(2*PI*1500*t*t):d=3:s=11025\" -c:v flv1 -c:a libmp3lame -b:a 64k -ac 1 -f swf ${dir}/FfmpegSwfStream.swf < /dev/null && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_ffmpeg_swf.py $<TARGET_FILE:qel> ${dir}/FfmpegSwfStream.swf ${dir}/FfmpegSwfStream.wav 11025 60")
# A looping timeline whose MP3 stream blocks run to its End tag, played
# twice at three rates: both passes whole and end to end against ffmpeg's
# decode, and a stream with frames without a block in the middle, each piece
# between its gaps against the decode (check_looping_stream.py writes the
# movies).
add_test(NAME content.sound.LoopingStream.mix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_looping_stream.py $<TARGET_FILE:qel> ${dir}/LoopingStream)
# Event sounds beside a stream that runs to its last frame: the next pass's
# start when the timeline begins that pass (stopped on its last frame, sent
# back to its first, looping), and StartSound2 beside a stream, also on the
# real clock through SDL's disk driver, alone as the other device tests
# (check_loop_events.py writes the movies).
qel_abc_block(NAME content_sound_StreamStartSound2
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StreamStartSound2.as ${CMAKE_CURRENT_LIST_DIR}/StreamBeep.as
  OUTPUT content/sound/StreamStartSound2.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF content/sound/StreamStartSound2.swf SWF_VERSION 13 DOCUMENT_CLASS StreamStartSound2)
add_dependencies(qel_content_movies qel_abc_content_sound_StreamStartSound2)
add_test(NAME content.sound.LoopEvents.mix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_loop_events.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/LoopEvents.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/StreamStartSound2.swf ${dir}/LoopEvents)
add_test(NAME content.sound.LoopEvents.device
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_loop_events.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/LoopEvents.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/sound/StreamStartSound2.swf ${dir}/LoopEventsDevice device)
set_tests_properties(content.sound.LoopEvents.device PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0" RUN_SERIAL TRUE)
# Sound.extract of two MP3s beside the movie against ffmpeg's float decode
# (check_extract.py).
set(extracted "")
foreach(entry "44;44100" "22;22050")
  list(GET entry 0 tag)
  list(GET entry 1 rate)
  set(mp3 ${dir}/extract${tag}.mp3)
  add_custom_command(OUTPUT ${mp3}
    COMMAND ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*900*t*(1+t)):d=1.5:s=${rate}"
            -c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 ${mp3}
    COMMENT "Writing content/sound/extract${tag}.mp3" VERBATIM)
  list(APPEND extracted ${mp3})
endforeach()
add_custom_target(content_sound_extract DEPENDS ${extracted})
add_dependencies(qel_content_movies content_sound_extract)
add_test(NAME content.sound.ExtractMp3
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_extract.py $<TARGET_FILE:qel> ${dir}/ExtractMp3.swf)
# SoundMixer.stopAll beside a live stream: the stream plays on.
add_test(NAME content.sound.LiveStopAll.mix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_live_stop.py $<TARGET_FILE:qel> ${dir}/LiveStopAll.swf ${dir}/LiveStopAll.wav)
# A live stream's transforms, the mix's and its own, on its own output.
add_test(NAME content.sound.LivePan.mix
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_live_pan.py $<TARGET_FILE:qel> ${dir}/LivePan.swf ${dir}/LivePan.wav)
