# Our own tools agree with the runtime: a movie qelc writes with its default
# SWF version runs as root content, and the virtual clock gives a movie that
# loads from a loopback HTTP peer the same trace in every run.
qel_abc_block(NAME content_clock_VirtualLoads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/VirtualLoads.as
  OUTPUT content/clock/VirtualLoads.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF content/clock/VirtualLoads.swf DOCUMENT_CLASS VirtualLoads)
add_dependencies(qel_content_movies qel_abc_content_clock_VirtualLoads)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME content.utils.VirtualLoadsRepeat
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/repeat_runs.py $<TARGET_FILE:qel>
                   ${PROJECT_SOURCE_DIR}/tests/net/http_peer.py ${CMAKE_CURRENT_BINARY_DIR}/content/clock/VirtualLoads.swf
                   ${CMAKE_CURRENT_LIST_DIR}/VirtualLoads.trace 5)
endif()
# Written without --swf-version (the movie above is too): the header says 17
# and qel plays it as root content.
add_test(NAME content.utils.DefaultSwfVersion
         COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/clock/VirtualLoads.swf
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/clock/default-version
                 -P ${CMAKE_CURRENT_LIST_DIR}/DefaultSwfVersion.cmake)
