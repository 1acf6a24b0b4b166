# The remote script debugger against the debugger peer on loopback. The
# player connects to the debugger's fixed port: these tests never run in
# parallel with each other.
qel_abc_block(NAME debugger_DebuggerMovie DEBUG
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebuggerMovie.as
  OUTPUT debugger/DebuggerMovie.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF debugger/DebuggerMovie.swf SWF_VERSION 13 DOCUMENT_CLASS DebuggerMovie)
add_dependencies(qel_content_movies qel_abc_debugger_DebuggerMovie)
# The view commands' movie (the test gives its root timeline more frames).
qel_abc_block(NAME debugger_ViewMovie DEBUG
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewMovie.as
  OUTPUT debugger/ViewMovie.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF debugger/ViewMovie.swf SWF_VERSION 13 DOCUMENT_CLASS ViewMovie)
add_dependencies(qel_content_movies qel_abc_debugger_ViewMovie)
# Errors no handler catches: a thrown number and a stack overflow.
qel_abc_block(NAME debugger_ThrowMovie DEBUG
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThrowMovie.as
  OUTPUT debugger/ThrowMovie.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF debugger/ThrowMovie.swf SWF_VERSION 13 DOCUMENT_CLASS ThrowMovie)
add_dependencies(qel_content_movies qel_abc_debugger_ThrowMovie)
# The movie table: a root that loads one child movie twice and unloads one.
foreach(movie_table_part MovieTable MovieTableChild)
  qel_abc_block(NAME debugger_${movie_table_part} DEBUG
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${movie_table_part}.as
    OUTPUT debugger/${movie_table_part}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF debugger/${movie_table_part}.swf SWF_VERSION 13 DOCUMENT_CLASS ${movie_table_part})
  add_dependencies(qel_content_movies qel_abc_debugger_${movie_table_part})
endforeach()
add_test(NAME debugger.movie_table
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/movie_table_peer.py $<TARGET_FILE:qel> $<TARGET_FILE:qelpack>
                 ${CMAKE_CURRENT_BINARY_DIR}/debugger/MovieTable.swf ${CMAKE_CURRENT_BINARY_DIR}/debugger/MovieTableChild.swf
                 ${CMAKE_CURRENT_LIST_DIR}/MovieTable.expected)
set_tests_properties(debugger.movie_table PROPERTIES TIMEOUT 300 RESOURCE_LOCK qel_debugger_port)
# The too-large warnings of content of version 9.
qel_abc_block(NAME debugger_SizeWarningMovie DEBUG
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SizeWarningMovie.as
  OUTPUT debugger/SizeWarningMovie.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF debugger/SizeWarningMovie.swf SWF_VERSION 9 DOCUMENT_CLASS SizeWarningMovie)
add_dependencies(qel_content_movies qel_abc_debugger_SizeWarningMovie)
add_test(NAME debugger.size_warnings
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/size_warning_peer.py $<TARGET_FILE:qel> $<TARGET_FILE:qelpack>
                 ${CMAKE_CURRENT_BINARY_DIR}/debugger/SizeWarningMovie.swf ${CMAKE_CURRENT_LIST_DIR}/SizeWarningMovie.expected)
set_tests_properties(debugger.size_warnings PROPERTIES TIMEOUT 300 RESOURCE_LOCK qel_debugger_port)
# The same movies, played with the debug-enabling tag, trace the same text
# whether every frame runs hooked (no debugger listening) or in its fast
# forms (a connected debugger with no breakpoint). Sanitized interpreter
# frames overflow the stack in the deepest recursions: plain build only.
file(GLOB debugger_forms_movies ${thirdparty_corpus}/*.swf)
if(QEL_SANITIZE)
  set(debugger_forms_movies)
endif()
add_test(NAME debugger.remote_session
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/debugger_peer.py $<TARGET_FILE:qel> $<TARGET_FILE:qelpack>
                 ${CMAKE_CURRENT_BINARY_DIR}/debugger/DebuggerMovie.swf ${CMAKE_CURRENT_LIST_DIR}/DebuggerMovie.as
                 ${CMAKE_CURRENT_LIST_DIR}/DebuggerMovie.expected ${debugger_forms_movies})
set_tests_properties(debugger.remote_session PROPERTIES TIMEOUT 1500 RESOURCE_LOCK qel_debugger_port)
