#include "platform/base/BufferRing.h"

bool BufferRing::setCount(int32_t n) {
    count_ = n < 0 ? 0 : (n > kMaxBuffers ? kMaxBuffers : n);
    return true;
}

bool BufferRing::select(int32_t index) {
    if (index < 0 || index >= count_) return false;
    current_ = index;
    return true;
}

bool BufferRing::selectBuffer(Handle buffer) {
    for (int32_t i = 0; i < kMaxBuffers; ++i) {
        if (buffers_[i] == buffer) {
            current_ = i;
            return true;
        }
    }
    return false;
}

BufferRing::Handle BufferRing::get(int32_t index) const {
    if (index == -1) index = nextSlot();
    if (index < 0 || index >= count_) return 0;
    return buffers_[index];
}

void BufferRing::fill(int32_t slot, int32_t a, int32_t b) {
    buffers_[slot] = buffers_[slot] ? updateBuffer(slot, a, b) : createBuffer(slot, a, b);
}

BufferRing::Handle BufferRing::acquire(int32_t a, int32_t b) {
    int32_t start = nextSlot();
    int32_t slot = start;
    // With no slots counted the first acquisition takes slot 0 and counts it,
    // so that a second one while it is taken grows the ring like any other.
    if (count_ == 0) count_ = 1;
    while (inUse_[slot]) {
        slot = (slot + 1) % count_;
        if (slot == start) {
            if (count_ == kMaxBuffers) return 0;
            slot = count_++;
            break;
        }
    }
    fill(slot, a, b);
    inUse_[slot] = true;
    return buffers_[slot];
}

void BufferRing::release(Handle buffer) {
    for (int32_t i = 0; i < kMaxBuffers; ++i)
        if (buffers_[i] == buffer) inUse_[i] = false;
}

void BufferRing::purgeUnused() {
    for (int32_t i = 0; i < kMaxBuffers; ++i) {
        // Slots that never had a buffer have nothing to destroy.
        if (inUse_[i] || !buffers_[i]) continue;
        destroyBuffer(i);
        buffers_[i] = 0;
    }
}

void BufferRing::rebuildAll(int32_t a, int32_t b) {
    for (int32_t i = 0; i < count_; ++i) fill(i, a, b);
    current_ = -1;
}
