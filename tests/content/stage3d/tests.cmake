# The stage pictures of content.stage3d.StageLayers: the Stage3D frame seen
# under the display list (check_layers.py reads them).
set_tests_properties(content.stage3d.StageLayers PROPERTIES FIXTURES_SETUP stage3d_layers)
add_test(NAME content.stage3d.StageLayersPictures
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_layers.py
                 ${CMAKE_CURRENT_BINARY_DIR}/content/stage3d/StageLayers.out/frames)
set_tests_properties(content.stage3d.StageLayersPictures PROPERTIES FIXTURES_REQUIRED stage3d_layers)
# Stage3D's telemetry: ResourceTelemetry, CallTelemetry and CollectedResources with the
# profiler peer attached.
add_test(NAME content.stage3d.Telemetry
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry.py $<TARGET_FILE:qel> $<TARGET_FILE:qelpack>
                 ${CMAKE_CURRENT_BINARY_DIR}/content/stage3d/ResourceTelemetry.swf ${PROJECT_SOURCE_DIR}/tests/diagnostics
                 ${CMAKE_CURRENT_BINARY_DIR}/content/stage3d/CallTelemetry.swf
                 ${CMAKE_CURRENT_BINARY_DIR}/content/stage3d/CollectedResources.swf)
# The presented Stage3D frames on the stage against their read-back drawn by
# the display list (check_presented.py reads them).
set_tests_properties(content.stage3d.PresentedFrames PROPERTIES FIXTURES_SETUP stage3d_presented)
add_test(NAME content.stage3d.PresentedFramesPictures
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_presented.py
                 ${CMAKE_CURRENT_BINARY_DIR}/content/stage3d/PresentedFrames.out/frames)
set_tests_properties(content.stage3d.PresentedFramesPictures PROPERTIES FIXTURES_REQUIRED stage3d_presented)
