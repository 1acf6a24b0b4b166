/*
 * Wraps the scheduler and process queries of POSIX; the processor count is queried on first use,
 * cached, and also divides the CPU time.
 */
#include "platform/base/PlatformProcess.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {
std::atomic<int32_t> gProcessorCount{0};
}

void platformSleep(int32_t milliseconds) {
    if (milliseconds <= 0)
        return;
    timespec left{};
    left.tv_sec = milliseconds / 1000;
    // The remainder under a second goes into nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
    left.tv_nsec = long(milliseconds % 1000) * 1000000;
    // A signal handler must not cut the sleep short.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void platformYield() { sched_yield(); }

int32_t getProcessorCount() {
    int32_t count = gProcessorCount.load(std::memory_order_relaxed);
    if (count > 0)
        return count;
    // Threads that arrive here together each query and store; no lock is needed because each
    // returns a usable count of its own.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    count = online > 0 ? (online > 0x7fffffff ? 0x7fffffff : int32_t(online)) : 1;
    gProcessorCount.store(count, std::memory_order_relaxed);
    return count;
}

double getAverageProcessCpuSeconds() {
    // The process clock counts every thread, ended ones included.
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0)
        return 0;
    const double micros = double(cpu.tv_sec) * 1e6 + double(cpu.tv_nsec / 1000);
    // Eight CPU seconds on four processors give 2.
    return micros * (1e-6 / double(getProcessorCount()));
}

char* fourCharCodeToString(int32_t code) {
    auto* out = static_cast<char*>(std::malloc(5));
    if (!out)
        return nullptr;
    const auto bits = uint32_t(code);
    // 0x41424344 gives "ABCD"; a zero byte in the code ends the string early.
    out[0] = char(bits >> 24);
    out[1] = char((bits >> 16) & 0xFF);
    out[2] = char((bits >> 8) & 0xFF);
    out[3] = char(bits & 0xFF);
    out[4] = 0;
    return out;
}

void platformApplyActivityState(int32_t) {}
