// One RTMP connection over TCP, TLS or an RTMPT tunnel: the socket
// connection's (or the tunnel's) thread connects and moves bytes, and the
// owner's thread pumps them through the RTMP reader and writer (handshake,
// chunks, control plane) once per poll. Worker threads never see a message:
// received ones wait here until the owner takes them.
#pragma once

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
    enum Route { kDirect = 0, kTunnel = 1, kSecureTunnel = 2 };

    bool open(const std::string& host, int port);
    // Over TLS straight to the server, the certificate checked for `host`.
    bool openTls(const std::string& host, int port);
    // Through an RTMPT tunnel over HTTP, or HTTPS when `secure`.
    bool openTunnel(const std::string& host, int port, bool secure, const std::string& contentType);
    // When the TLS connection of openTls fails before it is up, the
    // connection goes on through an RTMPT tunnel over HTTPS to the same port.
    void fallBackToTunnel(const std::string& contentType);
    Route route() const { return route_; }
    bool usingTls() const { return tls_; }
    // Queues one message on the connection's command chunk stream; the
    // connection owns it from now on.
    void send(FlvMessage* message);
    // Moves bytes both ways; appends the messages received since the last
    // pump (the caller releases them).
    void pump(std::vector<FlvMessage*>& received);
    void close();
    State state() const { return state_; }
    // Why the connection closed ("" while it is open).
    const std::string& closeReason() const { return closeReason_; }

private:
    void fail(const char* reason);
    void handleUserControl(FlvMessage* message);
    void pumpWriter();

    uint32_t now() const;
    void transportWrite(const uint8_t* bytes, size_t length);
    SocketConnection socket_;
    std::unique_ptr<RtmptTunnel> tunnel_; // set for the tunnel routes
    Route route_ = kDirect;
    bool tls_ = false;
    bool fallback_ = false;
    std::string host_, contentType_;
    int port_ = 0;
    RtmpReader reader_;
    RtmpWriter writer_;
    RtmpChunkStream* channel_; // owned by the writer
    std::deque<FlvMessage*> outgoing_;
    std::string in_;
    size_t inAt_ = 0;
    bool connected_ = false;
    State state_ = kConnecting;
    std::string closeReason_;
    uint64_t start_;
};

} // namespace coreplayer
