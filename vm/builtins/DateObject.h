// A Date instance: one time value (milliseconds since 1970 UTC, NaN when
// invalid). Every setter replaces it.
#pragma once

#include "vm/ScriptObject.h"

namespace skarvel {

// Keeps no broken-down fields, so there is no cached state to refresh when the value changes.
class DateObject : public ScriptObject {
public:
    // Stores the value as given, without clipping.
    DateObject(VTable* ivtable, ScriptObject* delegate, double value);
    // Starts as an invalid date; DateClass builds its prototype this way.
    DateObject(VTable* ivtable, ScriptObject* delegate);
    ~DateObject() override;

    double value() const { return value_; }

    // "<", the toString text, ">@" and the address.
    void describe(PrintWriter& out) override;

    // ---- Natives ------------------------------------------------------------
    double valueOf() const { return value_; }
    double getTime() const { return value_; }
    // Takes a DateTime::Format number; one out of range selects the full text.
    String* _toString(int32_t format);
    // Clips the new time and returns what was stored, which is NaN if the argument was out of
    // range.
    double _setTime(double t);
    // A single getter for all fields, chosen by index; see the ranges in its body.
    double _get(int32_t index);

    // The number given to setField is the first field to fill, and further arguments run on from
    // there: _setMonth with (5, 20) sets month 5 and date 20. Surplus arguments beyond
    // milliseconds are ignored.
    double _setFullYear(Atom* rest, int32_t restCount) { return setField(1, rest, restCount); }
    double _setMonth(Atom* rest, int32_t restCount) { return setField(2, rest, restCount); }
    double _setDate(Atom* rest, int32_t restCount) { return setField(3, rest, restCount); }
    double _setHours(Atom* rest, int32_t restCount) { return setField(4, rest, restCount); }
    double _setMinutes(Atom* rest, int32_t restCount) { return setField(5, rest, restCount); }
    double _setSeconds(Atom* rest, int32_t restCount) { return setField(6, rest, restCount); }
    double _setMilliseconds(Atom* rest, int32_t restCount) { return setField(7, rest, restCount); }
    // The negated numbers select the same fields but skip the conversion to and from local time.
    double _setUTCFullYear(Atom* rest, int32_t restCount) { return setField(-1, rest, restCount); }
    double _setUTCMonth(Atom* rest, int32_t restCount) { return setField(-2, rest, restCount); }
    double _setUTCDate(Atom* rest, int32_t restCount) { return setField(-3, rest, restCount); }
    double _setUTCHours(Atom* rest, int32_t restCount) { return setField(-4, rest, restCount); }
    double _setUTCMinutes(Atom* rest, int32_t restCount) { return setField(-5, rest, restCount); }
    double _setUTCSeconds(Atom* rest, int32_t restCount) { return setField(-6, rest, restCount); }
    double _setUTCMilliseconds(Atom* rest, int32_t restCount) { return setField(-7, rest, restCount); }

private:
    // Field 1 year ... 7 milliseconds; negative for the UTC forms. The
    // arguments fill the fields from |field| on.
    double setField(int32_t field, Atom* args, int32_t argc);

    // Holds UTC milliseconds even after a local setter. NaN is the only mark of an invalid date.
    double value_;
};

} // namespace skarvel
