#pragma once
// The runtime's timers behind setInterval, setTimeout and clearInterval: ids
// from 1 upwards that are never reused, a frame pass that fires what is due
// in ascending id order, drift correction, and removal of finished timers at
// the end of each pass. A timer keeps its target and arguments alive until
// it is removed.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "avm1/ScriptRuntime.h"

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
    size_t count() const { return timers_.size(); }
    bool clamp = false;

private:
    struct Timer {
        double interval;
        bool repeat;
        double nextTime = 0;
        bool done = false;
        bool scheduled = false;
        uint32_t addedInPass = 0;
        std::unique_ptr<ScriptRoot> target;
        ScriptString* method;
        std::vector<std::unique_ptr<ScriptRoot>> args;
    };
    double effective(const Timer& t) const;
    double planned(const Timer& t) const { return t.nextTime + effective(t); }
    void schedule(Timer& t);
    void fire(Timer& t);
    void purge();

    ScriptRuntime& rt_;
    std::map<double, Timer> timers_;
    double nextId_ = 1;
    uint32_t passCounter_ = 0;
    bool busy_ = false;
};

// Installs setInterval, clearInterval and setTimeout.
void installTimerNatives(ScriptRuntime& rt);
constexpr int kTimerNatives = 250;

} // namespace avm1
