// A small pool of at most eight buffers used in turn (the frame buffers of a
// GPU video target): acquire a free one for the next frame, select the one
// shown, release the ones done with, rebuild them all after a size change.
// The ring keeps handles and flags only; the subclass makes, updates and
// destroys the buffers.
#pragma once

#include <cstdint>

class BufferRing {
public:
    static constexpr int32_t kMaxBuffers = 8;
    using Handle = uintptr_t;

    virtual ~BufferRing() = default;

    // The number of slots in use, at most eight.
    virtual bool setCount(int32_t n);
    virtual bool select(int32_t index);
    // Selects the first slot holding the buffer; false when none does.
    virtual bool selectBuffer(Handle buffer);
    // The buffer of a slot; -1 names the slot after the selected one. 0 for
    // a slot outside the count.
    virtual Handle get(int32_t index) const;
    // A free buffer for the next frame, made or updated for (a, b); the ring
    // grows by one slot when all are taken, and answers 0 when eight are.
    virtual Handle acquire(int32_t a, int32_t b);
    // Frees every slot that holds the buffer; an unknown buffer changes nothing.
    virtual void release(Handle buffer);
    // Destroys the buffers of the slots not in use.
    virtual void purgeUnused();
    // Makes or updates the buffer of every slot below the count, and selects none.
    void rebuildAll(int32_t a, int32_t b);

    int32_t count() const { return count_; }
    int32_t current() const { return current_; }
    bool inUse(int32_t index) const { return index >= 0 && index < kMaxBuffers && inUse_[index]; }

protected:
    virtual Handle createBuffer(int32_t slot, int32_t a, int32_t b) = 0;
    // For a slot that already has a buffer.
    virtual Handle updateBuffer(int32_t slot, int32_t a, int32_t b) = 0;
    virtual void destroyBuffer(int32_t slot) = 0;

private:
    int32_t nextSlot() const { return current_ + 1 < count_ ? current_ + 1 : 0; }
    void fill(int32_t slot, int32_t a, int32_t b);

    int32_t count_ = 0;
    int32_t current_ = -1;
    bool inUse_[kMaxBuffers] = {};
    Handle buffers_[kMaxBuffers] = {};
};
