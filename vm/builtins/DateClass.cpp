/*
 * Creates Date instances and turns script arguments into time values. The work on calendar fields,
 * text and time zones is left to DateTime; this class picks the route by argument count and type,
 * then wraps the result through newDate. The prototype is itself a DateObject, built in the
 * constructor before any instance can refer to it.
 */
#include "vm/builtins/DateClass.h"

#include "vm/AvmCore.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Utf8String.h"
#include "vm/VMPlatformShims.h"
#include "vm/builtins/DateObject.h"
#include "vm/builtins/DateTime.h"

#include <limits>

namespace skarvel {

DateClass::DateClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<DateObject>;
    // The prototype is an invalid date that delegates to Object's prototype.
    ClassClosure* objectClass = toplevel()->objectClass.value();
    VTable* ivt = ivtable();
    setPrototypePtr(::new (allocScriptObject(ivt, sizeof(DateObject)))
                        DateObject(ivt, objectClass ? objectClass->prototypePtr() : nullptr));
}

DateClass::~DateClass() = default;

DateObject* DateClass::newDate(double value) {
    VTable* ivt = ivtable();
    return ::new (allocScriptObject(ivt, sizeof(DateObject))) DateObject(ivt, prototypePtr(), value);
}

double DateClass::parseString(String* s) {
    // A null string gives an invalid date instead of reaching the UTF-16 conversion.
    if (!s)
        return std::numeric_limits<double>::quiet_NaN();
    Utf16String units(s);
    return DateTime::parse(units.c_str(), units.length());
}

Atom DateClass::construct(int32_t argc, Atom* argv) {
    AvmCore* c = core();
    double value;
    if (argc <= 0) {
        value = currentTimeMillisDouble();
    } else if (argc == 1) {
        // Arguments start at argv[1]; argv[0] is not one of them and is skipped here and in the
        // loop below.
        Atom a = argv[1];
        value = timeClip(isString(a) ? parseString(c->string(a)) : c->number(a));
    } else {
        // Defaults for omitted fields: the date starts at 1, the others at 0. Arguments (2020, 5)
        // therefore mean local midnight on 1 June 2020, as months count from 0. Arguments after
        // the seventh are ignored.
        double f[7] = {0, 0, 1, 0, 0, 0, 0};
        for (int32_t i = 0; i < argc && i < 7; i++)
            f[i] = c->number(argv[i + 1]);
        value = DateTime::fromFields(f[0], f[1], f[2], f[3], f[4], f[5], f[6], false);
    }
    return newDate(value)->toAtom();
}

// The arguments are ignored and no object is made; the result is a string.
Atom DateClass::call(int32_t, Atom*) {
    char text[DateTime::kFormatCapacity];
    int32_t n = DateTime::format(currentTimeMillisDouble(), DateTime::kFull, text);
    return core()->newStringLatin1(text, n)->toAtom();
}

double DateClass::parse(Atom s) { return parseString(core()->string(s)); }

double DateClass::UTC(double year, double month, double date, double hours, double minutes, double seconds,
                      double ms, Atom*, int32_t) {
    return DateTime::fromFields(year, month, date, hours, minutes, seconds, ms, true);
}

} // namespace skarvel
