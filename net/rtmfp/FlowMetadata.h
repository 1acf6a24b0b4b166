#pragma once
// Flow signatures (the metadata every flow carries in option 0x00): stream
// flows "TC", group control "GC", group links "GF", the multicast fragment exchange "FC" and
// "FD", and reply flows "GR"; and a table that holds receive flows at a
// barrier until all of them got there.
#include "net/rtmfp/base/ByteBuffer.h"
#include "net/rtmfp/base/RefObject.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace coreplayer::rtmfp {

class RtmfpRecvFlow;

class FlowMetadata : public RefObject {
public:
    enum Type { kNone = 0, kStream = 1, kGroupControl = 2, kFragmentControl = 3, kFragmentData = 4, kGroupLink = 5, kReply = -1 };
    FlowMetadata() = default;
    FlowMetadata(int32_t flag, uint32_t streamId) : type_(kStream), value_(streamId), flag_(flag), hasValue_(true) {}
    // Sets the type only while it is none, and never to a stream.
    bool setType(int32_t type);
    int32_t type() const { return type_; }
    bool streamId(uint32_t& out) const {
        if (!hasValue_ || type_ != kStream)
            return false;
        out = value_;
        return true;
    }
    int32_t flag() const { return flag_; }
    // The flows between group neighbours ("GF" and the link kind: 28 control,
    // 29 direct, 21 replication, 24 posting, 25 post contents).
    static FlowMetadata* groupLink(uint32_t kind) {
        auto* m = new FlowMetadata;
        m->type_ = kGroupLink;
        m->value_ = kind;
        m->hasValue_ = true;
        return m;
    }
    uint32_t linkKind() const { return type_ == kGroupLink ? value_ : 0; }

private:
    friend class FlowMetadataCodec;
    int32_t type_ = kNone;
    uint32_t value_ = 0;
    int32_t flag_ = 0;
    bool hasValue_ = false;
};

class FlowMetadataCodec {
public:
    // Bit 0 enables decoding "GC", "FC" and "FD"; the host sets it.
    explicit FlowMetadataCodec(uint32_t configuration = 1) : configuration_(configuration) {}
    virtual ~FlowMetadataCodec() = default;
    virtual bool encode(const FlowMetadata* metadata, Bytes& out) const;
    // A new object, or null when the bytes are no known signature.
    virtual FlowMetadata* decode(const uint8_t* bytes, size_t length) const;
    virtual bool replyFlowId(const FlowMetadata* metadata, uint32_t& out) const;
    virtual FlowMetadata* makeReply(uint32_t flowId) const;

private:
    uint32_t configuration_;
};

// Receive flows held at barriers: a flow in sequence delivery is paused
// until `count` flows reached the same barrier, then all get their delivery
// mode back.
class FlowSyncTable : public RefObject {
public:
    ~FlowSyncTable() override;
    bool hold(RtmfpRecvFlow* flow, uint32_t barrierId, uint32_t secondKey, int32_t count);
    size_t barrierCount() const { return entries_.size(); }
    // Barriers waited for at once, at most.
    static constexpr size_t kMaxBarriers = 64;

private:
    struct Held {
        RtmfpRecvFlow* flow;
        int mode;
    };
    struct Entry {
        int32_t limit = 0;
        std::vector<Held> flows;
    };
    static void releaseAll(std::vector<Held> flows);
    std::map<std::pair<uint32_t, uint32_t>, Entry> entries_;
};

} // namespace coreplayer::rtmfp
