// Date's time arithmetic, local time, text formats and the date-string
// grammar, with the local zone pinned to US Eastern time (POSIX rules, so no
// zone database is needed).
#include "vm/builtins/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace {

using skarvel::DateTime;
using skarvel::timeClip;

// Checks DateTime and timeClip against fixed millisecond values counted from 1970 UTC. The fixture
// pins the process's TZ variable before each test and puts the old value back afterwards, so local
// results do not depend on the machine. The text() and parse() helpers adapt the buffer-based
// formatter and the UTF-16 parser to ordinary strings, and the last test joins the two in a round
// trip.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// TZ is state of the whole process, so these tests must not run in parallel threads with others
// that read the local time.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string because setenv may invalidate the pointer from getenv.
        // The flag tells an unset variable from one set to an empty string, and TearDown restores
        // each in its own way.
        const char* old = std::getenv("TZ");
        hadTZ_ = old != nullptr;
        if (old)
            oldTZ_ = old;
        // Five hours behind UTC, with daylight time from the second Sunday in March to the first
        // Sunday in November, changing at 02:00 by default. The C library takes up the new value
        // at tzset.
        setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
        tzset();
    }
    void TearDown() override {
        if (hadTZ_)
            setenv("TZ", oldTZ_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static std::string text(double t, DateTime::Format f) {
        char buf[DateTime::kFormatCapacity];
        // The returned count sets the string's length, so nothing here relies on a terminating
        // zero.
        int32_t n = DateTime::format(t, f, buf);
        return std::string(buf, size_t(n));
    }
    static double parse(const char* s) {
        std::u16string u;
        // Going through uint8_t keeps a byte such as 0xE9 at U+00E9; where char is signed, a
        // direct conversion would give 0xFFE9.
        for (const char* p = s; *p; p++)
            u += char16_t(uint8_t(*p));
        return DateTime::parse(reinterpret_cast<const uint16_t*>(u.data()), int32_t(u.size()));
    }

private:
    bool hadTZ_ = false;
    std::string oldTZ_;
};

TEST_F(DateTimeTest, ComponentsOfUTCTimes) {
    // Months count from 0 and weekdays from Sunday as 0, so 1 January 1970 is month 0, day 4. The
    // time -1 must fall on the last millisecond of 1969, which needs division that rounds down,
    // not toward zero.
    struct Row {
        double t;
        double year, month, date, day, hours, minutes, seconds, ms;
    } rows[] = {
        {0, 1970, 0, 1, 4, 0, 0, 0, 0},
        {-1, 1969, 11, 31, 3, 23, 59, 59, 999},
        {951782400000, 2000, 1, 29, 2, 0, 0, 0, 0},      // leap day of a year divisible by 400
        {-2203891200000, 1900, 2, 1, 4, 0, 0, 0, 0},     // 1900 has no 29 February
        {1783182605123, 2026, 6, 4, 6, 16, 30, 5, 123},
        {-2366755200000, 1895, 0, 1, 2, 0, 0, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.t);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kYear), r.year);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kMonth), r.month);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kDate), r.date);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kDay), r.day);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kHours), r.hours);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kMinutes), r.minutes);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kSeconds), r.seconds);
        EXPECT_EQ(DateTime::component(r.t, DateTime::kMilliseconds), r.ms);
    }
    EXPECT_TRUE(std::isnan(DateTime::component(kNaN, DateTime::kYear)));
}

TEST_F(DateTimeTest, FieldsAddTheCenturyAndCarryMonths) {
    // From 1970 to 2000 there are 30 * 365 days plus 7 leap days, which makes 10957.
    EXPECT_EQ(DateTime::fromFields(2000, 0, 1, 0, 0, 0, 0, true), 10957 * DateTime::kMsPerDay);
    // 1900 is added to small years, negative ones included: 99 means 1999 and -5 means 1895.
    EXPECT_EQ(DateTime::fromFields(99, 0, 1, 0, 0, 0, 0, true), 915148800000.0);
    EXPECT_EQ(DateTime::fromFields(-5, 0, 1, 0, 0, 0, 0, true), -2366755200000.0);
    EXPECT_EQ(DateTime::fromFields(2000, 13, 1, 0, 0, 0, 0, true), 980985600000.0);   // February 2001
    EXPECT_EQ(DateTime::fromFields(2000, -1, 1, 0, 0, 0, 0, true), 944006400000.0);   // December 1999
    // Fields past their range carry upward and are not refused: this adds up to 02:02:02.001 on 2
    // January.
    EXPECT_EQ(DateTime::fromFields(2000, 0, 1, 25, 61, 61, 1001, true),
              10957 * DateTime::kMsPerDay + 25 * 3600000.0 + 61 * 60000.0 + 61000 + 1001);
    // Fractions are dropped field by field, giving 2000, 0 and 1, before the date is worked out.
    EXPECT_EQ(DateTime::fromFields(2000.9, 0.5, 1.7, 0, 0, 0, 0, true), 10957 * DateTime::kMsPerDay);
    EXPECT_TRUE(std::isnan(DateTime::fromFields(2000, kNaN, 1, 0, 0, 0, 0, true)));
    EXPECT_TRUE(std::isnan(DateTime::fromFields(2000, 0, 1, INFINITY, 0, 0, 0, true)));
    // A year beyond 32 bits has no day (rather than wrapping to another year).
    EXPECT_TRUE(std::isnan(DateTime::fromFields(1e10, 0, 1, 0, 0, 0, 0, true)));
}

TEST_F(DateTimeTest, TimeClip) {
    EXPECT_TRUE(std::isnan(timeClip(kNaN)));
    EXPECT_TRUE(std::isnan(timeClip(INFINITY)));
    // The limit is 100 million days either side of 1970. One millisecond beyond it is still exact
    // in a double, so the boundary can be tested this closely.
    EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
    EXPECT_EQ(timeClip(8.64e15), 8.64e15);
    EXPECT_EQ(timeClip(-8.64e15), -8.64e15);
    EXPECT_EQ(timeClip(1.9), 1);
    EXPECT_EQ(timeClip(-1.9), -1);
    // Negative zero must come out as positive zero. EXPECT_EQ could not show the difference,
    // because the two compare equal.
    EXPECT_FALSE(std::signbit(timeClip(-0.0)));
}

TEST_F(DateTimeTest, LocalTimeFollowsDaylightSaving) {
    const double winter = 1797260400000; // 2026-12-14 15:00 UTC, 10:00 EST
    const double summer = 1783182605000; // 2026-07-04 16:30:05 UTC, 12:30:05 EDT
    // The base offset leaves out daylight saving. It is in milliseconds and negative west of UTC,
    // while timezoneOffset is in minutes with the opposite sign and includes daylight saving: 300
    // in winter, 240 in summer.
    EXPECT_EQ(DateTime::localTZA(), -5 * 3600000.0);
    EXPECT_EQ(DateTime::timezoneOffset(winter), 300);
    EXPECT_EQ(DateTime::timezoneOffset(summer), 240);
    EXPECT_EQ(DateTime::localTime(winter), winter - 5 * 3600000.0);
    EXPECT_EQ(DateTime::utc(DateTime::localTime(summer)), summer);
    EXPECT_EQ(DateTime::fromFields(2026, 11, 14, 10, 0, 0, 0, false), winter);
    // 02:30 on the spring-forward night does not exist: it reads as 03:30 EDT.
    EXPECT_EQ(DateTime::fromFields(2026, 2, 8, 2, 30, 0, 0, false), 1772955000000.0);
}

TEST_F(DateTimeTest, EveryFormat) {
    const double summer = 1783182605000;
    // The full form puts the year after the zone, while the UTC form puts it before. The day of
    // the month is not padded.
    EXPECT_EQ(text(summer, DateTime::kFull), "Sat Jul 4 12:30:05 GMT-0400 2026");
    EXPECT_EQ(text(summer, DateTime::kDateOnly), "Sat Jul 4 2026");
    EXPECT_EQ(text(summer, DateTime::kTimeOnly), "12:30:05 GMT-0400");
    EXPECT_EQ(text(summer, DateTime::kLocale), "Sat Jul 4 2026 12:30:05 PM");
    EXPECT_EQ(text(summer, DateTime::kLocaleDate), "Sat Jul 4 2026");
    EXPECT_EQ(text(summer, DateTime::kLocaleTime), "12:30:05 PM");
    EXPECT_EQ(text(summer, DateTime::kUTC), "Sat Jul 4 16:30:05 2026 UTC");
    // Midnight and one in the morning on the 12-hour clock.
    const double midnight = 1797224400000; // 2026-12-14 00:00 EST
    // Hour 0 is shown as 12 AM, and 12:30 after noon above keeps its 12 with PM.
    EXPECT_EQ(text(midnight, DateTime::kLocaleTime), "12:00:00 AM");
    EXPECT_EQ(text(midnight + 3600000, DateTime::kLocale), "Mon Dec 14 2026 01:00:00 AM");
    EXPECT_EQ(text(kNaN, DateTime::kFull), "Invalid Date");
    EXPECT_EQ(text(kNaN, DateTime::kUTC), "Invalid Date");
}

TEST_F(DateTimeTest, FormatsShowZonesEastOfUTC) {
    // POSIX offsets count westward, so -5:30 means five and a half hours ahead of UTC. TearDown
    // undoes these changes of zone too.
    setenv("TZ", "IST-5:30", 1);
    tzset();
    EXPECT_EQ(text(0, DateTime::kFull), "Thu Jan 1 05:30:00 GMT+0530 1970");
    EXPECT_EQ(DateTime::timezoneOffset(0), -330);
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(text(0, DateTime::kTimeOnly), "00:00:00 GMT+0000");
}

TEST_F(DateTimeTest, ParseGrammar) {
    // A text without a zone is read as local time, so midnight on 12/25/99 is 05:00 UTC. An offset
    // is subtracted to reach UTC: 10:00 -0500, 16:00 GMT+0100 and 20:00 +5 all come to 15:00, and
    // the bare 5 counts as hours.
    struct Row {
        const char* text;
        double expected; // NaN for a failed parse
    } rows[] = {
        {"12/25/99", 946098000000},                      // local midnight
        {"Dec 25 1999 10:30 PM", 946179000000},
        {"Dec 25 1999 12:00 AM", 946098000000},
        {"12/14/2026 10:00 -0500", 1797260400000},
        {"12/14/2026 16:00 GMT+0100", 1797260400000},
        {"12/14/2026 15:00 UTC", 1797260400000},
        {"12/14/2026 20:00 +5", 1797260400000},
        {"Mon Dec 14 10:00:00 GMT-0500 2026", 1797260400000},
        {"Mon, Dec 14, 2026", 1797224400000},
        {"14 Dec 2026 10:00:00", 1797260400000},
        {"Dec 14 2026 10:00:00\t", 1797260400000},
        {"January 1 2000", kNaN},                        // month names are three letters
        {"2026-12-14", kNaN},                            // a year must end the field
        {"dec 14 2026", kNaN},                           // case matters
        {"Dec 14 2026 10:00 pm", kNaN},
        {"Dec 14 2026 PM", kNaN},                        // no hour yet
        {"Dec 14 2026 13:00 PM", kNaN},
        {"Dec 14 2026 10:00 +0100 +0200", kNaN},         // a second non-zero offset
        {"Dec 14", kNaN},                                // no year
        {"Dec 2026", kNaN},                              // no day
        {"Dec 14 14 2026", kNaN},                        // a second day
        {"Dec 14 2026 2027", kNaN},                      // a second year
        {"Dec 14 2026 10:00:00.5", kNaN},
        {"Dec 14 2026 10:00:00 \xe9", kNaN},
        {"", kNaN},
    };
    for (const Row& r : rows) {
        double got = parse(r.text);
        // NaN never equals itself, so expected failures need a branch of their own.
        if (std::isnan(r.expected))
            EXPECT_TRUE(std::isnan(got)) << r.text << " gave " << got;
        else
            EXPECT_EQ(got, r.expected) << r.text;
    }
}

TEST_F(DateTimeTest, ParseReadsBackItsOwnTexts) {
    // These are whole seconds, since the texts carry no milliseconds. The locale form has no zone
    // either, so it reads back only under the same local zone and for times outside the repeated
    // hour in November. In the pinned zone, time 0 falls on the evening of 31 December 1969.
    const double times[] = {1783182605000, 1797260400000, 0, -2366755200000, 946684799000};
    for (double t : times) {
        EXPECT_EQ(parse(text(t, DateTime::kFull).c_str()), t) << text(t, DateTime::kFull);
        EXPECT_EQ(parse(text(t, DateTime::kUTC).c_str()), t) << text(t, DateTime::kUTC);
        EXPECT_EQ(parse(text(t, DateTime::kLocale).c_str()), t) << text(t, DateTime::kLocale);
    }
}

} // namespace
