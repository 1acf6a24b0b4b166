/*
 * Exercises the platform layer on a POSIX host: clocks, time zone queries, interval timers, the
 * debug log, the environment and heap wrappers, and the call that hands a stack pointer to a
 * callee. The time zone cases share a fixture that puts the process-wide TZ variable back after
 * the test. The timer cases count firings through an atomic that the test thread polls against a
 * deadline. The log case installs a capturing function, then removes it and expects the text on
 * standard output instead.
 */
#include "vm/VMPlatformShims.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <thread>

namespace skarvelTest {

using namespace skarvel;

TEST(ShimsClockTest, MillisecondClocksAgree) {
    // Two integer reads bracket the double one, which must therefore lie between them unless the
    // wall clock is set back meanwhile.
    int64_t before = currentTimeMillis();
    double d = currentTimeMillisDouble();
    int64_t after = currentTimeMillis();
    EXPECT_EQ(d, std::trunc(d));
    EXPECT_LE(double(before), d);
    EXPECT_LE(d, double(after));
    // Milliseconds, not seconds or microseconds.
    int64_t seconds = int64_t(time(nullptr));
    // The slack covers a second rolling over between the two reads: 1.999 s divides down to 1
    // while time() may already say 2.
    EXPECT_LE(std::llabs(before / 1000 - seconds), 2);
}

// Fixes the time zone for one test and restores the previous one.
class ShimsTimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A later setenv may invalidate the pointer from getenv, so the text is copied; hadTz
        // keeps an unset variable apart from an empty one.
        const char* tz = std::getenv("TZ");
        hadTz = tz != nullptr;
        if (tz)
            savedTz = tz;
    }
    void TearDown() override {
        if (hadTz)
            setenv("TZ", savedTz.c_str(), 1);
        else
            unsetenv("TZ");
        // Without this the C library could go on using the test's zone after the variable has
        // changed back.
        tzset();
    }
    static void zone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool hadTz = false;
    std::string savedTz;
};

TEST_F(ShimsTimeZoneTest, LocalOffsetIsTheStandardOffsetInAnySeason) {
    // Rules written out so that no zone database is needed.
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(getLocalTimeOffset(), 3600000.0);
    zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(getLocalTimeOffset(), -18000000.0);
    zone("UTC0");
    EXPECT_EQ(getLocalTimeOffset(), 0.0);
    zone("IST-5:30");
    EXPECT_EQ(getLocalTimeOffset(), 19800000.0);
}

TEST_F(ShimsTimeZoneTest, DaylightSavingsAdjustmentFollowsTheDate) {
    const double summer = 1593604800000.0; // 2020-07-01 12:00 UTC
    const double winter = 1578484800000.0; // 2020-01-08 12:00 UTC
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(getDaylightSavingsAdjustment(summer), 3600000.0);
    EXPECT_EQ(getDaylightSavingsAdjustment(winter), 0.0);
    // 2020-03-29 01:00 UTC is the switch to summer time; one second before it is winter.
    EXPECT_EQ(getDaylightSavingsAdjustment(1585443600000.0), 3600000.0);
    EXPECT_EQ(getDaylightSavingsAdjustment(1585443599999.0), 0.0);
    zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(getDaylightSavingsAdjustment(summer), 3600000.0);
    EXPECT_EQ(getDaylightSavingsAdjustment(winter), 0.0);
    zone("UTC0");
    EXPECT_EQ(getDaylightSavingsAdjustment(summer), 0.0);
}

TEST_F(ShimsTimeZoneTest, UnconvertibleTimesHaveNoAdjustment) {
    zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double inf = std::numeric_limits<double>::infinity();
    // 9.3e21 ms is finite, but as 9.3e18 seconds it just exceeds the signed 64-bit maximum of
    // about 9.22e18.
    for (double t : {std::nan(""), inf, -inf, 1e300, -1e300, 9.3e21})
        EXPECT_EQ(getDaylightSavingsAdjustment(t), 0.0) << t;
}

namespace {
class CountingCallback : public IntervalTimerCallback {
public:
    void timerFired() override { count.fetch_add(1); }
    std::atomic<int> count{0};
};

// Polls instead of sleeping for a fixed time, so a fast machine returns at once and a loaded one
// gets up to 20 seconds. False means the count was not reached.
bool waitFor(const std::atomic<int>& count, int atLeast) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count.load() < atLeast) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(ShimsTimerTest, FiresRepeatedlyAndStopsForGood) {
    CountingCallback cb;
    VMIntervalTimer* timer = startIntervalTimer(1000, &cb);
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(waitFor(cb.count, 5));
    // Once this returns, no callback may be running or start, or the count read next could still
    // change. cb is a local, so the timer must also be done with it before the test ends.
    stopIntervalTimer(timer);
    int stopped = cb.count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(cb.count.load(), stopped);
}

TEST(ShimsTimerTest, SeveralTimersRunIndependently) {
    CountingCallback a;
    CountingCallback b;
    VMIntervalTimer* ta = startIntervalTimer(500, &a);
    VMIntervalTimer* tb = startIntervalTimer(999999, &b);
    ASSERT_NE(ta, nullptr);
    ASSERT_NE(tb, nullptr);
    EXPECT_TRUE(waitFor(a.count, 3));
    stopIntervalTimer(ta);
    // The long timer is stopped within its first sleep and never fires.
    stopIntervalTimer(tb);
    EXPECT_EQ(b.count.load(), 0);
}

TEST(ShimsTimerTest, BadArgumentsStartNothing) {
    CountingCallback cb;
    // With 999999 accepted in the test above, 1000000 is the first interval refused at the upper
    // end. 0xFFFFFFFF would turn into -1 if it were handled as a signed number.
    EXPECT_EQ(startIntervalTimer(0, &cb), nullptr);
    EXPECT_EQ(startIntervalTimer(1000000, &cb), nullptr);
    EXPECT_EQ(startIntervalTimer(0xFFFFFFFFu, &cb), nullptr);
    EXPECT_EQ(startIntervalTimer(1000, nullptr), nullptr);
    stopIntervalTimer(nullptr);
}

namespace {
// At namespace scope because the log callback is a plain function pointer with no context
// argument.
std::string logged;
void captureLog(const char* text) { logged += text; }
} // namespace

TEST(ShimsLogTest, CallbackTakesTheTextElseStandardOutput) {
    logged.clear();
    setDebugLogCallback(captureLog);
    debugLog("one ");
    // The percent signs here and below show that the text is written as it stands and not used as
    // a format.
    debugLog("100% two");
    debugLog(nullptr);
    setDebugLogCallback(nullptr);
    EXPECT_EQ(logged, "one 100% two");
    testing::internal::CaptureStdout();
    debugLog("to stdout %s\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to stdout %s\n");
    EXPECT_EQ(logged, "one 100% two");
}

TEST(ShimsEnvTest, EnvironmentAndAllocation) {
    setenv("QEL_SHIMS_TEST_VAR", "42", 1);
    ASSERT_NE(getEnvironmentVariable("QEL_SHIMS_TEST_VAR"), nullptr);
    EXPECT_STREQ(getEnvironmentVariable("QEL_SHIMS_TEST_VAR"), "42");
    unsetenv("QEL_SHIMS_TEST_VAR");
    EXPECT_EQ(getEnvironmentVariable("QEL_SHIMS_TEST_VAR"), nullptr);
    EXPECT_EQ(getEnvironmentVariable(nullptr), nullptr);
    void* p = vmMalloc(64);
    ASSERT_NE(p, nullptr);
    // Writes the whole block, so one shorter than requested would show up under a memory checker.
    std::memset(p, 0xAB, 64);
    vmFree(p);
    vmFree(nullptr);
}

namespace {
struct SpillProbe {
    void* outerLocal;
    void* stackPointer = nullptr;
    bool called = false;
};
// Has no result to return, so it reports through arg, which points at the caller's probe.
void spillProbe(void* stackPointer, void* arg) {
    SpillProbe* probe = static_cast<SpillProbe*>(arg);
    probe->stackPointer = stackPointer;
    probe->called = true;
}
} // namespace

TEST(ShimsSpillTest, CalleeSeesAnAlignedPointerBelowTheCaller) {
    int local = 0;
    SpillProbe probe{&local};
    callWithRegistersSaved(spillProbe, &probe);
    ASSERT_TRUE(probe.called);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(probe.stackPointer) % 8, 0u);
    // The caller's frame, not its local: with the sanitizer's use-after-return
    // detection locals live in fake frames off the stack.
    EXPECT_LT(reinterpret_cast<uintptr_t>(probe.stackPointer), reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
}

} // namespace skarvelTest
