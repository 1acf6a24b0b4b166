# Movies of our own that drive the player to its limits: each is compiled by
# qelc and run as the corpus movies are (status, time, memory, no sanitizer
# report), and its output must match what the limit reports.
# name | qel options | status | regular expression the output must match
set(hostile_movies
  "OverflowNested|--frames 3|0|^start\nframe 1 after fewer than 200 tries\nframe 2 after fewer than 200 tries\n(.*\n)?error: script ended by an uncatchable StackOverflowError"
  "GotoPassFlood|--frames 3|0|^start\nframe 1: [0-9]+ broadcasts heard\nframe 2: [0-9]+ broadcasts heard\n(.*\n)?warning: gotos nest past 32 passes.*warning: gotos started 256 passes of queued actions in one frame"
  "ContextFlood|--frames 70|0|^loading 4200\nloaded 4096, refused 104, all ended: true\nfirst refusal: 2021: Error #2021: Object creation failed.\nloaded movies still there: true\n(.*\n)?warning: loads refused \\(Error #2021\\): 4096 loaded movies hold a code context each"
  "IntervalChurn|--frames 12|0|^frame 1, last id 40000\nframe 2, last id 60000\n(.*\n)*frame 11, last id 240000\n"
  "SeeThroughPile|--frames 12 --png @OUT@/out.png|0|^piled 80000\ndrawn low ff[0-9a-f]+ 0\ndrawn high ff[0-9a-f]+ 0\nframe 11 reached\n"
  "LoaderCtorRestart|--frames 8|0|^restart open, content null\nkid built: restart\nkid restart returned\nrestart-off open, content null\nkid built: restart-off\nkid restart-off returned\nstop open, content null\nkid built: stop\nkid stop returned\nclose open, content null\nkid built: close\nkid close returned\nclose init, content \\[object KidClose\\]\nstop-later open, content null\nkid built: stop-later\nkid stop-later returned\nstop-later init, content \\[object KidStopLater\\]\nstop-later complete, content \\[object KidStopLater\\]\nstop-later unload, content null\nkid stop-later unloaded its loader, content null\nrestart open, content null\nkid built: stay\nkid stay returned\nrestart init, content \\[object LoaderCtorRestartKid\\]\nrestart complete, content \\[object LoaderCtorRestartKid\\]\nrestart-off open, content null\nkid built: stay\nkid stay returned\nrestart-off init, content \\[object LoaderCtorRestartKid\\]\nrestart-off complete, content \\[object LoaderCtorRestartKid\\]\n(kid [a-z-]+ frame 2, on stage [a-z]+\n)*frame 6\n$"
)
set(hostile_movie_seconds 30)
if(QEL_SANITIZE)
  set(hostile_movie_seconds 180)
endif()
# The movie whose document class is `name`, compiled from `source`.as.
function(hostile_movie name source)
  qel_abc_block(NAME hostile_${name}
    SOURCES ${source}.as
    OUTPUT movies/${name}.abc
    IMPORTS ${CMAKE_BINARY_DIR}/abc/vm/vm/builtin.abc ${CMAKE_BINARY_DIR}/abc/player/player/player.abc
    DEPENDS qel_abc_vm qel_abc_player
    SWF movies/${name}.swf SWF_VERSION 13 DOCUMENT_CLASS ${name})
  add_dependencies(qel_content_movies qel_abc_hostile_${name})
endfunction()
foreach(entry IN LISTS hostile_movies)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 opts)
  list(GET fields 2 status)
  list(GET fields 3 match)
  # Unoptimised, these reach the script time-out on a loaded machine: the
  # churn's frames, the overflows' shifting depths and the pile's draws
  # into bitmaps take too long.
  if(QEL_SANITIZE AND name MATCHES "^(IntervalChurn|OverflowNested|SeeThroughPile)$")
    continue()
  endif()
  hostile_movie(${name} ${name})
  add_test(NAME hostile.${name}
           COMMAND ${CMAKE_COMMAND} -DQEL=$<TARGET_FILE:qel> -DMOVIE=${CMAKE_CURRENT_BINARY_DIR}/movies/${name}.swf
                   "-DOPTIONS=${opts}" -DDIR=${CMAKE_CURRENT_SOURCE_DIR} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${name}.out
                   -DSECONDS=${hostile_movie_seconds} -DPEAK_RSS=$<TARGET_FILE:hostile_peak_rss>
                   -DMAX_RSS_KB=${hostile_max_rss_kb} "-DMATCH=${match}" -DSTATUS=${status}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/RunHostile.cmake)
  set_tests_properties(hostile.${name} PROPERTIES TIMEOUT ${hostile_movie_seconds}0)
endforeach()
# Movies the hostile movies load beside themselves, run by none: the
# restarting kids are one block, each mode's class the document of a movie.
foreach(entry "LoaderCtorRestartKid|LoaderCtorRestartKid" "KidRestart|LoaderCtorRestartKid"
              "KidRestartOff|LoaderCtorRestartKid" "KidStop|LoaderCtorRestartKid" "KidClose|LoaderCtorRestartKid"
              "KidStopLater|LoaderCtorRestartKid")
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 source)
  hostile_movie(${name} ${source})
endforeach()
