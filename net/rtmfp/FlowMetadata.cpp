/*
 * Converts flow signatures between FlowMetadata objects and bytes, and pauses receive flows at
 * barriers. The codec's two letters select the type, followed for some types by a variable-length
 * number. FlowSyncTable keeps a counted reference to each held flow and the mode it had on
 * arrival. Resuming a flow can call back into the table, so flows leave the map before releaseAll
 * runs.
 */
#include "net/rtmfp/FlowMetadata.h"

#include "net/rtmfp/Flows.h"

namespace coreplayer::rtmfp {

bool FlowMetadata::setType(int32_t type) {
    // A stream also needs its id and flag, which come from the constructor or the decoder.
    if (type_ != kNone || type == kStream)
        return false;
    type_ = type;
    return true;
}

bool FlowMetadataCodec::encode(const FlowMetadata* m, Bytes& out) const {
    // Cleared first, so a false answer leaves no bytes behind.
    out.clear();
    if (!m)
        return false;
    uint8_t v[10];
    switch (m->type_) {
    case FlowMetadata::kStream:
        // Bit 0x04 announces the stream id, bit 0x01 carries a flag of exactly 1. Stream 5 with
        // flag 1 gives 'T', 'C', 0x05, 0x05.
        out = {'T', 'C', uint8_t((m->hasValue_ ? 0x04 : 0) | (m->flag_ == 1 ? 0x01 : 0))};
        if (m->hasValue_)
            out.insert(out.end(), v, v + encodeVlu(m->value_, v));
        return true;
    case FlowMetadata::kGroupControl:
        out = {'G', 'C'};
        return true;
    case FlowMetadata::kFragmentControl:
        out = {'F', 'C'};
        return true;
    case FlowMetadata::kFragmentData:
        out = {'F', 'D'};
        return true;
    case FlowMetadata::kGroupLink:
        out = {'G', 'F'};
        out.insert(out.end(), v, v + encodeVlu(m->value_, v));
        return true;
    case FlowMetadata::kReply:
        out = {'G', 'R'};
        out.insert(out.end(), v, v + encodeVlu(m->value_, v));
        return true;
    default:
        return false;
    }
}

FlowMetadata* FlowMetadataCodec::decode(const uint8_t* b, size_t n) const {
    if (!b || n < 2)
        return nullptr;
    // The bit gates "GF" as well; "TC" and "GR" are decoded without it.
    bool groups = configuration_ & 1;
    auto simple = [](int32_t type) {
        auto* m = new FlowMetadata;
        m->type_ = type;
        return m;
    };
    if (b[0] == 'G' && b[1] == 'C')
        return groups ? simple(FlowMetadata::kGroupControl) : nullptr;
    if (b[0] == 'F' && (b[1] == 'C' || b[1] == 'D'))
        return groups ? simple(b[1] == 'C' ? FlowMetadata::kFragmentControl : FlowMetadata::kFragmentData) : nullptr;
    if (b[0] == 'T' && b[1] == 'C' && n >= 3) {
        uint8_t f = b[2];
        uint32_t value = 0;
        // Without bit 0x04 no number is read, and streamId() on the result answers false.
        if ((f & 0x04) && !decodeVlu32(b + 3, &value, b + n))
            return nullptr;
        auto* m = new FlowMetadata;
        m->type_ = FlowMetadata::kStream;
        m->flag_ = f & 0x01;
        m->value_ = value;
        m->hasValue_ = f & 0x04;
        return m;
    }
    if (b[0] == 'G' && b[1] == 'F' && n >= 3 && groups) {
        uint32_t value = 0;
        if (!decodeVlu32(b + 2, &value, b + n))
            return nullptr;
        return FlowMetadata::groupLink(value);
    }
    if (b[0] == 'G' && b[1] == 'R' && n >= 3) {
        uint32_t value = 0;
        if (!decodeVlu32(b + 2, &value, b + n))
            return nullptr;
        return makeReply(value);
    }
    return nullptr;
}

bool FlowMetadataCodec::replyFlowId(const FlowMetadata* m, uint32_t& out) const {
    if (!m || m->type_ != FlowMetadata::kReply)
        return false;
    out = m->value_;
    return true;
}

FlowMetadata* FlowMetadataCodec::makeReply(uint32_t flowId) const {
    auto* m = new FlowMetadata;
    m->type_ = FlowMetadata::kReply;
    m->value_ = flowId;
    m->hasValue_ = true;
    return m;
}

FlowSyncTable::~FlowSyncTable() {
    // The loop walks a local map, which a resumed flow calling hold() cannot change.
    auto entries = std::move(entries_);
    entries_.clear();
    for (auto& [key, e] : entries)
        releaseAll(std::move(e.flows));
}

void FlowSyncTable::releaseAll(std::vector<Held> flows) {
    // A flow resumed here delivers at once and may meet a barrier of this
    // table again, the same one included: the flows were taken out of the
    // table first.
    for (Held& h : flows) {
        // A mode changed by someone else in the meantime is left alone. A flow already paused when
        // it arrived was recorded with mode 2 and so stays paused.
        if (h.flow->deliveryMode() == 2)
            h.flow->setDeliveryMode(h.mode);
        RefObject::release(h.flow);
    }
}

bool FlowSyncTable::hold(RtmfpRecvFlow* flow, uint32_t barrierId, uint32_t secondKey, int32_t count) {
    if (!flow)
        return false;
    auto key = std::make_pair(barrierId, secondKey);
    // The first arrival's count fixes the barrier's limit; the count passed by later ones is
    // ignored.
    auto it = entries_.find(key);
    std::vector<Held> dropped;
    if (it == entries_.end()) {
        // A flow that delivers as messages complete is never paused, and
        // may bring barriers that others never meet: the oldest one goes.
        if (entries_.size() >= kMaxBarriers) {
            // The map is sorted by key, so this takes the lowest barrierId, then the lowest
            // secondKey.
            dropped = std::move(entries_.begin()->second.flows);
            entries_.erase(entries_.begin());
        }
        it = entries_.emplace(key, Entry{count, {}}).first;
    }
    // With a limit of 3 two flows are held and the third releases them. A limit of 1 or less holds
    // nobody.
    if (int32_t(it->second.flows.size()) + 1 >= it->second.limit) {
        // The last flow to arrive goes on as it was: it is delivering now,
        // and pausing and resuming it here would deliver into its own
        // delivery.
        std::vector<Held> flows = std::move(it->second.flows);
        entries_.erase(it);
        releaseAll(std::move(flows));
    } else {
        // The mode is read before the pause overwrites it, and the reference keeps the flow alive
        // until releaseAll. Only mode 0 is paused; flows in other modes are merely counted.
        Held h{flow, flow->deliveryMode()};
        RefObject::retain(flow);
        if (h.mode == 0)
            flow->setDeliveryMode(2);
        it->second.flows.push_back(h);
    }
    // Released last, because a resumed flow may change the map and invalidate the iterator used
    // above.
    releaseAll(std::move(dropped));
    return true;
}

} // namespace coreplayer::rtmfp
