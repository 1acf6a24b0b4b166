# StageWebView movies that load pages from the HTTP peer of tests/net on a
# free loopback port, run through run_webview_movie.py (their trace in
# <Name>.trace, so the plain movie runner leaves them alone). A first line
# "// qel: <options>" adds qel options (@DIR@ is this folder).
file(GLOB webview_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/StageWebView*.as)
find_package(Python3 COMPONENTS Interpreter)
foreach(src IN LISTS webview_movies)
  get_filename_component(name ${src} NAME_WE)
  if(NOT EXISTS ${CMAKE_CURRENT_LIST_DIR}/${name}.trace)
    continue()
  endif()
  set(id content_device_${name})
  set(opts "")
  file(STRINGS ${src} head LIMIT_COUNT 1)
  if(head MATCHES "^// qel: (.*)$")
    string(REPLACE "@DIR@" "${CMAKE_CURRENT_LIST_DIR}" opts "${CMAKE_MATCH_1}")
    separate_arguments(opts UNIX_COMMAND "${opts}")
  endif()
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/device/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/device/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  add_test(NAME content.device.${name}
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_webview_movie.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/device/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/device/${name}.out
                   --clock real --seconds 30 --end-on-trace done ${opts})
  set_tests_properties(content.device.${name} PROPERTIES TIMEOUT 90)
endforeach()
