// Conversions of primitive atoms: ToNumber, ToString, ToBoolean, ToInt32,
// ToUint32, typeof and strict equality. These are operations of the VM core;
// until it exists they take the collector and string factory it will
// provide. Object atoms need the script object model (defaultValue,
// toString, traits), and namespace atoms their URI: the core handles those
// kinds before calling here, and each function says what it returns for them.
#pragma once

#include "vm/Atom.h"

#include <cstdint>

namespace skarvel {

class String;
class StringFactory;

// ToString. Null for object and namespace atoms (the core converts those).
String* atomToString(StringFactory* core, Atom a);
// ToNumber. NaN for object and namespace atoms (the core converts those).
double atomToNumber(Atom a);
// The number as an integer or double atom; `a` as it is for number atoms.
// NaN for object and namespace atoms, as atomToNumber.
Atom numberAtom(QzGC::GC* gc, Atom a);
// ToBoolean; complete for every kind.
bool atomToBoolean(Atom a);
inline Atom booleanAtom(Atom a) { return booleanToAtom(atomToBoolean(a)); }

// ToInt32 and ToUint32 with an explicit modulo-2^32 wrap (the conversion of
// an out-of-range double to an integer is undefined in C++).
// ToInt32 of a double; values strictly inside the int32 range convert inline.
int32_t doubleToInt32Slow(double d);
inline int32_t doubleToInt32(double d) {
    return d > -2147483649.0 && d < 2147483648.0 ? int32_t(d) : doubleToInt32Slow(d);
}
inline uint32_t doubleToUint32(double d) { return uint32_t(doubleToInt32(d)); }
int32_t atomToInt32(Atom a);
inline uint32_t atomToUint32(Atom a) { return uint32_t(atomToInt32(a)); }

// The typeof name of a primitive atom ("object" for null and namespaces);
// null for a non-null object atom, whose name depends on its traits.
const char* typeOfName(Atom a);

// Strict equality: the true or false atom. Objects compare by identity here;
// the core adds the rule for two XML objects over the same node.
Atom strictEquals(Atom a, Atom b);

} // namespace skarvel
