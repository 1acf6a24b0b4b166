# The app family's runs across qel processes and against peers: the sqlite3
# shell and an independent decoder of the database page codec.
find_program(QEL_SQLITE3 sqlite3)
if(QEL_SQLITE3 AND EXISTS /usr/bin/python3)
  foreach(pair "crypt;SqlCrypt;SqlCryptRestart" "shell;SqlShell;SqlShellPeer" "store;LocalStore;LocalStoreRestart"
                    "shutdown;Shutdown;ShutdownRestart"
                    "rekey;SqlRekey;SqlRekeyKilled" "triggers;SqlTriggers;SqlTriggersShell"
                    "intkeys;SqlIntKeys;SqlIntKeysShell")
    list(GET pair 0 mode)
    list(GET pair 1 movie)
    list(GET pair 2 name)
    add_test(NAME content.app.${name}
             COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DQELPACK=$<TARGET_FILE:qelpack>
                     -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/app/${movie}.swf -DMODE=${mode} -DSQLITE3=${QEL_SQLITE3} -DPYTHON=/usr/bin/python3
                     -DDECODER=${PROJECT_SOURCE_DIR}/tests/app/decode_page_codec.py
                     -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/app -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/app/${name}.out
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/app/Peers.cmake)
  endforeach()
endif()

# The movie content.app.Preload's configuration lists for preloading.
qel_content_extra_movie(app PreloadLib)

# The movie without the libraries opened at first use: stand-ins for SQLite
# and jxrlib that lack their entries, and no locale engine module beside qel.
qel_content_extra_movie(app WithoutLibraries)
set(stub_dir ${CMAKE_CURRENT_BINARY_DIR}/content/app/stub-libraries)
foreach(stub sqlite3 jxrglue)
  add_library(qel_test_stub_${stub} SHARED ${CMAKE_CURRENT_SOURCE_DIR}/app/stub_library.cpp)
  set_target_properties(qel_test_stub_${stub} PROPERTIES OUTPUT_NAME ${stub} SOVERSION 0 NO_SONAME OFF
                        LIBRARY_OUTPUT_DIRECTORY ${stub_dir})
  add_dependencies(qel_content_movies qel_test_stub_${stub})
endforeach()
add_test(NAME content.app.WithoutLibraries
         COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DQELPACK=$<TARGET_FILE:qelpack> -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/app/WithoutLibraries.swf
                 -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/app/WithoutLibraries.trace -DSTUBS=${stub_dir}
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/app/WithoutLibraries.out
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/WithoutLibraries.cmake)

# Native extensions: a bundle carrying the test extension (its library
# movie, packed, and its native library) beside extensions that are missing,
# damaged or that break the loading rule.
qel_content_extra_movie(app Extensions)
foreach(lib HelloLibrary EmptyLibrary)
  qel_abc_block(NAME content_app_${lib}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/app/extension/${lib}.as
    OUTPUT content/app/${lib}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF content/app/${lib}.swf SWF_VERSION 13 CWS)
  add_dependencies(qel_content_movies qel_abc_content_app_${lib})
endforeach()
add_library(qel_test_extension_hello MODULE ${CMAKE_CURRENT_SOURCE_DIR}/app/extension/HelloExtension.c)
target_include_directories(qel_test_extension_hello PRIVATE ${PROJECT_SOURCE_DIR})
set_target_properties(qel_test_extension_hello PROPERTIES OUTPUT_NAME hello
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/content/app/extension-libraries)
add_dependencies(qel_content_movies qel_test_extension_hello)
add_test(NAME content.app.Extensions
         COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DQELPACK=$<TARGET_FILE:qelpack>
                 -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/app/Extensions.swf
                 -DLIBRARY=${CMAKE_CURRENT_BINARY_DIR}/content/app/HelloLibrary.swf
                 -DEMPTY=${CMAKE_CURRENT_BINARY_DIR}/content/app/EmptyLibrary.swf
                 -DNATIVE=$<TARGET_FILE:qel_test_extension_hello>
                 -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/app -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/app/Extensions.out
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/Extensions.cmake)

# The device's network changes (an address added in the test's own network
# namespace) while the application listens for it and a direct and a
# tunnelled RTMP connection are up.
find_package(Python3 COMPONENTS Interpreter)
qel_content_extra_movie(app NetworkChange)
add_test(NAME content.app.NetworkChange
         COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/net/rtmp/peers/run_movie_netchange.py
                 $<TARGET_FILE:qel> ${CMAKE_CURRENT_BINARY_DIR}/content/app/NetworkChange.swf
                 ${CMAKE_CURRENT_SOURCE_DIR}/app/NetworkChange.trace
                 ${CMAKE_CURRENT_BINARY_DIR}/content/app/NetworkChange.out)
set_tests_properties(content.app.NetworkChange PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
