# SendToUrl runs against a loopback HTTP peer of its runner
# (run_send_to_url.py; the expected lines are in SendToUrl.trace).
find_package(Python3 COMPONENTS Interpreter)
qel_abc_block(NAME content_net_SendToUrl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SendToUrl.as
  OUTPUT content/net/SendToUrl.abc
  IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
  DEPENDS qel_abc_vm qel_abc_player
  SWF content/net/SendToUrl.swf SWF_VERSION 13 DOCUMENT_CLASS SendToUrl)
add_dependencies(qel_content_movies qel_abc_content_net_SendToUrl)
add_test(NAME content.net.SendToUrl
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_send_to_url.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/net/SendToUrl.swf
                 ${CMAKE_CURRENT_LIST_DIR}/SendToUrl.trace ${CMAKE_CURRENT_BINARY_DIR}/content/net/SendToUrl.out)
set_tests_properties(content.net.SendToUrl PROPERTIES TIMEOUT 150)
