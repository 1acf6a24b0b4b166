// When a player timer is next due, the one schedule of the legacy
// intervals and of the script timers: the first run one interval after the
// start, each later one an interval after the last due time, re-phased to
// the clock when it drifted by more than two intervals, and, for a timer
// faster than the frame rate, a due time aligned to the 60 Hz ticks (or to
// the next frame) for the passes between frames.
#pragma once

#include <cmath>
#include <cstdint>

namespace coreplayer {

struct TimerSchedule {
    // One 60 Hz tick; with the clamp on, the shortest interval.
    static constexpr double kTickMs = 1000.0 / 60.0;

    double interval = 0;
    double nextTime = 0;
    double alignedTime = 0;
    // Bit i: the timer is due on 60 Hz tick i of each run of 32.
    uint32_t tickPattern = 0;
    bool alignedToFrame = false;
    bool scheduled = false;

    double effective(bool clamp) const { return clamp && interval < kTickMs ? kTickMs : interval; }
    bool isFast(bool clamp, double frameIntervalMs) const { return frameIntervalMs > effective(clamp); }
    double planned(bool clamp, double frameIntervalMs) const {
        if (clamp && isFast(clamp, frameIntervalMs))
            return alignedTime;
        return nextTime + effective(clamp);
    }
    bool dueAt(double now, bool clamp, double frameIntervalMs) const {
        return now >= std::floor(planned(clamp, frameIntervalMs));
    }

    // A new timer of this interval; schedule() then starts it.
    void reset(double intervalMs, bool clamp) {
        interval = intervalMs;
        scheduled = false;
        alignedToFrame = false;
        alignedTime = 0;
        nextTime = 0;
        const double e = effective(clamp);
        double b = e;
        tickPattern = 0;
        for (uint32_t i = 0; i < 32; i++) {
            b -= kTickMs;
            if (b <= 0) {
                tickPattern |= 1u << i;
                b += e;
            }
        }
    }

    // At the start (the clock's time) and at each run (one interval on).
    void schedule(double now, bool clamp, double frameIntervalMs, double nextFrameMs) {
        const double e = effective(clamp);
        if (!scheduled) {
            nextTime = now;
        } else {
            const double p = planned(clamp, frameIntervalMs);
            nextTime = p;
            // More than two intervals off: re-phased to now plus the remainder.
            if (e > 0 && (now > p + 2 * e || now < p - 2 * e)) {
                double r = std::fmod(p - now, e);
                if (r < 0)
                    r += e;
                nextTime = now + r;
            }
        }
        if (isFast(clamp, frameIntervalMs)) {
            // Due on the first marked 60 Hz tick after the due time, or on
            // the next frame when that tick is the one just before it.
            const int64_t tick = static_cast<int64_t>((nextTime + 1) * 0.06);
            const int64_t frameTick = static_cast<int64_t>(nextFrameMs * 0.06);
            int64_t i = 0;
            while (i < 32 && !(tickPattern & (1u << static_cast<uint32_t>((tick + i + 1) & 31))))
                ++i;
            if (frameTick - 1 - tick == i) {
                alignedTime = nextFrameMs;
                alignedToFrame = true;
            } else {
                alignedTime = static_cast<double>(tick + i + 1) * kTickMs;
                alignedToFrame = false;
            }
        }
        scheduled = true;
    }
};

// While a timer faster than the frame rate runs, the passes between frames
// come on the 60 Hz ticks of the player's clock: the whole millisecond of
// the first tick after `now` (a tick a rounding error past `now` is `now`'s).
inline double nextTimerTickAfter(double now) {
    constexpr double kSlack = 1e-6;
    double k = std::floor(now / TimerSchedule::kTickMs + kSlack) + 1;
    double tick = std::ceil(k * TimerSchedule::kTickMs - kSlack);
    while (tick <= now)
        tick = std::ceil(++k * TimerSchedule::kTickMs - kSlack);
    return tick;
}

} // namespace coreplayer
