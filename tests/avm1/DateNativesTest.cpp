// Date through the native dispatch, in several time zones set through TZ.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;

using avm1test::Natives;

namespace {

// Sets TZ for the scope and puts the old value back.
class ZoneScope {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may not survive that call. A flag tells an unset TZ from an empty one, which the text alone
    // could not. TZ belongs to the whole process, so scopes must nest and must not overlap between
    // threads.
    explicit ZoneScope(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        // Makes the C library read TZ again; without it, local time could still follow the zone
        // loaded before.
        tzset();
    }
    // In a loop this runs at the end of each pass, so the next scope saves the value from before
    // the test and not the zone of the previous case.
    ~ZoneScope() {
        if (hadOld_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

struct DateFixture : Natives {
    explicit DateFixture(int version) : Natives(version) {}
    // As the cases use it, a single argument is a time in milliseconds since 1970 UTC, while two
    // or more are local year, month, day and so on.
    ScriptAtom make(std::vector<double> args) {
        std::vector<ScriptAtom> a;
        for (double d : args) a.push_back(num(d));
        return rt.construct(global("Date"), a);
    }
    // An answer that is not a number becomes -12345, which no case expects. A method that answers
    // undefined therefore fails its check and is not mistaken for NaN.
    double number(ScriptAtom date, const char* m, std::vector<double> args = {}) {
        std::vector<ScriptAtom> a;
        for (double d : args) a.push_back(num(d));
        ScriptAtom r = method(date, m, a);
        return r.isNumber() ? r.numberValue() : -12345;
    }
};

} // namespace

TEST(DateNatives, TextFormInZones) {
    struct Case { const char* tz; double t; const char* text; double offset; };
    // A TZ text counts hours west of Greenwich as positive, as getTimezoneOffset does in minutes:
    // EST5 gives 300 and IST-5:30 gives -330. The time 994003200000 is 16:00 UTC on 1 July 2001,
    // so summer time shows it as 12:00 in the American zone and 18:00 in the European one.
    const Case cases[] = {
        {"UTC0", 0, "Thu Jan 1 00:00:00 GMT+0000 1970", 0},
        {"EST5EDT,M3.2.0,M11.1.0", 0, "Wed Dec 31 19:00:00 GMT-0500 1969", 300},
        {"EST5EDT,M3.2.0,M11.1.0", 994003200000, "Sun Jul 1 12:00:00 GMT-0400 2001", 240},
        {"IST-5:30", 0, "Thu Jan 1 05:30:00 GMT+0530 1970", -330},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 994003200000, "Sun Jul 1 18:00:00 GMT+0200 2001", -120},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.tz);
        DateFixture f(8);
        ScriptAtom d = f.make({c.t});
        EXPECT_EQ(f.rt.toUtf8(f.method(d, "toString")), c.text) << c.tz;
        EXPECT_EQ(f.rt.toUtf8(d), c.text) << c.tz; // the conversion of a date asks for its text
        EXPECT_EQ(f.number(d, "getTimezoneOffset"), c.offset) << c.tz;
    }
    ZoneScope zone("UTC0");
    DateFixture f(8);
    EXPECT_EQ(f.rt.toUtf8(f.method(f.make({NAN}), "toString")), "Invalid Date");
    // Called as a function: a string, not a date.
    ScriptAtom s = f.rt.call(f.global("Date"), ScriptAtom::undefined(), {});
    EXPECT_TRUE(s.isText());
}

TEST(DateNatives, ConstructionAndComponents) {
    ZoneScope zone("EST5EDT,M3.2.0,M11.1.0");
    DateFixture f(8);
    struct Case { std::vector<double> args; double year, month, date, hours, utcHours; };
    // Years below 100 have 1900 added, so 99 means 1999 and -1 means 1899, while 100 stays as it
    // is. Months count from 0, which makes month 6 July and month 13 February of the next year.
    const Case cases[] = {
        {{99, 0}, 1999, 0, 1, 0, 5},
        {{-1, 0}, 1899, 0, 1, 0, 5},
        {{100, 0}, 100, 0, 1, 0, 5},
        {{2001, 6, 1, 12, 30}, 2001, 6, 1, 12, 16}, // daylight saving: four hours behind
        {{2001, 13, 1}, 2002, 1, 1, 0, 5},          // month past December rolls the year
    };
    for (const Case& c : cases) {
        ScriptAtom d = f.make(c.args);
        EXPECT_EQ(f.number(d, "getFullYear"), c.year);
        EXPECT_EQ(f.number(d, "getMonth"), c.month);
        EXPECT_EQ(f.number(d, "getDate"), c.date);
        EXPECT_EQ(f.number(d, "getHours"), c.hours);
        EXPECT_EQ(f.number(d, "getUTCHours"), c.utcHours);
    }
    ScriptAtom d = f.make({2001, 6, 1, 12, 30, 15, 250});
    EXPECT_EQ(f.number(d, "getMinutes"), 30);
    EXPECT_EQ(f.number(d, "getSeconds"), 15);
    EXPECT_EQ(f.number(d, "getMilliseconds"), 250);
    // 1 July 2001 was a Sunday, and Sunday is day 0.
    EXPECT_EQ(f.number(d, "getDay"), 0);
    // getYear counts from 1900, so 2001 reads as 101.
    EXPECT_EQ(f.number(d, "getYear"), 101);
    EXPECT_EQ(f.rt.toNumber(d), f.number(d, "getTime")); // valueOf is the time value
    // Arguments after an undefined one count as absent.
    ScriptAtom cut = f.rt.construct(f.global("Date"), std::vector<ScriptAtom>{f.num(2001), f.num(5),
                                                                              ScriptAtom::undefined(), f.num(7)});
    // The day falls back to 1, and the 7 given for the hours is dropped along with the undefined
    // day before it.
    EXPECT_EQ(f.number(cut, "getDate"), 1);
    EXPECT_EQ(f.number(cut, "getHours"), 0);
    // The UTC composer: no local conversion, at least two arguments.
    ScriptAtom utc = f.rt.getMember(f.global("Date").object(), "UTC");
    auto compose = [&](std::vector<double> args) {
        std::vector<ScriptAtom> a;
        for (double x : args) a.push_back(f.num(x));
        return f.rt.call(utc, ScriptAtom::undefined(), a);
    };
    // This is midnight UTC on 1 January 2000. The zone set above is five hours behind, so a local
    // conversion would add 18000000 to it.
    EXPECT_EQ(compose({2000, 0, 1}).numberValue(), 946684800000.0);
    // The rule for years below 100 holds here too: 99 gives the start of 1999.
    EXPECT_EQ(compose({99, 0}).numberValue(), 915148800000.0);
    EXPECT_TRUE(compose({2000}).isUndefined());
    // Methods refuse other objects.
    EXPECT_TRUE(f.rt.call(f.rt.getMember(f.rt.datePrototype, "getTime"), f.rt.objectValue(f.rt.newObject()), {})
                    .isUndefined());
}

TEST(DateNatives, SettersByVersion) {
    ZoneScope zone("UTC0");
    struct Case { int version; double t; const char* setter; std::vector<double> args; const char* getter; double want; };
    const double jan31 = 980899200000.0; // 2001-01-31 00:00 UTC
    // From 31 January, setMonth(1) lowers the day to 28 in SWF 7, while SWF 6 keeps 31 and rolls
    // over to 3 March. Time -1 is the last millisecond of 31 December 1969. Values too large carry
    // upwards: hour 25 lands on 1 February, and 1500 milliseconds make second 1. setYear(5) means
    // 1905 but setFullYear(5) the year 5. A time past 8.64e15 is out of range and becomes NaN, and
    // a date that is already NaN stays so when its day is set.
    const Case cases[] = {
        {7, jan31, "setMonth", {1}, "getDate", 28},
        {7, jan31, "setMonth", {1}, "getMonth", 1},
        {6, jan31, "setMonth", {1}, "getDate", 3},
        {6, jan31, "setMonth", {1}, "getMonth", 2},
        {7, jan31, "setMonth", {1, 31}, "getMonth", 2},   // a given date is not lowered
        {7, jan31, "setMonth", {NAN}, "getMonth", 0},     // NaN month: January
        {8, -1, "setUTCDate", {15}, "getUTCDate", 15},
        {7, -1, "setUTCDate", {15}, "getUTCDate", 14},    // negative time within the day
        {8, jan31, "setMinutes", {NAN}, "getMinutes", 0},
        {8, jan31, "setSeconds", {NAN}, "getTime", NAN},
        {8, jan31, "setFullYear", {2004, 1, 29}, "getDate", 29},
        {8, jan31, "setYear", {5}, "getFullYear", 1905},
        {8, jan31, "setFullYear", {5}, "getFullYear", 5},
        {8, jan31, "setHours", {25}, "getDate", 1},
        {8, jan31, "setMilliseconds", {1500}, "getSeconds", 1},
        {8, jan31, "setTime", {8.64e15 + 1}, "getTime", NAN},
        {8, jan31, "setTime", {-0.4}, "getTime", 0},
        {8, NAN, "setDate", {3}, "getTime", NAN},
    };
    for (const Case& c : cases) {
        DateFixture f(c.version);
        ScriptAtom d = f.make({c.t});
        // The setter's own answer is ignored here; reading through a getter proves that the date
        // object itself has changed.
        f.number(d, c.setter, c.args);
        double got = f.number(d, c.getter);
        if (std::isnan(c.want)) EXPECT_TRUE(std::isnan(got)) << c.setter << " v" << c.version;
        else EXPECT_EQ(got, c.want) << c.setter << " v" << c.version;
    }
    DateFixture f(8);
    // Half a millisecond before 01:00 the hours read 1.
    EXPECT_EQ(f.number(f.make({3600000 - 0.5}), "getUTCHours"), 1);
    EXPECT_EQ(timeClip(-0.4), 0.0);
    // Cutting -0.4 towards zero could leave -0, which the comparison above accepts as 0, so the
    // sign is checked separately.
    EXPECT_FALSE(std::signbit(timeClip(-0.4)));
    // A setter answers the stored time value.
    ScriptAtom d = f.make({0});
    // Two hours are 2 x 3600000 = 7200000 milliseconds.
    EXPECT_EQ(f.number(d, "setUTCHours", {2}), 7200000.0);
}
