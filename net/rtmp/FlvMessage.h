// One RTMP message. Its header has the layout of an FLV tag header: type,
// payload size (u24), timestamp bits 0-23 and 24-31, message stream id (u24).
// The payload buffer always has 4 zero bytes after its capacity, so readers
// of a short payload never run off the end.
#pragma once

#include <atomic>
#include <cstdint>

namespace coreplayer {

class FlvMessage {
public:
    enum Type : uint8_t {
        kSetChunkSize = 1,
        kAbort = 2,
        kAcknowledgement = 3,
        kUserControl = 4,
        kWindowAckSize = 5,
        kSetPeerBandwidth = 6,
        kAudio = 8,
        kVideo = 9,
        kDataAmf3 = 15,
        kSharedObjectAmf3 = 16,
        kCommandAmf3 = 17,
        kDataAmf0 = 18,
        kSharedObjectAmf0 = 19,
        kCommandAmf0 = 20,
    };

    // Null when the payload cannot be allocated.
    static FlvMessage* create(uint32_t capacity);
    static void release(FlvMessage* message) { delete message; }
    virtual ~FlvMessage();
    // Into `target` (grown when smaller), or a new message when none.
    virtual FlvMessage* clone(FlvMessage* target) const;

    uint8_t type() const { return tag[0]; }
    void setType(uint8_t t) { tag[0] = t; }
    uint32_t dataSize() const { return uint32_t(tag[1]) << 16 | uint32_t(tag[2]) << 8 | tag[3]; }
    uint32_t timestamp() const {
        return uint32_t(tag[7]) << 24 | uint32_t(tag[4]) << 16 | uint32_t(tag[5]) << 8 | tag[6];
    }
    uint32_t streamId() const { return uint32_t(tag[8]) << 16 | uint32_t(tag[9]) << 8 | tag[10]; }
    void setTimestamp(uint32_t t);
    void setStreamId(uint32_t id);
    void setDataSizeField(uint32_t n);
    bool resize(uint32_t n);
    bool setDataSize(uint32_t n);
    bool append(const void* bytes, uint32_t n);
    // 1 video, 0 audio, 3 for type 0x17, 2 data (everything else).
    int getMediaKind() const;
    // The same for a message type: 0 audio, 1 video, 2 data and commands, 3 aggregate.
    static int mediaKindOf(uint8_t type);

    uint32_t capacity() const { return capacity_; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }

    // Payload bytes held by all messages of the process.
    static uint64_t allocatedBytes() { return allocated_.load(); }

    FlvMessage* next = nullptr;
    void* link2 = nullptr;
    int32_t user0 = -1, user1 = -1;
    uint8_t tag[11] = {};
    uint8_t flags = 0;

private:
    FlvMessage() = default;
    uint32_t capacity_ = 0;
    uint8_t* data_ = nullptr;
    static std::atomic<uint64_t> allocated_;
};

} // namespace coreplayer
