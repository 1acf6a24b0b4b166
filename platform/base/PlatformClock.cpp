#include "platform/base/PlatformClock.h"

#include <atomic>
#include <cmath>

namespace {

std::atomic<uint64_t> gTickOrigin{0};

uint64_t monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Local broken-down time at a time in ms since 1970; false for times the C
// library cannot represent.
bool localTimeAt(double timeMs, tm& out) {
    // Beyond the range of script dates (+-8.64e15 ms) there is no offset.
    if (!std::isfinite(timeMs) || std::fabs(timeMs) > 8.64e15)
        return false;
    const time_t seconds = time_t(std::floor(timeMs / 1000.0));
    tzset();
    return localtime_r(&seconds, &out) != nullptr;
}

} // namespace

uint64_t getMediaTimeUs() { return monotonicNs() / 1000u; }

uint64_t startTickClock() {
    uint64_t origin = gTickOrigin.load(std::memory_order_acquire);
    if (origin != 0)
        return origin;
    uint64_t now = getMediaTimeUs();
    if (now == 0)
        now = 1;
    // The first caller wins; every thread then reads the same origin.
    if (gTickOrigin.compare_exchange_strong(origin, now, std::memory_order_acq_rel))
        return now;
    return origin;
}

int32_t tickCountMsForElapsed(uint64_t elapsedUs) {
    // Whole milliseconds, rounded to the nearest, modulo 2^31.
    const uint64_t ms = elapsedUs / 1000u + (elapsedUs % 1000u >= 500u ? 1u : 0u);
    return int32_t(ms & 0x7fffffffu);
}

int32_t getTickCountMs() {
    const uint64_t origin = startTickClock();
    const uint64_t now = getMediaTimeUs();
    return tickCountMsForElapsed(now > origin ? now - origin : 0);
}

double getWallClockMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

uint32_t getTickCount60() {
    // Microseconds first, so that the product stays far inside 64 bits.
    const uint64_t us = monotonicNs() / 1000u;
    return uint32_t(us * 60u / 1000000u);
}

double getDaylightSavingOffsetAt(double timeMs) {
    tm local{};
    if (!localTimeAt(timeMs, local))
        return 0;
    return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

double getTimeZoneOffsetAt(double timeMs) {
    tm local{};
    if (!localTimeAt(timeMs, local))
        return 0;
    return double(local.tm_gmtoff) * 1000.0 - getDaylightSavingOffsetAt(timeMs);
}

timespec monotonicDeadlineAfter(uint32_t milliseconds) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nsec = int64_t(now.tv_nsec) + int64_t(milliseconds % 1000) * 1000000;
    timespec at{};
    at.tv_sec = now.tv_sec + time_t(milliseconds / 1000) + time_t(nsec / 1000000000);
    at.tv_nsec = long(nsec % 1000000000);
    return at;
}
