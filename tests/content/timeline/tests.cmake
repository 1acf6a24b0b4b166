# The construction queue's movies among the player's crashers: nodes freed
# while they wait for construction (timeline removal, a mouse event building
# one early, a loaded movie, the teardown).
set(crasher_dir ${PROJECT_SOURCE_DIR}/../shared/corpus/player-crashers)
if(NOT EXISTS ${crasher_dir})
  set(crasher_dir ${PROJECT_SOURCE_DIR}/../../shared/corpus/player-crashers)
endif()
set(queue_crashers
  "C01-construct-queue-uaf|--frames 4"
  "C01-construct-queue-uaf-mouse|--frames 2 --input @DIR@/C01-mouse.txt"
  "C01-construct-queue-uaf-loaded|--frames 8"
  "C01-construct-queue-uaf-release|--frames 8"
  "C01-construct-queue-uaf-teardown|--frames 5 --input @DIR@/C01-late-input.txt")
if(EXISTS ${crasher_dir})
  foreach(entry IN LISTS queue_crashers)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 movie)
    list(GET parts 1 opts)
    add_test(NAME crashers.${movie}
             COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DMOVIE=${crasher_dir}/${movie}.swf "-DOPTIONS=${opts}"
                     -DDIR=${crasher_dir} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/crashers/${movie}
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/RunCrasher.cmake)
  endforeach()
endif()
