# Images embedded in text fields: the application movie TextImages loads
# TextImagesKid from the loopback HTTP peer, beside the image files in
# images/ (run_text_images.py; the expected lines are in TextImages.trace).
qel_content_extra_movie(text TextImages)
qel_content_extra_movie(text TextImagesKid)
qel_content_extra_movie(text TextImagesInput)
find_package(Python3 COMPONENTS Interpreter)
set(text_out ${CMAKE_CURRENT_BINARY_DIR}/content/text)
add_test(NAME content.text.TextImages
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_text_images.py $<TARGET_FILE:qel>
                 ${PROJECT_SOURCE_DIR}/tests/net/http_peer.py ${text_out}/TextImages.swf ${text_out}/TextImagesKid.swf
                 ${CMAKE_CURRENT_LIST_DIR}/images ${CMAKE_CURRENT_LIST_DIR}/TextImages.trace ${text_out}/TextImages.out
                 --frames 40 --end-on-trace done)
set_tests_properties(content.text.TextImages PROPERTIES TIMEOUT 120)
# The same owner with a kid whose images follow typing, scrolling and
# clicks on linked images (timed input beside it).
add_test(NAME content.text.TextImagesInput
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_text_images.py $<TARGET_FILE:qel>
                 ${PROJECT_SOURCE_DIR}/tests/net/http_peer.py ${text_out}/TextImages.swf ${text_out}/TextImagesInput.swf
                 ${CMAKE_CURRENT_LIST_DIR}/images ${CMAKE_CURRENT_LIST_DIR}/TextImagesInput.trace ${text_out}/TextImagesInput.out
                 --frames 300 --end-on-trace done --input ${CMAKE_CURRENT_LIST_DIR}/TextImagesInput.input)
set_tests_properties(content.text.TextImagesInput PROPERTIES TIMEOUT 120)
# A timeline-placed field of remote content shows the images of its text.
add_test(NAME content.text.PlacedImagesRemote
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_text_images.py $<TARGET_FILE:qel>
                 ${PROJECT_SOURCE_DIR}/tests/net/http_peer.py ${text_out}/TextImages.swf ${text_out}/PlacedImages.built.swf
                 ${CMAKE_CURRENT_LIST_DIR}/images ${CMAKE_CURRENT_LIST_DIR}/PlacedImages.trace ${text_out}/PlacedImages.out
                 --frames 60 --end-on-trace done)
set_tests_properties(content.text.PlacedImagesRemote PROPERTIES TIMEOUT 120)
