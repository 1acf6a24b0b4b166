// Natives of tevix.net.SharedObject: where a local shared object's ".sol"
// file lives, reading, writing and deleting it, and the coding of its data
// section's properties (one coder for the section). The chunks and header
// of the file image are built and read by the script class.
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The store file of a local object of the running content, or, with a
// `remoteUri`, of a remote object kept on the device (".sor"); null when the
// name, location or URI is refused, a secure object is asked for by content
// not loaded over HTTPS, or there is no storage.
// `exact`: the content's exactSettings (the host, or its superdomain).
// `longPath` (an Array) receives at 0 the text of the file's chunk 3 when the
// file is kept under the long-path scheme.
skarvel::String* net_soStoreFile(skarvel::MethodEnv* env, skarvel::String* name, skarvel::String* localPath, bool secure,
                                 bool exact, skarvel::String* remoteUri, skarvel::ScriptObject* longPath);
// Why the running content may not make a shared object: [2146, its URL, the
// allowNetworking mode] when the mode is "none", [2134] for a secure object
// asked for by content not loaded over HTTPS; null when it may.
skarvel::ScriptObject* net_soRefusal(skarvel::MethodEnv* env, bool secure);
// Whether a remote shared object of that name may be made for the server
// address `remoteUri` (its path too must be fit for a file).
bool net_soRemoteValid(skarvel::MethodEnv* env, skarvel::String* name, skarvel::String* remoteUri);
// The path of an RTMP address made absolute against the running content's
// URL, without trailing '/', in lower case; null when it cannot be.
skarvel::String* net_soUriPath(skarvel::MethodEnv* env, skarvel::String* uri);
// The remote URI that names a server's object (see stripRemoteUri).
skarvel::String* net_soStripUri(skarvel::MethodEnv* env, skarvel::String* uri);
// The file's bytes appended to `into`; false when it cannot be read.
bool net_soReadFile(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* into);
// Whether two ByteArrays hold the same bytes.
bool net_soSameBytes(skarvel::MethodEnv* env, skarvel::ScriptObject* a, skarvel::ScriptObject* b);
// Writes through a temporary file beside the target; an empty `bytes`
// deletes the file instead. False when nothing could be written.
bool net_soWriteFile(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* bytes);

// Appends the properties of a data section to `into` with one coder for the
// whole section (one set of reference tables; AMF3 names go through its
// string table): for each index of `names`, the name, that value of
// `values` and that state byte of `states`. Encoding 3 is AMF3, else AMF0.
// The coder's errors (1023 for data nested too deep) are thrown.
void net_soWriteSection(skarvel::MethodEnv* env, skarvel::ScriptObject* into, uint32_t encoding,
                        skarvel::ScriptObject* names, skarvel::ScriptObject* values, skarvel::ScriptObject* states);
// Reads the properties from `bytes`' position up to `end` and appends name,
// value and state for each to `out`, in the layout the section fits: one
// coder for the section, or, as files of earlier versions have it, one per
// property with AMF3 names outside the tables. `other` reads the layout
// not chosen. Damaged data throws the coder's error.
void net_soReadSection(skarvel::MethodEnv* env, skarvel::ScriptObject* bytes, uint32_t end, uint32_t encoding,
                       bool other, skarvel::ScriptObject* out);

// The function that flushes a core's open shared objects when its player
// shuts down (the script class hands it over once).
void net_soAtExit(skarvel::MethodEnv* env, skarvel::ScriptObject* flushAll);

namespace coreplayer {

class CorePlayer;
class PlayerAvmCore;
struct ContentSecurity;
// Runs the core's shut-down flush, if any, and forgets it.
void flushSharedObjectsAtExit(PlayerAvmCore& core);

// The store file of a local object of content `who` (with a `remotePath`,
// of a remote object kept on the device); "" when the name or location is
// refused, a secure object is asked for by content not loaded over HTTPS,
// or the player has no storage. Both script worlds file their objects here.
// A store file longer than 255 bytes is kept short: it goes into a folder
// named "##" and 16 hex digits from the relative file, under a numbered
// name, and `longPath` (when given) receives the relative file, which the
// file must then hold as its chunk 3 so that a later search finds it.
// Without `longPath` the long file is used as it is.
// `earlier` (when given) receives the file in which an earlier version kept
// the object, when that file exists and an earlier version wrote it ("app:"
// content kept every SWF's objects in one file per name; such a file may
// now be another object's own file, which this layout marks when it writes
// it, and is then not taken). Both script worlds read an object without a
// file of its own from it, write their next flush to their own file, and
// leave the earlier file for the application's other SWFs; while it is
// there an emptied object keeps an empty file of its own, so that cleared
// data does not come back from it at the next start.
// A lone "." folder of a name is filed as "#." (earlier versions left it
// to the file system, which folded "a/./b" into the file of "a/b"): such an
// object's `earlier` is its folded file, when that exists, whose stored
// name tells whether it holds this object's data.
// "" also when the storage root cannot be made, and for a name or (long
// path) relative file too long for the file's 16-bit lengths.
std::string sharedObjectStoreFile(CorePlayer& player, const ContentSecurity& who, const std::string& name,
                                  const std::string& localPath, bool secure, bool exact,
                                  const std::string* remotePath = nullptr, std::string* longPath = nullptr,
                                  std::string* earlier = nullptr);
// The folder-name key of the long-path scheme ("##" and 16 upper-case hex
// digits) for a relative file.
std::string sharedObjectLongPathKey(const std::string& relative);
// Removes the temporary files of `target` that a write killed before its
// rename left behind: only those older than a few minutes that no live
// writer holds (a writer locks its temporary file until the rename).
// Writing a store file does this first; so does opening an object.
void removeStaleSharedObjectTemporaries(const std::string& target);
// A store file's bytes; false when it cannot be read.
bool readSharedObjectFile(const std::string& path, std::string& out);
// Writes through a temporary file beside the target; no bytes deletes the
// file instead. False when nothing could be written.
bool writeSharedObjectFile(const std::string& path, const uint8_t* bytes, size_t length);

struct SharedObjectLocation {
    std::string relativeFile; // domain part, location part, name and extension, escaped and split
};
// The name check of shared objects.
bool isValidSharedObjectName(const std::string& name);
// The relative file of a local object for content at `contentUrl` (in the
// application sandbox when `application`); false when refused. Without
// `exactDomain` (Security.exactSettings false) a network host is filed under
// its superdomain, so that the hosts of one site share their objects.
// With a `remotePath` (the path of a remote object's URI), the file of a
// remote object kept on the device: that path follows the location part.
// `unescaped` (when given) receives the relative file before escaping and
// splitting, `directory` the object's folder (domain part, location part,
// remote path; escaped and split, without the name's own folders).
bool sharedObjectRelativeFile(const std::string& contentUrl, bool application, const std::string& name,
                              const std::string& localPath, bool secure, std::string& out, bool exactDomain = true,
                              const std::string* remotePath = nullptr, std::string* unescaped = nullptr,
                              std::string* directory = nullptr);
// The relative file that earlier versions used for the same object, when it
// differs from sharedObjectRelativeFile's (content at an "app:" URL).
bool sharedObjectEarlierRelativeFile(const std::string& contentUrl, bool application, const std::string& name,
                                     const std::string& localPath, bool secure, std::string& out,
                                     bool exactDomain = true, const std::string* remotePath = nullptr);
// The remote URI that names a server's object: the last RTMP address
// reached through '?' separators (so an address nested in a query wins), up
// to its own '?'; a URI without one as it is.
std::string stripRemoteUri(const std::string& uri);
// The path of a remote object's URI resolved against the content's URL
// ("/app/instance"); false unless it is an RTMP URI whose path passes the
// name check.
bool remoteSharedObjectPath(const std::string& uri, const std::string& contentUrl, std::string& path);

} // namespace coreplayer
