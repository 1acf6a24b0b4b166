// Natives of the SQL database classes (tevix.data) over SQLite: a
// connection and a statement are ids. An operation answers null for
// success, or [result code, details, detail id, detail arguments, changes]
// for a failure; script maps the code to the error id and reports it as the
// connection's mode asks.
//
// A synchronous connection does the work at the call. An asynchronous one
// queues it on the connection's own worker thread and answers [-1, ticket];
// `sql_poll` hands the answers over later, in the order of the calls.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// flags: SQLite's open flags (1 read, 2 read-write, 6 read-write-create).
// Answers [0, id] or the failure; asynchronously [-1, ticket, id].
// key: a ByteArray of 16 bytes for an encrypted database, or null.
// owner: the script connection; once it is collected the connection is
// closed (a synchronous one commits an open transaction first).
skarvel::ScriptObject* sql_open(skarvel::MethodEnv* env, skarvel::Atom owner, skarvel::String* path,
                                int32_t flags, int32_t pageSize, bool autoCompact, bool existed,
                                skarvel::ScriptObject* key, bool async);
skarvel::ScriptObject* sql_close(skarvel::MethodEnv* env, int32_t id, bool commitOpen);
// One statement of the connection's own (transactions, savepoints); a
// direct one (a setting) runs at the call in either mode.
skarvel::ScriptObject* sql_exec(skarvel::MethodEnv* env, int32_t id, skarvel::String* text, bool direct);
// 0 in transaction, 1 total changes, 2 last insert row id, 3 page size,
// 4 cache size, 5 auto compact.
double sql_info(skarvel::MethodEnv* env, int32_t id, int32_t what);
// Runs (or, with a statement id and no text, continues) a statement.
// kinds: 0 int, 1 double, 2 text, 3 blob (a ByteArray), 4 null; names hold
// the parameter names (null for a position, whose index is in `indexes`).
// Answers the failure, or [0, statement id (0 when done), rows, changes,
// last insert row id, complete, column names, column affinities (both null
// without rows or with rows made as Objects), changes
// seen]; rows are Arrays of column values (Numbers, Strings, null, and
// ByteArrays for blobs); the changes seen are [kind (9 delete, 18 insert,
// 23 update), table, row id, ...] or null.
// cacheId: the script statement's own id (0 none), under which a select,
// insert, update or delete stays prepared for its next run;
// finalizeFirst: the text changed since.
// asObjects: rows come as plain Objects (names, properties as the script
// statement makes them) when no cell needs the script's conversion (blobs,
// dates, XML), marked by an eleventh element true; else as Arrays.
skarvel::ScriptObject* sql_execute(skarvel::MethodEnv* env, int32_t id, int32_t statement, skarvel::String* text,
                                   skarvel::ScriptObject* names, skarvel::ScriptObject* indexes,
                                   skarvel::ScriptObject* kinds, skarvel::ScriptObject* values, int32_t prefetch,
                                   int32_t cacheId, bool finalizeFirst, bool asObjects);
// The same for a new run, the values read from the statement's parameters
// object here; undefined when one of them is an object (a date, XML, an
// AMF value), whose conversion is left to script.
skarvel::Atom sql_executeParams(skarvel::MethodEnv* env, int32_t id, skarvel::String* text,
                                skarvel::Atom params, int32_t prefetch, int32_t cacheId, bool finalizeFirst,
                                bool asObjects);
// Drops a paging statement.
void sql_finalize(skarvel::MethodEnv* env, int32_t id, int32_t statement);
// Whether the text ends in a complete statement.
bool sql_complete(skarvel::MethodEnv* env, skarvel::String* text);
// Attaches a database (a null path: in memory), with a key for an
// encrypted one when the main database is encrypted.
skarvel::ScriptObject* sql_attach(skarvel::MethodEnv* env, int32_t id, skarvel::String* name, skarvel::String* path,
                                  skarvel::ScriptObject* key);
// Writes every page again under a new key; 102 for a database that is not
// encrypted.
skarvel::ScriptObject* sql_reencrypt(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* key);
// Update notification: while on, the connection's inserts, updates and
// deletes come back with the statement that made them.
void sql_watchUpdates(skarvel::MethodEnv* env, int32_t id, bool on);
// Runs a query of the schema table: rows [name, sql, tbl_name, type,
// columns], the columns of a table or view (when asked) being [name,
// declared type or null, collation ("noCase" or "binary"), primary key,
// allows null, autoincrement, ...], else null.
skarvel::ScriptObject* sql_schema(skarvel::MethodEnv* env, int32_t id, skarvel::String* query,
                                  skarvel::String* database, bool columns);
// Cancels what the connection was given so far. Synchronously [0, whether
// a transaction is open]; asynchronously the queued statements abort, then
// the cancel reports.
skarvel::ScriptObject* sql_cancel(skarvel::MethodEnv* env, int32_t id);
// Cancels one queued or running statement (its ticket).
void sql_cancelStatement(skarvel::MethodEnv* env, int32_t id, int32_t ticket);
// The answers that are ready: [ticket, answer, whether a transaction was
// open after it, total changes after it, partial, ...] or null. A partial
// answer is a batch of rows of a statement that goes on ([0, 0, rows, 0, 0,
// false, names, affinities, changes seen]); its last answer follows.
skarvel::ScriptObject* sql_poll(skarvel::MethodEnv* env, int32_t id, bool more);
