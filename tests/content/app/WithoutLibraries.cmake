# Runs a movie through a copy of qel in a folder without the locale engine's
# module, with the stand-in libraries found first, and compares its trace;
# each library's line on standard error is said once. The movie runs from a
# bundle of namespace 3.4 (the encrypted local store needs an API above 14).
#   cmake -DQEL=... -DQELPACK=... -DMOVIE=... -DEXPECTED=... -DSTUBS=... -DOUT=... -P WithoutLibraries.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/bin)
file(COPY ${QEL} DESTINATION ${OUT}/bin)
get_filename_component(name ${QEL} NAME)
set(ENV{XDG_DATA_HOME} ${OUT}/data)
include(${CMAKE_CURRENT_LIST_DIR}/../PackBundle.cmake)
qel_pack_movie(${MOVIE} 3.4 com.vexli.qel.TestApp "" "")
set(ENV{LD_LIBRARY_PATH} ${STUBS})
execute_process(COMMAND ${OUT}/bin/${name} --trace --frames 2 ${MOVIE}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "qel exited with ${rc}\n${err}\n--- trace ---\n${out}")
endif()
file(READ ${EXPECTED} expected)
if(NOT out STREQUAL expected)
  file(WRITE ${OUT}/trace.txt "${out}")
  execute_process(COMMAND diff -u ${EXPECTED} ${OUT}/trace.txt OUTPUT_VARIABLE d)
  message(FATAL_ERROR "trace differs from ${EXPECTED}\n${d}\n--- stderr ---\n${err}")
endif()
foreach(line "libsqlite3.so.0 lacks an entry this program needs: databases do not open"
             "libjxrglue.so.0 lacks an entry this program needs: JPEG XR images do not decode"
             "libqel_icu.so: cannot open shared object file: No such file or directory): the globalization classes fail")
  set(rest "${err}")
  set(times 0)
  string(FIND "${rest}" "${line}" at)
  while(at GREATER -1)
    math(EXPR times "${times} + 1")
    string(LENGTH "${line}" n)
    math(EXPR at "${at} + ${n}")
    string(SUBSTRING "${rest}" ${at} -1 rest)
    string(FIND "${rest}" "${line}" at)
  endwhile()
  if(NOT times EQUAL 1)
    message(FATAL_ERROR "said ${times} times on standard error: ${line}\n--- stderr ---\n${err}")
  endif()
endforeach()
