# The microphone family's runs beside ffmpeg: the samples of a WAV file
# through "sampleData", and the loopback heard in the mix (WAV output).
find_package(Python3 COMPONENTS Interpreter)
foreach(name MicSamples MicLoopback MicLoopbackRates MicSpurts MicSpurtGaps MicSpanChange MicBusyFrames)
  qel_content_extra_movie(microphone ${name})
endforeach()
set(dir ${CMAKE_CURRENT_BINARY_DIR}/content/microphone)
add_test(NAME content.microphone.MicSamples
         COMMAND sh -c "${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_wav.py ${dir}/tones.wav && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_samples.py $<TARGET_FILE:qel> ${dir}/MicSamples.swf ${dir}/tones.wav ${dir}/MicSamples.out")
# Sound above half the capture rate, which a resampler must filter out.
add_test(NAME content.microphone.MicSamplesWide
         COMMAND sh -c "${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_wav.py ${dir}/wide.wav wide && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_samples.py $<TARGET_FILE:qel> ${dir}/MicSamples.swf ${dir}/wide.wav ${dir}/MicSamplesWide.out")
foreach(name MicLoopback MicLoopbackRates)
  add_test(NAME content.microphone.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_loopback.py $<TARGET_FILE:qel> ${dir}/${name}.swf ${dir}/${name}.wav)
endforeach()
# Talk spurts after long silences (the jitter buffer gives up on the missing
# packets meanwhile) heard whole in the mix.
add_test(NAME content.microphone.MicSpurts
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_spurts.py $<TARGET_FILE:qel> ${dir}/MicSpurts.swf ${dir}/spurts.wav ${dir}/MicSpurts.wav)
# Talk spurts after silences shorter and longer than the jitter buffer
# waits before it starts afresh, Speex and G.711.
add_test(NAME content.microphone.MicSpurtGaps
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_spurt_gaps.py $<TARGET_FILE:qel> ${dir}/MicSpurtGaps.swf ${dir}/spurtgaps.wav ${dir}/MicSpurtGaps.wav)
# Speex packets of one frame, then three, then one again.
add_test(NAME content.microphone.MicSpanChange
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_span_change.py $<TARGET_FILE:qel> ${dir}/MicSpanChange.swf ${dir}/spanchange.wav ${dir}/MicSpanChange.wav)
# The loopback's delay under a host that falls behind the real clock: the
# sound is heard by the player's clock.
add_test(NAME content.microphone.MicBusyFrames
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_busy_frames.py $<TARGET_FILE:qel> ${dir}/MicBusyFrames.swf ${dir}/MicBusyFrames.wav)
set_tests_properties(content.microphone.MicBusyFrames PROPERTIES TIMEOUT 240)
# A damaged file's message names it and what is wrong; a file cut short says what it uses.
add_test(NAME content.microphone.WavMessages
         COMMAND sh -c "$<TARGET_FILE:qel> --frames 2 --mic wav:${CMAKE_CURRENT_LIST_DIR}/damaged.wav ${dir}/NoMicrophone.swf 2>&1 >/dev/null | grep -q 'damaged.wav: its format chunk is cut short. no microphone' && $<TARGET_FILE:qel> --frames 2 --mic wav:${CMAKE_CURRENT_LIST_DIR}/truncated.wav ${dir}/NoMicrophone.swf 2>&1 >/dev/null | grep -q 'truncated.wav: the data chunk is cut short. its first 800 bytes are used' && ! $<TARGET_FILE:qel> --mic tone:x ${dir}/NoMicrophone.swf 2>/dev/null")
