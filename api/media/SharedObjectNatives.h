// Natives of tevix.net.SharedObject: where a local shared object's ".sol"
// file lives, and reading, writing and deleting it. The file image itself
// (chunks, header, data section) is built and read by the script class.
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
skarvel::String* net_soStoreFile(skarvel::MethodEnv* env, skarvel::String* name, skarvel::String* localPath, bool secure,
                                 bool exact, skarvel::String* remoteUri);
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
// The file's bytes appended to `into`; false when it cannot be read.
bool net_soReadFile(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* into);
// Whether two ByteArrays hold the same bytes.
bool net_soSameBytes(skarvel::MethodEnv* env, skarvel::ScriptObject* a, skarvel::ScriptObject* b);
// Writes through a temporary file beside the target; an empty `bytes`
// deletes the file instead. False when nothing could be written.
bool net_soWriteFile(skarvel::MethodEnv* env, skarvel::String* path, skarvel::ScriptObject* bytes);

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
std::string sharedObjectStoreFile(CorePlayer& player, const ContentSecurity& who, const std::string& name,
                                  const std::string& localPath, bool secure, bool exact,
                                  const std::string* remotePath = nullptr);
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
bool sharedObjectRelativeFile(const std::string& contentUrl, bool application, const std::string& name,
                              const std::string& localPath, bool secure, std::string& out, bool exactDomain = true,
                              const std::string* remotePath = nullptr);
// The path of a remote object's URI resolved against the content's URL
// ("/app/instance"); false unless it is an RTMP URI whose path passes the
// name check.
bool remoteSharedObjectPath(const std::string& uri, const std::string& contentUrl, std::string& path);

} // namespace coreplayer
