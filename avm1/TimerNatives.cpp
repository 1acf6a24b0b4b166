// Native class 250 (setInterval 0, clearInterval 1, setTimeout 2) and the
// timer list behind it.

#include <algorithm>
#include <cmath>

#include "avm1/TimerManager.h"

namespace avm1 {

// Returns 0 when the id is already taken, which dispatchTimer turns into no result; ids handed out
// start at 1.
double TimerManager::add(ScriptAtom target, ScriptString* method, int32_t intervalMs, bool repeat,
                         std::span<const ScriptAtom> args) {
    const double id = nextId_;
    if (timers_.count(id)) return 0;
    Timer& t = timers_[id];
    t.when.reset(intervalMs, clamp);
    t.repeat = repeat;
    // Both passes raise passCounter_ before walking, so this equals the running pass only for
    // timers made by its callbacks.
    t.addedInPass = passCounter_;
    t.target = std::make_unique<ScriptRoot>(rt_, target);
    t.method = method;
    for (ScriptAtom a : args) t.args.push_back(std::make_unique<ScriptRoot>(rt_, a));
    schedule(t);
    nextId_ += 1;
    // With 127 buckets the 64th timer (64 * 2 = 128) doubles them to 254. A walk under way keeps
    // sorting by walkBuckets_, so its order holds.
    if (timers_.size() * 2 >= buckets_) buckets_ *= 2;
    if (walking_) {
        const auto key = walkKey(id, walkBuckets_);
        // Only a bucket strictly ahead joins. With 127 buckets, while timer 5 fires, a new id 64
        // is inserted, but id 130 (bucket 3) waits for the next pass. Inserting after walkAt_
        // leaves the current position valid.
        if (key.first > walkKey(walk_[walkAt_], walkBuckets_).first) {
            auto at = std::lower_bound(walk_.begin() + static_cast<std::ptrdiff_t>(walkAt_) + 1, walk_.end(), key,
                                       [&](double other, const auto& k) { return walkKey(other, walkBuckets_) < k; });
            walk_.insert(at, id);
        }
    }
    if (isFast(t)) {
        ++fastCount_;
        // Zero differs from a positive frame interval, so the next fast pass counts again.
        cachedFrameInterval_ = 0;
    }
    return id;
}

void TimerManager::clear(double id) {
    auto it = timers_.find(id);
    if (it == timers_.end() || it->second.done) return;
    it->second.done = true;
    // During a pass the entry must stay, because runPass and fire still hold a reference to the
    // timer whose callback may be clearing itself.
    if (!busy_) purge();
}

void TimerManager::fire(Timer& t) {
    std::vector<ScriptAtom> args;
    // The copies are plain atoms; the timer's own roots keep the values alive during the call, as
    // purge waits for the end of the pass.
    for (const auto& a : t.args) args.push_back(a->get());
    const ScriptAtom target = t.target->get();
    if (t.method) rt_.callMethod(target, t.method, args);
    else rt_.call(target, ScriptAtom::undefined(), args);
    if (!t.repeat) t.done = true;
}

void TimerManager::runPass(bool fast) {
    // The table's order; timers made during the pass join the walk ahead of
    // it, and the pass counter keeps them from firing in the pass that made
    // them (but for old content's 0 ms timeouts).
    walk_.clear();
    for (const auto& entry : timers_) walk_.push_back(entry.first);
    walkBuckets_ = buckets_;
    std::sort(walk_.begin(), walk_.end(),
              [&](double a, double b) { return walkKey(a, walkBuckets_) < walkKey(b, walkBuckets_); });
    walking_ = !walk_.empty();
    for (walkAt_ = 0; walkAt_ < walk_.size(); ++walkAt_) {
        auto it = timers_.find(walk_[walkAt_]);
        if (it == timers_.end()) continue;
        // A std::map reference stays valid when a callback adds timers.
        Timer& t = it->second;
        if (t.done) continue;
        if (fast && effective(t) > frameIntervalMs) continue;
        if (!t.when.dueAt(rt_.currentTimeMs, clamp, frameIntervalMs)) continue;
        if (t.addedInPass == passCounter_ && (rt_.contentVersion() > 12 || t.when.interval != 0)) continue;
        // Scheduled before firing, so the next due time is already in place while the callback
        // runs.
        schedule(t);
        fire(t);
    }
    walking_ = false;
}

void TimerManager::runTimers() {
    // A callback that leads back here returns at once, since the walk state serves a single pass.
    if (busy_) return;
    busy_ = true;
    ++passCounter_;
    runPass(false);
    purge();
    busy_ = false;
}

void TimerManager::countFastTimers() {
    cachedFrameInterval_ = frameIntervalMs;
    fastCount_ = 0;
    for (const auto& [id, t] : timers_)
        if (!t.done && isFast(t)) ++fastCount_;
}

void TimerManager::runFastTimers() {
    if (busy_) return;
    busy_ = true;
    // Recounts after a frame interval change or after add or purge zeroed the cached value; with
    // no fast timers the walk is skipped.
    if (cachedFrameInterval_ != frameIntervalMs) countFastTimers();
    if (fastCount_ > 0) {
        ++passCounter_;
        runPass(true);
    }
    purge();
    busy_ = false;
}

void TimerManager::purge() {
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (!it->second.done) {
            ++it;
            continue;
        }
        if (isFast(it->second)) {
            // The check stops the unsigned count from wrapping, as countFastTimers leaves out
            // timers already done.
            if (fastCount_) --fastCount_;
            cachedFrameInterval_ = 0;
        }
        it = timers_.erase(it);
    }
}

namespace {

void dispatchTimer(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    TimerManager& timers = rt.timers();
    if (c.selector == 1) {
        if (c.argc() >= 1 && !c.arg(0).isUndefined()) timers.clear(rt.toInt32(c.arg(0)));
        return;
    }
    if (c.selector != 0 && c.selector != 2) return;
    if (c.argc() < 2 || c.arg(1).isUndefined()) return;
    ScriptAtom target = c.arg(0);
    if (!target.isObject()) return;
    ScriptString* method = nullptr;
    size_t intervalAt = 1;
    // A callable target gives (function, interval, args...), so arguments start at index 2.
    // Otherwise it is (object, method name, interval, args...), and they start at 3.
    if (!rt.isCallable(target)) {
        if (c.argc() < 3 || c.arg(2).isUndefined()) return;
        method = rt.intern(rt.toString16(c.arg(1)));
        intervalAt = 2;
    }
    const int32_t interval = rt.toInt32(c.arg(intervalAt));
    double id = timers.add(target, method, interval, c.selector == 0, c.args.subspan(intervalAt + 1));
    if (id > 0) c.result = rt.number(id);
}

} // namespace

void installTimerNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kTimerNatives, dispatchTimer);
    if (!rt.global) return;
    // The array index doubles as the selector in dispatchTimer, so the order matters.
    const char* const names[] = {"setInterval", "clearInterval", "setTimeout"};
    for (int i = 0; i < 3; ++i)
        rt.setMember(rt.global, names[i], rt.objectValue(rt.newNativeFunction(kTimerNatives, i)), VarFlags::DontEnum);
}

} // namespace avm1
