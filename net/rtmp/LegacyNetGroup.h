// Native class 2108: the legacy NetGroup, a peer-to-peer group joined
// through a legacy NetConnection over RTMFP (LegacyNetConnection.h), run by
// the same RTMFP service as the script class's groups. `new NetGroup(nc,
// "G:...")` joins; the connection hears "NetGroup.Connect.Success" (or
// ".Failed") with the group as `group`, and the group's own "onStatus" its
// events (postings, neighbours, routing, replication, multicast streams).
// Values travel in AMF0, as every legacy message does.
#pragma once

#include <cstdint>

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

constexpr int kLegacyNetGroupNatives = 2108;

namespace ObjectKindNetGroup {
constexpr uint8_t Group = 41;
}

// Adds the class to every legacy runtime made from now on.
void installLegacyNetGroups();
void installLegacyNetGroupNatives(avm1::ScriptRuntime& rt);

} // namespace coreplayer
