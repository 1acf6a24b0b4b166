// Native class 2100: the legacy NetConnection over RTMP, RTMPT and RTMPS,
// through the connection service the script class uses (its routes,
// proxies and TLS). Commands are AMF0; statuses reach the object's
// "onStatus", call answers the responder's "onResult" or "onStatus" (the
// object's "onStatus" for an error without one), and server calls the
// object's methods. `connect(null)` is the local connection of progressive
// playback. http: and https: URIs are remoting gateways (LegacyRemoting).
// Shared-object messages go to the remote objects connected through it
// (LegacyRemoteSharedObject).
#pragma once

#include <cstdint>
#include <string>

#include "avm1/ScriptAtom.h"

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

constexpr int kLegacyNetConnectionNatives = 2100;

namespace ObjectKindNetConnection {
constexpr uint8_t Connection = 15;
}

// Adds the class to every legacy runtime made from now on.
void installLegacyNetConnections();
void installLegacyNetConnectionNatives(avm1::ScriptRuntime& rt);

// For the legacy SharedObject's remote objects: whether the value is a
// legacy NetConnection whose RTMP transport is connected, and a message on
// its channel (stream 0); false when it could not go.
bool legacyConnectionUp(avm1::ScriptAtom connection);
bool sendLegacyConnectionMessage(avm1::ScriptAtom connection, uint8_t type, std::string payload);

} // namespace coreplayer
