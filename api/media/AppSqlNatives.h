// Natives of the SQL database classes (tevix.data) over SQLite: a
// connection and a statement are ids. An operation answers null for
// success, or [result code, details, detail id] for a failure; script maps
// the code to the error id and reports it as the connection's mode asks.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// flags: SQLite's open flags (1 read, 2 read-write, 6 read-write-create).
// Answers [0, id] or the failure.
// key: a ByteArray of 16 bytes for an encrypted database, or null.
skarvel::ScriptObject* sql_open(skarvel::MethodEnv* env, skarvel::String* path, int32_t flags, int32_t pageSize,
                                bool autoCompact, bool existed, skarvel::ScriptObject* key);
skarvel::ScriptObject* sql_close(skarvel::MethodEnv* env, int32_t id);
// One statement of the connection's own (transactions, savepoints, pragmas).
skarvel::ScriptObject* sql_exec(skarvel::MethodEnv* env, int32_t id, skarvel::String* text);
// 0 in transaction, 1 total changes, 2 last insert row id, 3 page size,
// 4 cache size, 5 auto compact.
double sql_info(skarvel::MethodEnv* env, int32_t id, int32_t what);
// Runs (or, with a statement id and no text, continues) a statement.
// kinds: 0 int, 1 double, 2 text, 3 blob (a ByteArray), 4 null; names hold
// the parameter names (null for a position, whose index is in `indexes`).
// Answers the failure, or [0, statement id (0 when done), rows, changes,
// last insert row id, complete, column names, column affinities]; rows
// are Arrays of column values (Numbers, Strings, null, and for a blob
// [offset, length] of its bytes appended to `blobs`, a ByteArray).
skarvel::ScriptObject* sql_execute(skarvel::MethodEnv* env, int32_t id, int32_t statement, skarvel::String* text,
                                   skarvel::ScriptObject* names, skarvel::ScriptObject* indexes,
                                   skarvel::ScriptObject* kinds, skarvel::ScriptObject* values, int32_t prefetch,
                                   skarvel::ScriptObject* blobs);
// Drops a paging statement.
void sql_finalize(skarvel::MethodEnv* env, int32_t statement);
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
// deletes are collected; take answers [kind (9 delete, 18 insert, 23
// update), table, row id, ...] or null.
void sql_watchUpdates(skarvel::MethodEnv* env, int32_t id, bool on);
skarvel::ScriptObject* sql_takeUpdates(skarvel::MethodEnv* env, int32_t id);
// The columns of a table or view of a database: [name, declared type or
// null, collation ("noCase" or "binary"), primary key, allows null,
// autoincrement, ...].
skarvel::ScriptObject* sql_columns(skarvel::MethodEnv* env, int32_t id, skarvel::String* database,
                                   skarvel::String* table, bool view);
