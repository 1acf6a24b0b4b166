// Conversions, equality, comparison and type tests over every atom kind.
// The primitive cases are in AtomConversions; the core adds objects (their
// defaultValue and toString), namespaces (their URI) and the E4X rules.
#include "vm/AtomConversions.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinTraits.h"
#include "vm/MathUtils.h"
#include "vm/ScriptObject.h"
#include "vm/String.h"
#include "vm/Traits.h"

#include <cmath>
#include <vector>

namespace skarvel {

namespace {

// Works out the number, text and truth forms of script values and decides how two of them relate.
// Methods that look inside an atom settle null first, then branch on its kind; the number
// conversions swap an object for its default value and try again until the primitive functions can
// take over. Loose equality and ordering build on these conversions, while the type tests read an
// object's traits. Calls through e4x are skipped when it is null. The last parts escape text for
// XML and test XML names. The three casts here check nothing, so callers must know the kind
// beforehand.
String* asString(Atom a) { return static_cast<String*>(atomPtr(a)); }
Namespace* asNamespace(Atom a) { return static_cast<Namespace*>(atomPtr(a)); }
ScriptObject* asObject(Atom a) { return static_cast<ScriptObject*>(atomPtr(a)); }

// Code unit by code unit; the shorter string is smaller at a common prefix.
bool stringLess(const String* a, const String* b) {
    // Units compare as unsigned numbers with no locale or case rule, so "B" (66) sorts before "a"
    // (97).
    int32_t n = a->length() < b->length() ? a->length() : b->length();
    for (int32_t i = 0; i < n; i++) {
        uint32_t ua = String::codeUnitAt(a, i), ub = String::codeUnitAt(b, i);
        if (ua != ub)
            return ua < ub;
    }
    return a->length() < b->length();
}

// Identical atoms settle the question without a walk over the text. Different atoms do not,
// because two separate strings can hold the same characters.
bool stringEquals(Atom a, Atom b) { return a == b || String::equals(asString(a), asString(b)); }

} // namespace


// The argument must have passed isObject: the cast is unchecked and the pointer is used at once.
Atom AvmCore::defaultValueOf(Atom object) { return asObject(object)->defaultValue(); }

// Takes a single step: a default value that is itself an object is returned as it is, whereas
// atomToNumberSlow and numberAtom keep going.
Atom AvmCore::primitive(Atom a) { return isObject(a) ? defaultValueOf(a) : a; }

String* AvmCore::atomToString(Atom a) {
    // Null has to be settled before the switch, since the object and namespace cases dereference
    // the pointer.
    if (isNull(a))
        return knull;
    switch (atomKind(a)) {
    case kObjectType:
        return asObject(a)->toString();
    case kStringType:
        return asString(a);
    case kNamespaceType:
        return asNamespace(a)->getURI();
    case kSpecialType:
        return kundefined;
    case kBooleanType:
        return booleanStrings[atomBoolean(a) ? 1 : 0];
    // The unsigned test also turns negative values away: -1 becomes 4294967295 and takes the
    // general path, while 7 picks entry 55 of cachedChars, as '0' is 48.
    case kIntptrType:
        // A digit is its held one-character string.
        if (uint32_t(atomInt(a)) < 10)
            return cachedChars['0' + atomInt(a)];
        return skarvel::atomToString(this, a);
    default:
        return skarvel::atomToString(this, a);
    }
}

// Follows the cases of atomToString but hands back interned strings. Strings, URIs and integers go
// straight to interning; objects and doubles reach the default case, where their text is made
// first.
String* AvmCore::internAtom(Atom a) {
    if (isNull(a))
        return knull;
    switch (atomKind(a)) {
    case kStringType:
        return internString(asString(a));
    case kNamespaceType:
        return internString(asNamespace(a)->getURI());
    case kSpecialType:
        return kundefined;
    case kBooleanType:
        return booleanStrings[atomBoolean(a) ? 1 : 0];
    case kIntptrType:
        return internInt(atomInt(a));
    default:
        return internString(atomToString(a));
    }
}

// Loops because a default value may again be an object or a namespace. A namespace counts as the
// number its URI spells; whatever remains is primitive and goes to the shared conversion.
double AvmCore::atomToNumberSlow(Atom a) {
    for (;;) {
        if (isObject(a)) {
            a = defaultValueOf(a);
            continue;
        }
        if (isNamespace(a))
            return String::toNumber(asNamespace(a)->getURI());
        return skarvel::atomToNumber(a);
    }
}

// Same loop as atomToNumberSlow, but the result stays an atom. The undefined test sits inside the
// loop so that an object whose default value is undefined also ends as kNaN.
Atom AvmCore::numberAtom(Atom a) {
    for (;;) {
        if (isUndefined(a))
            return kNaN;
        if (isObject(a)) {
            a = defaultValueOf(a);
            continue;
        }
        if (isNamespace(a))
            return doubleToAtom(String::toNumber(asNamespace(a)->getURI()));
        return skarvel::numberAtom(gc, a);
    }
}

bool AvmCore::atomToBoolean(Atom a) { return skarvel::atomToBoolean(a); }

// Null reports as kobject, like an ordinary object. Integers and doubles share the default case,
// so the way a number is stored does not show in the result.
String* AvmCore::typeOf(Atom a) {
    if (isNull(a))
        return kobject;
    switch (atomKind(a)) {
    case kObjectType: {
        Traits* t = asObject(a)->traits();
        if (t && t->isXMLType())
            return kxml;
        // The check that function_itraits is set must stay: isType accepts any value for null
        // traits, so without it each object that is not XML would report as a function.
        if (traits && traits->function_itraits && isType(a, traits->function_itraits))
            return kfunction;
        return kobject;
    }
    case kStringType:
        return kstring;
    case kNamespaceType:
        return kobject;
    case kSpecialType:
        return kundefined;
    case kBooleanType:
        return kboolean;
    default:
        return knumber;
    }
}

// ---- Kind tests ------------------------------------------------------------------

bool AvmCore::isBuiltinObjectType(Atom a, int32_t builtinType) {
    if (!isObject(a))
        return false;
    Traits* t = asObject(a)->traits();
    return t && t->getBuiltinType() == builtinType;
}

// Bit n of the mask stands for builtin type n, so one call can test for several types: a mask of
// 0x28 accepts types 3 and 5.
bool AvmCore::isBuiltinTypeOneOf(Atom a, uint32_t mask) {
    if (!isObject(a))
        return false;
    Traits* t = asObject(a)->traits();
    uint32_t bt = t ? t->getBuiltinType() : 0;
    // Types of 32 and up are refused before the shift, which would be undefined for a 32-bit
    // value.
    return bt < 32 && (mask & (1u << bt)) != 0;
}

bool AvmCore::isDictionary(Atom a) {
    if (!isObject(a))
        return false;
    Traits* t = asObject(a)->traits();
    return t && t->hasHashtablePointer();
}

// These three return the object itself, so that a caller can test and use the result in one step.
// Null means the atom is of another type.
ScriptObject* AvmCore::isXML(Atom a) { return isBuiltinObjectType(a, BUILTIN_xml) ? asObject(a) : nullptr; }
ScriptObject* AvmCore::isXMLList(Atom a) { return isBuiltinObjectType(a, BUILTIN_xmlList) ? asObject(a) : nullptr; }
ScriptObject* AvmCore::isQName(Atom a) { return isBuiltinObjectType(a, BUILTIN_qName) ? asObject(a) : nullptr; }

// Null covers both an atom that is not XML and a core without e4x.
void* AvmCore::atomToXMLNode(Atom a) {
    ScriptObject* x = isXML(a);
    return x && e4x ? e4x->xmlNode(x) : nullptr;
}

bool AvmCore::isFunction(Atom a) {
    return traits && traits->function_itraits && isObject(a) && isType(a, traits->function_itraits);
}

// Null traits stand for the untyped case and match everything, undefined and null included. With
// real traits, undefined matches BUILTIN_void and no other type, not even BUILTIN_object.
bool AvmCore::isType(Atom a, Traits* t) {
    if (!t)
        return true;
    uint8_t bt = t->getBuiltinType();
    if (isNull(a))
        return bt == BUILTIN_null;
    switch (atomKind(a)) {
    case kObjectType:
        // The object type is tested first, which spares the walk through the object's traits.
        return bt == BUILTIN_object || asObject(a)->traits()->subtypeof(t);
    case kStringType:
        return bt == BUILTIN_object || bt == BUILTIN_string;
    case kNamespaceType:
        return bt == BUILTIN_object || bt == BUILTIN_namespace;
    case kSpecialType:
        return bt == BUILTIN_void;
    case kBooleanType:
        return bt == BUILTIN_object || bt == BUILTIN_boolean;
    case kIntptrType:
        if (bt == BUILTIN_object || bt == BUILTIN_number || bt == BUILTIN_int)
            return true;
        // An integer atom fits the unsigned type unless it is negative: 5 passes, -5 does not.
        return bt == BUILTIN_uint && atomInt(a) >= 0;
    case kDoubleType: {
        if (bt == BUILTIN_object || bt == BUILTIN_number)
            return true;
        // Range tests first: converting an out-of-range double is undefined.
        double d = atomDouble(a);
        // A double matches an integer type if it holds a whole number in range. 3000000000.0 fails
        // for int but passes for uint; 2.5 fails both, since it converts to 2 and 2 != 2.5. NaN
        // fails the range tests.
        if (bt == BUILTIN_int)
            return d >= -2147483648.0 && d <= 2147483647.0 && double(int32_t(d)) == d;
        if (bt == BUILTIN_uint)
            return d >= 0.0 && d <= 4294967295.0 && double(uint32_t(d)) == d; // -0 >= 0
        return false;
    }
    default:
        return false;
    }
}

// ---- Equality and comparison ----------------------------------------------------------

Atom AvmCore::abstractEqualsSlow(Atom a, Atom b) {
    // XML lists come before all other rules, since a list may equal a value of another kind. When
    // the list is on the right, the operands are swapped so that it is still the first argument.
    if (e4x) {
        if (ScriptObject* list = isXMLList(a))
            return booleanToAtom(e4x->xmlListEquals(list, b));
        if (ScriptObject* list = isXMLList(b))
            return booleanToAtom(e4x->xmlListEquals(list, a));
    }
    // Each round either decides or replaces one operand with a simpler one and starts over. For
    // true == "1", true becomes 1, and the next round compares 1 with the number read from "1".
    for (;;) {
        // Null gets a kind of its own, so the same-kind cases for objects, strings and namespaces
        // do not meet a null pointer.
        uint32_t ka = isNull(a) ? 0 : atomKind(a);
        uint32_t kb = isNull(b) ? 0 : atomKind(b);
        if (ka == kb) {
            switch (ka) {
            case 0:
            case kSpecialType:
                return trueAtom;
            case kObjectType: {
                if (a == b)
                    return trueAtom;
                if (e4x) {
                    ScriptObject *xa = isXML(a), *xb = isXML(b);
                    if (xa && xb)
                        return booleanToAtom(e4x->xmlEquals(xa, xb));
                    ScriptObject *qa = isQName(a), *qb = isQName(b);
                    if (qa && qb)
                        return booleanToAtom(e4x->qnameUri(qa) == e4x->qnameUri(qb) &&
                                             e4x->qnameLocalName(qa) == e4x->qnameLocalName(qb));
                }
                return falseAtom;
            }
            case kStringType:
                return booleanToAtom(stringEquals(a, b));
            case kNamespaceType:
                return booleanToAtom(asNamespace(a)->equals(asNamespace(b)));
            case kDoubleType:
                // Compares values, not atoms: NaN differs from itself even when both sides are the
                // same atom, and 0 equals -0.
                return booleanToAtom(atomDouble(a) == atomDouble(b));
            default: // booleans, integers
                return booleanToAtom(a == b);
            }
        }
        if (isNullOrUndefined(a) && isNullOrUndefined(b))
            return trueAtom;
        // Reached when one number is an integer atom and the other a double, as with 1 == 1.0.
        if (isNumber(a) && isNumber(b))
            return booleanToAtom(skarvel::atomToNumber(a) == skarvel::atomToNumber(b));
        if (isNumber(a) && isString(b))
            return booleanToAtom(skarvel::atomToNumber(a) == skarvel::atomToNumber(b));
        if (isString(a) && isNumber(b))
            return booleanToAtom(skarvel::atomToNumber(a) == skarvel::atomToNumber(b));
        // Must come before the boolean step. A boolean opposite XML with simple content is
        // compared by its text, and would otherwise have turned into 1 or 0 by then.
        if (e4x) {
            ScriptObject* xa = isXML(a);
            if (xa && e4x->hasSimpleContent(xa))
                return booleanToAtom(String::equals(atomToString(a), atomToString(b)));
            ScriptObject* xb = isXML(b);
            if (xb && e4x->hasSimpleContent(xb))
                return booleanToAtom(String::equals(atomToString(a), atomToString(b)));
        }
        if (isBoolean(a)) {
            a = makeIntAtom(atomBoolean(a) ? 1 : 0);
            continue;
        }
        if (isBoolean(b)) {
            b = makeIntAtom(atomBoolean(b) ? 1 : 0);
            continue;
        }
        if ((isNumber(a) || isString(a)) && isObject(b)) {
            b = defaultValueOf(b);
            continue;
        }
        if ((isNumber(b) || isString(b)) && isObject(a)) {
            a = defaultValueOf(a);
            continue;
        }
        // What is left has no common ground. For false == null, false becomes 0, and 0 against
        // null ends here.
        return falseAtom;
    }
}

// No operand is converted. Two distinct XML objects are still equal when they stand for the same
// node, so comparing object pointers is not enough for them.
Atom AvmCore::strictEquals(Atom a, Atom b) {
    if (isObject(a) && isObject(b) && a != b) {
        if (e4x) {
            ScriptObject *xa = isXML(a), *xb = isXML(b);
            if (xa && xb)
                return booleanToAtom(e4x->xmlNode(xa) == e4x->xmlNode(xb));
        }
        return falseAtom;
    }
    return skarvel::strictEquals(a, b);
}

// Answers a < b with three outcomes: true, false, or undefined when either side is NaN. Callers
// must not treat undefined as an ordinary false if they negate the result or swap the operands.
Atom AvmCore::compare(Atom a, Atom b) {
    if (isInteger(a) && isInteger(b))
        return booleanToAtom(atomInt(a) < atomInt(b));
    // The left operand is converted before the right one; the order shows if a defaultValue has
    // side effects.
    if (isObject(a))
        a = defaultValueOf(a);
    if (isObject(b))
        b = defaultValueOf(b);
    // Strings compare as text only if both sides are strings: "10" < "9" is true because '1' sorts
    // before '9', whereas 10 < "9" compares 10 with 9 and is false.
    if (isString(a) && isString(b))
        return booleanToAtom(stringLess(asString(a), asString(b)));
    double da = atomToNumber(a), db = atomToNumber(b);
    if (std::isnan(da) || std::isnan(db))
        return undefinedAtom;
    return booleanToAtom(da < db);
}

// ---- E4X escapes -----------------------------------------------------------------

namespace {

bool isXmlSpace(uint32_t u) { return u == 0x09 || u == 0x0A || u == 0x0D || u == 0x20; }

void appendLatin1(std::vector<uint16_t>& out, const char* text) {
    while (*text)
        out.push_back(uint8_t(*text++));
}

} // namespace

String* AvmCore::escapeElementValue(Atom a) {
    if (isNull(a))
        return knull;
    if (isUndefined(a))
        return kundefined;
    if (e4x) {
        ScriptObject* x = isXML(a);
        if (!x)
            x = isXMLList(a);
        if (x)
            return e4x->toXMLString(x);
    }
    // The text of booleans and numbers holds nothing to trim or escape, so it is returned as it
    // is.
    if (isBoolean(a) || isNumber(a))
        return atomToString(a);
    String* s = atomToString(a);
    // Trims XML white space at both ends, then escapes the rest: "  a<b " gives "a&lt;b". Text of
    // nothing but spaces ends with start == end, so the length reserved below cannot be negative.
    int32_t start = 0, end = s->length();
    while (start < end && isXmlSpace(String::codeUnitAt(s, start)))
        start++;
    while (end > start && isXmlSpace(String::codeUnitAt(s, end - 1)))
        end--;
    std::vector<uint16_t> out;
    out.reserve(size_t(end - start));
    for (int32_t i = start; i < end; i++) {
        uint32_t u = String::codeUnitAt(s, i);
        switch (u) {
        case 0:
            appendLatin1(out, "&#x0;");
            break;
        case '&':
            appendLatin1(out, "&amp;");
            break;
        case '<':
            appendLatin1(out, "&lt;");
            break;
        case '>':
            appendLatin1(out, "&gt;");
            break;
        default:
            out.push_back(uint16_t(u));
        }
    }
    return out.empty() ? emptyString() : newStringUTF16(out.data(), int32_t(out.size()));
}

// Differs from the element form: nothing is trimmed, quotes are escaped and '>' is not. Null and
// undefined need no case of their own, as atomToString names them.
String* AvmCore::escapeAttributeValue(Atom a) {
    String* s = atomToString(a);
    std::vector<uint16_t> out;
    out.reserve(size_t(s->length()));
    for (int32_t i = 0; i < s->length(); i++) {
        uint32_t u = String::codeUnitAt(s, i);
        switch (u) {
        case 0:
            appendLatin1(out, "&#x0;");
            break;
        // Tabs and line ends are written as character references because an XML parser turns the
        // plain characters into spaces inside an attribute value.
        case 0x09:
            appendLatin1(out, "&#x9;");
            break;
        case 0x0A:
            appendLatin1(out, "&#xA;");
            break;
        case 0x0D:
            appendLatin1(out, "&#xD;");
            break;
        case '"':
            appendLatin1(out, "&quot;");
            break;
        case '&':
            appendLatin1(out, "&amp;");
            break;
        case '<':
            appendLatin1(out, "&lt;");
            break;
        default:
            out.push_back(uint16_t(u));
        }
    }
    return out.empty() ? emptyString() : newStringUTF16(out.data(), int32_t(out.size()));
}

Atom AvmCore::incrementNumber(Atom a, int32_t delta) {
    if (isInteger(a)) {
        // The sum is formed in 64 bits, so 2147483647 + 1 gives 2147483648 and not an overflow. A
        // sum that does not fit an integer atom becomes a double.
        int64_t sum = int64_t(atomInt(a)) + delta;
        return atomIsIntRange(sum) ? makeIntAtom(int32_t(sum)) : allocDoubleAtom(gc, double(sum));
    }
    // Other compilers apply increment and decrement to any value: the rule
    // converts it to a number first.
    return doubleToAtom((isDouble(a) ? atomDouble(a) : atomToNumber(a)) + delta);
}

} // namespace skarvel

namespace skarvel {

namespace {

// Both ends belong to the range, so a single unit is written with first equal to last.
struct UnitRange {
    uint16_t first, last;
};

// Name characters by the ranges of the fifth edition of XML 1.0 (without the
// colon: these are names without a prefix). They agree with the older
// per-class tables on every ASCII and Latin-1 unit.
constexpr UnitRange kNameStart[] = {
    {'A', 'Z'},       {'_', '_'},       {'a', 'z'},       {0xC0, 0xD6},     {0xD8, 0xF6},
    {0xF8, 0x2FF},    {0x370, 0x37D},   {0x37F, 0x1FFF},  {0x200C, 0x200D}, {0x2070, 0x218F},
    {0x2C00, 0x2FEF}, {0x3001, 0xD7FF}, {0xF900, 0xFDCF}, {0xFDF0, 0xFFFD},
};
// Units allowed after the first position but not in it, such as digits and the hyphen.
constexpr UnitRange kNameOther[] = {
    {'-', '.'}, {'0', '9'}, {0xB7, 0xB7}, {0x300, 0x36F}, {0x203F, 0x2040},
};

template <size_t N>
bool inRanges(const UnitRange (&ranges)[N], uint32_t u) {
    for (const UnitRange& r : ranges) {
        if (u >= r.first && u <= r.last)
            return true;
    }
    return false;
}

} // namespace

// Values other than strings are refused, not converted. The first unit must come from kNameStart
// and later ones may come from either table: "a-1" passes, "1a" and the empty string fail.
// Surrogate units lie in no range, so a name containing one fails.
bool AvmCore::isXMLName(Atom a) {
    if (isNullOrUndefined(a) || !isString(a))
        return false;
    const String* s = static_cast<String*>(atomPtr(a));
    if (s->length() == 0 || !inRanges(kNameStart, String::codeUnitAt(s, 0)))
        return false;
    for (int32_t i = 1; i < s->length(); i++) {
        uint32_t u = String::codeUnitAt(s, i);
        if (!inRanges(kNameStart, u) && !inRanges(kNameOther, u))
            return false;
    }
    return true;
}

} // namespace skarvel
