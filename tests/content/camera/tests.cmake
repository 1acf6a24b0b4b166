# Camera files written at build time (make_y4m.py) beside the camera movies,
# which name them as @OUT@/../<file>.
set(camera_files ${CMAKE_CURRENT_BINARY_DIR}/content/camera/motion.y4m)
add_custom_command(OUTPUT ${camera_files}
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/make_y4m.py ${CMAKE_CURRENT_BINARY_DIR}/content/camera
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_y4m.py
  COMMENT "Writing the camera test files")
add_custom_target(qel_camera_files DEPENDS ${camera_files})
add_dependencies(qel_content_movies qel_camera_files)

# The y4m camera against ffmpeg's decode of the same file, and camera files
# that cannot serve (check_camera_file.py).
qel_content_extra_movie(camera CameraFile)
add_test(NAME content.camera.CameraFile
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_camera_file.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/camera ${CMAKE_CURRENT_LIST_DIR})

# The real clock's rate check runs alone: on a loaded machine late ticks
# would cost it frames.
if(TEST content.camera.CameraRealRate)
  set_tests_properties(content.camera.CameraRealRate PROPERTIES RUN_SERIAL TRUE)
endif()
