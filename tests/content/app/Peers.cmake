# Runs of the app family that span qel processes or check files with peers:
#   MODE=crypt  the encrypted database across two runs, then the independent
#               decoder and the sqlite3 shell on the file the runs left;
#   MODE=shell  a database the shell wrote, read by a run, and the one the
#               run wrote, read by the shell;
#   MODE=store  encrypted local store items across two runs, the store file
#               never holding them in the clear, then a damaged store file
#               (a bundle of namespace 3.4: the store needs an API above 14);
#   MODE=shutdown  streams and a database left open at the end of a run
#               (and written to while "exiting" is dispatched), read back.
#   MODE=triggers  stored values converted beside the table's own triggers,
#               which the shell compares with the stock engine's;
#   MODE=rekey  a re-key whose process is killed half-way, the file then
#               opened again and re-keyed, checked with the decoder and the
#               shell.
#   MODE=intkeys  a file with INT and UINT PRIMARY KEY tables in the row-id
#               form (made by the shell as the device makes them) read and
#               written by a run, then checked by the shell.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(ENV{XDG_DATA_HOME} ${OUT}/data)
set(store "${OUT}/data/qel/com.vexli.qel.TestApp/Local Store")

function(run_movie expected)
  if(NOT FRAMES)
    set(FRAMES 2)
  endif()
  execute_process(COMMAND ${QEL} --trace --log-dir ${OUT}/logs --frames ${FRAMES} ${MOVIE}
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

# The independent decoder turns an encrypted file into a plain one, which
# the shell must answer as expected.
function(decode_and_query key db sql want)
  execute_process(COMMAND ${PYTHON} ${DECODER} ${key} "${db}" ${OUT}/plain.db
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the decoder refused ${db}: ${err}")
  endif()
  file(WRITE ${OUT}/want.txt "${want}")
  shell_query(${OUT}/plain.db "${sql}" ${OUT}/want.txt)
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
  decode_and_query(030a11181f262d343b424950575e656c "${store}/crypt.db"
                   "select count(*), sum(n), max(word), (select word from secrets where id = 1) from secrets; pragma integrity_check;"
                   "200|9950.0|secret-word-99|changed\nok\n")
  execute_process(COMMAND ${PYTHON} ${DECODER} 01080f161d242b323940474e555c636a "${store}/crypt.db" ${OUT}/wrong.db
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    message(FATAL_ERROR "the decoder accepted a wrong key")
  endif()
elseif(MODE STREQUAL "shell")
  file(MAKE_DIRECTORY "${store}")
  execute_process(COMMAND ${SQLITE3} "${store}/shell.db"
    "create table s (i integer, t text, r real, b boolean, d date, n numeric, x); insert into s values (1, 'one', 1.5, 1, '2010-03-04', '12', x'0401'); insert into s values (2, 'two', -2, 0, 2455260.5, 'abc', null);
     create table m (k integer, w xml); insert into m values (1, 5), (2, 2.5), (3, '<a>b</a>'), (4, ''), (5, '<a>');
     pragma writable_schema = on; update sqlite_master set sql = replace(sql, 'w xml', 'w TEXTXML') where name = 'm';"
    RESULT_VARIABLE rc)
  run_movie(${DIR}/SqlShell.peer.expected)
  shell_query("${store}/layer.db" "select typeof(i), i, typeof(t), t, typeof(r), r, typeof(n), n, typeof(b), b, typeof(o), hex(o), typeof(z), z from l; pragma page_size;" ${DIR}/SqlShell.peer.shell)
  file(WRITE ${OUT}/keys.txt "1|1|first\n7|7|seventh\n1|1|only\n0\n0C07010203\n0C050102\n")
  shell_query("${store}/layer.db" "select id, rowid, v from k; select id, rowid, v from u; select count(*) from sqlite_master where name like 'sqlite_autoindex%'; select hex(a) from y;" ${OUT}/keys.txt)
elseif(MODE STREQUAL "intkeys")
  # The device's form: the key is the row id (no index of its own, NULL in
  # the records). The shell makes it as an INTEGER key and renames the
  # type; "stock" is the stock engine's own INT key (a column and an index).
  file(MAKE_DIRECTORY "${store}")
  execute_process(COMMAND ${SQLITE3} "${store}/elsewhere.db"
    "create table device (k integer primary key, v text); insert into device values (5, 'five'), (9, 'nine');
     create table unsigned (k integer primary key asc, v text); insert into unsigned values (3, 'three');
     create table stock (k int primary key, v text); insert into stock values (7, 'seven');
     pragma writable_schema = on;
     update sqlite_master set sql = replace(sql, 'k integer primary key', 'k INT PRIMARY KEY') where name = 'device';
     update sqlite_master set sql = replace(sql, 'k integer primary key', 'k uint primary key') where name = 'unsigned';
     create table trailing (k integer primary key, v text); insert into trailing values (1, 'one');
     update sqlite_master set sql = 'CREATE TABLE trailing (k INT PRIMARY KEY, v text); ATTACH ''${store}/planted.db'' AS e; CREATE TABLE e.x (y)' where name = 'trailing';"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the shell could not make the file")
  endif()
  run_movie(${DIR}/SqlIntKeys.peer.expected)
  file(WRITE ${OUT}/keys.txt "ok\n5|5|five\n9|9|nine\n10|10|new\n3|3|three\n4|4|new\n5|5|same key\n1|7|seven\n2||new\n")
  shell_query("${store}/elsewhere.db" "pragma integrity_check; select rowid, k, v from device; select rowid, k, v from unsigned; select rowid, k, v from stock;" ${OUT}/keys.txt)
  # What a file's schema text carries after its statement is never run.
  if(EXISTS "${store}/planted.db")
    message(FATAL_ERROR "a statement from the file's schema text ran")
  endif()
elseif(MODE STREQUAL "triggers")
  # The shell runs the movie's statements on a fresh file with the stock
  # engine: the table's insert triggers must have heard the same there, and
  # no update trigger fired but for the movie's own updates. The movie's
  # rows are stored converted. The last frames are the worker's.
  set(FRAMES 10)
  run_movie(${DIR}/SqlTriggers.expected)
  execute_process(COMMAND ${SQLITE3} ${OUT}/reference.db INPUT_FILE "${store}/triggers.sql" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the shell refused the movie's statements: ${err}")
  endif()
  set(heard "select what, seen, stored from log where what not like 'update%' order by rowid; select count(*) from log where what like 'update%';")
  execute_process(COMMAND ${SQLITE3} ${OUT}/reference.db "${heard}" OUTPUT_FILE ${OUT}/reference.txt RESULT_VARIABLE rc)
  shell_query("${store}/triggers.db" "${heard}" ${OUT}/reference.txt)
  file(WRITE ${OUT}/stored.txt "1|real|integer|1\n2|real|integer|1\n3|real|integer|1\n4|null|integer|1\n5|real|integer|1\n3\nok\n")
  shell_query("${store}/triggers.db" "select id, typeof(d), typeof(b), b from t order by id; select count(*) from u; pragma integrity_check;" ${OUT}/stored.txt)
elseif(MODE STREQUAL "rekey")
  run_movie(${DIR}/SqlRekey.expected)
  set(ENV{QEL_TEST_SQL_REKEY_KILL} 5)
  if(NOT FRAMES)
    set(FRAMES 2)
  endif()
  execute_process(COMMAND ${QEL} --trace --log-dir ${OUT}/logs --frames ${FRAMES} ${MOVIE}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc TIMEOUT 60)
  unset(ENV{QEL_TEST_SQL_REKEY_KILL})
  if(rc EQUAL 0 OR out MATCHES "re-key finished")
    message(FATAL_ERROR "the re-key was not killed (${rc}):\n${out}${err}")
  endif()
  # Killed half-way: the journal holds the old pages, and the file is
  # neither all under the old key nor all under the new one.
  if(NOT EXISTS "${store}/rekey.db-journal")
    message(FATAL_ERROR "the killed re-key left no journal")
  endif()
  foreach(k 01080f161d242b323940474e555c636a 020910171e252c333a41484f565d646b)
    execute_process(COMMAND ${PYTHON} ${DECODER} ${k} "${store}/rekey.db" ${OUT}/half.db RESULT_VARIABLE rc ERROR_QUIET)
    if(rc EQUAL 0)
      message(FATAL_ERROR "the killed re-key had written all pages or none under key ${k}")
    endif()
  endforeach()
  run_movie(${DIR}/SqlRekey.killed.expected)
  if(EXISTS "${store}/rekey.db-journal" OR EXISTS "${store}/rekey.db.rekey")
    message(FATAL_ERROR "the re-key left its journal or its copy behind")
  endif()
  decode_and_query(020910171e252c333a41484f565d646b "${store}/rekey.db"
                   "select count(*), (select word from words where id = 1), max(word) from words; pragma integrity_check;"
                   "400|changed|rekeyed-word-1399-padding-to-fill-the-pages\nok\n")
  set(ENV{QEL_TEST_SQL_REKEY_FAIL} 8)
  run_movie(${DIR}/SqlRekey.failed.expected)
  unset(ENV{QEL_TEST_SQL_REKEY_FAIL})
  decode_and_query(020910171e252c333a41484f565d646b "${store}/rekey.db" "select count(*) from words; pragma integrity_check;"
                   "400\nok\n")
elseif(MODE STREQUAL "store")
  include(${DIR}/../PackBundle.cmake)
  qel_pack_movie(${MOVIE} 3.4 com.vexli.qel.TestApp "" "")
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
