/*
 * Keeps running timers in reusable slots, with a binary heap of slot indexes that has the earliest
 * due time on top. start() hands out an id made of slot and generation, stop() turns it back into
 * a slot, and takeDue() collects due timers and reschedules them without running them. Each slot's
 * heapAt mirrors its place in the heap, so a timer can be removed from the middle.
 */
#include "player/ScriptTimerList.h"

#include "gc/GC.h"
#include "gc/GCObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace coreplayer {

namespace {
constexpr double kGenerationUnit = 4294967296.0; // 2^32
// Generations wrap below 2^20, so an id stays an exact integer in a double.
constexpr uint32_t kGenerationMask = (1u << 20) - 1;
} // namespace

// Undoes the id arithmetic of start(): slot 0 at generation 3 has the id 3 * 2^32 + 1 =
// 12884901889, which splits into generation 3 and slot number 1, index 0. The negated comparison
// also turns away NaN.
int32_t ScriptTimerList::slotOf(Id id) const {
    if (!(id > 0) || id >= kGenerationUnit * (kGenerationMask + 1.0))
        return -1;
    const double generation = std::floor(id / kGenerationUnit);
    const double slot = id - generation * kGenerationUnit;
    if (slot < 1 || slot > double(slots_.size()))
        return -1;
    const uint32_t at = static_cast<uint32_t>(slot) - 1;
    const Slot& s = slots_[at];
    // An id kept after its timer stopped fails here: the slot is either empty or reused under a
    // newer generation.
    if (!s.timer || s.generation != static_cast<uint32_t>(generation) || s.heapAt < 0)
        return -1;
    return static_cast<int32_t>(at);
}

ScriptTimerList::Id ScriptTimerList::start(skarvel::ScriptObject* timer, double now, double delay, bool paced) {
    uint32_t at;
    if (!free_.empty()) {
        at = free_.back();
        free_.pop_back();
    } else {
        at = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[at];
    // Counted as well as traced: a reap of counted objects looks at no root.
    QzGC::incrementRefOf(timer);
    s.timer = timer;
    s.paced = paced;
    s.when.reset(delay, clamp);
    schedule(s, now);
    s.serial = ++serial_;
    s.generation = (s.generation + 1) & kGenerationMask;
    push(at);
    counted(s, 1);
    return double(s.generation) * kGenerationUnit + double(at + 1);
}

void ScriptTimerList::push(uint32_t at) {
    heap_.push_back(at);
    slots_[at].heapAt = static_cast<int32_t>(heap_.size() - 1);
    siftUp(heap_.size() - 1);
}

// An unknown or already stopped id is ignored, so a slot is not put on the free list twice nor its
// reference dropped twice.
void ScriptTimerList::stop(Id id) {
    const int32_t at = slotOf(id);
    if (at < 0)
        return;
    Slot& s = slots_[size_t(at)];
    removeAt(size_t(s.heapAt));
    counted(s, -1);
    QzGC::decrementRefOf(s.timer);
    s.timer = nullptr;
    s.heapAt = -1;
    free_.push_back(uint32_t(at));
}

double ScriptTimerList::nextDue() const {
    return heap_.empty() ? std::numeric_limits<double>::infinity() : slots_[heap_[0]].due;
}

// The count of fast timers holds for one frame interval only; when the interval has changed, the
// heap is counted afresh.
double ScriptTimerList::nextFastWake(double now) {
    if (countedFrameInterval_ != frameIntervalMs)
        countFast();
    return fastCount_ == 0 ? std::numeric_limits<double>::infinity() : nextTimerTickAfter(now);
}

void ScriptTimerList::countFast() {
    countedFrameInterval_ = frameIntervalMs;
    fastCount_ = 0;
    for (uint32_t at : heap_)
        if (isFast(slots_[at]))
            ++fastCount_;
}

// With a stale interval nothing is adjusted, since the next nextFastWake() recounts the whole heap
// anyway.
void ScriptTimerList::counted(const Slot& s, int delta) {
    if (countedFrameInterval_ != frameIntervalMs || !isFast(s))
        return;
    if (delta > 0)
        ++fastCount_;
    else if (fastCount_ > 0)
        --fastCount_;
}

void ScriptTimerList::takeDue(double now, bool fast, std::vector<Due>& out) {
    if (heap_.empty() || slots_[heap_[0]].due > now)
        return;
    // Taken off, then put back at their next due time: a timer due again
    // by `now` (a delay of 0) waits for the next pass. A pass between
    // frames leaves the timers no faster than the frame rate for the frame.
    std::vector<uint32_t>& taken = taken_;
    std::vector<uint32_t>& passed = passedOver_;
    taken.clear();
    passed.clear();
    while (!heap_.empty() && slots_[heap_[0]].due <= now) {
        uint32_t at = heap_[0];
        removeAt(0);
        if (fast && !isFast(slots_[at]))
            passed.push_back(at);
        else
            taken.push_back(at);
    }
    // The heap yields timers by due time, but they are reported in the order they were started.
    std::sort(taken.begin(), taken.end(), [&](uint32_t a, uint32_t b) { return slots_[a].serial < slots_[b].serial; });
    for (uint32_t at : taken) {
        Slot& s = slots_[at];
        out.push_back({s.timer, double(s.generation) * kGenerationUnit + double(at + 1)});
        schedule(s, now);
        push(at);
    }
    // Passed-over timers return with their due time unchanged, so they are still due at the
    // frame's own pass.
    for (uint32_t at : passed)
        push(at);
}

void ScriptTimerList::running(std::vector<skarvel::ScriptObject*>& out) const {
    for (uint32_t at : heap_)
        out.push_back(slots_[at].timer);
}

void ScriptTimerList::trace(QzGC::GC* gc) const {
    for (uint32_t at : heap_)
        gc->markExact(slots_[at].timer);
}

// Holds the moving slot aside while later parents shift down, then writes it once; returns its
// final position for removeAt().
size_t ScriptTimerList::siftUp(size_t at) {
    const uint32_t slot = heap_[at];
    while (at > 0) {
        const size_t up = (at - 1) / 2;
        if (!earlier(slot, heap_[up]))
            break;
        place(at, heap_[up]);
        at = up;
    }
    place(at, slot);
    return at;
}

void ScriptTimerList::siftDown(size_t at) {
    const size_t n = heap_.size();
    const uint32_t slot = heap_[at];
    for (;;) {
        size_t c = 2 * at + 1;
        if (c >= n)
            break;
        // The earlier of the two children must move up, or it would end up below a later sibling.
        if (c + 1 < n && earlier(heap_[c + 1], heap_[c]))
            c++;
        if (!earlier(heap_[c], slot))
            break;
        place(at, heap_[c]);
        at = c;
    }
    place(at, slot);
}

// Fills the gap with the last heap entry. That entry may come from another branch and be earlier
// than its new parent or later than its new children, so it is sifted both ways; at most one of
// them moves it.
void ScriptTimerList::removeAt(size_t at) {
    slots_[heap_[at]].heapAt = -1;
    const uint32_t last = heap_.back();
    heap_.pop_back();
    if (at == heap_.size())
        return;
    place(at, last);
    siftDown(siftUp(at));
}

} // namespace coreplayer
