// Natives of the file classes of the application sandbox (tevix.filesystem):
// File's questions and changes on paths, its background tasks (an id that
// script polls once per timer phase), and the streams of FileStream (an id).
// Failures answer an error id of the player's table; 0 is success.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// [user, documents, desktop, application data root, application folder,
// application id, publisher id]; a folder that cannot be told is null.
skarvel::ScriptObject* appfile_dirs(skarvel::MethodEnv* env);
// 0 exists, 1 is a directory, 2 is hidden, 3 is a symbolic link, 4 access
// (0 missing, 1 not readable, 2 readable, 3 readable and writable).
int32_t appfile_query(skarvel::MethodEnv* env, skarvel::String* path, int32_t what);
// 1 create directory, 2 delete file, 3 delete directory (flag: with its
// contents), 4 move to trash, 5 copy to other (flag: overwrite), 6 move to
// other (flag: overwrite).
int32_t appfile_op(skarvel::MethodEnv* env, int32_t op, skarvel::String* path, skarvel::String* other, bool flag);
// The same work on the background queue: a task id to poll. Op 7 lists the
// directory.
int32_t appfile_opAsync(skarvel::MethodEnv* env, int32_t op, skarvel::String* path, skarvel::String* other,
                        bool flag);
// -1 while the task runs; then its error id (0 done), once. A finished
// listing puts its names into `names` (an Array).
int32_t appfile_poll(skarvel::MethodEnv* env, int32_t task, skarvel::ScriptObject* names);
// Forgets a task: it still runs, its result is dropped.
void appfile_cancel(skarvel::MethodEnv* env, int32_t task);
// The names of a directory's direct children, or null with the error in
// appfile_lastError.
skarvel::ScriptObject* appfile_list(skarvel::MethodEnv* env, skarvel::String* path);
int32_t appfile_lastError(skarvel::MethodEnv* env);
skarvel::String* appfile_canonical(skarvel::MethodEnv* env, skarvel::String* path);
skarvel::String* appfile_temp(skarvel::MethodEnv* env, bool directory);
skarvel::String* appfile_pathToUrl(skarvel::MethodEnv* env, skarvel::String* path);
skarvel::String* appfile_urlToPath(skarvel::MethodEnv* env, skarvel::String* url);
double appfile_space(skarvel::MethodEnv* env, skarvel::String* path);

// Streams: open answers an id above 0, or minus the error id.
int32_t appfs_open(skarvel::MethodEnv* env, skarvel::String* path, int32_t flags, bool async, double readAhead);
// 0, or the error of writing what a synchronous stream still buffered (the
// stream is closed either way).
int32_t appfs_close(skarvel::MethodEnv* env, int32_t id);
// A synchronous stream's buffered bytes to the file: 0, or the error id.
int32_t appfs_flush(skarvel::MethodEnv* env, int32_t id);
double appfs_position(skarvel::MethodEnv* env, int32_t id);
int32_t appfs_setPosition(skarvel::MethodEnv* env, int32_t id, double position);
double appfs_bytesAvailable(skarvel::MethodEnv* env, int32_t id);
// Reads `length` bytes into `into` (a ByteArray) at `offset`; 2030 (and
// nothing read) when fewer are available. A peek leaves them in the stream.
int32_t appfs_read(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into, uint32_t offset,
                   uint32_t length, bool peek);
int32_t appfs_write(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* from, uint32_t offset,
                    uint32_t length);
int32_t appfs_truncate(skarvel::MethodEnv* env, int32_t id);
void appfs_setReadAhead(skarvel::MethodEnv* env, int32_t id, double readAhead);
// An asynchronous stream's news since the last poll: [error id, bytes
// loaded, bytes total, complete, bytes pending, bytes queued, output
// progress, closed]; null for a synchronous or unknown stream.
skarvel::ScriptObject* appfs_poll(skarvel::MethodEnv* env, int32_t id);
