/*
 * Checks the clocks against a real sleep, the wrapping tick count, time zone offsets and a few
 * process helpers. Intervals are bounded on both sides, so a clock running in the wrong unit fails
 * one of the bounds. The time zone belongs to the whole process, so the zone tests set it through
 * a fixture that restores it.
 */
#include "platform/base/PlatformClock.h"
#include "platform/base/PlatformProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <string>

namespace {

TEST(PlatformClockTest, ClocksAreMonotonicAndInTheirUnits) {
    const uint64_t origin = startTickClock();
    EXPECT_NE(origin, 0u);
    // A second start returns the first origin, so it cannot move ticks already handed out.
    EXPECT_EQ(startTickClock(), origin);

    const int32_t tick0 = getTickCountMs();
    const uint64_t media0 = getMediaTimeUs();
    const double wall0 = getWallClockMs();
    const uint32_t sixtieths0 = getTickCount60();
    platformSleep(120);
    const int32_t tick1 = getTickCountMs();
    const uint64_t media1 = getMediaTimeUs();
    const double wall1 = getWallClockMs();
    const uint32_t sixtieths1 = getTickCount60();

    // At least the sleep, and well below a second on any loaded machine.
    EXPECT_GE(tick1 - tick0, 119);
    EXPECT_LT(tick1 - tick0, 1000);
    EXPECT_GE(media1 - media0, 119000u);
    EXPECT_LT(media1 - media0, 1000000u);
    // 120 ms is 7.2 sixtieths of a second, so 6 leaves a count for rounding.
    EXPECT_GE(sixtieths1 - sixtieths0, 6u);
    EXPECT_LT(sixtieths1 - sixtieths0, 60u);
    // The system may adjust the wall clock during the sleep, hence the looser bound.
    EXPECT_GT(wall1 - wall0, 100.0);
    // Milliseconds since 1970.
    EXPECT_NEAR(wall0 / 1000.0, double(std::time(nullptr)), 5.0);

    int32_t last = getTickCountMs();
    uint64_t lastMedia = getMediaTimeUs();
    for (int i = 0; i < 10000; ++i) {
        const int32_t t = getTickCountMs();
        const uint64_t m = getMediaTimeUs();
        ASSERT_GE(t, last);
        ASSERT_GE(m, lastMedia);
        last = t;
        lastMedia = m;
    }
}

TEST(PlatformClockTest, TickCountWrapsEvery2To31Milliseconds) {
    const uint64_t wrap = uint64_t(1) << 31; // ms
    EXPECT_EQ(tickCountMsForElapsed(0), 0);
    // Microseconds round to the nearest millisecond: 1499 gives 1 and 1500 gives 2.
    EXPECT_EQ(tickCountMsForElapsed(1499), 1);
    EXPECT_EQ(tickCountMsForElapsed(1500), 2);
    EXPECT_EQ(tickCountMsForElapsed((wrap - 1) * 1000), 0x7fffffff);
    // The extra 600 us round up to exactly 2^31 ms, which has to wrap to 0 and not turn negative.
    // Rounding therefore comes before wrapping.
    EXPECT_EQ(tickCountMsForElapsed((wrap - 1) * 1000 + 600), 0);
    EXPECT_EQ(tickCountMsForElapsed((wrap + 5) * 1000), 5);
    EXPECT_EQ(tickCountMsForElapsed(UINT64_MAX) >= 0, true);
}

// Runs a test in a fixed time zone and restores the previous one.
class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Kept apart from the value, since an unset TZ and an empty one are different settings.
        hadTz_ = tz != nullptr;
        if (tz)
            savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library keeps the zone it has read, so it must be told to read TZ again.
        tzset();
    }
    static void useZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(TimeZoneTest, OffsetsLeaveDaylightSavingOut) {
    // The string carries its own daylight saving rules, so no zone database is needed. POSIX
    // counts hours west of Greenwich, so CET-1 lies one hour east of UTC.
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double winter = 1705320000000.0; // 2024-01-15 12:00 UTC
    const double summer = 1721044800000.0; // 2024-07-15 12:00 UTC
    EXPECT_EQ(getTimeZoneOffsetAt(winter), 3600000.0);
    EXPECT_EQ(getDaylightSavingOffsetAt(winter), 0.0);
    EXPECT_EQ(getTimeZoneOffsetAt(summer), 3600000.0);
    EXPECT_EQ(getDaylightSavingOffsetAt(summer), 3600000.0);

    useZone("EST5EDT,M3.2.0,M11.1.0");
    // July clocks in this zone run at UTC-4, reported as -5 hours of zone and +1 hour of daylight
    // saving.
    EXPECT_EQ(getTimeZoneOffsetAt(summer), -18000000.0);
    EXPECT_EQ(getDaylightSavingOffsetAt(summer), 3600000.0);

    useZone("UTC0");
    EXPECT_EQ(getTimeZoneOffsetAt(summer), 0.0);
    EXPECT_EQ(getDaylightSavingOffsetAt(summer), 0.0);
}

TEST_F(TimeZoneTest, TimesWithoutADateHaveNoOffset) {
    useZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 is finite but far beyond the calendar, so testing for NaN and infinity alone would not
    // be enough.
    for (double t : {nan, inf, -inf, 1e300, -1e300}) {
        EXPECT_EQ(getTimeZoneOffsetAt(t), 0.0);
        EXPECT_EQ(getDaylightSavingOffsetAt(t), 0.0);
    }
    // Before 1970 still works.
    EXPECT_EQ(getTimeZoneOffsetAt(-1e12), 3600000.0);
}

TEST(PlatformProcessTest, FourCharCodes) {
    // The most significant byte comes first: 54 45 58 54 reads T, E, X, T.
    std::unique_ptr<char, decltype(&std::free)> text(fourCharCodeToString(0x54455854), &std::free);
    EXPECT_STREQ(text.get(), "TEXT");
    // The high bit makes the code negative, yet the first character must still be the plain byte
    // C1.
    std::unique_ptr<char, decltype(&std::free)> high(fourCharCodeToString(int32_t(0xC1424344u)), &std::free);
    EXPECT_EQ(std::string(high.get()), "\xc1" "BCD");
}

TEST(PlatformProcessTest, ProcessorsAndProcessorTime) {
    EXPECT_GE(getProcessorCount(), 1);
    const double before = getAverageProcessCpuSeconds();
    EXPECT_GE(before, 0.0);
    // Burn some processor time; the average can only grow.
    volatile double sink = 0;
    // The loop ends by elapsed time, and the volatile sink keeps the compiler from removing the
    // work.
    const uint64_t until = getMediaTimeUs() + 50000;
    while (getMediaTimeUs() < until)
        sink = sink + 1.0;
    EXPECT_GT(getAverageProcessCpuSeconds(), before);
    platformYield();
    platformSleep(0);
    platformSleep(-5);
}

} // namespace
