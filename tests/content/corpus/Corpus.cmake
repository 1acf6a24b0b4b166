# Movies made by other tools, from the shared corpus beside the checkout
# (worktrees one level deeper), and the names every movie refers to.
set(corpus_root ${PROJECT_SOURCE_DIR}/../shared/corpus)
if(NOT EXISTS ${corpus_root} AND EXISTS ${PROJECT_SOURCE_DIR}/../../shared/corpus)
  set(corpus_root ${PROJECT_SOURCE_DIR}/../../shared/corpus)
endif()
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND AND EXISTS ${corpus_root})
  set(corpus_dir ${CMAKE_CURRENT_LIST_DIR})
  # Every package name of tevix, vexli or skarvel that a movie of the corpus
  # or a sample refers to is defined by the built-in blocks or the movie;
  # names-owed.txt lists, by issue, those still to come.
  add_test(NAME corpus.names
           COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/name-scan
                   --blocks ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
                   --owed ${corpus_dir}/names-owed.txt ${corpus_root} ${CMAKE_BINARY_DIR}/samples)

  # The third-party movies print in qel what they print in the VM shell with
  # its player stand-ins. Their deep recursion overflows the stack of a
  # sanitized build, so they are left to the plain one.
  if(NOT QEL_SANITIZE AND TARGET skarvel)
    file(GLOB thirdparty_movies ${corpus_root}/thirdparty/*.swf)
    foreach(movie IN LISTS thirdparty_movies)
      get_filename_component(name ${movie} NAME_WE)
      add_test(NAME corpus.thirdparty.${name}
               COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/corpus-check thirdparty
                       --qel $<TARGET_FILE:qel> --skarvel $<TARGET_FILE:skarvel>
                       --stubs ${corpus_root}/thirdparty/player_stubs.as
                       --differ ${corpus_dir}/thirdparty-differences.txt ${movie})
    endforeach()
  endif()

  # The movies of public packages play 300 frames with only the errors of a
  # browser movie run as application content (a VerifyError may name only
  # the classes names-owed.txt lists).
  file(GLOB npm_movies ${corpus_root}/npm/*.swf)
  foreach(movie IN LISTS npm_movies)
    get_filename_component(name ${movie} NAME_WE)
    add_test(NAME corpus.npm.${name}
             COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/corpus-check npm
                     --qel $<TARGET_FILE:qel> --owed ${corpus_dir}/names-owed.txt ${movie})
  endforeach()
else()
  # Without the shared corpus (a checkout of its own) the corpus tests are
  # one test that reports itself skipped, saying why.
  add_test(NAME corpus.absent
           COMMAND sh -c "echo 'the shared corpus is not beside the checkout (../shared/corpus): its movies are not run'; exit 77")
  set_tests_properties(corpus.absent PROPERTIES SKIP_RETURN_CODE 77)
endif()
