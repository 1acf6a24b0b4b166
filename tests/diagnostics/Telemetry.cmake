# A movie of the telemetry tests, its document class CLASS in CLASS.as.
function(telemetry_movie CLASS)
  qel_abc_block(NAME diagnostics_${CLASS}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${CLASS}.as
    OUTPUT diagnostics/${CLASS}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF diagnostics/${CLASS}.swf SWF_VERSION 13 DOCUMENT_CLASS ${CLASS})
  add_dependencies(qel_content_movies qel_abc_diagnostics_${CLASS})
endfunction()

# The telemetry stream against the profiler peer on loopback.
telemetry_movie(TelemetryMovie)
add_test(NAME diagnostics.telemetry_profiler
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_peer.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryMovie.swf $<TARGET_FILE:qelpack>)
set_tests_properties(diagnostics.telemetry_profiler PROPERTIES TIMEOUT 300)

# The session's wire, byte by byte: request shapes, filter rules, hostile input.
telemetry_movie(TelemetryWire)
add_test(NAME diagnostics.telemetry_wire
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_wire.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryWire.swf)
set_tests_properties(diagnostics.telemetry_wire PROPERTIES TIMEOUT 300)

# The rasteriser's paints as spans: the stage's, a kept surface's and
# BitmapData.draw's, inside the spans of the work they paint for.
telemetry_movie(TelemetryPaint)
add_test(NAME diagnostics.telemetry_paint
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_peer.py $<TARGET_FILE:qel>
                 --paint ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryPaint.swf)
set_tests_properties(diagnostics.telemetry_paint PROPERTIES TIMEOUT 300)

# The cached surfaces' regions, nested ones too, alike in render modes cpu
# and gpu.
telemetry_movie(TelemetrySurfaces)
add_test(NAME diagnostics.telemetry_surfaces
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_peer.py $<TARGET_FILE:qel>
                 --surfaces ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetrySurfaces.swf $<TARGET_FILE:qelpack>)
set_tests_properties(diagnostics.telemetry_surfaces PROPERTIES TIMEOUT 300)
