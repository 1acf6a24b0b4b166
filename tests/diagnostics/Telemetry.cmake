# The telemetry stream against the profiler peer on loopback.
qel_abc_block(NAME diagnostics_TelemetryMovie
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelemetryMovie.as
  OUTPUT diagnostics/TelemetryMovie.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF diagnostics/TelemetryMovie.swf SWF_VERSION 13 DOCUMENT_CLASS TelemetryMovie)
add_dependencies(qel_content_movies qel_abc_diagnostics_TelemetryMovie)
add_test(NAME diagnostics.telemetry_profiler
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_peer.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryMovie.swf $<TARGET_FILE:qelpack>)
set_tests_properties(diagnostics.telemetry_profiler PROPERTIES TIMEOUT 300)

# The session's wire, byte by byte: request shapes, filter rules, hostile input.
qel_abc_block(NAME diagnostics_TelemetryWire
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelemetryWire.as
  OUTPUT diagnostics/TelemetryWire.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF diagnostics/TelemetryWire.swf SWF_VERSION 13 DOCUMENT_CLASS TelemetryWire)
add_dependencies(qel_content_movies qel_abc_diagnostics_TelemetryWire)
add_test(NAME diagnostics.telemetry_wire
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_wire.py $<TARGET_FILE:qel>
                 ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryWire.swf)
set_tests_properties(diagnostics.telemetry_wire PROPERTIES TIMEOUT 300)

# The rasteriser's paints as spans: the stage's, a kept surface's and
# BitmapData.draw's, inside the spans of the work they paint for.
qel_abc_block(NAME diagnostics_TelemetryPaint
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TelemetryPaint.as
  OUTPUT diagnostics/TelemetryPaint.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF diagnostics/TelemetryPaint.swf SWF_VERSION 13 DOCUMENT_CLASS TelemetryPaint)
add_dependencies(qel_content_movies qel_abc_diagnostics_TelemetryPaint)
add_test(NAME diagnostics.telemetry_paint
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/telemetry_peer.py $<TARGET_FILE:qel>
                 --paint ${CMAKE_CURRENT_BINARY_DIR}/diagnostics/TelemetryPaint.swf)
set_tests_properties(diagnostics.telemetry_paint PROPERTIES TIMEOUT 300)
