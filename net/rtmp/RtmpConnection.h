// One RTMP connection over TCP: the socket connection's thread connects and
// receives, and the owner's thread pumps the bytes through the RTMP reader and
// writer (handshake, chunks, control plane) once per poll. Worker threads
// never see a message: received ones wait here until the owner takes them.
#pragma once

#include "net/SocketConnection.h"
#include "net/rtmp/FlvMessage.h"
#include "net/rtmp/RtmpChunkStream.h"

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

    bool open(const std::string& host, int port);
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
    SocketConnection socket_;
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
