#pragma once
// The runtime's timers behind setInterval, setTimeout and clearInterval: ids
// from 1 upwards that are never reused, a frame pass that fires what is due
// in the order of the player's id table (bucket by bucket, the id modulo the
// bucket count, 127 at first and doubled whenever the table holds half as
// many timers; the newest first within a bucket: ascending ids while every
// id is below the bucket count), drift correction, and removal of finished
// timers at the end of each pass. Timers faster than the frame rate also run in a pass
// between frames, due on 60 Hz ticks or on the next frame. A timer keeps its
// target and arguments alive until it is removed.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "avm1/ScriptRuntime.h"
#include "player/TimerSchedule.h"

namespace avm1 {

class TimerManager {
public:
    // Intervals below one sixtieth of a second count as that when clamped.
    static constexpr double kClampedInterval = 1000.0 / 60.0;

    explicit TimerManager(ScriptRuntime& rt) : rt_(rt) {}

    // method null: the target itself is called. Returns the id.
    double add(ScriptAtom target, ScriptString* method, int32_t intervalMs, bool repeat,
               std::span<const ScriptAtom> args);
    // Marks the timer done; it is removed at the end of the pass (or now
    // when no pass runs).
    void clear(double id);
    // The frame pass at the runtime's current time.
    void runTimers();
    // The pass between frames: only timers faster than the frame interval.
    void runFastTimers();
    size_t count() const { return timers_.size(); }
    size_t fastCount() const { return fastCount_; }
    bool clamp = false;
    // The root movie's frame interval and the time of the next frame (ms).
    double frameIntervalMs = 1000.0 / 24;
    double nextFrameTimeMs = 0;

private:
    struct Timer {
        coreplayer::TimerSchedule when;
        bool repeat;
        bool done = false;
        uint32_t addedInPass = 0;
        std::unique_ptr<ScriptRoot> target;
        ScriptString* method;
        std::vector<std::unique_ptr<ScriptRoot>> args;
    };
    double effective(const Timer& t) const { return t.when.effective(clamp); }
    bool isFast(const Timer& t) const { return t.when.isFast(clamp, frameIntervalMs); }
    void schedule(Timer& t) { t.when.schedule(rt_.currentTimeMs, clamp, frameIntervalMs, nextFrameTimeMs); }
    void runPass(bool fast);
    // The walk's place of an id: its bucket, then the newest first.
    std::pair<uint64_t, double> walkKey(double id, uint64_t buckets) const {
        return {static_cast<uint64_t>(id) % buckets, -id};
    }
    void countFastTimers();
    void fire(Timer& t);
    void purge();

    ScriptRuntime& rt_;
    std::map<double, Timer> timers_;
    uint64_t buckets_ = 127;
    // The pass under way: the ids in walk order, the bucket count it sorted
    // them by and the position reached (a timer made meanwhile joins the
    // walk when its bucket is still ahead).
    std::vector<double> walk_;
    uint64_t walkBuckets_ = 0;
    size_t walkAt_ = 0;
    bool walking_ = false;
    double nextId_ = 1;
    uint32_t passCounter_ = 0;
    bool busy_ = false;
    size_t fastCount_ = 0;
    double cachedFrameInterval_ = 0;
};

// Installs setInterval, clearInterval and setTimeout.
void installTimerNatives(ScriptRuntime& rt);
constexpr int kTimerNatives = 250;

} // namespace avm1
