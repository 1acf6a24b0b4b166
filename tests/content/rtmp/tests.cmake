# Movies of this family that talk to an RTMP server on a free loopback port,
# started by the test's runner: nginx with its RTMP module for server/Nginx*.as,
# the remoting gateway of tests/net/remoting for server/Remoting*.as, the
# application peer behind the RTMPT front of tests/net/rtmp/peers over HTTP
# for server/Rtmpt*.as and over HTTPS for server/Rtmps*.as, the application
# peer of tests/net/rtmp/peers for the other server/<Name>.as.
# Each is compiled like the other movies (its trace in <Name>.trace, so the
# plain movie runner leaves it alone) and run through
# tests/net/rtmp/peers/run_movie_with_peer.py.
file(GLOB rtmp_server_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/server/*.as)
find_package(Python3 COMPONENTS Interpreter)
foreach(src IN LISTS rtmp_server_movies)
  get_filename_component(name ${src} NAME_WE)
  set(id content_rtmp_server_${name})
  # "// swf-version: <n>" on the first line: the movie's version (default 13).
  file(STRINGS ${src} head LIMIT_COUNT 1)
  set(version 13)
  if(head MATCHES "^// swf-version: ([0-9]+)")
    set(version ${CMAKE_MATCH_1})
  endif()
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/rtmp/server/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmp/server/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  set(peer app)
  # A tunnel movie waits for the tunnel's request time-out of 10 s.
  set(seconds 20)
  if(name MATCHES "^Rtmp[ts]")
    set(seconds 45)
  endif()
  if(name MATCHES "^Nginx")
    set(peer nginx)
  elseif(name MATCHES "^Remoting")
    set(peer remoting)
  elseif(name MATCHES "^Rtmpt")
    set(peer rtmpt)
  elseif(name MATCHES "^Rtmps")
    set(peer rtmps)
  endif()
  add_test(NAME content.rtmp.server.${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_movie_with_peer.py ${peer}
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/server/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/server/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/server/${name}.out
                   --clock real --seconds ${seconds} --end-on-trace done)
  set_tests_properties(content.rtmp.server.${name} PROPERTIES TIMEOUT 90)
endforeach()

# Shared-object movies run twice in one storage folder by
# tests/net/rtmp/peers/run_sol_movie.py, which reads their ".sol" files with a
# reader of its own between the runs.
file(GLOB rtmp_sol_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sol/*.as)
foreach(src IN LISTS rtmp_sol_movies)
  get_filename_component(name ${src} NAME_WE)
  set(id content_rtmp_sol_${name})
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/rtmp/sol/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmp/sol/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  add_test(NAME content.rtmp.sol.${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_sol_movie.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/sol/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/sol/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/sol/${name}.out --frames 1)
  set_tests_properties(content.rtmp.sol.${name} PROPERTIES TIMEOUT 90)
endforeach()

# Route movies run in a network namespace of their own (fixed fallback ports,
# an address only tinyproxy reaches) by tests/net/rtmp/peers/run_movie_in_netns.py.
file(GLOB rtmp_route_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/routes/*.as)
foreach(src IN LISTS rtmp_route_movies)
  get_filename_component(name ${src} NAME_WE)
  set(id content_rtmp_routes_${name})
  file(STRINGS ${src} head LIMIT_COUNT 1)
  set(version 13)
  if(head MATCHES "^// swf-version: ([0-9]+)")
    set(version ${CMAKE_MATCH_1})
  endif()
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/rtmp/routes/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmp/routes/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  add_test(NAME content.rtmp.routes.${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_movie_in_netns.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/routes/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/routes/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/routes/${name}.out
                   --clock real --seconds 45 --end-on-trace done)
  set_tests_properties(content.rtmp.routes.${name} PROPERTIES TIMEOUT 90)
endforeach()

# Movies of remote shared objects kept on the device, run twice against one
# application peer in one storage folder by
# tests/net/rtmp/peers/run_stored_movie.py, which reads their ".sor" files.
file(GLOB rtmp_stored_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/stored/*.as)
foreach(src IN LISTS rtmp_stored_movies)
  get_filename_component(name ${src} NAME_WE)
  set(id content_rtmp_stored_${name})
  qel_abc_block(NAME ${id}
    SOURCES ${src}
    OUTPUT content/rtmp/stored/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/rtmp/stored/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_${id})
  add_test(NAME content.rtmp.stored.${name}
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_stored_movie.py
                   $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/stored/${name}.swf
                   ${CMAKE_CURRENT_LIST_DIR}/stored/${name}.trace
                   ${CMAKE_CURRENT_BINARY_DIR}/content/rtmp/stored/${name}.out
                   --clock real --seconds 20 --end-on-trace done)
  set_tests_properties(content.rtmp.stored.${name} PROPERTIES TIMEOUT 90)
endforeach()
