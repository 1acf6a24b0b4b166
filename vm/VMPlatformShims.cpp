/*
 * Wraps the clock, time zone, timer thread, allocation, log, environment and stack services of the
 * platform. The interval timer is the part with a life cycle: starting it allocates a record and a
 * thread that sleeps and calls back in a loop, and stopping it stores 0 as the interval, joins the
 * thread and then frees the record. The log callback is a single atomic pointer shared by all
 * threads.
 */
#include "vm/VMPlatformShims.h"

#include "gc/GC.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <pthread.h>
#include <sys/time.h>

namespace skarvel {

int64_t currentTimeMillis() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    // Widened before the multiplication, so a 32-bit time_t cannot overflow. This is wall-clock
    // time and can jump when the system clock is set.
    return int64_t(tv.tv_sec) * 1000 + int64_t(tv.tv_usec) / 1000;
}

double currentTimeMillisDouble() {
    // Whole milliseconds in integer arithmetic: scaling a fractional second in
    // floating point can land just below the millisecond and lose it.
    return double(currentTimeMillis());
}

double getLocalTimeOffset() {
    time_t now = time(nullptr);
    tm local;
    tm utc;
    if (!localtime_r(&now, &local) || !gmtime_r(&now, &utc))
        return 0;
    // The UTC fields read back as local standard time (tm_isdst is 0).
    utc.tm_isdst = 0;
    // At 12:00 UTC in a zone one hour ahead, the UTC fields read as local time denote 11:00 UTC,
    // so the difference is 3600 s and the result 3600000. In summer local carries its own daylight
    // flag, so the result stays the same.
    return double(mktime(&local) - mktime(&utc)) * 1000.0;
}

double getDaylightSavingsAdjustment(double timeMillis) {
    double seconds = std::trunc(timeMillis / 1000.0);
    // NaN, infinities and values beyond time_t cannot be converted.
    if (!(seconds >= -9.2e18 && seconds <= 9.2e18))
        return 0;
    time_t t = time_t(seconds);
    tm local;
    if (!localtime_r(&t, &local))
        return 0;
    // A negative tm_isdst means unknown and counts as no daylight saving.
    return local.tm_isdst > 0 ? 3600000.0 : 0.0;
}

// ---- Interval timer --------------------------------------------------------------

struct VMIntervalTimer {
    // Microseconds to sleep between calls; 0 tells the thread to end.
    std::atomic<uint32_t> interval;
    // Not owned: it must stay alive until stopIntervalTimer returns.
    IntervalTimerCallback* callback;
    pthread_t thread;
};

namespace {
void* intervalTimerThread(void* arg) {
    VMIntervalTimer* timer = static_cast<VMIntervalTimer*>(arg);
    for (;;) {
        uint32_t micros = timer->interval.load(std::memory_order_acquire);
        if (micros == 0)
            break;
        // The limit checked at the start keeps this below one second, and at most 999999000 also
        // fits a 32-bit long.
        timespec ts{0, long(micros) * 1000};
        nanosleep(&ts, nullptr);
        // Read again after the sleep, so a stop requested meanwhile ends the thread without
        // another callback. The next sleep begins after the callback returns, so the period is the
        // interval plus the callback's own time.
        if (timer->interval.load(std::memory_order_acquire) == 0)
            break;
        timer->callback->timerFired();
    }
    return nullptr;
}
} // namespace

VMIntervalTimer* startIntervalTimer(uint32_t intervalMicros, IntervalTimerCallback* callback) {
    // nanosleep takes below one second of nanoseconds; a longer interval would
    // fail every sleep and spin.
    if (intervalMicros == 0 || intervalMicros > 999999 || !callback)
        return nullptr;
    void* memory = vmMalloc(sizeof(VMIntervalTimer));
    if (!memory)
        return nullptr;
    VMIntervalTimer* timer = new (memory) VMIntervalTimer;
    // Interval and callback are set before the thread exists, because it reads them at once.
    timer->interval.store(intervalMicros, std::memory_order_release);
    timer->callback = callback;
    if (pthread_create(&timer->thread, nullptr, intervalTimerThread, timer) != 0) {
        timer->~VMIntervalTimer();
        vmFree(memory);
        return nullptr;
    }
    return timer;
}

void stopIntervalTimer(VMIntervalTimer* timer) {
    if (!timer)
        return;
    // The order matters: the thread reads the record until it ends, so it is freed after the join.
    // Call this from a thread other than the timer's own, since the join waits for that thread to
    // finish.
    timer->interval.store(0, std::memory_order_release);
    pthread_join(timer->thread, nullptr);
    timer->~VMIntervalTimer();
    vmFree(timer);
}

// ---- Allocation, log, environment ----------------------------------------------

void* vmMalloc(size_t size) { return std::malloc(size); }

void vmFree(void* ptr) { std::free(ptr); }

namespace {
std::atomic<DebugLogCallback> logCallback{nullptr};
}

void setDebugLogCallback(DebugLogCallback callback) { logCallback.store(callback, std::memory_order_release); }

void debugLog(const char* text) {
    if (!text)
        return;
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
    // in between.
    if (DebugLogCallback cb = logCallback.load(std::memory_order_acquire))
        cb(text);
    else
        std::printf("%s", text);
}

// The text belongs to the environment and must not be freed by the caller.
const char* getEnvironmentVariable(const char* name) { return name ? std::getenv(name) : nullptr; }

// ---- Register spill -----------------------------------------------------------------

namespace {
// Carries the function and its argument through the single void* that withStackRange passes on.
struct SpillCall {
    void (*fn)(void* stackPointer, void* arg);
    void* arg;
};
void spillCallback(void* arg, void* low, void*) {
    SpillCall* call = static_cast<SpillCall*>(arg);
    call->fn(low, call->arg);
}
} // namespace

void callWithRegistersSaved(void (*fn)(void* stackPointer, void* arg), void* arg) {
    // Lives in this frame, so it is valid just for the duration of the call below.
    SpillCall call{fn, arg};
    QzGC::GC::withStackRange(spillCallback, &call);
}

} // namespace skarvel
