/*
 * Builds Arrays for scripts and for the rest of the VM, and does the work of the Array methods on
 * a target that arrives as an atom. A native first resolves the atom to an object, then takes a
 * route: a bulk edit of the dense list when the target is an Array whose layout allows it, or a
 * loop of gets, sets and deletes by index. Bulk code edits the list, its start, the used count and
 * the length itself, so these four must agree again when it returns. Loops over a whole object
 * poll checkNativeInterrupt as they go.
 */
#include "vm/builtins/ArrayClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/FunctionObject.h"
#include "vm/MathUtils.h"
#include "vm/Toplevel.h"
#include "vm/VTable.h"
#include "vm/builtins/ArrayObject.h"

#include <algorithm>
#include <cmath>

namespace skarvel {

// The prototype is stored last, and newArray reads prototypePtr() for the instances it makes, so
// no Array should be created through newArray or newArrayProc before this constructor ends.
ArrayClass::ArrayClass(VTable* cvtable) : ClassClosure(cvtable) {
    createInstanceProc = createInstanceOf<ArrayObject>;
    toplevel()->newArrayProc = [](Toplevel* tl, int32_t count, const Atom* values) -> ScriptObject* {
        return newArrayFromAtoms(tl, count, values);
    };
    // The prototype is itself an empty Array that delegates to Object's prototype.
    ClassClosure* objectClass = toplevel()->objectClass.value();
    VTable* ivt = ivtable();
    // Placed by hand rather than through newArray, which would delegate to a prototype that is not
    // set yet. Without an Object class the delegate is null.
    ScriptObject* proto = ::new (allocScriptObject(ivt, sizeof(ArrayObject)))
        ArrayObject(ivt, objectClass ? objectClass->prototypePtr() : nullptr);
    setPrototypePtr(proto);
}

ArrayClass::~ArrayClass() = default;

Atom ArrayClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

ArrayObject* ArrayClass::newArray(uint32_t capacity) {
    VTable* ivt = ivtable();
    return ::new (allocScriptObject(ivt, sizeof(ArrayObject))) ArrayObject(ivt, prototypePtr(), capacity);
}

// A negative count is taken as zero and gives an empty Array. The list starts at index 0.
ArrayObject* ArrayClass::newArray(int32_t count, const Atom* values) {
    VTable* ivt = ivtable();
    uint32_t n = count > 0 ? uint32_t(count) : 0;
    return ::new (allocScriptObject(ivt, sizeof(ArrayObject))) ArrayObject(ivt, prototypePtr(), values, n);
}

// The cast relies on kArrayClassId naming an ArrayClass. The new Array gets the prototype of the
// toplevel passed in.
ArrayObject* newArrayFromAtoms(Toplevel* toplevel, int32_t count, const Atom* values) {
    return static_cast<ArrayClass*>(toplevel->getBuiltinClass(kArrayClassId))->newArray(count, values);
}

ArrayObject* newArray(Toplevel* toplevel, uint32_t capacity) {
    return static_cast<ArrayClass*>(toplevel->getBuiltinClass(kArrayClassId))->newArray(capacity);
}

namespace {

ArrayObject* asArrayObject(ScriptObject* o) { return o ? o->asArray() : nullptr; }

// Moves element `from` to `to` through the index protocol: a present
// element is copied, an absent one deletes the target.
void moveElement(ScriptObject* o, uint32_t from, uint32_t to) {
    // The presence test keeps gaps as gaps: copying a missing element would store whatever reading
    // it gives and make the target index present.
    if (o->hasUintProperty(from))
        o->setUintProperty(to, o->getUintProperty(from));
    else
        o->delUintProperty(to);
}

} // namespace

uint32_t ArrayClass::clampIndex(double x, uint32_t len) {
    if (std::isnan(x))
        return 0;
    if (x < 0) {
        double v = double(len) + x;
        return v > 0 ? uint32_t(std::trunc(v)) : 0;
    }
    if (x > double(len))
        return len;
    return uint32_t(std::trunc(x));
}

Atom ArrayClass::_pop(Atom o) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (ArrayObject* a = asArrayObject(so))
        return a->pop();
    if (!so)
        return undefinedAtom;
    // An object that is not an Array has its last element read and deleted by index, then the
    // shorter length stored. The length is stored even when it was 0.
    uint32_t len = so->getLengthProperty();
    Atom r = undefinedAtom;
    if (len != 0) {
        r = so->getUintProperty(len - 1);
        so->delUintProperty(len - 1);
        len--;
    }
    so->setLengthProperty(len);
    return r;
}

Atom ArrayClass::_reverse(Atom o) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return o;
    ArrayObject* a = asArrayObject(so);
    // Reversing the list in place is right only if the list ends exactly at the length, as then
    // only leading holes lie outside it. For length 5, start 2 and three entries, the values at 2,
    // 3 and 4 end up at 2, 1 and 0 once the start is 0.
    if (a && a->isSimpleDense() && uint64_t(uint32_t(a->denseStart())) + a->denseCount() == a->getLength()) {
        a->denseList().reverse();
        a->setDenseStart(0);
        uint32_t len = a->getLength();
        // The leading holes become trailing ones.
        if (a->denseCount() != 0 && a->denseCount() < len) {
            if (ArrayObject::denseRuleHolds(len, a->denseUsed()))
                a->denseList().setLength(len);
            else
                a->convertToSparse();
        }
        return o;
    }
    uint32_t len = so->getLengthProperty();
    AvmCore* c = core();
    // Swaps mirrored pairs, reading both before writing either. The len > 1 test comes first
    // because len - 1 would wrap for an empty object; with an odd length the middle index stays
    // put.
    for (uint32_t i = 0; len > 1 && i < len - 1 - i; i++) {
        c->checkNativeInterrupt(toplevel());
        uint32_t j = len - 1 - i;
        Atom x = so->getUintProperty(i);
        Atom y = so->getUintProperty(j);
        so->setUintProperty(i, y);
        so->setUintProperty(j, x);
    }
    return o;
}

// The value at index i of src belongs at target's old length plus i. If both are simple dense
// Arrays and the joined list still passes denseRuleHolds, the entries go across in one step.
// Otherwise they are pushed one by one, and a gap in src is pushed as whatever value reading it
// gives.
void ArrayClass::appendArray(ArrayObject* target, ArrayObject* src) {
    if (target->isSimpleDense() && src->isSimpleDense()) {
        uint64_t tlen = target->getLength(), slen = src->getLength();
        uint64_t combined = tlen + slen;
        uint32_t tstart = uint32_t(target->denseStart());
        // An empty list has no meaningful start, so positions are counted from 0.
        if (target->denseCount() == 0)
            tstart = 0;
        // The joined length must fit 32 bits, and the density test covers the span from target's
        // start to the joined end. For target length 3 from index 0 and src length 4 with two
        // entries from index 1, the list goes to 4 slots, then 6 with the entries, then 7.
        if (combined <= 0xFFFFFFFFull &&
            ArrayObject::denseRuleHolds(combined - tstart, uint64_t(target->denseUsed()) + src->denseUsed())) {
            AtomList& t = target->denseList();
            target->setDenseStart(int32_t(tstart));
            t.setLength(uint32_t(tlen - tstart + uint32_t(src->denseStart())));
            uint32_t n = src->denseCount();
            t.ensureCapacity(uint64_t(t.length()) + n);
            for (uint32_t i = 0; i < n; i++)
                t.add(src->denseAt(i));
            if (t.length() < combined - tstart)
                t.setLength(uint32_t(combined - tstart));
            target->setDenseUsed(target->denseUsed() + src->denseUsed());
            target->setLengthField(uint32_t(combined));
            return;
        }
        // Converting here lets the pushes below store straight into the table.
        target->convertToSparse();
    }
    uint32_t n = src->getLengthProperty();
    AvmCore* c = target->core();
    Toplevel* tl = target->toplevel();
    for (uint32_t i = 0; i < n; i++) {
        c->checkNativeInterrupt(tl);
        target->push(src->getUintProperty(i));
    }
}

ArrayObject* ArrayClass::_concat(Atom o, ArrayObject* args) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    uint32_t argc = args ? args->getLengthProperty() : 0;
    // This sum is only a starting capacity, so it is gathered in 64 bits and capped; the result
    // can still grow past it.
    uint64_t capacity = so ? so->getLengthProperty() : 0;
    for (uint32_t i = 0; i < argc; i++) {
        ArrayObject* x = asArrayObject(AvmCore::atomToScriptObject(args->getUintProperty(i)));
        capacity += x ? x->getLengthProperty() : 1;
    }
    ArrayObject* out = newArray(uint32_t(std::min<uint64_t>(capacity, 0x7FFFFFF)));
    // A target that is not an Array adds no elements to the result.
    if (ArrayObject* a = asArrayObject(so))
        appendArray(out, a);
    // Array arguments are spread one level deep: an argument [1, [2]] adds 1 and then the inner
    // Array as a single element.
    for (uint32_t i = 0; i < argc; i++) {
        Atom v = args->getUintProperty(i);
        if (ArrayObject* x = asArrayObject(AvmCore::atomToScriptObject(v)))
            appendArray(out, x);
        else
            out->push(v);
    }
    return out;
}

Atom ArrayClass::_shift(Atom o) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    ArrayObject* a = asArrayObject(so);
    if (a && a->denseStart() >= 0 && a->getLength() != 0 && a->getLength() == a->getLengthProperty()) {
        Atom r = undefinedAtom;
        // A start above 0 means index 0 is a gap, so lowering the start by one shifts all entries
        // without touching the list. Otherwise the first slot is removed, and the used count drops
        // only if it was not a hole. With an empty list only the length changes.
        if (a->denseStart() > 0) {
            a->setDenseStart(a->denseStart() - 1);
        } else if (a->denseCount() != 0) {
            Atom e = a->denseList().removeAt(0);
            if (e != ArrayObject::kHole) {
                a->setDenseUsed(a->denseUsed() - 1);
                r = e;
            }
        }
        a->setLengthField(a->getLength() - 1);
        return r;
    }
    if (!so)
        return undefinedAtom;
    uint32_t len = so->getLengthProperty();
    Atom r = undefinedAtom;
    if (len != 0) {
        r = so->getUintProperty(0);
        AvmCore* c = core();
        // Runs upward, so an element has been copied down before its slot is overwritten.
        for (uint32_t i = 1; i < len; i++) {
            c->checkNativeInterrupt(toplevel());
            moveElement(so, i, i - 1);
        }
        // The last index still holds its old value after the moves.
        so->delUintProperty(len - 1);
        len--;
    }
    so->setLengthProperty(len);
    return r;
}

// For length 5, bounds 1 and -1 copy indices 1 to 3. An end at or before the start gives an empty
// Array, a null target gives null.
ArrayObject* ArrayClass::_slice(Atom o, double a, double b) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return nullptr;
    uint32_t len = so->getLengthProperty();
    uint32_t start = clampIndex(a, len), end = clampIndex(b, len);
    uint32_t n = end > start ? end - start : 0;
    ArrayObject* out = newArray(std::min<uint32_t>(n, 0x7FFFFFF));
    AvmCore* c = core();
    for (uint32_t i = 0; i < n; i++) {
        c->checkNativeInterrupt(toplevel());
        out->setUintProperty(i, so->getUintProperty(start + i));
    }
    return out;
}

// Returns the new length. A target that is not an Array is left unchanged and only its length is
// reported, or 0 for null.
uint32_t ArrayClass::_unshift(Atom o, ArrayObject* args) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    ArrayObject* a = asArrayObject(so);
    if (!a)
        return so ? so->getLengthProperty() : 0;
    uint32_t argc = args ? args->getLengthProperty() : 0;
    if (argc == 0)
        return a->getLengthProperty();
    if (a->isSimpleDense() && args->isSimpleDense() &&
        uint64_t(a->getLength()) + args->getLength() <= 0xFFFFFFFFull) {
        // ads counts the holes before a's first entry; sds counts those before the first argument,
        // or the entire argument length if there are no entries. Putting x and y before an Array
        // of length 3 with entries at 1 and 2 gives front 2 and ads 1: three holes are inserted, x
        // and y fill the first two, and the list covers indices 0 to 4.
        uint32_t ads = a->denseCount() ? uint32_t(a->denseStart()) : 0;
        uint32_t sds = args->denseCount() ? uint32_t(args->denseStart()) : args->getLength();
        uint64_t front = uint64_t(args->getLength()) - sds; // args' entries with its trailing holes
        uint64_t count = front + ads + a->denseCount();
        if (ArrayObject::denseRuleHolds(count, uint64_t(a->denseUsed()) + args->denseUsed())) {
            AtomList& t = a->denseList();
            t.insert(0, ArrayObject::kHole, uint32_t(front + ads));
            for (uint32_t i = 0; i < args->denseCount(); i++)
                t.set(i, args->denseAt(i));
            a->setDenseStart(int32_t(sds));
            if (t.length() == 0)
                a->setDenseStart(0);
            a->setDenseUsed(a->denseUsed() + args->denseUsed());
            a->setLengthField(a->getLength() + args->getLength());
            return a->getLengthProperty();
        }
        a->convertToSparse();
    }
    // Taken from last to first, because each call puts its value at index 0; this leaves the first
    // argument in front.
    for (uint32_t i = argc; i > 0; i--) {
        Atom v = args->getUintProperty(i - 1);
        a->unshift(&v, 1);
    }
    return a->getLengthProperty();
}

// args holds the start, the delete count and then the values to insert. With only a start,
// everything from there on is removed. A null target or an empty args gives null.
ArrayObject* ArrayClass::_splice(Atom o, ArrayObject* args) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    uint32_t argc = args ? args->getLengthProperty() : 0;
    if (!so || argc == 0)
        return nullptr;
    AvmCore* c = core();
    uint32_t len = so->getLengthProperty();
    uint32_t start = clampIndex(MathUtils::toInteger(c->number(args->getUintProperty(0))), len);
    uint32_t deleteCount = len - start;
    if (argc > 1) {
        double d = MathUtils::toInteger(c->number(args->getUintProperty(1)));
        if (d < 0)
            d = 0;
        // The minimum keeps start + deleteCount within len, on which the index arithmetic below
        // depends.
        deleteCount = std::min(uint32_t(AvmCore::doubleToInt32(d)), len - start);
    }
    uint32_t insertCount = argc > 2 ? argc - 2 : 0;
    if (ArrayObject* a = asArrayObject(so)) {
        // ArrayObject::splice gives null before changing anything if its layout tests fail, so the
        // general route starts from the same state.
        if (a->isSimpleDense())
            if (ArrayObject* r = a->splice(start, deleteCount, args, 2))
                return r;
    }
    ArrayObject* out = newArray(std::min<uint32_t>(deleteCount, 0x7FFFFFF));
    Toplevel* tl = toplevel();
    for (uint32_t j = 0; j < deleteCount; j++) {
        c->checkNativeInterrupt(tl);
        out->setUintProperty(j, so->getUintProperty(start + j));
    }
    // The direction protects elements not moved yet: the tail moves down from its low end when
    // shrinking and up from its high end when growing. With len 6, start 1, three removed and one
    // inserted, 4 and 5 move to 2 and 3, then 5 and 4 are deleted.
    if (insertCount < deleteCount) {
        uint32_t diff = deleteCount - insertCount;
        for (uint32_t k = start + deleteCount; k < len; k++) {
            c->checkNativeInterrupt(tl);
            moveElement(so, k, k - diff);
        }
        for (uint32_t k = len; k > len - diff; k--) {
            c->checkNativeInterrupt(tl);
            so->delUintProperty(k - 1);
        }
    } else if (insertCount > deleteCount) {
        uint32_t diff = insertCount - deleteCount;
        for (uint32_t k = len; k > start + deleteCount; k--) {
            c->checkNativeInterrupt(tl);
            moveElement(so, k - 1, k - 1 + diff);
        }
    }
    // The tail has already moved clear of these slots.
    for (uint32_t j = 0; j < insertCount; j++)
        so->setUintProperty(start + j, args->getUintProperty(2 + j));
    so->setLengthProperty(uint32_t(uint64_t(len) + insertCount - deleteCount));
    return out;
}

int32_t ArrayClass::_indexOf(Atom o, Atom x, int32_t fromIndex) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return -1;
    AvmCore* c = core();
    uint32_t len = so->getLengthProperty();
    // Worked out in 64 bits so that a negative fromIndex can be added to any length: with length
    // 5, -2 starts at 3 and -9 at 0. A start at or past the length finds nothing.
    int64_t i = fromIndex < 0 ? std::max<int64_t>(int64_t(fromIndex) + len, 0) : std::min<int64_t>(fromIndex, len);
    for (; i < int64_t(len); i++) {
        c->checkNativeInterrupt(toplevel());
        if (c->strictEquals(so->getUintProperty(uint32_t(i)), x) == trueAtom)
            return int32_t(i);
    }
    return -1;
}

int32_t ArrayClass::_lastIndexOf(Atom o, Atom x, int32_t fromIndex) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    if (!so)
        return -1;
    AvmCore* c = core();
    uint32_t len = so->getLengthProperty();
    int64_t n = fromIndex < 0 ? std::max<int64_t>(int64_t(fromIndex) + len, 0) : std::min<int64_t>(fromIndex, len);
    // A start capped at the length is pulled back to the last index. For an empty target n becomes
    // -1 and the loop is skipped, which is why n is signed.
    if (n == int64_t(len))
        n = int64_t(len) - 1;
    for (; n >= 0; n--) {
        c->checkNativeInterrupt(toplevel());
        if (c->strictEquals(so->getUintProperty(uint32_t(n)), x) == trueAtom)
            return int32_t(n);
    }
    return -1;
}

// Shared loop of the five callback methods; kind decides what a result means and when to stop.
// Only the true atom counts as a yes, so a callback that returns 1 ends every and is not kept by
// filter. Filter and map return the Array they fill, even if target or callback is null.
Atom ArrayClass::iterate(IterKind kind, Atom o, FunctionObject* callback, Atom thisObject) {
    ScriptObject* so = AvmCore::atomToScriptObject(o);
    // The parameter is typed Function; bound methods arrive here too.
    ScriptObject* cb = reinterpret_cast<ScriptObject*>(callback);
    ArrayObject* out = nullptr;
    if (kind == IterKind::kFilter || kind == IterKind::kMap)
        out = newArray(0);
    // The answer when the loop runs to its end or does not start: an empty target satisfies every
    // but not some.
    Atom none = kind == IterKind::kEvery ? trueAtom : kind == IterKind::kSome ? falseAtom : undefinedAtom;
    if (!so || !cb)
        return out ? out->toAtom() : none;
    // A bound method already carries its receiver, so giving another one raises TypeError 1510.
    // Map does not make this test.
    if (kind != IterKind::kMap && cb->asMethodClosure() && !isNull(thisObject))
        toplevel()->throwTypeError(1510);
    AvmCore* c = core();
    // The length is read once, so elements the callback appends are not visited, but changes to
    // later elements are seen.
    uint32_t len = so->getLengthProperty();
    for (uint32_t i = 0; i < len; i++) {
        c->checkNativeInterrupt(toplevel());
        Atom element = so->getUintProperty(i);
        // Slot 0 is the receiver and is not counted in the 3 arguments.
        Atom argv[4] = {thisObject, element, c->uintToAtom(i), o};
        Atom r = cb->call(3, argv);
        switch (kind) {
        case IterKind::kEvery:
            if (r != trueAtom)
                return falseAtom;
            break;
        case IterKind::kSome:
            if (r == trueAtom)
                return trueAtom;
            break;
        case IterKind::kFilter:
            if (r == trueAtom)
                out->push(element);
            break;
        case IterKind::kMap:
            out->push(r);
            break;
        case IterKind::kForEach:
            break;
        }
    }
    return out ? out->toAtom() : none;
}

bool ArrayClass::_every(Atom o, FunctionObject* callback, Atom thisObject) {
    return iterate(IterKind::kEvery, o, callback, thisObject) == trueAtom;
}

bool ArrayClass::_some(Atom o, FunctionObject* callback, Atom thisObject) {
    return iterate(IterKind::kSome, o, callback, thisObject) == trueAtom;
}

ArrayObject* ArrayClass::_filter(Atom o, FunctionObject* callback, Atom thisObject) {
    // For this kind iterate returns the result Array on each path, so the atom holds an
    // ArrayObject.
    return static_cast<ArrayObject*>(atomPtr(iterate(IterKind::kFilter, o, callback, thisObject)));
}

void ArrayClass::_forEach(Atom o, FunctionObject* callback, Atom thisObject) {
    iterate(IterKind::kForEach, o, callback, thisObject);
}

ArrayObject* ArrayClass::_map(Atom o, FunctionObject* callback, Atom thisObject) {
    return static_cast<ArrayObject*>(atomPtr(iterate(IterKind::kMap, o, callback, thisObject)));
}

} // namespace skarvel
