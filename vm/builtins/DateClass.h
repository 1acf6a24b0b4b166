// The class object of Date: construction from the current time, a parsed
// string, a number or local-time fields; calling it gives the current time
// as text; the static parse and UTC.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class DateObject;

class DateClass : public ClassClosure {
public:
    explicit DateClass(VTable* cvtable);
    ~DateClass() override;
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    DateObject* newDate(double value);

    // ---- Natives ------------------------------------------------------------
    double parse(Atom s);
    double UTC(double year, double month, double date, double hours, double minutes, double seconds, double ms,
               Atom* rest, int32_t restCount);

    // The date-string grammar over a script string.
    static double parseString(String* s);

    DateClassSlots m_slots_DateClass;
};

} // namespace skarvel
