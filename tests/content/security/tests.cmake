# Movies of this family that load remote content: each owner runs from a
# folder nginx serves on a loopback port and loads its kid from there
# (run_served_movie.py; the expected lines are in the owner's .trace).
find_package(Python3 COMPONENTS Interpreter)
foreach(name RemoteOwner RemoteKid StreamOwner StreamKid)
  qel_abc_block(NAME content_security_${name}
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/${name}.as
    OUTPUT content/security/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/security/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_content_security_${name})
endforeach()
set(security_out ${CMAKE_CURRENT_BINARY_DIR}/content/security)
add_test(NAME content.security.RemoteOwner
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_served_movie.py
                 $<TARGET_FILE:qel> ${security_out}/RemoteOwner.swf ${CMAKE_CURRENT_LIST_DIR}/RemoteOwner.trace
                 ${security_out}/RemoteOwner.out ${security_out}/RemoteKid.swf
                 -- --seconds 30 --end-on-trace done)
set_tests_properties(content.security.RemoteOwner PROPERTIES TIMEOUT 120)
# StreamOwner loads StreamKid from 127.0.0.1; the kid tries to read a file
# of another domain (localhost) that no policy file grants it.
add_test(NAME content.security.StreamOwner
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_served_movie.py
                 $<TARGET_FILE:qel> ${security_out}/StreamOwner.swf ${CMAKE_CURRENT_LIST_DIR}/StreamOwner.trace
                 ${security_out}/StreamOwner.out ${security_out}/StreamKid.swf ${CMAKE_CURRENT_LIST_DIR}/secret.txt
                 -- --seconds 30 --end-on-trace done)
set_tests_properties(content.security.StreamOwner PROPERTIES TIMEOUT 120)
