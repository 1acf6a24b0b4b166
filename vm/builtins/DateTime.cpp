/*
 * Does calendar arithmetic on time values held as doubles in milliseconds since 1970, and converts
 * them to and from text. Splitting goes from time to day number to year, then to month and date;
 * composing goes through makeDay, makeTime and makeDate, with NaN passed along as the invalid
 * result. These functions know nothing of zones: localTime and utc shift a value before or after
 * them. The formatter and the parser share the same name tables and sit on top of this arithmetic.
 */
#include "vm/builtins/DateTime.h"

#include "vm/VMPlatformShims.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace skarvel {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;

// Days from the start of the year to the end of each month; the second row is for leap years.
const int16_t kMonthEnd[2][12] = {
    {31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};
// The day of the year, counted from 0, on which each month begins.
const int16_t kMonthStart[2][12] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
};
// Names are packed three letters each with no separators, so name i starts at 3 * i.
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char kDayNames[] = "SunMonTueWedThuFriSat";

// x mod m, made non-negative.
double posMod(double x, double m) {
    // fmod keeps the sign of x, so -1 mod 7 comes out as -1 and is raised to 6.
    double r = std::fmod(x, m);
    if (r < 0)
        r += m;
    // Adding 0.0 turns a negative zero into a positive one.
    return r + 0.0;
}

double toInteger(double d) {
    if (std::isnan(d))
        return 0;
    return std::trunc(d);
}

// Divisible by 4, except centuries not divisible by 400: 2000 is a leap year and 1900 is not.
bool isLeapYear(double y) {
    return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

} // namespace

double timeClip(double t) {
    // The limit is 100 million days either side of 1970; a value exactly on it is still accepted.
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return kNaN;
    return std::trunc(t) + 0.0;
}

// Rounds down rather than towards zero, so times before 1970 fall in the right day: -1 ms is day
// -1, with 86399999 ms elapsed in it.
double DateTime::day(double t) { return std::floor(t / kMsPerDay); }

double DateTime::timeWithinDay(double t) { return posMod(t, kMsPerDay); }

// Counts 365 days a year, then adds the leap days passed since 1970. For 1973 that is 1095 + 1 - 0
// + 0 = 1096, the one being 29 February 1972.
double DateTime::dayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double DateTime::yearFromTime(double t) {
    if (std::isnan(t))
        return kNaN;
    double d = day(t);
    // Brackets the year by assuming all years are long or all are short. Before 1970 the day
    // number is negative, so the two divisors change places.
    double lo, hi;
    if (t >= 0) {
        lo = std::floor(d / 366) + 1970;
        hi = std::ceil(d / 365) + 1970;
    } else {
        lo = std::floor(d / 365) + 1970;
        hi = std::ceil(d / 366) + 1970;
    }
    // The largest year whose start does not exceed t.
    while (lo < hi) {
        // Rounds the midpoint up so that it exceeds lo; otherwise lo = mid could repeat for ever
        // once the two are adjacent.
        double mid = std::floor((lo + hi + 1) / 2);
        if (timeFromYear(mid) <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool DateTime::inLeapYear(double t) { return isLeapYear(yearFromTime(t)); }

// The time must not be NaN, because the day is cast to an integer; component and format test for
// that beforehand.
int32_t DateTime::monthFromTime(double t) {
    double y = yearFromTime(t);
    int32_t dayInYear = int32_t(day(t) - dayFromYear(y));
    const int16_t* ends = kMonthEnd[isLeapYear(y) ? 1 : 0];
    int32_t m = 0;
    // Finds the first month that ends after this day. Day 59 is 1 March in a common year, as 59 >=
    // 59 passes February, but 29 February in a leap year, where February ends at 60.
    while (m < 11 && dayInYear >= ends[m])
        m++;
    return m;
}

int32_t DateTime::dateFromTime(double t) {
    double y = yearFromTime(t);
    int32_t dayInYear = int32_t(day(t) - dayFromYear(y));
    int32_t m = monthFromTime(t);
    return dayInYear - kMonthStart[isLeapYear(y) ? 1 : 0][m] + 1;
}

// Day 0, 1 January 1970, was a Thursday; adding 4 makes Sunday 0. The non-negative remainder keeps
// earlier days right: day -1 gives 3, Wednesday.
int32_t DateTime::weekDay(double t) { return int32_t(posMod(day(t) + 4, 7)); }

double DateTime::makeTime(double hours, double minutes, double seconds, double ms) {
    if (!std::isfinite(hours) || !std::isfinite(minutes) || !std::isfinite(seconds) || !std::isfinite(ms))
        return kNaN;
    // Fields are truncated but not limited to their usual ranges, so the result may be negative or
    // longer than a day.
    return toInteger(hours) * kMsPerHour + toInteger(minutes) * kMsPerMinute + toInteger(seconds) * kMsPerSecond +
           toInteger(ms);
}

double DateTime::makeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return kNaN;
    year = toInteger(year);
    month = toInteger(month);
    date = toInteger(date);
    // The year sum is a 32-bit integer; one that does not fit has no day.
    double ySum = year + std::floor(month / 12);
    if (ySum < -2147483648.0 || ySum > 2147483647.0)
        return kNaN;
    int32_t y = int32_t(ySum);
    int32_t m = int32_t(posMod(month, 12));
    // The date is simply added, so date 0 is the last day of the previous month.
    return dayFromYear(y) + kMonthStart[isLeapYear(y) ? 1 : 0][m] + date - 1;
}

double DateTime::makeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time))
        return kNaN;
    return day * kMsPerDay + time;
}

double DateTime::localTZA() { return getLocalTimeOffset(); }

double DateTime::daylightSavingTA(double t) { return getDaylightSavingsAdjustment(t); }

double DateTime::localTime(double t) { return t + localTZA() + daylightSavingTA(t); }

double DateTime::utc(double t) {
    double a = localTZA();
    // The daylight saving lookup takes a UTC time, so it is made at the instant t would mean under
    // standard time.
    double d = daylightSavingTA(t - a);
    // A local time in the hour that the change to daylight saving skips.
    if (d != 0 && daylightSavingTA(t - a - kMsPerHour) == 0)
        t += kMsPerHour;
    return t - a - d;
}

// UTC minus local, so zones behind UTC are positive: five hours behind gives 300.
double DateTime::timezoneOffset(double t) { return (t - localTime(t)) / kMsPerMinute; }

double DateTime::component(double t, Component which) {
    if (std::isnan(t))
        return kNaN;
    switch (which) {
    case kYear: return yearFromTime(t);
    case kMonth: return monthFromTime(t);
    case kDate: return dateFromTime(t);
    case kDay: return weekDay(t);
    case kHours: return posMod(std::floor((t + 0.5) / kMsPerHour), 24);
    case kMinutes: return posMod(std::floor(t / kMsPerMinute), 60);
    case kSeconds: return posMod(std::floor(t / kMsPerSecond), 60);
    case kMilliseconds: return posMod(t, 1000);
    }
    return kNaN;
}

double DateTime::fromFields(double year, double month, double date, double hours, double minutes, double seconds,
                            double ms, bool isUTC) {
    // A short year belongs to the 1900s: 99 means 1999. This applies to constructor arguments, UTC
    // and parsed text alike.
    if (year < 100)
        year += 1900;
    double t = makeDate(makeDay(year, month, date), makeTime(hours, minutes, seconds, ms));
    return isUTC ? t : utc(t);
}

int32_t DateTime::format(double t, Format format, char* out) {
    // Returns before the integer conversions below, which are undefined for NaN.
    if (std::isnan(t))
        return std::snprintf(out, kFormatCapacity, "Invalid Date");
    double lt = format == kUTC ? t : localTime(t);
    const char* dayName = kDayNames + 3 * weekDay(lt);
    const char* monthName = kMonthNames + 3 * monthFromTime(lt);
    int32_t date = dateFromTime(lt);
    double year = yearFromTime(lt);
    int32_t h = int32_t(component(lt, kHours));
    int32_t m = int32_t(component(lt, kMinutes));
    int32_t s = int32_t(component(lt, kSeconds));
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int32_t h12 = h % 12 == 0 ? 12 : h % 12;
    char ampm = h < 12 ? 'A' : 'P';
    // Local minus UTC, the opposite sign to timezoneOffset. The sign is split off first so that
    // division works on a positive number: 330 gives 5 and 30, printed as +0530.
    double offset = (lt - t) / kMsPerMinute;
    char sign = offset < 0 ? '-' : '+';
    int32_t absOffset = int32_t(std::fabs(offset));
    int32_t oh = absOffset / 60, om = absOffset % 60;
    int n = 0;
    switch (format) {
    case kFull:
        n = std::snprintf(out, kFormatCapacity, "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", dayName, monthName,
                          date, h, m, s, sign, oh, om, year);
        break;
    case kDateOnly:
    case kLocaleDate:
        n = std::snprintf(out, kFormatCapacity, "%.3s %.3s %d %.0f", dayName, monthName, date, year);
        break;
    case kTimeOnly:
        n = std::snprintf(out, kFormatCapacity, "%02d:%02d:%02d GMT%c%02d%02d", h, m, s, sign, oh, om);
        break;
    case kLocale:
        n = std::snprintf(out, kFormatCapacity, "%.3s %.3s %d %.0f %02d:%02d:%02d %cM", dayName, monthName, date,
                          year, h12, m, s, ampm);
        break;
    case kLocaleTime:
        n = std::snprintf(out, kFormatCapacity, "%02d:%02d:%02d %cM", h12, m, s, ampm);
        break;
    case kUTC:
        n = std::snprintf(out, kFormatCapacity, "%.3s %.3s %d %02d:%02d:%02d %.0f UTC", dayName, monthName, date, h,
                          m, s, year);
        break;
    }
    if (n < 0)
        n = 0;
    // snprintf reports the length the full text would need, so it is capped to what fits in front
    // of the terminator.
    return n < int(kFormatCapacity) ? n : int(kFormatCapacity) - 1;
}

// ---- Parsing -------------------------------------------------------------------

namespace {

inline bool isSpaceOrControl(uint32_t c) { return c <= 0x20; }
inline bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
inline bool isLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Reads three units unconditionally, so the word must have at least that many. The match is
// case-sensitive.
int32_t findName(const char* names, int32_t count, const uint16_t* w) {
    for (int32_t i = 0; i < count; i++) {
        const char* n = names + 3 * i;
        if (w[0] == uint8_t(n[0]) && w[1] == uint8_t(n[1]) && w[2] == uint8_t(n[2]))
            return i;
    }
    return -1;
}

bool wordIs(const uint16_t* w, int32_t len, const char* text) {
    for (int32_t i = 0; i < len; i++) {
        if (w[i] != uint8_t(text[i]))
            return false;
    }
    // Also requires text to end here, so a word that is only a prefix does not match.
    return text[len] == 0;
}

} // namespace

// Reads words and numbers left to right, deciding what a number means from the separator before
// it, the character after it and the fields already filled. In "Jan 2 1999 10:30", 2 is the date,
// 1999 the year because it is at least 70, 10 the hour because a colon follows, and 30 the minute.
double DateTime::parse(const uint16_t* units, int32_t count) {
    constexpr double kUnset = -1;
    double year = kUnset, month = kUnset, date = kUnset, hour = kUnset, minute = kUnset, second = kUnset;
    double offset = 0;
    bool hasOffset = false;
    // The separator ahead of the next number. Spaces and commas leave it in place; a word or a
    // number clears it.
    uint32_t prevSep = 0;
    int32_t i = 0;
    while (i < count) {
        uint32_t c = units[i];
        if (isSpaceOrControl(c) || c == ',') {
            i++;
            continue;
        }
        if (c == '+' || c == '/' || c == ':') {
            prevSep = c;
            i++;
            continue;
        }
        if (c == '-') {
            // A dash counts as a sign only directly before a digit; elsewhere it is skipped.
            if (i + 1 < count && isDigit(units[i + 1]))
                prevSep = c;
            i++;
            continue;
        }
        if (isLetter(c)) {
            int32_t start = i;
            while (i < count && isLetter(units[i]))
                i++;
            int32_t len = i - start;
            const uint16_t* w = units + start;
            if (len == 2) {
                bool am = wordIs(w, 2, "AM"), pm = wordIs(w, 2, "PM");
                // The marker must follow an hour of at most 12. Then 12 AM becomes 0, 12 PM stays
                // 12 and 1 PM becomes 13.
                if ((!am && !pm) || hour == kUnset || hour > 12)
                    return kNaN;
                if (am && hour == 12)
                    hour = 0;
                else if (pm && hour != 12)
                    hour += 12;
            } else if (len == 3) {
                int32_t m = findName(kMonthNames, 12, w);
                if (m >= 0) {
                    month = m;
                } else if (wordIs(w, 3, "UTC")) {
                    offset = 0;
                    hasOffset = true;
                } else if (findName(kDayNames, 7, w) < 0 && !wordIs(w, 3, "GMT")) {
                    return kNaN;
                }
            } else {
                return kNaN;
            }
            prevSep = 0;
            continue;
        }
        if (!isDigit(c))
            return kNaN;
        // Long digit runs saturate; such numbers fail or give no valid date.
        double n = 0;
        while (i < count && isDigit(units[i])) {
            if (n < 1e15)
                n = n * 10 + (units[i] - '0');
            i++;
        }
        uint32_t next = i < count ? units[i] : 0;
        bool atEnd = i >= count;
        if (prevSep == '+' || prevSep == '-') {
            // Above 23 the number is read as hours and minutes run together: 530 gives 30 + 300 =
            // 330. Up to 23 it is whole hours, so 5 gives 300.
            double minutes = n > 23 ? std::fmod(n, 100) + 60 * std::floor(n / 100) : 60 * n;
            if (hasOffset && offset != 0)
                return kNaN;
            // Stored as the minutes to add to reach UTC, hence the reversed sign: +0530 is kept as
            // -330.
            offset = prevSep == '+' ? -minutes : minutes;
            hasOffset = true;
        } else if (n >= 70 || (prevSep == '/' && month != kUnset && date != kUnset && year == kUnset)) {
            if (year != kUnset)
                return kNaN;
            if (!atEnd && !isSpaceOrControl(next) && next != '/' && next != ',')
                return kNaN;
            year = n < 100 ? n + 1900 : n;
        } else if (next == ':') {
            // The first number before a colon is the hour and the second the minute; a third is an
            // error.
            if (hour == kUnset) {
                hour = n;
            } else {
                if (minute != kUnset)
                    return kNaN;
                minute = n;
            }
        } else if (next == '/') {
            // In slash dates the month comes first, and is stored counting from 0.
            if (month == kUnset)
                month = n - 1;
            else
                date = n;
        } else {
            if (!atEnd && next != '-' && next != ',' && !isSpaceOrControl(next))
                return kNaN;
            // A number with no telling separator completes a time already begun, minute before
            // second; otherwise it is the date, which may be given only once.
            if (hour != kUnset && minute == kUnset) {
                minute = n;
            } else if (hour != kUnset && second == kUnset) {
                second = n;
            } else if (hour == kUnset && minute != kUnset && second == kUnset) {
                second = n;
            } else {
                if (date != kUnset)
                    return kNaN;
                date = n;
            }
        }
        prevSep = 0;
    }
    // Year, month and date are required; missing time fields default to zero.
    if (year == kUnset || month == kUnset || date == kUnset)
        return kNaN;
    if (hour == kUnset)
        hour = 0;
    if (minute == kUnset)
        minute = 0;
    if (second == kUnset)
        second = 0;
    if (hasOffset)
        return fromFields(year, month, date, hour, minute, second, 0, true) + offset * kMsPerMinute;
    return fromFields(year, month, date, hour, minute, second, 0, false);
}

} // namespace skarvel
