// Natives of the network script classes (tevix.net): a load is an id that
// script polls once per timer phase for its bytes and events.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>
#include <string>
#include <vector>

// Whether the player's own code called the running URLStream.load.
bool net_streamFromPlayer(skarvel::MethodEnv* env);
bool net_cachedComponent(skarvel::MethodEnv* env, skarvel::String* digest, skarvel::String* url, skarvel::ScriptObject* into);
// Starts a load; `body` is a ByteArray, or null with `bodyText` (or none).
int32_t net_streamLoad(skarvel::MethodEnv* env, skarvel::String* url, skarvel::String* method,
                       skarvel::String* headerText, skarvel::ScriptObject* body, skarvel::String* bodyText,
                       bool explicitContentType, bool deliverErrorBody, bool followRedirects, bool manageCookies,
                       bool useCache, bool authenticate, double idleTimeout, skarvel::String* userAgent, bool media,
                       skarvel::String* userName, skarvel::String* password,
                       skarvel::String* certificateTicket);
// Appends received bytes to `into` (a ByteArray, at its end, position kept)
// and returns the events since the last poll: arrays of [type, a, b, text].
skarvel::ScriptObject* net_streamPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
void net_streamClose(skarvel::MethodEnv* env, int32_t id);
// Closes the loads of this core that are still open (it is going, and
// nothing would poll them again).
void closeScriptLoadsOf(const skarvel::AvmCore* core);
// [text, refused name or value (or null), explicit content type].
skarvel::ScriptObject* net_headerText(skarvel::MethodEnv* env, skarvel::ScriptObject* names,
                                      skarvel::ScriptObject* values, skarvel::String* contentType, bool extended);

// Sockets: an id (0: refused), polled like loads; events are strings.
int32_t net_socketConnect(skarvel::MethodEnv* env, skarvel::String* host, int32_t port);
skarvel::ScriptObject* net_socketPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
// Sends the bytes of `bytes` (a ByteArray) and empties it; the bytes still queued.
uint32_t net_socketSend(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* bytes);
// Security.loadPolicyFile: a policy file for later cross-domain checks.
void net_loadPolicyFile(skarvel::MethodEnv* env, skarvel::String* url);
// Security.sandboxType: the name of the running content's sandbox.
skarvel::String* net_sandboxType(skarvel::MethodEnv* env);
skarvel::ScriptObject* net_socketCaller(skarvel::MethodEnv* env);
bool net_socketConnecting(skarvel::MethodEnv* env, int32_t id);
void net_socketClose(skarvel::MethodEnv* env, int32_t id);
// TLS sockets, verified against the system's anchors.
int32_t net_secureSocketConnect(skarvel::MethodEnv* env, skarvel::String* host, int32_t port);
// The server certificate's fields ([version, serial number, signature
// algorithm, issuer, not before, not after, subject, key algorithm, key,
// issuer id, subject id], a name as [CN, O, OU, L, ST, C, text], missing
// texts null), its DER bytes into `encoded` and the signature parameters
// into `params`; null without one.
skarvel::ScriptObject* net_secureSocketCertificate(skarvel::MethodEnv* env, int32_t id,
                                                   skarvel::ScriptObject* encoded, skarvel::ScriptObject* params);

// Security contexts of movies' code, by code context index (-1: the root
// movie's). The running code's index.
int32_t player_runningContext(skarvel::MethodEnv* env);
// The context of the movie a display object belongs to (-1: the root
// movie's, or none).
int32_t player_contextOfObject(skarvel::MethodEnv* env, skarvel::ScriptObject* object);
// Whether code of `accessor` may script objects of `target`.
bool player_canAccess(skarvel::MethodEnv* env, int32_t accessor, int32_t target);
bool player_shareEvents(skarvel::MethodEnv* env, int32_t one, int32_t other);
// Security.allowDomain (insecure: allowInsecureDomain) for the running
// code: the domains of the Array (strings; null entries skipped).
void net_allowDomain(skarvel::MethodEnv* env, skarvel::ScriptObject* domains, bool insecure);
// The security domain of the running code ("" when it has none).
skarvel::String* net_securityDomain(skarvel::MethodEnv* env);
// How a loader's movie (context `loader`) and what it loaded stand: the
// movie of context `content`, or, when that is below 0, the image at
// `url`. Bit 0 one security domain, bit 1 the content may script the
// loader's movie, bit 2 the loader's movie may script the content.
int32_t net_securityRelation(skarvel::MethodEnv* env, int32_t loader, int32_t content, skarvel::String* url);
// An error that escaped code of the movie of context `context`.
void player_reportUncaughtIn(skarvel::MethodEnv* env, skarvel::Atom error, int32_t context);
// The URL of a context's movie; null when it has none.
skarvel::String* net_contextUrl(skarvel::MethodEnv* env, int32_t context);

// The legacy XML classes' scanner: every token of `source`, each [kind,
// text, empty, attributes or null], and last the scanner's final status.
skarvel::ScriptObject* xml_tokens(skarvel::MethodEnv* env, skarvel::String* source, bool ignoreWhite);

// File references: the host's file dialogs, the facts and bytes of chosen
// files, and downloads into a chosen file.
namespace coreplayer {

// This host has no dialog windows: the open dialog answers with the files
// named by the setting QEL_FILE_DIALOG (paths separated by ':'; unset or
// empty: cancelled), the save dialog with QEL_SAVE_TARGET (a folder, which
// takes the suggested name, or the file itself; unset: cancelled). Tests may
// install answers of their own.
struct FileDialogHost {
    virtual ~FileDialogHost() = default;
    // The chosen paths; false when cancelled.
    virtual bool openFiles(bool multiple, std::vector<std::string>& paths);
    // The chosen destination for a file suggested as `name`; false when cancelled.
    virtual bool saveTarget(const std::string& name, std::string& path);
};
void installFileDialogHost(FileDialogHost* host);
// The installed host (the default one when none was).
FileDialogHost& fileDialogHost();

// A name a save or download may suggest: no folder parts, nothing that
// could leave the chosen folder, no characters file systems refuse, and no
// '%' (a name is never an escaped URL text).
bool isValidFileName(const std::string& name);
// The name a download takes from its URL when script suggests none: the
// text after the URL path's last '/' or ':' (empty when it names no file;
// the caller checks it with isValidFileName).
std::string fileNameFromUrl(const std::string& url);

} // namespace coreplayer

// Whether this content may do a file operation (1 browse, 2 upload,
// 3 download, 4 load, 5 save) under the administrator switches of the
// player's settings store, its allowNetworking mode and the user-interaction
// rule: null when it may, else [error id, content URL].
skarvel::ScriptObject* file_refusal(skarvel::MethodEnv* env, int32_t operation);

// Paths the open dialog chose, or null when it was cancelled.
skarvel::ScriptObject* file_browse(skarvel::MethodEnv* env, bool multiple);
// The destination for a save or download of `name`, or null when cancelled.
skarvel::String* file_saveTarget(skarvel::MethodEnv* env, skarvel::String* name);
bool file_validName(skarvel::MethodEnv* env, skarvel::String* name);
skarvel::String* file_nameFromUrl(skarvel::MethodEnv* env, skarvel::String* url);
// [size, creation time, modification time] in bytes and milliseconds, or null.
skarvel::ScriptObject* file_info(skarvel::MethodEnv* env, skarvel::String* path);
// Appends the file's bytes to `into`; false when it cannot be read.
bool file_read(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* into);
// A file read on a thread of its own in buffers of 524288 bytes: an id for
// file_loadPoll (0: the thread could not start).
int32_t file_loadStart(skarvel::MethodEnv* env, skarvel::String* path);
// Appends the next buffer the thread handed over, if any, to `into`:
// [state, file size, bytes appended]; state 0 nothing yet, 1 a buffer was
// taken (the first of a load may be empty), 3 the file could not be read.
skarvel::ScriptObject* file_loadPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
// Stops the thread (if it still runs) and forgets the load.
void file_loadClose(skarvel::MethodEnv* env, int32_t id);
// A save of `data` from its position on, written to `path` on a thread of its
// own (the file is replaced only once the whole is written): an id for
// file_savePoll (0: the thread could not start).
int32_t file_saveStart(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* data);
// Fills the buffer the thread asks for, if any, with the next bytes of
// `data` (at most 524288): [state, bytes handed over, bytes in this buffer];
// state 1 running, 2 written, 3 the file could not be written.
skarvel::ScriptObject* file_savePoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* data);
// Stops the thread (if it still runs; the file stays as it was) and forgets the save.
void file_saveClose(skarvel::MethodEnv* env, int32_t id);
// A download of the request into `path`: an id polled and closed like a load
// (0: downloads are not available).
int32_t file_download(skarvel::MethodEnv* env, skarvel::String* url, skarvel::String* method,
                      skarvel::String* headerText, skarvel::String* bodyText, skarvel::String* path);
