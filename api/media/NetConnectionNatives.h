// Natives of tevix.net.NetConnection: a connection to a server is an id that
// the script class polls once per timer phase for received messages. The AMF
// coding of commands is the script class's own (ByteArray with AMF0).
#pragma once

#include "vm/Atom.h"
#include "vm/VmForward.h"

#include <cstdint>

// `scheme` 1 "rtmp:", 3 "rtmpt:", 4 "rtmps:", 5 "rtmfp:" (then
// `contentType` is the connect URI, and an empty host connects to no
// server); `port` -1 when the URI named none; `proxyType` the script's proxy
// mode text.
int32_t net_rtmpOpen(skarvel::MethodEnv* env, skarvel::String* host, int32_t port, int32_t scheme,
                     skarvel::String* contentType, skarvel::String* proxyType);
// The route of an open connection (RtmpService::Route), 0 for none.
int32_t net_rtmpRoute(skarvel::MethodEnv* env, int32_t id);
void net_rtmpSend(skarvel::MethodEnv* env, int32_t id, int32_t type, int32_t streamId, double timestamp,
                  skarvel::ScriptObject* payload);
// Appends the payloads received since the last poll to `into` and returns
// [state, close reason, the status codes the routes gave, then type,
// stream id, payload length, timestamp per message].
skarvel::ScriptObject* net_rtmpPoll(skarvel::MethodEnv* env, int32_t id, skarvel::ScriptObject* into);
void net_rtmpClose(skarvel::MethodEnv* env, int32_t id);
// What the connection's handlers sent since its last poll goes out now (a
// tunnel batches it into one request).
void net_rtmpFlush(skarvel::MethodEnv* env, int32_t id);
// `value` in AMF0 at the end of the byte array `into`, arrays whose keys are
// all indexes as strict arrays at every depth (remoting over HTTP).
void net_amf0WriteStrict(skarvel::MethodEnv* env, skarvel::ScriptObject* into, skarvel::Atom value);
// The values of `values` (an Array) at the end of `into` as the arguments of
// one command message: AMF0, or with `amf3` each behind marker 17 in AMF3;
// one reference table serves the whole message.
void net_amfWriteValues(skarvel::MethodEnv* env, skarvel::ScriptObject* into, skarvel::ScriptObject* values, bool amf3);
// The values of a command message from the position of `from` on, pushed on
// `out` (an Array) one by one while bytes remain, at most `max` in all (AMF3
// behind marker 17); one reference table serves the whole message. An error
// (EOFError 2030, RangeError 2006) leaves the values read before it on `out`.
void net_amfReadValues(skarvel::MethodEnv* env, skarvel::ScriptObject* from, skarvel::ScriptObject* out, int32_t max);
// The connect URI normalised against the running content's URL, or null.
skarvel::String* net_rtmpResolve(skarvel::MethodEnv* env, skarvel::String* uri);

// RTMFP: 0 nearID, 1 farID, 2 nearNonce, 3 farNonce of the connection
// (stream 0) or of one of its peer streams; "" when there is none.
skarvel::String* net_rtmfpText(skarvel::MethodEnv* env, int32_t id, int32_t what, int32_t streamId);
// The id of a new stream that plays from the peer `farId`, 0 without a connection.
int32_t net_rtmfpPeerStream(skarvel::MethodEnv* env, int32_t id, skarvel::String* farId);
// Answers a peer that opened a stream to us: the stream takes it, or it is refused.
void net_rtmfpBindPeer(skarvel::MethodEnv* env, int32_t id, int32_t streamId, bool accept);
void net_rtmfpCloseStream(skarvel::MethodEnv* env, int32_t id, int32_t streamId);
// On "NetConnection.AddressChange.Notify": every session pings its far end.
void net_rtmfpRefreshAddresses(skarvel::MethodEnv* env, int32_t id);
// Bits 1 audio, 2 video, 4 data: the kinds a stream sends fully reliably.
void net_rtmfpReliability(skarvel::MethodEnv* env, int32_t id, int32_t streamId, int32_t bits);
// Peer groups: a group handle (0 when it cannot be joined), and one group
// operation by name (RtmpService::groupCall) with its result text.
// The group address of a peer ID (64 hexadecimal digits), "" when it is none.
skarvel::String* net_groupAddressOf(skarvel::MethodEnv* env, skarvel::String* peerId);
// The administrator's "RTMFPP2PDisable": groups made then join nothing.
bool net_peerToPeerDisabled(skarvel::MethodEnv* env);
int32_t net_rtmfpJoinGroup(skarvel::MethodEnv* env, int32_t id, skarvel::String* specifier);
skarvel::String* net_rtmfpGroupCall(skarvel::MethodEnv* env, int32_t id, int32_t group, skarvel::String* op,
                                    skarvel::String* text, skarvel::String* text2, double first, double second,
                                    skarvel::ScriptObject* bytes);
