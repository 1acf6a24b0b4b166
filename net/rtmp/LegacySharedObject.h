// Native class 2106: the legacy SharedObject. Local objects live in the
// same ".sol" store as the script-VM class's, under the same names, paths
// and rules (net/rtmp over api/media/SharedObjectNatives.h), with their data
// section in AMF0; the file is written when its image changed, at flush,
// close and clear, and when the player's legacy side goes. Remote objects
// (getRemote) are LegacyRemoteSharedObject's.
#pragma once

#include <cstdint>

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

constexpr int kLegacySharedObjectNatives = 2106;

namespace ObjectKindSharedObject {
constexpr uint8_t SharedObject = 19, Data = 20;
}

// Adds the class to every legacy runtime made from now on (the host calls
// it once, beside its other network services).
void installLegacySharedObjects();
// "SharedObject.Failed" to the "onStatus" of System (of the global object
// when System is not an object): an object could not be made.
void reportLegacySharedObjectFailure(avm1::ScriptRuntime& rt);
// Installs the class on one runtime (what the above adds).
void installLegacySharedObjectNatives(avm1::ScriptRuntime& rt);

} // namespace coreplayer
