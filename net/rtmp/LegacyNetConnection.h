// Native class 2100: the legacy NetConnection over RTMP, RTMPT and RTMPS,
// through the connection service the script class uses (its routes,
// proxies and TLS). Commands are AMF0; statuses reach the object's
// "onStatus", call answers the responder's "onResult" or "onStatus" (the
// object's "onStatus" for an error without one), and server calls the
// object's methods. `connect(null)` is the local connection of progressive
// playback. http: and https: URIs are remoting gateways (LegacyRemoting).
#pragma once

#include <cstdint>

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

} // namespace coreplayer
