/*
 * Allocates, copies and grows message payloads, and packs the header fields into the tag bytes.
 * The size written in the tag and the allocated capacity are separate: append takes its write
 * offset from the tag, while clone and resize work by capacity. A process-wide counter follows the
 * capacities through create, resize and destruction.
 */
#include "net/rtmp/FlvMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

std::atomic<uint64_t> FlvMessage::allocated_{0};

FlvMessage* FlvMessage::create(uint32_t capacity) {
    if (capacity > 0x7FFFFFF0u)
        return nullptr;
    auto* data = static_cast<uint8_t*>(std::calloc(size_t(capacity) + 4, 1));
    if (!data)
        return nullptr;
    auto* m = new FlvMessage();
    m->data_ = data;
    m->capacity_ = capacity;
    allocated_ += capacity;
    return m;
}

FlvMessage::~FlvMessage() {
    allocated_ -= capacity_;
    std::free(data_);
}

// Copies the full capacity, not just the size in the tag. The links, user values and flags stay
// the target's own.
FlvMessage* FlvMessage::clone(FlvMessage* target) const {
    if (!target) {
        target = create(capacity_);
        if (!target)
            return nullptr;
    } else if (target->capacity_ < capacity_ && !target->resize(capacity_)) {
        return nullptr;
    }
    std::memcpy(target->data_, data_, capacity_);
    std::memcpy(target->tag, tag, sizeof tag);
    return target;
}

// The top byte goes last: 0x01020304 is stored as 02 03 04 01.
void FlvMessage::setTimestamp(uint32_t t) {
    tag[4] = uint8_t(t >> 16);
    tag[5] = uint8_t(t >> 8);
    tag[6] = uint8_t(t);
    tag[7] = uint8_t(t >> 24);
}

void FlvMessage::setStreamId(uint32_t id) {
    tag[8] = uint8_t(id >> 16);
    tag[9] = uint8_t(id >> 8);
    tag[10] = uint8_t(id);
}

void FlvMessage::setDataSizeField(uint32_t n) {
    tag[1] = uint8_t(n >> 16);
    tag[2] = uint8_t(n >> 8);
    tag[3] = uint8_t(n);
}

// On failure the old buffer stays in place; on success pointers taken from data() are stale. The
// size in the tag is not touched.
bool FlvMessage::resize(uint32_t n) {
    if (n > 0x7FFFFFF0u)
        return false;
    auto* grown = static_cast<uint8_t*>(std::malloc(size_t(n) + 4));
    if (!grown)
        return false;
    uint32_t keep = std::min(capacity_, n);
    std::memcpy(grown, data_, keep);
    std::memset(grown + keep, 0, size_t(n) + 4 - keep);
    std::free(data_);
    allocated_ += n;
    allocated_ -= capacity_;
    data_ = grown;
    capacity_ = n;
    return true;
}

bool FlvMessage::setDataSize(uint32_t n) {
    if (capacity_ < n && !resize(n))
        return false;
    setDataSizeField(n);
    return true;
}

bool FlvMessage::append(const void* bytes, uint32_t n) {
    uint32_t old = dataSize();
    // The sum is 64-bit because 10 + 0xFFFFFFFF would wrap to 9; 0xFFFFFF is the most a u24 size
    // holds.
    if (old + uint64_t(n) > 0xFFFFFF || !setDataSize(old + n))
        return false;
    if (n)
        std::memcpy(data_ + old, bytes, n);
    return true;
}

int FlvMessage::getMediaKind() const { return mediaKindOf(type()); }

int FlvMessage::mediaKindOf(uint8_t type) {
    switch (type) {
    case 9:
    case 0x29:
        return 1;
    case 8:
    case 0x28:
        return 0;
    case 0x17:
        return 3;
    default:
        return 2;
    }
}

} // namespace coreplayer
