// Things to undo when an out-of-memory abort passes.
#pragma once

namespace QzGC {

class GCEnterFrame;

// Base of every object that must be undone when the heap aborts for lack of
// memory (held locks, entered collectors, the VM core's own record).
//
// Protocol:
//  - Register on the calling thread's active frame while the effect lasts:
//        if (GCEnterFrame* f = GCEnterFrame::current()) f->addUnwindObject(this);
//    and unregister when it ends with `removeFromFrame()` (a no-op when the
//    object is not registered).
//  - On an abort the heap calls `unwind()` once, on the thread that registered
//    the object and before any stack unwinding begins, newest registration
//    first. The object is already off the list when `unwind()` runs.
//  - Then a C++ exception carries control back to the frame, so destructors of
//    the stack objects in between run. A scoped guard whose object was unwound
//    must not undo again: after `unwind()` the object's own state must say that
//    nothing is held (for example a critical section sets its recursion count
//    to zero, and its release then does nothing).
//  - `unwind()` must not throw and must not allocate from the heap.
class AbortUnwindObject {
public:
    AbortUnwindObject() = default;
    virtual ~AbortUnwindObject();
    AbortUnwindObject(const AbortUnwindObject&) = delete;
    AbortUnwindObject& operator=(const AbortUnwindObject&) = delete;

    virtual void unwind() = 0;

    // The frame this object is registered with, or null.
    GCEnterFrame* registeredFrame() const { return frame_; }
    bool isRegistered() const { return frame_ != nullptr; }
    void removeFromFrame();

private:
    friend class GCEnterFrame;
    AbortUnwindObject* next_ = nullptr;
    AbortUnwindObject* prev_ = nullptr;
    GCEnterFrame* frame_ = nullptr;
};

} // namespace QzGC
