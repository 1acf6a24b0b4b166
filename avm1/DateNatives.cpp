// Native class 103: Date. A time value is a double of milliseconds since
// 1970-01-01 UTC kept as the object's primitive (NaN for an invalid date);
// local time comes from the host's time-zone rules (the TZ environment).

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

namespace {

constexpr double kDay = 86400000.0, kHour = 3600000.0, kMinute = 60000.0, kSecond = 1000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Days before the start of a month: row 0 for common years, row 1 for leap years. The thirteenth
// entry is the length of the year, so looking up month + 1 also works for December.
constexpr int kCumulative[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};
constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr const char* kDays = "SunMonTueWedThuFriSat";

// The values double as indexes into the names table in installDateNatives, and dispatchDate
// compares them as ranges: getters up to Milliseconds, then setters. A UTC variant is Utc plus the
// plain value, so a new entry must keep this order in both places.
enum { FullYear = 0, Year, Month, Date, Day, Hours, Minutes, Seconds, Milliseconds, SetFullYear, SetMonth,
       SetDate, SetHours, SetMinutes, SetSeconds, SetMilliseconds, GetTime, SetTime, TimezoneOffset,
       ToString, SetYear, Utc = 128, Construct = 256, UtcCompose = 257 };

// std::fmod keeps the sign of the dividend, so a negative remainder is moved up by m: -1 modulo 7
// gives 6. Times before 1970 depend on this.
double positiveMod(double a, double m) {
    double r = std::fmod(a, m);
    if (r == 0) return 0.0; // no negative zero in components
    return r < 0 ? r + m : r;
}

bool isLeap(double y) {
    return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

// Day number of 1 January of year y, counted from 1970: 365 days a year plus the leap days passed
// since then. For 1973 that is 1095 + 1 = 1096, the extra day coming from 1972.
double dayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

// Guesses the year from the mean year length, then steps until t lies between the start of y and
// the start of y + 1. Exactly 365 days after the epoch the guess is 1970, and the second loop
// moves it to 1971. NaN fails both comparisons and comes back as NaN.
double yearFromTime(double t) {
    double y = std::floor(t / (kDay * 365.2425)) + 1970;
    while (dayFromYear(y) * kDay > t) --y;
    while (dayFromYear(y + 1) * kDay <= t) ++y;
    return y;
}

// Walks the cumulative row to the last month starting on or before the day. Day 59 (from 0) is
// March in a common year but still February in a leap year. NaN gives 0, so callers must test for
// an invalid time first.
int monthFromTime(double t) {
    double y = yearFromTime(t);
    double d = std::floor(t / kDay) - dayFromYear(y);
    const int* row = kCumulative[isLeap(y)];
    int m = 0;
    while (m < 11 && d >= row[m + 1]) ++m;
    return m;
}

double dateFromTime(double t) {
    double y = yearFromTime(t);
    double d = std::floor(t / kDay) - dayFromYear(y);
    // Day 59 of a common year is 59 - 59 + 1 = 1 March, of a leap year 59 - 31 + 1 = 29 February.
    return d - kCumulative[isLeap(y)][monthFromTime(t)] + 1;
}

// The 4 is there because 1 January 1970 was a Thursday, with Sunday as 0.
double weekDay(double t) { return positiveMod(std::floor(t / kDay) + 4, 7); }
double hoursOf(double t) { return positiveMod(std::floor((t + 0.5) / kHour), 24); }
double minutesOf(double t) { return positiveMod(std::floor(t / kMinute), 60); }
double secondsOf(double t) { return positiveMod(std::floor(t / kSecond), 60); }
double msOf(double t) { return positiveMod(t, 1000); }

double toInteger(double d) { return std::isnan(d) ? d : std::trunc(d); }

// The parts are truncated separately but not limited to their usual ranges, so an excess carries
// over: 25 hours give 90000000 ms, one o'clock on the next day. A NaN part makes the sum NaN.
double makeTime(double h, double m, double s, double ms) {
    return toInteger(h) * kHour + toInteger(m) * kMinute + toInteger(s) * kSecond + toInteger(ms);
}

double makeDay(double year, double month, double date) {
    year = toInteger(year);
    month = toInteger(month);
    date = toInteger(date);
    // Months outside 0 to 11 move the year: month 14 of 2020 becomes month 2 of 2021, and month -1
    // becomes December of the year before. The date has no limit either, so 0 is the last day of
    // the previous month.
    double ym = year + std::floor(month / 12);
    double mn = positiveMod(month, 12);
    // Written as a negated range test so that NaN fails it too; otherwise NaN would be cast to an
    // array index below.
    if (!(mn >= 0 && mn <= 11) || !std::isfinite(ym)) return kNaN;
    return dayFromYear(ym) + kCumulative[isLeap(ym)][static_cast<int>(mn)] + (date - 1);
}

// The host's rules: the zone's standard offset and whether daylight saving
// is in force at UTC time t.
void zoneAt(double t, double& standard, double& daylight) {
    standard = daylight = 0;
    // Converting a non-finite double to time_t is undefined, so such times keep zero offsets.
    if (!std::isfinite(t)) return;
    std::time_t secs = static_cast<std::time_t>(std::floor(t / 1000));
    std::tm tm{};
    if (!localtime_r(&secs, &tm)) return;
    daylight = tm.tm_isdst > 0 ? kHour : 0;
    // tm_gmtoff already includes daylight saving, so that hour is taken out again. With 7200
    // seconds in summer, both standard and daylight come out as one hour.
    standard = static_cast<double>(tm.tm_gmtoff) * 1000 - daylight;
}

double localTime(double t) {
    double s, d;
    zoneAt(t, s, d);
    return t + s + d;
}

// The zone rules need a UTC time, but only the local one is known. The first lookup, with t taken
// as if it were UTC, supplies the standard offset; the second, at the nearly correct u, decides on
// daylight saving. For a zone one hour ahead in summer, 12:00 local gives u = 11:00 and the result
// 10:00.
double utcFromLocal(double t) {
    double s, d;
    zoneAt(t, s, d);
    double u = t - s;
    zoneAt(u, s, d);
    return u - d;
}

double wallClockMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Up to seven numbers, stopping at the first undefined argument.
int readArguments(ScriptRuntime& rt, NativeCall& c, double out[7]) {
    // The return value counts the leading defined arguments, so (2020, undefined, 5) reads as one.
    // Slots from n on hold NaN, and users of the array go by n.
    int n = 0;
    for (; n < 7 && static_cast<size_t>(n) < c.argc() && !c.arg(static_cast<size_t>(n)).isUndefined(); ++n)
        out[n] = rt.toNumber(c.arg(static_cast<size_t>(n)));
    for (int k = n; k < 7; ++k) out[k] = kNaN;
    return n;
}

double composeFields(const double a[7], int n) {
    // Fields not given default to January, day 1, midnight. (99, 11) therefore means 1 December
    // 1999.
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int k = 0; k < n; ++k) f[k] = a[k];
    if (f[0] < 100) f[0] += 1900; // two-digit and negative years
    return makeDay(f[0], f[1], f[2]) * kDay + makeTime(f[3], f[4], f[5], f[6]);
}

// For w = -1, content of version 8 and later gets 86399999, the last millisecond of the day. Older
// content keeps -1, so when a setter adds this to a new day, a time before 1970 that is off
// midnight lands in the day before.
double timeWithinDay(double w, int version) {
    double r = std::fmod(w, kDay);
    if (version >= 8 && r < 0) r += kDay;
    return r;
}

int daysInMonth(double year, int month) { return kCumulative[isLeap(year)][month + 1] - kCumulative[isLeap(year)][month]; }

// Replaces fields of w and returns a time on the same clock, local or UTC; the caller converts
// before and after. Arguments not given fall back to the fields of w. Since a part of w enters the
// results, an invalid date stays invalid here, and setTime is the way to make it valid again.
double setComponents(int method, double w, const double a[7], int n, int version) {
    auto given = [&](int k, double fallback) { return k < n ? a[k] : fallback; };
    switch (method) {
    case SetFullYear:
    case SetYear: {
        double year = given(0, yearFromTime(w));
        // setYear(99) means 1999, while setFullYear(99) means the year 99.
        if (method == SetYear && n >= 1 && year >= 0 && year <= 99) year += 1900;
        double day = makeDay(year, given(1, monthFromTime(w)), given(2, dateFromTime(w)));
        return day * kDay + timeWithinDay(w, version);
    }
    case SetMonth: {
        double month = n >= 1 && !std::isnan(a[0]) ? a[0] : 0;
        double date = given(1, dateFromTime(w));
        // With the month alone given, the day is held to the length of the new month: setMonth(1)
        // on 31 January gives the last day of February. Before version 7 the day overflows, to 3
        // March in a common year. The range test also keeps the index for daysInMonth valid.
        if (n < 2 && version >= 7) {
            double m = toInteger(month);
            if (m >= 0 && m <= 11 && date >= 1 && date <= 31) {
                int limit = daysInMonth(yearFromTime(w), static_cast<int>(m));
                if (date > limit) date = limit;
            }
        }
        return makeDay(yearFromTime(w), month, date) * kDay + timeWithinDay(w, version);
    }
    case SetDate:
        return makeDay(yearFromTime(w), monthFromTime(w), given(0, dateFromTime(w))) * kDay + timeWithinDay(w, version);
    case SetHours:
        return std::floor(w / kDay) * kDay +
               makeTime(given(0, hoursOf(w)), given(1, minutesOf(w)), given(2, secondsOf(w)), given(3, msOf(w)));
    case SetMinutes: {
        auto i32 = [](double d) { return static_cast<double>(doubleToInt32(d)); };
        return std::floor(w / kDay) * kDay + makeTime(hoursOf(w), i32(given(0, minutesOf(w))),
                                                       i32(given(1, secondsOf(w))), i32(given(2, msOf(w))));
    }
    case SetSeconds:
        return std::floor(w / kDay) * kDay + makeTime(hoursOf(w), minutesOf(w), given(0, secondsOf(w)), given(1, msOf(w)));
    case SetMilliseconds:
        return std::floor(w / kDay) * kDay + makeTime(hoursOf(w), minutesOf(w), secondsOf(w), given(0, msOf(w)));
    default: return kNaN;
    }
}

double component(int method, double w) {
    switch (method) {
    case FullYear: return yearFromTime(w);
    case Year: return yearFromTime(w) - 1900;
    case Month: return monthFromTime(w);
    case Date: return dateFromTime(w);
    case Day: return weekDay(w);
    case Hours: return hoursOf(w);
    case Minutes: return minutesOf(w);
    case Seconds: return secondsOf(w);
    default: return msOf(w);
    }
}

// Handles the constructor and Date.UTC first, as neither needs an existing Date. Other selectors
// read the time value from the object, and the setters write it back through store.
void dispatchDate(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    const int version = rt.contentVersion();
    double a[7];
    if (c.selector == Construct) {
        // Called without new, Date ignores its arguments and answers the current time as text.
        if (!c.constructing) {
            c.result = rt.string(dateToString(wallClockMs()));
            return;
        }
        ScriptObject* o = rt.toScriptObject(c.thisValue);
        if (!o) return;
        int n = readArguments(rt, c, a);
        double t;
        if (n == 0) {
            t = wallClockMs();
            if (version >= 8) t = std::floor(t + 0.5);
        } else if (n == 1) {
            // A single number is already a UTC time value, so the zone rules don't apply. Two or
            // more arguments are local fields and must be converted.
            t = a[0];
        } else {
            t = utcFromLocal(composeFields(a, n));
        }
        o->setKind(ObjectKind::Date);
        o->setPrimitive(rt.number(t));
        return;
    }
    if (c.selector == UtcCompose) {
        int n = readArguments(rt, c, a);
        // The fields are taken as UTC, so there is no zone conversion; with fewer than two numbers
        // the result is left untouched.
        if (n >= 2) c.result = rt.number(composeFields(a, n));
        return;
    }
    ScriptObject* o = rt.toScriptObject(c.thisValue);
    if (!o || o->kind() != ObjectKind::Date) return;
    const double t = o->primitive().isNumber() ? o->primitive().numberValue() : kNaN;
    const int n = readArguments(rt, c, a);
    const bool utc = c.selector >= Utc && c.selector < Construct;
    const int method = utc ? c.selector - Utc : c.selector;
    if (utc && (method == GetTime || method == SetTime || method == TimezoneOffset)) return;
    // Setters answer the new time value, and the object keeps that same clipped number.
    auto store = [&](double w) {
        double clipped = timeClip(w);
        o->setPrimitive(rt.number(clipped));
        c.result = rt.number(clipped);
    };
    switch (method) {
    case GetTime: c.result = rt.number(t); return;
    case SetTime: store(n >= 1 ? a[0] : kNaN); return;
    case TimezoneOffset: c.result = rt.number(timezoneOffsetMinutes(t)); return;
    case ToString: c.result = rt.string(dateToString(t)); return;
    default: break;
    }
    if (method <= Milliseconds) {
        // The NaN test must come before component, because monthFromTime would answer 0, January,
        // for an invalid date.
        c.result = rt.number(std::isnan(t) ? kNaN : component(method, utc ? t : localTime(t)));
        return;
    }
    if (method > SetYear) return;
    // Plain setters work on the local clock and convert back afterwards; the UTC ones use t
    // directly.
    const double w = utc ? t : localTime(t);
    double nw = setComponents(method, w, a, n, version);
    if (!utc) nw = utcFromLocal(nw);
    store(nw);
}

} // namespace

double timeClip(double t) {
    // The limit is 100 million days on either side of 1970; anything beyond it, or not finite,
    // becomes an invalid date.
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return kNaN;
    double r = std::trunc(t);
    return r == 0 ? 0.0 : r;
}

// UTC minus local time, so zones east of Greenwich are negative: two hours ahead gives -120.
double timezoneOffsetMinutes(double t) { return (t - localTime(t)) / kMinute; }

std::u16string dateToString(double t) {
    if (std::isnan(t)) return u"Invalid Date";
    const double l = localTime(t);
    const int month = monthFromTime(l);
    const int wd = static_cast<int>(weekDay(l));
    // Month and weekday become offsets into the packed name strings below, so they must be in
    // range.
    if (month < 0 || month > 11 || wd < 0 || wd > 6) return u"Invalid Date";
    const double m = std::trunc((l - t) / kMinute);
    const double am = std::fabs(m);
    auto whole = [](double d) { return static_cast<long long>(d); };
    char buf[96];
    // The names have no separators: "%.3s" cuts three letters at index * 3, so month 2 reads "Mar"
    // from offset 6. The zone's sign is printed apart from its size, so -210 minutes become
    // GMT-0330.
    std::snprintf(buf, sizeof buf, "%.3s %.3s %lld %02lld:%02lld:%02lld GMT%c%02lld%02lld %lld", kDays + wd * 3,
                  kMonths + month * 3, whole(dateFromTime(l)), whole(hoursOf(l)), whole(minutesOf(l)),
                  whole(secondsOf(l)), m < 0 ? '-' : '+', whole(std::floor(am / 60)), whole(std::fmod(am, 60)),
                  whole(yearFromTime(l)));
    return utf16(buf);
}

void installDateNatives(ScriptRuntime& rt) {
    static const char* const names[] = {"getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours",
                                        "getMinutes", "getSeconds", "getMilliseconds", "setFullYear", "setMonth",
                                        "setDate", "setHours", "setMinutes", "setSeconds", "setMilliseconds",
                                        "getTime", "setTime", "getTimezoneOffset", "toString", "setYear"};
    std::vector<NativeMethod> methods;
    for (int i = 0; i <= SetYear; ++i) methods.push_back({names[i], i});
    // The method list holds bare pointers into these strings, so the vector is static to keep them
    // alive. "getFullYear" becomes "getUTCFullYear" by putting "UTC" after the first three
    // letters.
    static const std::vector<std::string> utcNames = [] {
        std::vector<std::string> v;
        for (int i = 0; i <= SetMilliseconds; ++i) {
            std::string n(names[i], 3);
            n += "UTC";
            n += names[i] + 3;
            v.push_back(n);
        }
        return v;
    }();
    for (int i = 0; i <= SetMilliseconds; ++i) methods.push_back({utcNames[static_cast<size_t>(i)].c_str(), Utc + i});
    methods.push_back({"valueOf", GetTime});
    ScriptObject* ctor = nullptr;
    rt.datePrototype = installNativeClass(rt, kDateNatives, dispatchDate, Construct, "Date", methods, &ctor);
    // UTC belongs to the constructor rather than the prototype, which is why installNativeClass
    // has to hand back ctor.
    rt.setMember(ctor, "UTC", rt.objectValue(rt.newNativeFunction(kDateNatives, UtcCompose)), VarFlags::DontEnum);
}

} // namespace avm1
