// Native class 2100: the legacy NetConnection over RTMP, RTMPT and RTMPS,
// through the connection service the script class uses (its routes,
// proxies and TLS). Commands are AMF0; statuses reach the object's
// "onStatus", call answers the responder's "onResult" or "onStatus" (the
// object's "onStatus" for an error without one), and server calls the
// object's methods. `connect(null)` is the local connection of progressive
// playback. http: and https: URIs are remoting gateways (LegacyRemoting).
// rtmfp: URIs go through the RTMFP connections of the same service: with a
// server (its connect command as over RTMP, then "setPeerInfo"), or none
// ("rtmfp:"); peer streams, groups (LegacyNetGroup) and the identities.
// Shared-object messages go to the remote objects connected through it
// (LegacyRemoteSharedObject).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "avm1/ScriptAtom.h"

namespace avm1 {
class ScriptRuntime;
}

namespace coreplayer {

struct RtmpMessageRecord;

constexpr int kLegacyNetConnectionNatives = 2100;

namespace ObjectKindNetConnection {
constexpr uint8_t Connection = 15;
}

// Adds the class to every legacy runtime made from now on.
void installLegacyNetConnections();
void installLegacyNetConnectionNatives(avm1::ScriptRuntime& rt);

// The network changed: every connection of the runtime hears of it at its
// next poll (RtmpService::networkChange).
void legacyNetworkChangeOf(const avm1::ScriptRuntime& rt);

// For the legacy SharedObject's remote objects: whether the value is a
// legacy NetConnection whose RTMP transport is connected, and a message on
// its channel (stream 0); false when it could not go.
bool legacyConnectionUp(avm1::ScriptAtom connection);
// A message on the connection's channel for a stream (0: the connection's own).
bool sendLegacyConnectionMessage(avm1::ScriptAtom connection, uint8_t type, std::string payload,
                                 uint32_t streamId = 0);

// For the legacy NetStream: what its connection tells it.
class LegacyStreamSink {
public:
    virtual ~LegacyStreamSink() = default;
    // The answer to its "createStream": the stream id, 0 when refused.
    virtual void streamCreated(uint32_t streamId) = 0;
    // A message of the server on its stream id (commands, data, media and
    // the stream's user control events, type 4).
    virtual void streamMessage(const RtmpMessageRecord& message) = 0;
    // The connection closed or connected anew: the server stream is gone.
    virtual void connectionGone() = 0;
    // RTMFP notices of a peer stream: 'C' its flows went (the far peer
    // closed it or left), 'R' its group's stream plays afresh.
    virtual void peerNotice(char) {}
};

// For the legacy NetGroup: what its connection tells it.
class LegacyGroupSink {
public:
    virtual ~LegacyGroupSink() = default;
    // One event of the group: the service's notice 'G' whole.
    virtual void groupEvent(const std::string& notice) = 0;
    // The connection closed or connected anew: the group is gone.
    virtual void connectionGone() = 0;
};

enum LegacyConnectionMode { kLegacyNotAConnection = -1, kLegacyUnconnected = 0, kLegacyLocal = 1, kLegacyServer = 2 };
// Whether the value is a legacy NetConnection connected to null (local),
// connected or connecting to a server over RTMP, neither (not connected, or
// a remoting gateway's), or no connection at all.
int legacyConnectionMode(avm1::ScriptAtom connection);
// The capability flags of the server's connect answer (0 before it).
int32_t legacyConnectionCapabilities(avm1::ScriptAtom connection);
// The connection's transport in the RTMP service, 0 without one.
int32_t legacyConnectionTransport(avm1::ScriptAtom connection);
// Sends "createStream" (behind the connect while that is not answered);
// its answer and, once it is bound, the stream's messages reach the sink;
// so does the connection's end. False when the connection has no server.
bool legacyCreateStream(avm1::ScriptAtom connection, std::weak_ptr<LegacyStreamSink> sink);
// The stream's messages reach the sink from now on.
void bindLegacyStream(avm1::ScriptAtom connection, uint32_t streamId, std::weak_ptr<LegacyStreamSink> sink);

// RTMFP: whether the value is a legacy NetConnection over RTMFP that is
// connected (with a server: its connect was answered).
bool legacyConnectionRtmfp(avm1::ScriptAtom connection);
// A peer stream of the connection that plays from the peer of this ID (its
// stream id, 0 when none could be made); its messages and notices reach
// the sink. Released with releaseLegacyPeerStream.
uint32_t legacyOpenPeerStream(avm1::ScriptAtom connection, const std::string& farId,
                              std::weak_ptr<LegacyStreamSink> sink);
void releaseLegacyPeerStream(avm1::ScriptAtom connection, uint32_t streamId);
// 0 nearID, 1 farID, 2 nearNonce, 3 farNonce of the connection (stream 0)
// or of a peer stream; empty unless over RTMFP.
std::string legacyPeerText(avm1::ScriptAtom connection, int what, uint32_t streamId);
// Joins a group ("G:" specifier): a handle above 0, whose events reach the
// sink until legacyLeaveGroup; 0 when it could not be joined.
int32_t legacyJoinGroup(avm1::ScriptAtom connection, const std::string& specifier,
                        std::weak_ptr<LegacyGroupSink> sink);
void legacyLeaveGroup(avm1::ScriptAtom connection, int32_t handle);
// One operation of a joined group (RtmpService::groupCall).
std::string legacyGroupCall(avm1::ScriptAtom connection, int32_t handle, const std::string& op,
                            const std::string& text = std::string(), const std::string& text2 = std::string(),
                            double first = 0, double second = 0, const std::string& bytes = std::string());
// A far peer opened a stream to us (its stream id and peer ID): the legacy
// NetStream makes a stream for it and binds it to the connection (true),
// or refuses it (false). Set by installLegacyNetStreams.
using LegacyIncomingPeer = bool (*)(avm1::ScriptAtom connection, uint32_t streamId, const std::string& farId);
void setLegacyIncomingPeer(LegacyIncomingPeer handler);
// One operation of a group's multicast stream that a peer stream opened
// with a group specifier ("streamPlay", "streamPublish", ...).
std::string legacyStreamGroupCall(avm1::ScriptAtom connection, uint32_t streamId, const std::string& op,
                                  const std::string& text = std::string(), double first = 0, double second = 0);
// A status on the connection's "onStatus" whose info also holds `member`
// (`group` or `stream`) = `value`: now, or at the connection's next
// service pass. One said now (the object's close) drops those still
// waiting about the same object: nothing is said of it after its close.
void legacyConnectionStatus(avm1::ScriptAtom connection, const char* code, const char* level, const char* member,
                            avm1::ScriptAtom value, bool now);

} // namespace coreplayer
