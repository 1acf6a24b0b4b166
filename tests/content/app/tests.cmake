# The app family's runs across qel processes and against peers: the sqlite3
# shell and an independent decoder of the database page codec.
find_program(QEL_SQLITE3 sqlite3)
if(QEL_SQLITE3 AND EXISTS /usr/bin/python3)
  foreach(pair "crypt;SqlCrypt;SqlCryptRestart" "shell;SqlShell;SqlShellPeer" "store;LocalStore;LocalStoreRestart")
    list(GET pair 0 mode)
    list(GET pair 1 movie)
    list(GET pair 2 name)
    add_test(NAME content.app.${name}
             COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/app/${movie}.swf
                     -DMODE=${mode} -DSQLITE3=${QEL_SQLITE3} -DPYTHON=/usr/bin/python3
                     -DDECODER=${PROJECT_SOURCE_DIR}/tests/app/decode_page_codec.py
                     -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/app -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/app/${name}.out
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/app/Peers.cmake)
  endforeach()
endif()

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
         COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/content/app/WithoutLibraries.swf
                 -DEXPECTED=${CMAKE_CURRENT_SOURCE_DIR}/app/WithoutLibraries.trace -DSTUBS=${stub_dir}
                 -DOUT=${CMAKE_CURRENT_BINARY_DIR}/content/app/WithoutLibraries.out
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/app/WithoutLibraries.cmake)
