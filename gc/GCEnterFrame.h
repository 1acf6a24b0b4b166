// Enter frames: the guarded entry of every platform callback into the runtime.
#pragma once

#include "gc/AbortUnwindObject.h"
#include "gc/GCHeap.h"

#include <utility>

namespace QzGC {

class GC;
class GCEnterFrame;

// Thrown by the heap's out-of-memory abort after the target frame's unwind
// objects have run. It has no base class so that only the guarded entry (or a
// catch-all that rethrows) sees it; never swallow it.
struct GCAbortException {
    GCEnterFrame* target;
};

// A record on the stack of a guarded platform callback. The first frame on a
// thread is active: it counts in the heap's `enterCount` and receives an abort
// from below. A frame created while another is active on the same thread stays
// inert, and an abort under it travels on to the outer, active frame.
class GCEnterFrame {
public:
    // Construct while holding GCHeap::globalLock() (guardedEntry does).
    GCEnterFrame();
    ~GCEnterFrame();
    GCEnterFrame(const GCEnterFrame&) = delete;
    GCEnterFrame& operator=(const GCEnterFrame&) = delete;

    // The calling thread's current (active) frame, or null.
    static GCEnterFrame* current();

    bool isActive() const { return heap_ != nullptr; }
    GCEnterFrame* previous() const { return previous_; }

    void addUnwindObject(AbortUnwindObject* obj);
    void removeUnwindObject(AbortUnwindObject* obj);
    AbortUnwindObject* unwindList() const { return unwindList_; }

    // The collector the thread is working in (kept by the collector's entry).
    GC* getCurrentGC() const { return currentGC_; }
    void setCurrentGC(GC* gc) { currentGC_ = gc; }

    // Lets a nested frame become active (unused by the runtime itself).
    bool suspended = false;

    // Runs `work` and catches the abort aimed at this frame; false when aborted.
    template <typename F>
    bool run(F&& work) {
        try {
            std::forward<F>(work)();
            return true;
        } catch (const GCAbortException& e) {
            if (e.target != this)
                throw;
            return false;
        }
    }

    // Used by the heap's abort: runs the unwind list of this frame.
    void runUnwindList() noexcept;

private:
    GCHeap* heap_ = nullptr;
    GC* currentGC_ = nullptr;
    AbortUnwindObject* unwindList_ = nullptr;
    GCEnterFrame* previous_ = nullptr;
};

enum class EntryResult { kDone, kBlocked, kAborted };

// The whole guarded entry: refuse when the heap is missing or has aborted,
// otherwise link a frame, run `work` inside it and leave. `work` enters its
// collector itself (GCScopedEnter) and registers further unwind objects.
template <typename F>
EntryResult guardedEntry(F&& work) {
    GCHeap::globalLock().lock();
    if (GCHeap::isEntryBlocked()) {
        GCHeap::globalLock().unlock();
        return EntryResult::kBlocked;
    }
    GCEnterFrame frame;
    GCHeap::globalLock().unlock();
    return frame.run(std::forward<F>(work)) ? EntryResult::kDone : EntryResult::kAborted;
}

} // namespace QzGC
