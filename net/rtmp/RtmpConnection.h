// One RTMP connection over TCP, TLS, an HTTP proxy's CONNECT tunnel or an
// RTMPT tunnel, found by trying the routes in order: the socket
// connection's (or the tunnel's) thread connects and moves bytes, and the
// owner's thread pumps them through the RTMP reader and writer (handshake,
// chunks, control plane) once per poll. Worker threads never see a message:
// received ones wait here until the owner takes them.
#pragma once

#include "net/ProxyDiscovery.h"
#include "net/SocketConnection.h"
#include "net/rtmp/FlvMessage.h"
#include "net/rtmp/RtmpChunkStream.h"
#include "net/rtmp/RtmptTunnel.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace coreplayer {

class RtmpConnection {
public:
    enum State { kConnecting = 0, kOpen = 1, kClosed = 2 };

    RtmpConnection();
    ~RtmpConnection();
    RtmpConnection(const RtmpConnection&) = delete;
    RtmpConnection& operator=(const RtmpConnection&) = delete;

    // Route kinds, as the connection reports them.
    enum Route { kDirect = 0, kTunnel = 1, kSecureTunnel = 2, kProxyTunnel = 3 };

    // Where a connection goes and how it may get there.
    struct Target {
        enum Scheme { kRtmp = 1, kRtmpt = 3, kRtmps = 4 };
        enum Proxy { kProxyNone = 0, kProxyHttp = 1, kProxyConnect = 2, kProxyBest = 3 };
        std::string host;
        int port = 1935;
        bool explicitPort = true; // the URI named the port
        int scheme = kRtmp;
        int proxy = kProxyNone; // the script's proxy type
        std::string contentType;  // of tunnel requests
        bool spacedConnectLine = false; // "CONNECT h:p HTTP/1.1 \r\n" (older content)
        // Proxy discovery first, when the zone is not -1 and the host is
        // not this machine: the route found is tried directly before the
        // others (and alone with discoveryOnly).
        int discoveryZone = -1;
        int discoveryPort = 67;
        std::string discoveryUri;
        bool discoveryOnly = false;
        int discoveryWaitMs = 100;
    };

    // Starts on the first route of the target's order; when an attempt
    // fails before the connection is up, the next one is tried, and the
    // connection fails with the last (closed at once when every attempt
    // fails before it starts). False for a target without a host or with a
    // port out of range.
    bool start(const Target& target);
    // The order of attempts for a target, as "tcp 1935", "tls 443",
    // "proxy 1935", "proxy-tls 443", "tunnel 80", "secure-tunnel 443".
    static std::vector<std::string> attemptOrder(const Target& target);
    // The status codes the routes gave on the way (a proxy refusing the
    // credentials, a server's certificate refused); each is taken once.
    std::vector<std::string> takeStatusCodes();
    // The status code of a failed TLS connection (a TlsResult), or null
    // when it reports none.
    static const char* tlsFailureStatus(int result);
    // The proxy request of a CONNECT tunnel to host and port.
    static std::string connectRequest(const std::string& host, int port, bool spaced);
    Route route() const { return route_; }
    bool usingTls() const { return tls_; }
    // The route discovery found, while the connection goes by it.
    const ProxyDiscoveryResponse* discoveredRoute() const { return viaDiscovered_ ? &discovered_ : nullptr; }
    // Queues one message on the connection's command chunk stream; the
    // connection owns it from now on.
    void send(FlvMessage* message);
    // What was queued goes out now: over a tunnel, the messages queued
    // since the last pump as one request (otherwise they wait for it).
    void flush() { pumpWriter(); }
    // The bytes given to send that have not reached the far end yet: the
    // messages still queued, what the socket has not taken and what it took
    // but the far end has not acknowledged (a tunnel's thread takes
    // everything at once).
    size_t backlog() const;
    // Moves bytes both ways; appends the messages received since the last
    // pump (the caller releases them).
    void pump(std::vector<FlvMessage*>& received);
    void close();
    // The device's network changed: the next status codes hold
    // "NetConnection.Connect.NetworkChange"; unless it goes over an HTTP
    // tunnel (whose requests find the new route by themselves), a
    // connection not yet closed closes ("network change"): its socket may be
    // bound to an address the device no longer has.
    void onNetworkChange();
    State state() const { return state_; }
    // Why the connection closed ("" while it is open).
    const std::string& closeReason() const { return closeReason_; }

private:
    void fail(const char* reason);
    void handleUserControl(FlvMessage* message);
    void pumpWriter();

    uint32_t now() const;
    void transportWrite(const uint8_t* bytes, size_t length);

    struct Attempt {
        enum Kind { kTcp, kTls, kProxy, kProxyTls, kTunnel, kSecureTunnel, kDiscovered } kind;
        int port;
    };
    static std::vector<Attempt> plan(const Target& target);
    // Starts the attempts from next_ on until one starts; false when none is left.
    bool startNextAttempt();
    void closeTransport();

    std::unique_ptr<SocketConnection> socket_; // direct, TLS and proxy routes
    std::unique_ptr<RtmptTunnel> tunnel_;      // the tunnel routes
    Route route_ = kDirect;
    bool tls_ = false;
    ProxyDiscoveryResponse discovered_;
    bool viaDiscovered_ = false;
    Target target_;
    std::vector<Attempt> attempts_;
    size_t next_ = 0;
    std::vector<std::string> statusCodes_;
    RtmpReader reader_;
    RtmpWriter writer_;
    RtmpChunkStream* channel_; // owned by the writer
    std::deque<FlvMessage*> outgoing_;
    // Stream events for the streams' owners (a stream switch), in the
    // order they came, until the pump hands them on.
    std::vector<FlvMessage*> streamEvents_;
    std::string in_;
    size_t inAt_ = 0;
    // Output pacing: the bytes the peer bandwidth lets out by now (a pump
    // may overdraw it by one piece, repaid from the next pumps' share).
    int64_t sendCredit_ = 0;
    uint32_t lastSendMs_ = 0;
    bool pacing_ = false;
    bool connected_ = false;
    State state_ = kConnecting;
    std::string closeReason_;
    uint64_t start_;
};

} // namespace coreplayer
