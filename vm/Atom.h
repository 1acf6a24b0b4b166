// The script value: one pointer-sized tagged word. The low 3 bits are the
// kind; pointer kinds keep an 8-byte aligned pointer in the other bits, the
// integer kind a signed value shifted left by 3. The integer kind keeps the
// 29-bit range on 64-bit too, since script code can observe it.
#pragma once

#include "gc/GC.h"
#include "gc/GCObject.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace skarvel {

using Atom = uintptr_t;

enum AtomTag : uint32_t {
    kUnusedAtomTag = 0, // never produced by conversions; empty table slots
    kObjectType = 1,
    kStringType = 2,
    kNamespaceType = 3,
    kSpecialType = 4, // undefined
    kBooleanType = 5,
    kIntptrType = 6, // integer
    kDoubleType = 7, // pointer to a collected double
};

constexpr Atom kAtomTagMask = 7;
constexpr Atom nullObjectAtom = kObjectType;
constexpr Atom nullStringAtom = kStringType;
constexpr Atom nullNsAtom = kNamespaceType;
constexpr Atom undefinedAtom = kSpecialType;
// The name generated native code uses.
constexpr Atom kUndefinedAtom = undefinedAtom;
constexpr Atom falseAtom = kBooleanType;
constexpr Atom trueAtom = (1 << 3) | kBooleanType;
constexpr Atom zeroIntAtom = kIntptrType;

constexpr int32_t kIntAtomMin = -(int32_t(1) << 28);
constexpr int32_t kIntAtomMax = (int32_t(1) << 28) - 1;

constexpr uint32_t atomKind(Atom a) { return uint32_t(a & kAtomTagMask); }
// Any word below 4 is null: a pointer kind with a null pointer.
constexpr bool isNull(Atom a) { return a < 4; }
constexpr bool isNullOrUndefined(Atom a) { return a <= undefinedAtom; }
constexpr bool isUndefined(Atom a) { return a == undefinedAtom; }
constexpr bool isObject(Atom a) { return atomKind(a) == kObjectType && !isNull(a); }
constexpr bool isString(Atom a) { return atomKind(a) == kStringType && !isNull(a); }
constexpr bool isNamespace(Atom a) { return atomKind(a) == kNamespaceType && !isNull(a); }
constexpr bool isBoolean(Atom a) { return atomKind(a) == kBooleanType; }
constexpr bool isInteger(Atom a) { return atomKind(a) == kIntptrType; }
constexpr bool isDouble(Atom a) { return atomKind(a) == kDoubleType; }
constexpr bool isNumber(Atom a) { return isInteger(a) || isDouble(a); }
// Object, string and namespace atoms hold counted references.
constexpr bool isCountedAtom(Atom a) { return atomKind(a) >= kObjectType && atomKind(a) <= kNamespaceType && a > 7; }
constexpr bool isPointerAtom(Atom a) { return (isCountedAtom(a) || atomKind(a) == kDoubleType) && a > 7; }

inline void* atomPtr(Atom a) { return reinterpret_cast<void*>(a & ~kAtomTagMask); }
inline Atom pointerToAtom(const void* p, uint32_t tag) { return reinterpret_cast<Atom>(p) | tag; }

constexpr bool atomIsIntRange(int64_t v) { return v >= kIntAtomMin && v <= kIntAtomMax; }
// The integer of an integer atom (an arithmetic shift, defined in C++20).
constexpr int32_t atomInt(Atom a) { return int32_t(intptr_t(a) >> 3); }
// Only for values in the integer range.
constexpr Atom makeIntAtom(int32_t v) { return (Atom(intptr_t(v)) << 3) | kIntptrType; }
constexpr bool atomBoolean(Atom a) { return (a >> 3) != 0; }
constexpr Atom booleanToAtom(bool b) { return b ? trueAtom : falseAtom; }
inline double atomDouble(Atom a) {
    double d;
    std::memcpy(&d, atomPtr(a), sizeof d);
    return d;
}

// A new collected 8-byte block holding `value`, as a double atom.
inline Atom allocDoubleAtom(QzGC::GC* gc, double value) {
    return pointerToAtom(gc->allocDouble(value), kDoubleType);
}

// Boxing: the integer kind when the value fits, else a heap double. A value
// that converts to an int in range but is -0, NaN or a fraction stays double.
inline Atom intToAtom(QzGC::GC* gc, int32_t v) {
    return atomIsIntRange(v) ? makeIntAtom(v) : allocDoubleAtom(gc, double(v));
}
inline Atom uintToAtom(QzGC::GC* gc, uint32_t v) {
    return v < 0x10000000u ? makeIntAtom(int32_t(v)) : allocDoubleAtom(gc, double(v));
}
// Whether doubleToAtom boxes v as an int atom: a whole number in the int
// atom range other than -0.
inline bool isIntAtomValue(double v) {
    return v >= double(kIntAtomMin) && v <= double(kIntAtomMax) && double(int32_t(v)) == v && !(v == 0 && std::signbit(v));
}
inline Atom doubleToAtom(QzGC::GC* gc, double v) {
    // The range test first: casting an out-of-range double is undefined.
    if (v >= double(kIntAtomMin) && v <= double(kIntAtomMax)) {
        int32_t i = int32_t(v);
        if (double(i) == v && !(i == 0 && std::signbit(v)))
            return makeIntAtom(i);
    }
    return allocDoubleAtom(gc, v);
}

// ---- Storing atoms into collected objects ------------------------------------
inline QzGC::RCObject* countedObjectOf(Atom a) {
    return isCountedAtom(a) ? static_cast<QzGC::RCObject*>(atomPtr(a)) : nullptr;
}

// Stores `value` into `slot` of `container` (null for a slot outside the
// collected heap): adjusts the counts of the old and new values and applies
// the collector's barrier for a pointer value.
inline void atomWriteBarrierInit(QzGC::GC* gc, const void* container, Atom* slot, Atom value) {
    if (QzGC::RCObject* n = countedObjectOf(value))
        n->incrementRef();
    if (container && isPointerAtom(value))
        gc->writeBarrier(container, slot, reinterpret_cast<const void*>(value));
    else
        *slot = value;
}
inline void atomWriteBarrier(QzGC::GC* gc, const void* container, Atom* slot, Atom value) {
    Atom old = *slot;
    atomWriteBarrierInit(gc, container, slot, value);
    if (QzGC::RCObject* o = countedObjectOf(old))
        o->decrementRef();
}
inline void releaseAtomSlot(Atom* slot) {
    Atom old = *slot;
    *slot = 0;
    if (QzGC::RCObject* o = countedObjectOf(old))
        o->decrementRef();
}
inline void releaseAtoms(Atom* atoms, size_t count) {
    for (size_t i = 0; i < count; i++)
        releaseAtomSlot(atoms + i);
}
inline void clearAtoms(Atom* atoms, size_t count) {
    for (size_t i = 0; i < count; i++) {
        releaseAtomSlot(atoms + i);
        atoms[i] = nullObjectAtom;
    }
}

} // namespace skarvel
