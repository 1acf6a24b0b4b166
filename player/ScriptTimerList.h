// The running script timers of a core (Timer, and setInterval and
// setTimeout built on it), each on the schedule of the player's timers
// (first due one delay after its start, then one delay after each due time,
// re-phased when it drifted; a timer faster than the frame rate also runs
// between frames, on 60 Hz ticks). A binary heap over slots by due time and
// start order: starting, stopping and taking the due timers cost a
// logarithm of their number each. The list holds its timers (a running
// timer lives while it runs); the core's root traces them.
#pragma once

#include "player/TimerSchedule.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace QzGC {
class GC;
}

namespace skarvel {
class ScriptObject;
}

namespace coreplayer {

class ScriptTimerList {
public:
    // A start of a timer: its slot in the low 32 bits and the slot's
    // generation above them, so that the start a timer made once is never
    // taken for a later one. Always above 0 (0 stands for no start).
    using Id = double;

    // Starts a timer at `now`, due every `delay` from then; the id of this
    // start. A paced timer (the player's own polls) runs in the frames'
    // passes only, however short its delay.
    Id start(skarvel::ScriptObject* timer, double now, double delay, bool paced = false);
    // Stops the start `id`; nothing when it already ended.
    void stop(Id id);
    bool running(Id id) const { return slotOf(id) >= 0; }
    // The earliest due time of a running timer; +inf when none runs.
    double nextDue() const;
    // While a timer faster than the frame rate runs, when the next pass
    // between frames is due (the next 60 Hz tick after `now`); else +inf.
    double nextFastWake(double now);
    // The timers due at `now`, in the order they were started, each with
    // the id of its start; a pass between frames (`fast`) takes only the
    // timers faster than the frame rate. Each one's next due time is set
    // and it stays in the list: a handler that stops or restarts one of
    // them (its id changes) keeps it from firing in the pass. Every running
    // timer is taken at most once a pass.
    struct Due {
        skarvel::ScriptObject* timer;
        Id id;
    };
    void takeDue(double now, bool fast, std::vector<Due>& out);
    // The running timers, in no particular order.
    void running(std::vector<skarvel::ScriptObject*>& out) const;
    size_t size() const { return heap_.size(); }
    void trace(QzGC::GC* gc) const;

    // The root movie's frame interval and the time of its next frame (ms),
    // set before each pass; with the clamp, delays below one 60 Hz tick
    // count as one.
    double frameIntervalMs = 1000.0 / 24;
    double nextFrameTimeMs = 0;
    bool clamp = false;

private:
    struct Slot {
        skarvel::ScriptObject* timer = nullptr; // null: free
        double due = 0; // from `when`, at its last scheduling
        TimerSchedule when;
        uint64_t serial = 0; // start order
        bool paced = false;
        uint32_t generation = 0;
        int32_t heapAt = -1;
    };
    // The slot of a running start, else -1.
    int32_t slotOf(Id id) const;
    bool earlier(uint32_t a, uint32_t b) const {
        const Slot& x = slots_[a];
        const Slot& y = slots_[b];
        return x.due != y.due ? x.due < y.due : x.serial < y.serial;
    }
    void place(size_t at, uint32_t slot) {
        heap_[at] = slot;
        slots_[slot].heapAt = static_cast<int32_t>(at);
    }
    size_t siftUp(size_t at);
    void siftDown(size_t at);
    void removeAt(size_t at);
    void push(uint32_t slot);
    // The running timers faster than the frame rate, counted for the frame
    // interval they were counted at (counted again when it changes).
    void countFast();
    void counted(const Slot& s, int delta);
    bool isFast(const Slot& s) const { return !s.paced && s.when.isFast(clamp, frameIntervalMs); }
    void schedule(Slot& s, double now) {
        s.when.schedule(now, clamp, frameIntervalMs, nextFrameTimeMs);
        s.due = std::floor(s.when.planned(clamp, frameIntervalMs));
    }

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heap_;
    std::vector<uint32_t> taken_, passedOver_; // scratch of takeDue
    uint64_t serial_ = 0;
    size_t fastCount_ = 0;
    double countedFrameInterval_ = -1;
};

} // namespace coreplayer
