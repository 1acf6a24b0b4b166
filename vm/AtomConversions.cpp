#include "vm/AtomConversions.h"

#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/StringFactory.h"

#include <cmath>

namespace skarvel {

String* atomToString(StringFactory* core, Atom a) {
    if (isNull(a))
        return String::createLatin1(core, "null");
    switch (atomKind(a)) {
    case kStringType:
        return static_cast<String*>(atomPtr(a));
    case kSpecialType:
        return String::createLatin1(core, "undefined");
    case kBooleanType:
        return String::createLatin1(core, atomBoolean(a) ? "true" : "false");
    case kIntptrType:
        return MathUtils::intToString(core, atomInt(a));
    case kDoubleType:
        return MathUtils::convertDoubleToString(core, atomDouble(a));
    default:
        return nullptr;
    }
}

double atomToNumber(Atom a) {
    if (isNull(a))
        return 0;
    switch (atomKind(a)) {
    case kIntptrType:
        return atomInt(a);
    case kDoubleType:
        return atomDouble(a);
    case kBooleanType:
        return atomBoolean(a) ? 1 : 0;
    case kStringType:
        return String::toNumber(static_cast<String*>(atomPtr(a)));
    default: // undefined; objects and namespaces are the core's
        return std::nan("");
    }
}

Atom numberAtom(QzGC::GC* gc, Atom a) {
    if (isNumber(a) && !isNull(a))
        return a;
    if (isNull(a))
        return zeroIntAtom;
    if (isBoolean(a))
        return makeIntAtom(atomBoolean(a) ? 1 : 0);
    return doubleToAtom(gc, atomToNumber(a));
}

bool atomToBoolean(Atom a) {
    if (isNullOrUndefined(a))
        return false;
    switch (atomKind(a)) {
    case kStringType:
        return static_cast<String*>(atomPtr(a))->length() > 0;
    case kBooleanType:
    case kIntptrType:
        return (a >> 3) != 0;
    case kDoubleType: {
        double d = atomDouble(a);
        return !(std::isnan(d) || d == 0);
    }
    default: // objects and namespaces
        return true;
    }
}

int32_t doubleToInt32Slow(double d) {
    if (!std::isfinite(d))
        return 0;
    // Below 2^63 the int64 truncation is exact and wraps to the same low 32 bits.
    if (d > -9223372036854775808.0 && d < 9223372036854775808.0)
        return int32_t(uint32_t(uint64_t(int64_t(d))));
    double m = std::fmod(std::trunc(d), 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    // m is an integer in [0, 2^32): the unsigned conversion is exact, and the
    // signed conversion of a uint32 wraps by definition.
    return int32_t(uint32_t(m));
}

int32_t atomToInt32(Atom a) {
    if (isInteger(a) || isBoolean(a))
        return int32_t(intptr_t(a) >> 3);
    return doubleToInt32(atomToNumber(a));
}

const char* typeOfName(Atom a) {
    if (isNull(a))
        return "object";
    switch (atomKind(a)) {
    case kSpecialType:
        return "undefined";
    case kBooleanType:
        return "boolean";
    case kIntptrType:
    case kDoubleType:
        return "number";
    case kStringType:
        return "string";
    case kNamespaceType:
        return "object";
    default:
        return nullptr;
    }
}

Atom strictEquals(Atom a, Atom b) {
    if (isNull(a) || isNull(b))
        return booleanToAtom(isNull(a) && isNull(b));
    uint32_t ka = atomKind(a), kb = atomKind(b);
    if (ka == kb) {
        switch (ka) {
        case kStringType:
            return booleanToAtom(a == b ||
                                 String::equals(static_cast<String*>(atomPtr(a)), static_cast<String*>(atomPtr(b))));
        case kDoubleType:
            return booleanToAtom(atomDouble(a) == atomDouble(b));
        default: // objects, namespaces, undefined, booleans, integers: the word
            return booleanToAtom(a == b);
        }
    }
    if (isNumber(a) && isNumber(b))
        return booleanToAtom(atomToNumber(a) == atomToNumber(b));
    return falseAtom;
}

} // namespace skarvel
