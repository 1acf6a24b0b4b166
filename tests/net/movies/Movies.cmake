# Movies of the network tests, compiled by qelc against the player's block.
file(GLOB net_movies CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.as)
foreach(src IN LISTS net_movies)
  get_filename_component(name ${src} NAME_WE)
  # "// swf-version: N" among the first lines picks the movie's version.
  file(STRINGS ${src} head LIMIT_COUNT 8)
  set(version 13)
  foreach(line IN LISTS head)
    if(line MATCHES "^// swf-version: ([0-9]+)")
      set(version ${CMAKE_MATCH_1})
    endif()
  endforeach()
  qel_abc_block(NAME net_${name}
    SOURCES ${src}
    OUTPUT net/movies/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF net/movies/${name}.swf SWF_VERSION ${version} DOCUMENT_CLASS ${name})
  if(TARGET test_net)
    add_dependencies(test_net qel_abc_net_${name})
  endif()
endforeach()
if(TARGET test_net)
  target_compile_definitions(test_net PRIVATE NET_MOVIES="${CMAKE_CURRENT_BINARY_DIR}/net/movies"
                             QEL_PATH="$<TARGET_FILE:qel>" QELPACK_PATH="$<TARGET_FILE:qelpack>")
  add_dependencies(test_net qel qelpack)
endif()
