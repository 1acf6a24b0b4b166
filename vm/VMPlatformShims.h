// The few operating-system services the VM uses directly: clocks and local
// time (Date, trace times), an interval timer thread (sampling and telemetry
// timers), plain allocation, log output, environment lookup and the register
// spill before a conservative stack scan. Threads, locks and processor counts
// are the memory manager's platform layer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel {

// Milliseconds since 1970.
int64_t currentTimeMillis();
double currentTimeMillisDouble();
// Milliseconds to add to UTC to get local standard time now (daylight saving
// not included).
double getLocalTimeOffset();
// 3600000 when daylight saving time is in effect at `timeMillis` in the local
// zone, else 0 (also for times that cannot be converted).
double getDaylightSavingsAdjustment(double timeMillis);

// Called on the timer's own thread: only thread-safe work (set a flag, post a
// message).
class IntervalTimerCallback {
public:
    virtual void timerFired() = 0;

protected:
    ~IntervalTimerCallback() = default;
};

struct VMIntervalTimer;
// A thread that calls `callback` after every `intervalMicros` (1 to 999999)
// until stopped; null for an interval outside that range, no callback, or
// when the thread cannot be started.
VMIntervalTimer* startIntervalTimer(uint32_t intervalMicros, IntervalTimerCallback* callback);
// Returns once the current sleep and a running callback have finished; the
// callback is not called again.
void stopIntervalTimer(VMIntervalTimer* timer);

void* vmMalloc(size_t size);
void vmFree(void* ptr);

// The embedding may route the VM's log text; without a callback it goes to
// standard output.
using DebugLogCallback = void (*)(const char* text);
void setDebugLogCallback(DebugLogCallback callback);
void debugLog(const char* text);

// The value of an environment variable, or null.
const char* getEnvironmentVariable(const char* name);

// Calls fn(stackPointer, arg) with every callee-saved register spilled into a
// frame above `stackPointer` (8-byte aligned), so that a conservative scan from
// there to the stack base sees them.
void callWithRegistersSaved(void (*fn)(void* stackPointer, void* arg), void* arg);

} // namespace skarvel
