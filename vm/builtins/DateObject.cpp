/*
 * Holds one time value and derives every field from it on demand. Getters and setters are selected
 * by number: _get maps an index to a component, and setField splits the value into fields,
 * overlays the arguments and reassembles it. Local forms shift the value to local time before
 * splitting, and setters shift it back before storing.
 */
#include "vm/builtins/DateObject.h"

#include "vm/AvmCore.h"
#include "vm/PrintWriter.h"
#include "vm/builtins/DateTime.h"

#include <cmath>
#include <limits>

namespace skarvel {

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate, double value)
    : ScriptObject(ivtable, delegate), value_(value) {}

DateObject::DateObject(VTable* ivtable, ScriptObject* delegate)
    : DateObject(ivtable, delegate, std::numeric_limits<double>::quiet_NaN()) {}

DateObject::~DateObject() = default;

void DateObject::describe(PrintWriter& out) {
    char text[DateTime::kFormatCapacity];
    DateTime::format(value_, DateTime::kFull, text);
    out.writeChar('<').write(text).write(">@").writeHex(toAtom());
}

String* DateObject::_toString(int32_t format) {
    // An unknown format number falls back to the full form. The test relies on kFull and kUTC
    // being the ends of the enum's range.
    if (format < DateTime::kFull || format > DateTime::kUTC)
        format = DateTime::kFull;
    char text[DateTime::kFormatCapacity];
    int32_t n = DateTime::format(value_, DateTime::Format(format), text);
    return core()->newStringLatin1(text, n);
}

double DateObject::_setTime(double t) {
    value_ = timeClip(t);
    return value_;
}

double DateObject::_get(int32_t index) {
    // Comes first, so an invalid date gives NaN for any index, even one out of range.
    if (std::isnan(value_))
        return value_;
    if (index < 0 || index > 17)
        return 0;
    // Indexes 0 to 7 are UTC components and 8 to 15 the same ones in local time, so 10 asks for
    // local component 2. Then 16 is the zone offset and 17 the raw time value.
    if (index < 8)
        return DateTime::component(value_, DateTime::Component(index));
    if (index < 16)
        return DateTime::component(DateTime::localTime(value_), DateTime::Component(index - 8));
    if (index == 16)
        return DateTime::timezoneOffset(value_);
    return value_;
}

double DateObject::setField(int32_t field, Atom* args, int32_t argc) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    bool isUTC = field < 0;
    int32_t first = isUTC ? -field : field;
    // slot[1..7]: year, month, date, hours, minutes, seconds, ms.
    double slot[8] = {nan, nan, nan, nan, nan, nan, nan, nan};
    AvmCore* c = core();
    for (int32_t i = 0; i < argc && first + i <= 7; i++) {
        double v = c->number(args[i]);
        // A NaN argument invalidates the date at once; stored in a slot, it would pass for an
        // omitted field. Later arguments are not converted.
        if (std::isnan(v)) {
            value_ = nan;
            return value_;
        }
        slot[first + i] = v;
    }
    double t = isUTC ? value_ : DateTime::localTime(value_);
    double result;
    if (first >= 4) {
        const DateTime::Component comps[4] = {DateTime::kHours, DateTime::kMinutes, DateTime::kSeconds,
                                              DateTime::kMilliseconds};
        for (int32_t i = 4; i <= 7; i++) {
            if (std::isnan(slot[i]))
                slot[i] = DateTime::component(t, comps[i - 4]);
        }
        // The day is kept and oversized fields carry over: 90 minutes set at 10:00 gives 11:30. An
        // invalid date stays invalid, since its day is NaN.
        result = DateTime::makeDate(DateTime::day(t), DateTime::makeTime(slot[4], slot[5], slot[6], slot[7]));
    } else {
        if (std::isnan(value_)) {
            // An invalid date only takes a new year, from midnight of 1 January.
            if (std::isnan(slot[1]))
                return value_;
            t = 0;
        }
        const DateTime::Component comps[3] = {DateTime::kYear, DateTime::kMonth, DateTime::kDate};
        for (int32_t i = 1; i <= 3; i++) {
            if (std::isnan(slot[i]))
                slot[i] = DateTime::component(t, comps[i - 1]);
        }
        result = DateTime::makeDate(DateTime::makeDay(slot[1], slot[2], slot[3]), DateTime::timeWithinDay(t));
    }
    // The fields were split in local time, so the sum is local too.
    if (!isUTC)
        result = DateTime::utc(result);
    value_ = timeClip(result);
    return value_;
}

} // namespace skarvel
