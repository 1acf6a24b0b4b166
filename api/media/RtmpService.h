#pragma once
// What the NetConnection script class needs of the RTMP library, which sits
// above this one: it implements the interface and the host installs it at
// start-up. Without one, connections to a server fail.

#include "vm/VmForward.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {

struct RtmpMessageRecord {
    uint8_t type = 0;
    uint32_t streamId = 0;
    uint32_t timestamp = 0;
    std::string payload;
};

// How a connection goes: the URI's scheme, whether the URI named the port,
// the Content-Type of tunnel requests, the script's proxy mode and whether
// the content is older than version 17 (its proxy requests end their line
// with a space).
struct RtmpRouteRequest {
    enum Scheme { kRtmp = 1, kRtmpt = 3, kRtmps = 4, kRtmfp = 5 };
    enum Proxy { kProxyNone = 0, kProxyHttp = 1, kProxyConnect = 2, kProxyBest = 3 };
    int scheme = kRtmp;
    // RTMFP: the connect URI (the server's endpoint discriminator); an empty
    // host with it connects to no server.
    std::string uri;
    // RTMFP: the host of the TURN relay the administrator configured
    // ("RTMFPTURNProxy"); empty for none.
    std::string turnProxy;
    // RTMFP: a session made before the connect (RtmpService::reserveRtmfp),
    // which the connection takes with its peer ID; 0 for a new one.
    int32_t session = 0;
    bool explicitPort = true;
    std::string contentType = "application/x-tcs";
    int proxy = kProxyNone;
    bool olderContent = false;
    // Proxy discovery (the legacy connection's "tpadZone", "tpadPort",
    // "uri", "tpadOnly" and "tpadWait"): zone -1 looks for no proxy.
    int discoveryZone = -1;
    int discoveryPort = 67;
    std::string discoveryUri;
    bool discoveryOnly = false;
    int discoveryWaitMs = 100;
};

// The route proxy discovery found for a connection.
struct RtmpDiscoveredRoute {
    std::string host;
    int port = -1;
    std::vector<std::pair<std::string, std::string>> pairs; // the reply's other keys, in order
};

class RtmpService {
public:
    enum State { kConnecting = 0, kOpen = 1, kClosed = 2 };
    // What route() reports: the route kind in the low bits, kUsingTls beside.
    enum Route { kDirect = 0, kHttpTunnel = 1, kHttpsTunnel = 2, kProxyTunnel = 3, kUsingTls = 4 };
    virtual ~RtmpService() = default;
    // An id above 0, or 0 when the connection cannot start.
    virtual int32_t open(const std::string& host, int port, const RtmpRouteRequest& route) = 0;
    // The route the connection took (see Route).
    virtual int route(int32_t id) = 0;
    virtual void send(int32_t id, const RtmpMessageRecord& message) = 0;
    // The state; appends the messages received since the last poll and the
    // status codes the routes gave on the way (level "status"). A closed
    // connection's reason goes to `reason`.
    virtual int poll(int32_t id, std::vector<RtmpMessageRecord>& received, std::vector<std::string>& statusCodes,
                     std::string& reason) = 0;
    virtual void close(int32_t id) = 0;
    // The messages sent since the last poll go out now (a tunnel batches
    // them into one request at a poll): for a pass between frames whose
    // handlers sent something, so that it does not wait for the next poll.
    virtual void flush(int32_t) {}
    // The bytes sent that have not gone out yet: a sender that can wait
    // (a publish buffer) holds its messages while this is large.
    virtual size_t backlog(int32_t) { return 0; }
    // Whether a stream's send path of this kind (0 sound, 1 pictures, 2
    // data) takes more now; a direct publisher holds pictures back until the
    // next key frame while it does not. By default: while the connection's
    // backlog stays under kSendBacklogLimit.
    static constexpr size_t kSendBacklogLimit = 256 * 1024;
    virtual bool writable(int32_t id, int32_t /*streamId*/, int /*kind*/) { return backlog(id) < kSendBacklogLimit; }
    // The route discovery found and the connection went by; false for none.
    virtual bool discoveredRoute(int32_t, RtmpDiscoveredRoute&) { return false; }
    // The device's network changed: the connection's next poll reports
    // "NetConnection.Connect.NetworkChange"; a connection that goes straight
    // over TCP (with or without TLS, or through a proxy's CONNECT tunnel)
    // closes, one over an HTTP tunnel goes on, and an RTMFP connection
    // allocates its relay again and tells its peers and server where it is.
    virtual void networkChange(int32_t) {}

    // RTMFP connections. Messages of type 0 on the poll list are peer
    // notices: payload 'N' and the far peer ID for a peer that opened a
    // stream to us (stream id: the stream made for it, answered with
    // bindPeer), 'C' for a peer stream whose flows went, 'P' when the
    // addresses to tell the server changed (a relay was allocated), 'R'
    // when a multicast stream plays a stream of its group afresh.
    // 0 nearID, 1 farID, 2 nearNonce, 3 farNonce of the connection (stream 0)
    // or of a peer stream; 4 the addresses to tell the server, one a line;
    // 5 a stream's figures of its peer flows, one a line: the smoothed
    // round trip (ms, 0 without a measure), then the audio and the video
    // loss rates ("" for a stream without peer flows).
    virtual std::string peerText(int32_t, int, int32_t) { return std::string(); }
    // An RTMFP session that is not connected yet: its id (0 when none can
    // be made), whose peerText(id, 0, 0) is its peer ID already; open()
    // with RtmpRouteRequest::session set to it connects it, and close()
    // lets it go unused.
    virtual int32_t reserveRtmfp() { return 0; }
    // The stream id of a new stream that plays from the peer with this ID
    // (one that is no peer ID reaches nobody), 0 without a connection.
    virtual int32_t openPeerStream(int32_t, const std::string&) { return 0; }
    virtual void bindPeer(int32_t, int32_t, bool) {}
    virtual void closeStream(int32_t, int32_t) {}
    // The server told of an address change: every session pings its far end.
    virtual void refreshAddresses(int32_t) {}
    // Bits 1 audio, 2 video, 4 data: what a stream sends fully reliably.
    virtual void setReliability(int32_t, int32_t, int) {}
    // The group address (64 hexadecimal digits) of a peer ID, "" when the
    // text is none.
    virtual std::string groupAddressText(const std::string&) { return std::string(); }
    // Peer groups: a handle above 0, or 0 when the group cannot be joined.
    // Group events arrive on the poll list as messages of type 0, payload
    // 'G' (stream id: the group).
    virtual int32_t joinGroup(int32_t, const std::string&) { return 0; }
    // One operation of a joined group by name: "close", "post" (bytes; "1"
    // when taken), "sendToNearest" (address, bounds "lower\nupper" when
    // `first` is set), "sendToNeighbor" (mode), "receiveMode",
    // "setReceiveMode", "estimatedMemberCount", "neighborCount",
    // "localCoverageFrom", "localCoverageTo", "replicationStrategy",
    // "setReplicationStrategy", "have" and "want" ("add" or "remove",
    // first, last), "writeRequestedObject" (request id, bytes),
    // "denyRequestedObject", "addNeighbor", "addMemberHint", "info".
    virtual std::string groupCall(int32_t, int32_t, const std::string&, const std::string&, const std::string&,
                                  double, double, const std::string&) {
        return std::string();
    }
};

void installRtmpService(RtmpService* service);
RtmpService* rtmpService();
// News on a connection (bytes, a connect, a close) came in on a transport's
// own thread: the host's loop, waiting between frames on the real clock,
// wakes and lets the connections be polled before the next frame. Any
// thread; nothing happens while no hook is set. Setting the hook (null to
// clear it) waits for a wake in progress, so a cleared hook is never called.
using NetWakeHook = void (*)(void* context);
void setNetWakeHook(NetWakeHook hook, void* context);
void netWake();
// A script stream of this connection went (its object was collected): the
// next poll of the connection sends "closeStream" on the stream and
// "deleteStream" with its id (AMF0 values, behind marker 17 on an AMF3
// connection). Safe from a finaliser: it only queues.
void releaseServerStream(int32_t connection, int32_t streamId, bool amf3);
// Closes the connections that script of `core` left open (its player is
// going).
void closeRtmpConnectionsOf(const skarvel::AvmCore* core);
// The network changed: every connection that script of `core` has open
// hears of it (RtmpService::networkChange).
void rtmpNetworkChangeOf(const skarvel::AvmCore* core);

// The URI of a connect normalised against the URL of the content that makes
// it: "rtmp:/app" takes the content's host ("localhost" for a file URL),
// "rtmp::1936/app" its port too; a relative path is only accepted for HTTP
// content. False when the URI cannot be used.
bool normaliseConnectUri(const std::string& uri, const std::string& contentUrl, std::string& out);

} // namespace coreplayer
