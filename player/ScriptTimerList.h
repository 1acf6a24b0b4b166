// The running script timers of a core (Timer, and setInterval and
// setTimeout built on it), ordered by due time on the player's clock and,
// among timers due at the same time, by the order they were started. A
// binary heap over slots: starting, stopping and taking the due timers cost
// a logarithm of their number each. The list holds its timers (a running
// timer lives while it runs); the core's root traces them.
#pragma once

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

    // Starts a timer due at `due`, then every `delay` after that; the id of
    // this start.
    Id start(skarvel::ScriptObject* timer, double due, double delay);
    // Stops the start `id`; nothing when it already ended.
    void stop(Id id);
    bool running(Id id) const { return slotOf(id) >= 0; }
    // The earliest due time of a running timer; +inf when none runs.
    double nextDue() const;
    // The timers due at `now`, in firing order (due time, then start
    // order), each with the id of its start. Each one's next due time is
    // set (one delay on) and it stays in the list: a handler that stops or
    // restarts one of them (its id changes) keeps it from firing in the
    // pass. Every running timer is taken at most once a pass.
    struct Due {
        skarvel::ScriptObject* timer;
        Id id;
    };
    void takeDue(double now, std::vector<Due>& out);
    // The running timers, in no particular order.
    void running(std::vector<skarvel::ScriptObject*>& out) const;
    size_t size() const { return heap_.size(); }
    void trace(QzGC::GC* gc) const;

private:
    struct Slot {
        skarvel::ScriptObject* timer = nullptr; // null: free
        double due = 0;
        double delay = 0;
        uint64_t serial = 0; // start order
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

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<uint32_t> heap_;
    std::vector<uint32_t> taken_; // scratch of takeDue
    uint64_t serial_ = 0;
};

} // namespace coreplayer
