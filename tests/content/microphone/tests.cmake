# The microphone family's runs beside ffmpeg: the samples of a WAV file
# through "sampleData", and the loopback heard in the mix (WAV output).
find_package(Python3 COMPONENTS Interpreter)
foreach(name MicSamples MicLoopback)
  qel_content_extra_movie(microphone ${name})
endforeach()
set(dir ${CMAKE_CURRENT_BINARY_DIR}/content/microphone)
add_test(NAME content.microphone.MicSamples
         COMMAND sh -c "${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_wav.py ${dir}/tones.wav && ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_samples.py $<TARGET_FILE:qel> ${dir}/MicSamples.swf ${dir}/tones.wav ${dir}/MicSamples.out")
add_test(NAME content.microphone.MicLoopback
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_loopback.py $<TARGET_FILE:qel> ${dir}/MicLoopback.swf ${dir}/MicLoopback.wav)
