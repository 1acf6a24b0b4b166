// The RTMP byte engine of a connection: the handshake and the chunk-stream
// framing in both directions, with the protocol control plane (chunk size,
// abort, acknowledgements, window and peer bandwidth) and the writer's
// weighted choice between chunk streams.
//
// The reader turns bytes from a read function into complete messages; the
// writer turns messages from its chunk streams' sources into chunks for a
// write function. Both are driven by the transport's network thread; other
// threads only queue messages on the writer (under its lock).
#pragma once

#include "net/rtmp/FlvMessage.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace coreplayer {

// Milliseconds of the owning connection's clock.
using RtmpClock = std::function<uint32_t()>;

// One chunk stream: the same record on the reading and on the writing side.
struct RtmpChunkStream {
    // Writer side: the next message of this stream, or null.
    std::function<FlvMessage*()> source;
    void* userData = nullptr;
    int32_t weight = 1;
    int32_t recentChunks = 0;
    bool triedThisRound = false, closed = false;
    FlvMessage* message = nullptr;
    int32_t bytesDone = 0;
    int32_t chunkStreamId = 0;
    uint32_t lastTimestamp = 0;
    // The last message header in wire form: timestamp (3, big-endian), length
    // (3, big-endian), type (1), message stream id (4, little-endian),
    // extended timestamp (4, big-endian).
    uint8_t header[15] = {};
    bool haveHeader = false;

    void markDataAvailable() { std::lock_guard<std::mutex> g(drainLock); drained = false; }
    void markDrained() { std::lock_guard<std::mutex> g(drainLock); drained = true; }
    bool isDrained() { std::lock_guard<std::mutex> g(drainLock); return drained; }
    ~RtmpChunkStream() { FlvMessage::release(message); }

private:
    std::mutex drainLock;
    bool drained = false;
};

class RtmpReader {
public:
    enum Event {
        kAckDue = 1,          // message: 4 bytes, the sequence number (the handler takes it)
        kAckReceived = 2,     // message
        kOldPeer = 3,         // peer version below 3
        kUserControl = 5,     // message
        kPeerVersion = 6,     // value: the version
        kS1Complete = 7,      // bytes: S1; value: milliseconds spent receiving it
        kS2Complete = 8,      // bytes: S2
        kSetPeerBandwidth = 9,// message
        kWindowAckSize = 10,  // value: the new window
    };
    static constexpr uint32_t kMaxMessageLength = 0xA00000;

    // Bytes placed in `buffer` (0 when none now); clears `more` when used up.
    using ReadFunction = std::function<int32_t(uint8_t* buffer, int32_t maxLength, bool& more)>;
    // Handlers return false when the connection should close.
    using EventCallback = std::function<bool(int event, FlvMessage* message, const uint8_t* bytes, uint32_t value)>;

    explicit RtmpReader(RtmpClock clock);
    ~RtmpReader();
    RtmpReader(const RtmpReader&) = delete;
    RtmpReader& operator=(const RtmpReader&) = delete;

    void setSource(ReadFunction read) { read_ = std::move(read); }
    void setEventCallback(EventCallback cb) { event_ = std::move(cb); }

    // A complete message (the caller owns it), or null when the source has
    // no more bytes now or the reader failed.
    FlvMessage* readMessage(bool& more);
    void handleControlMessage(FlvMessage* message);
    void checkAcknowledgement(int shift);

    bool failed() const { return failed_; }
    bool handshakeDone() const { return peerVersion_ == 3 && handshakeRemaining_ == 0; }
    uint32_t chunkSize() const { return chunkSize_; }
    uint32_t window() const { return window_; }
    uint32_t bytesRead() const { return bytesRead_; }
    void setAcksEnabled(bool on) { acksEnabled_ = on; }

private:
    // Reads into dst[got_ .. want_); true when the piece is complete.
    bool pull(uint8_t* dst, bool& more);
    bool raise(int event, FlvMessage* m, const uint8_t* bytes, uint32_t value);
    RtmpChunkStream* streamFor(int32_t id);
    void fail() { failed_ = true; }

    RtmpClock clock_;
    ReadFunction read_;
    EventCallback event_;
    // Indexed by chunk stream id (2 to 65599), null where none was seen: a
    // peer that uses every id costs no search.
    std::vector<RtmpChunkStream*> streams_;
    // Messages begun and not complete; the first kRoomyMessages of them get
    // a roomy buffer at once.
    int32_t partialMessages_ = 0;
    static constexpr int32_t kRoomyMessages = 16;
    RtmpChunkStream* current_ = nullptr;
    int state_ = 1;
    uint8_t basicHeader_[3] = {};
    int32_t got_ = 0, want_ = 0;
    int32_t format_ = 0;
    uint32_t chunkSize_ = 128;
    uint8_t peerVersion_ = 0;
    uint32_t s1StartTime_ = 0;
    int32_t handshakeRemaining_ = 3072;
    std::vector<uint8_t> handshakeBuffer_;
    uint32_t window_ = 250000, bytesAtLastAck_ = 0, bytesRead_ = 0;
    bool acksEnabled_ = true;
    bool failed_ = false;
    bool readingPiece_ = false;
};

class RtmpWriter {
public:
    static constexpr int32_t kControlChunkStream = 2;

    // Bytes accepted by the sink.
    using WriteFunction = std::function<int32_t(const uint8_t* bytes, int32_t length)>;

    explicit RtmpWriter(RtmpClock clock);
    ~RtmpWriter();
    RtmpWriter(const RtmpWriter&) = delete;
    RtmpWriter& operator=(const RtmpWriter&) = delete;

    void setSink(WriteFunction write) { write_ = std::move(write); }
    // At most one handshake piece or one chunk; `wrote` is set when bytes went
    // out. A message whose last chunk was just written (the caller releases
    // it), else null.
    FlvMessage* step(bool& wrote);

    // The stream gets the lowest free id of 3 or more (2 for the control
    // stream); the writer owns it from now on.
    void addChunkStream(RtmpChunkStream* stream, int32_t weight, void* userData);
    void closeChunkStream(RtmpChunkStream* stream);
    void queueControl(FlvMessage* message);
    void queueUserControl(const uint8_t* payload, uint32_t length);
    // A Set Chunk Size of `size` (the outgoing size changes once it is out).
    void queueSetChunkSize(uint32_t size);
    void setPeerBandwidth(int32_t bandwidth, int32_t sendBandwidth, int limitType);
    bool handleReaderEvent(int event, FlvMessage* message, const uint8_t* bytes, uint32_t value);
    void clearQueues();

    bool handshakeDone() const { return handshakeState_ == 3; }
    uint32_t chunkSize() const { return chunkSize_; }
    int32_t peerBandwidth() const { return peerBandwidth_; }
    uint32_t bytesWritten() const { return bytesWritten_; }
    void setFlowControl(bool on) { flowControl_ = on; }
    // Whether flow control holds the writer back now.
    bool blocked();

private:
    FlvMessage* controlSource();
    RtmpChunkStream* pick(bool& fresh);
    void onAcknowledgement(uint32_t sequence);
    void buildChunk(RtmpChunkStream* s, bool fresh);
    void resetRecent();
    bool flush(bool& wrote);
    FlvMessage* makeControl(uint8_t type, uint32_t value, int extraByte = -1);

    std::recursive_mutex lock_;
    RtmpClock clock_;
    WriteFunction write_;
    std::vector<RtmpChunkStream*> streams_; // sorted by id, the control stream first
    RtmpChunkStream* current_ = nullptr;
    int32_t recentIds_[100] = {};
    int32_t recentNext_ = 0;
    int32_t totalWeight_ = 0;
    uint32_t chunkSize_ = 128;
    std::vector<FlvMessage*> controlQueue_, userControlQueue_;
    // The piece being written: handshake bytes or one chunk.
    std::vector<uint8_t> out_;
    size_t outDone_ = 0;
    FlvMessage* finishing_ = nullptr; // message whose last chunk is in out_
    RtmpChunkStream* finishingStream_ = nullptr;
    bool c0Sent_ = false;
    int handshakeState_ = 1;
    std::vector<uint8_t> c2Buffer_;
    bool s2Seen_ = false;
    uint8_t version_ = 3;
    // Flow control.
    bool flowControl_ = true;
    int32_t peerBandwidth_ = 250000;
    uint32_t lastAckSequence_ = 0, bytesWritten_ = 0;
    bool ackPending_ = false;
    uint32_t bytesAtLastAck_ = 0;
    int32_t allowance_ = 250000;
    uint32_t lastAckTime_ = 0;
    int32_t lastLimit_ = 0;
    bool lastLimitHard_ = false;
    uint32_t pendingChunkSize_ = 0;
};

} // namespace coreplayer
