/*
 * Reads the monotonic clock as a count of nanoseconds and works out the tick rate and page size
 * once for later calls. Dividing a difference of two counter values by the frequency gives
 * seconds.
 */
#include "gc/PerformanceCounter.h"

#include <atomic>
#include <ctime>
#include <unistd.h>

namespace QzGC {

// The monotonic clock counts nanoseconds: a timebase of 1/1.
static constexpr uint32_t kTimebaseNumer = 1;
static constexpr uint32_t kTimebaseDenom = 1;

uint64_t performanceCounter() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

uint64_t frequencyFromTimebase(uint32_t numer, uint32_t denom) {
    if (numer == 0 || denom == 0)
        return 0;
    double nsPerTick = double(numer) / double(denom);
    double f = 1e9 / nsPerTick;
    if (!(f < 18446744073709551615.0))
        return 0;
    return uint64_t(f);
}

uint64_t performanceFrequency() {
    // Computed without a lock: concurrent first calls store the same value.
    static std::atomic<uint64_t> cached{0};
    uint64_t f = cached.load(std::memory_order_relaxed);
    // Zero stands for not computed yet; the 1/1 timebase gives 1000000000, so later calls skip the
    // computation.
    if (f == 0) {
        f = frequencyFromTimebase(kTimebaseNumer, kTimebaseDenom);
        cached.store(f, std::memory_order_relaxed);
    }
    return f;
}

uint32_t pageSizeFrom(long sysconfResult) {
    return sysconfResult > 0 && sysconfResult <= 0x7FFFFFFF ? uint32_t(sysconfResult) : 4096u;
}

static const uint32_t gPageSize = pageSizeFrom(sysconf(_SC_PAGESIZE));

uint32_t vmPageSize() {
    // A static initialiser in another source file may call this before gPageSize is set; it then
    // reads 0 and asks the system directly.
    return gPageSize ? gPageSize : pageSizeFrom(sysconf(_SC_PAGESIZE));
}

} // namespace QzGC
