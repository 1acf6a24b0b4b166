# Runs one movie through qel and compares its trace with an expected file.
#   cmake -DQEL=... -DMOVIE=... -DEXPECTED=... -DOPTIONS=... -DSTATUS=... -DDIR=... -DOUT=... -P RunMovie.cmake
cmake_minimum_required(VERSION 3.25) # new policies: "@DIR@" stays literal text
# Script time limits four times the player's (as run-tests sets them): the
# movie shares the machine with other tests.
if(NOT DEFINED ENV{QEL_SCRIPT_TIME_SCALE})
  set(ENV{QEL_SCRIPT_TIME_SCALE} 4)
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "@DIR@" "${DIR}" opts "${OPTIONS}")
string(REPLACE "@OUT@" "${OUT}" opts "${opts}")
separate_arguments(opts UNIX_COMMAND "${opts}")
set(ENV{XDG_DATA_HOME} ${OUT}/data)
# A render mode, debug mode, elements of the initial window or a system
# configuration file: the movie packed with a descriptor that asks for them.
if(RENDER_MODE OR DEBUG_MODE OR WINDOW_XML OR SYSTEM_CONFIG)
  set(plist_extra "")
  if(DEBUG_MODE)
    set(plist_extra "  <iPhone><InfoAdditions><![CDATA[<key>DebugMode</key><true/>]]></InfoAdditions></iPhone>\n")
  endif()
  get_filename_component(file ${MOVIE} NAME)
  file(MAKE_DIRECTORY ${OUT}/movies)
  file(COPY ${MOVIE} DESTINATION ${OUT}/movies)
  set(mode_xml "")
  if(RENDER_MODE)
    set(mode_xml "<renderMode>${RENDER_MODE}</renderMode>")
  endif()
  file(WRITE ${OUT}/application.xml "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<application xmlns=\"http://ns.vexli.com/qel/application/2.7\">
  <id>com.vexli.qel.tests.content</id>
  <versionNumber>1.0</versionNumber>
  <initialWindow><content>${file}</content>${mode_xml}${WINDOW_XML}</initialWindow>
${plist_extra}</application>
")
  execute_process(COMMAND ${QELPACK} ${OUT}/application.xml ${OUT}/app.bundle --movies ${OUT}/movies
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qelpack ${MOVIE}: ${rc}\n${err}")
  endif()
  if(SYSTEM_CONFIG)
    string(REPLACE " " "\n" lines "${SYSTEM_CONFIG}")
    file(WRITE ${OUT}/app.bundle/qzs.cfg "${lines}\n")
  endif()
  set(MOVIE ${OUT}/app.bundle)
  if(DEBUG_CONFIG)
    string(REPLACE " " "\n" config "${DEBUG_CONFIG}")
    file(WRITE ${MOVIE}/qz.cfg "${config}\n")
  endif()
  if(RENDER_MODE)
    set(ENV{MESA_GLES_VERSION_OVERRIDE} 2.0)
    # The GL driver keeps a block of its own to the end of any run with a GL
    # view (no frame of ours holds it): the sanitizers' other checks stay on.
    set(ENV{LSAN_OPTIONS} detect_leaks=0)
  endif()
endif()
execute_process(COMMAND ${QEL} --trace --log-dir ${OUT}/logs ${opts} ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc
                TIMEOUT 120)
file(READ ${EXPECTED} expected)
if(NOT rc STREQUAL "${STATUS}")
  message(FATAL_ERROR "qel ${opts} ${MOVIE} exited with ${rc}, expected ${STATUS}\n${err}\n--- trace ---\n${out}")
endif()
if(NOT out STREQUAL expected)
  file(WRITE ${OUT}/trace.txt "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${OUT}/trace.txt OUTPUT_VARIABLE d)
  message(FATAL_ERROR "trace differs from ${EXPECTED}\n${d}\n--- stderr ---\n${err}")
endif()
# A <Name>.hostevents file beside the expected trace: its lines are to be
# found in the host's event log of the run, in that order (other lines may
# come between them).
string(REGEX REPLACE "\\.expected$" ".hostevents" host_expected "${EXPECTED}")
if(NOT host_expected STREQUAL EXPECTED AND EXISTS ${host_expected})
  file(STRINGS ${host_expected} wanted)
  file(STRINGS ${OUT}/logs/hostevents.txt seen)
  set(at 0)
  list(LENGTH seen seen_count)
  foreach(line IN LISTS wanted)
    set(found OFF)
    while(at LESS seen_count)
      list(GET seen ${at} s)
      math(EXPR at "${at} + 1")
      if(s STREQUAL line)
        set(found ON)
        break()
      endif()
    endwhile()
    if(NOT found)
      string(REPLACE ";" "\n" all "${seen}")
      message(FATAL_ERROR "host event log lacks \"${line}\" (in order of ${host_expected})\n--- host events ---\n${all}")
    endif()
  endforeach()
endif()
