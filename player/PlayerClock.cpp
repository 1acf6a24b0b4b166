/*
 * Reads CLOCK_MONOTONIC as whole nanoseconds and reports milliseconds since construction;
 * subtracting as integers first leaves the double a small, precise difference.
 */
#include "player/PlayerClock.h"

#include <ctime>

namespace coreplayer {

static int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

MonotonicClock::MonotonicClock() : startNs_(monotonicNs()) {}

double MonotonicClock::nowMs() const { return double(monotonicNs() - startNs_) / 1e6; }

MonotonicClock& MonotonicClock::shared() {
    static MonotonicClock clock;
    return clock;
}

} // namespace coreplayer
