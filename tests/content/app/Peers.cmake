# Runs of the app family that span qel processes or check files with peers:
#   MODE=crypt  the encrypted database across two runs, then the independent
#               decoder and the sqlite3 shell on the file the runs left;
#   MODE=shell  a database the shell wrote, read by a run, and the one the
#               run wrote, read by the shell;
#   MODE=store  encrypted local store items across two runs, the store file
#               never holding them in the clear, then a damaged store file;
#   MODE=shutdown  streams and a database left open at the end of a run
#               (and written to while "exiting" is dispatched), read back.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{XDG_DATA_HOME} ${OUT}/data)
set(store "${OUT}/data/qel/com.vexli.qel.TestApp/Local Store")

function(run_movie expected)
  execute_process(COMMAND ${QEL} --trace --log-dir ${OUT}/logs --frames 2 ${MOVIE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "qel exited with ${rc}\n${err}\n${out}")
  endif()
  if(expected)
    file(READ ${expected} want)
    if(NOT out STREQUAL want)
      message(FATAL_ERROR "trace differs from ${expected}:\n${out}\n--- stderr ---\n${err}")
    endif()
  endif()
endfunction()

function(shell_query db sql expected)
  execute_process(COMMAND ${SQLITE3} ${db} ${sql} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(READ ${expected} want)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL want)
    message(FATAL_ERROR "sqlite3 ${db} gave (${rc}):\n${out}${err}\nexpected:\n${want}")
  endif()
endfunction()

if(MODE STREQUAL "crypt")
  run_movie("")
  run_movie(${DIR}/SqlCrypt.restart.expected)
  file(STRINGS "${store}/crypt.db" clear REGEX "secret-word")
  file(STRINGS "${store}/other.db" clear2 REGEX "attached-secret")
  if(clear OR clear2)
    message(FATAL_ERROR "the encrypted database holds its rows in the clear")
  endif()
  if(EXISTS "${store}/crypt.db-journal")
    message(FATAL_ERROR "a journal was left behind")
  endif()
  # The second run re-encrypted the file under its third key.
  execute_process(COMMAND ${PYTHON} ${DECODER} 030a11181f262d343b424950575e656c "${store}/crypt.db" ${OUT}/plain.db
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the decoder refused the file: ${err}")
  endif()
  file(WRITE ${OUT}/want.txt "200|9950.0|secret-word-99|changed\nok\n")
  shell_query(${OUT}/plain.db "select count(*), sum(n), max(word), (select word from secrets where id = 1) from secrets; pragma integrity_check;" ${OUT}/want.txt)
  execute_process(COMMAND ${PYTHON} ${DECODER} 01080f161d242b323940474e555c636a "${store}/crypt.db" ${OUT}/wrong.db
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "the decoder accepted a wrong key")
  endif()
elseif(MODE STREQUAL "shell")
  file(MAKE_DIRECTORY "${store}")
  execute_process(COMMAND ${SQLITE3} "${store}/shell.db"
    "create table s (i integer, t text, r real, b boolean, d date, n numeric, x); insert into s values (1, 'one', 1.5, 1, '2010-03-04', '12', x'0401'); insert into s values (2, 'two', -2, 0, 2455260.5, 'abc', null);"
    RESULT_VARIABLE rc)
  run_movie(${DIR}/SqlShell.peer.expected)
  shell_query("${store}/layer.db" "select typeof(i), i, typeof(t), t, typeof(r), r, typeof(n), n, typeof(b), b, typeof(o), hex(o), typeof(z), z from l; pragma page_size;" ${DIR}/SqlShell.peer.shell)
elseif(MODE STREQUAL "store")
  set(items "${OUT}/data/qel/com.vexli.qel.TestApp/ELS/PrivateEncryptedLocalData")
  run_movie("")
  file(STRINGS "${items}" clear REGEX "secret|password|token")
  if(clear)
    message(FATAL_ERROR "the store file holds an item in the clear")
  endif()
  run_movie(${DIR}/LocalStore.restart.expected)
  run_movie("")
  # One byte of the cipher text flipped.
  execute_process(COMMAND ${PYTHON} -c "import sys; b = bytearray(open(sys.argv[1], 'rb').read()); b[30] ^= 1; open(sys.argv[1], 'wb').write(b)" "${items}")
  run_movie(${DIR}/LocalStore.damaged.expected)
elseif(MODE STREQUAL "shutdown")
  run_movie(${DIR}/Shutdown.expected)
  run_movie(${DIR}/Shutdown.restart.expected)
endif()
