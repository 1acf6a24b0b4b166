// Time-value arithmetic behind Date: a time value is a double of
// milliseconds since 1970-01-01T00:00:00 UTC, NaN for an invalid date.
// Local time comes from the platform shims (standard offset now, plus one
// hour wherever daylight saving is in effect). Plain functions, no VM state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel {

// NaN for a non-finite value or one beyond +-8.64e15, else the value
// truncated toward zero (-0 becomes +0).
double timeClip(double t);

class DateTime {
public:
    static constexpr double kMsPerDay = 86400000.0;

    // Components, in the order of Date's getter table (UTC forms).
    enum Component { kYear, kMonth, kDate, kDay, kHours, kMinutes, kSeconds, kMilliseconds };

    // Text formats: toString, toDateString, toTimeString, toLocaleString,
    // toLocaleDateString, toLocaleTimeString, toUTCString.
    enum Format { kFull, kDateOnly, kTimeOnly, kLocale, kLocaleDate, kLocaleTime, kUTC };
    static constexpr size_t kFormatCapacity = 64;

    static double day(double t);
    static double timeWithinDay(double t);
    static double dayFromYear(double year);
    static double timeFromYear(double year) { return kMsPerDay * dayFromYear(year); }
    static double yearFromTime(double t);
    static bool inLeapYear(double t);
    static int32_t monthFromTime(double t);
    static int32_t dateFromTime(double t);
    static int32_t weekDay(double t);
    static double makeTime(double hours, double minutes, double seconds, double ms);
    static double makeDay(double year, double month, double date);
    static double makeDate(double day, double time);

    static double localTZA();
    static double daylightSavingTA(double t);
    static double localTime(double t);
    static double utc(double t);
    // Minutes to add to local time to get UTC (positive west of UTC).
    static double timezoneOffset(double t);

    // One component of `t` read as it stands (pass localTime(t) for local
    // components); NaN for NaN.
    static double component(double t, Component which);

    // A time value from fields: a year below 100 has 1900 added; converted
    // from local time unless `isUTC`. Not clipped.
    static double fromFields(double year, double month, double date, double hours, double minutes, double seconds,
                             double ms, bool isUTC);

    // Writes the NUL-terminated text of `t` in `format` (at most
    // kFormatCapacity bytes with the NUL); returns its length.
    static int32_t format(double t, Format format, char* out);

    // The date-string grammar: a time value, or NaN when the text does not
    // parse or lacks a year, month or day.
    static double parse(const uint16_t* units, int32_t count);
};

} // namespace skarvel
