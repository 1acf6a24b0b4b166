/*
 * Implements the element storage and property protocol of vectors. VectorBaseObject sorts property
 * names with classify and sends index names to getUintProperty and setUintProperty, which reach
 * the typed list through atomAt and storeAt. TypedVectorObject supplies that list for four element
 * families; values enter through convert and leave through box. Insertion and splicing share
 * moveTail to open or close gaps. Two rules run through the code: a fixed vector refuses changes
 * of length, and no list may grow beyond kMaxVectorLength.
 */
#include "vm/builtins/VectorObject.h"

#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/FunctionObject.h"
#include "vm/MathUtils.h"
#include "vm/Multiname.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/builtins/VectorClass.h"

#include <cmath>

namespace skarvel {

namespace {
// The element lists' own limit; longer vectors are refused with a RangeError
// rather than taking the heap's abort.
constexpr uint32_t kMaxVectorLength = 0x7FFFFFF;
} // namespace

// ---- VectorBaseObject ---------------------------------------------------------------

VectorBaseObject::VectorBaseObject(VTable* ivtable, ScriptObject* delegate, TypedVectorClass* cls)
    : ScriptObject(ivtable, delegate) {
    class_ = cls;
}

VectorBaseObject::~VectorBaseObject() {
    // The class may be collected in the same sweep, so its slot is then nulled directly and
    // clear() is not called.
    if (dyingInSweep())
        *class_.address() = nullptr;
    else
        class_.clear();
    fixed_ = false;
}

bool VectorBaseObject::gcTrace(QzGC::GC* gc, size_t cursor) {
    ScriptObject::gcTrace(gc, cursor);
    if (TypedVectorClass* c = class_.value())
        gc->markExact(c);
    return false;
}

void VectorBaseObject::checkFixed() {
    if (fixed_)
        toplevel()->throwRangeError(1126);
}

// The index is a double so that lengths computed in 64 bits can be reported without being cut to
// 32.
void VectorBaseObject::throwIndexRange(double index) {
    AvmCore* c = core();
    toplevel()->throwRangeError(1125, c->doubleToString(index), c->uintToString(getLength()));
}

// The script-facing setter: it tests the fixed flag first, then the limit, and leaves the resizing
// to setLength. A length of 0x8000000 is the first one refused.
void VectorBaseObject::set_length(uint32_t n) {
    checkFixed();
    if (n > kMaxVectorLength)
        throwIndexRange(double(n));
    setLength(n);
}

bool VectorBaseObject::numericNamesAreRangeErrors() const {
    // There may be no current flags; names then get the default treatment.
    const CompatibilityFlags* f = core()->currentCompatibilityFlags();
    return f && f->has(CompatibilityFlags::kVectorNumericNames);
}

// Index names: non-negative ints, canonical index texts, and number-like
// texts ("01", "1.0") whose value is an integer below 2^31. Other number-like
// names are numeric non-indexes; NaN-valued and all other names are ordinary.
VectorBaseObject::NameKind VectorBaseObject::classify(Atom name, uint32_t& index, bool& negative) const {
    negative = false;
    double d;
    if (isInteger(name)) {
        int32_t v = atomInt(name);
        if (v >= 0) {
            index = uint32_t(v);
            return NameKind::kIndex;
        }
        // A negative int such as -1 is numeric but not an index. The separate `negative` result
        // lets getAtomProperty and hasAtomProperty search further for such names.
        negative = true;
        return NameKind::kNumeric;
    }
    if (isDouble(name)) {
        d = core()->atomToNumber(name);
    } else {
        if (!isString(name))
            return NameKind::kOrdinary;
        String* s = static_cast<String*>(atomPtr(name));
        if (String::parseIndex(s, index))
            return NameKind::kIndex;
        if (s->length() == 0)
            return NameKind::kOrdinary;
        // Only texts starting with a digit or "-" can be number-like, so ".5" and "Infinity" are
        // ordinary names and skip the conversion.
        uint16_t first = s->is8Bit() ? s->chars8()[0] : s->chars16()[0];
        if (first != '-' && (first < '0' || first > '9'))
            return NameKind::kOrdinary;
        d = MathUtils::convertStringToNumber(s);
        negative = first == '-';
    }
    // "-foo" passes the first-character test but converts to NaN, which makes it an ordinary name.
    if (std::isnan(d))
        return NameKind::kOrdinary;
    // "1.0" gives index 1 and "1e3" gives index 1000, while "1.5" fails the trunc test and is
    // numeric. Negative zero passes d >= 0 and becomes index 0.
    if (d == std::trunc(d) && d >= 0 && d <= 2147483647.0) {
        index = uint32_t(d);
        return NameKind::kIndex;
    }
    negative = negative || d < 0;
    return NameKind::kNumeric;
}

// An index at or beyond the length throws a RangeError and never falls back to the prototype.
// Ordinary names, such as those of methods, take the usual ScriptObject lookup.
Atom VectorBaseObject::getAtomProperty(Atom name) {
    uint32_t index = 0;
    bool negative = false;
    switch (classify(name, index, negative)) {
    case NameKind::kIndex:
        return getUintProperty(index);
    case NameKind::kNumeric: {
        if (numericNamesAreRangeErrors())
            toplevel()->throwRangeError(1125, core()->atomToString(name), core()->uintToString(getLength()));
        Atom v;
        // Only negative names are looked up along the delegate chain; a name such as 1.5 goes
        // straight to the error.
        if (negative && chainLookup(this, tableKey(name), &v))
            return v;
        throwPropertyNotFound(name);
    }
    case NameKind::kOrdinary:
        break;
    }
    return ScriptObject::getAtomProperty(name);
}

void VectorBaseObject::setAtomProperty(Atom name, Atom value) {
    uint32_t index = 0;
    bool negative = false;
    switch (classify(name, index, negative)) {
    case NameKind::kIndex:
        setUintProperty(index, value);
        return;
    case NameKind::kNumeric:
        if (numericNamesAreRangeErrors())
            toplevel()->throwRangeError(1125, core()->atomToString(name), core()->uintToString(getLength()));
        break;
    case NameKind::kOrdinary:
        break;
    }
    // Vectors take no dynamic properties: whatever is not an index ends here, with a
    // ReferenceError.
    toplevel()->throwReferenceError(1056, core()->atomToString(name), traits());
}

// Unlike reading, this test does not raise a RangeError: an index out of range or a numeric name
// under the compatibility flag just gives false.
bool VectorBaseObject::hasAtomProperty(Atom name) {
    uint32_t index = 0;
    bool negative = false;
    switch (classify(name, index, negative)) {
    case NameKind::kIndex:
        return index < getLength();
    case NameKind::kNumeric:
        if (numericNamesAreRangeErrors() || !negative)
            return false;
        break;
    case NameKind::kOrdinary:
        break;
    }
    return ScriptObject::hasAtomProperty(name);
}

// Public names reach the element protocol even though vectors are sealed.
void VectorBaseObject::setMultinameProperty(const Multiname* name, Atom value) {
    if (!isPublicName(name))
        toplevel()->throwReferenceError(1056, name, traits());
    setAtomProperty(name->getName()->toAtom(), value);
}

bool VectorBaseObject::hasMultinameProperty(const Multiname* name) {
    // A name that is not public answers false here, whereas setMultinameProperty throws for it.
    return isPublicName(name) && hasAtomProperty(name->getName()->toAtom());
}

Atom VectorBaseObject::getUintProperty(uint32_t index) {
    if (index >= getLength())
        throwIndexRange(double(index));
    return atomAt(index);
}

// No range test here, because storeAt has its own and, unlike reading, accepts an index equal to
// the length.
void VectorBaseObject::setUintProperty(uint32_t index, Atom value) { storeAt(index, value); }

int32_t VectorBaseObject::nextNameIndex(int32_t index) {
    // Takes the previous 1-based index and gives the next, or 0 at the end. For length 2 the walk
    // goes 0, 1, 2, 0.
    return index >= 0 && uint32_t(index) < getLength() ? index + 1 : 0;
}

Atom VectorBaseObject::nextName(int32_t index) {
    // Enumeration index 1 stands for element 0, hence the subtraction. An index left beyond the
    // end after the vector shrank gives null here and undefined in nextValue, not an error.
    return index > 0 && uint32_t(index) <= getLength() ? makeIntAtom(index - 1) : nullObjectAtom;
}

Atom VectorBaseObject::nextValue(int32_t index) {
    return index > 0 && uint32_t(index) <= getLength() ? atomAt(uint32_t(index - 1)) : undefinedAtom;
}

// ---- TypedVectorObject -------------------------------------------------------------

template <class F>
TypedVectorObject<F>::TypedVectorObject(VTable* ivtable, ScriptObject* delegate, TypedVectorClass* cls)
    : VectorBaseObject(ivtable, delegate, cls), list_(QzGC::GC::GetGC(this), 0) {}

template <class F>
TypedVectorObject<F>::~TypedVectorObject() {
    // An atom list's block is collected memory: a sweep reclaims it with
    // this object. Data lists own fixed memory and hold no references.
    if constexpr (std::is_same_v<F, ObjectVectorFamily>) {
        if (dyingInSweep())
            return;
    }
    using ListT = typename F::List;
    list_.~ListT();
}

template <class F>
bool TypedVectorObject<F>::gcTrace(QzGC::GC* gc, size_t cursor) {
    VectorBaseObject::gcTrace(gc, cursor);
    list_.gcTraceStorage(gc);
    return false;
}

template <class F>
uint64_t TypedVectorObject<F>::bytesUsed() const {
    // The list's block is counted on top of the object itself, and its size must be asked of the
    // allocator that owns it: the collector for atom lists, the fixed allocator for data lists. An
    // empty list may have no block.
    const void* b = list_.block();
    if (!b)
        return ScriptObject::bytesUsed();
    if constexpr (std::is_same_v<F, ObjectVectorFamily>)
        return ScriptObject::bytesUsed() + QzGC::GC::Size(b);
    else
        return ScriptObject::bytesUsed() + QzGC::FixedPoolMalloc::getFixedMalloc()->size(b);
}

template <class F>
typename TypedVectorObject<F>::Elem TypedVectorObject<F>::defaultElem() {
    if constexpr (std::is_same_v<F, ObjectVectorFamily>)
        return nullObjectAtom;
    else
        return Elem(0);
}

// Brings a script value to the element representation. Coercion can run script or throw, so
// callers must not rely on a length they read before calling this.
template <class F>
typename TypedVectorObject<F>::Elem TypedVectorObject<F>::convert(Atom v) {
    AvmCore* c = core();
    if constexpr (std::is_same_v<F, IntVectorFamily>) {
        return c->atomToInt32(v);
    } else if constexpr (std::is_same_v<F, UIntVectorFamily>) {
        return c->atomToUint32(v);
    } else if constexpr (std::is_same_v<F, DoubleVectorFamily>) {
        return isInteger(v) ? double(atomInt(v)) : c->atomToNumber(v);
    } else {
        // No element type means Vector.<*>, which stores values unchanged.
        Traits* type = vectorClass() ? vectorClass()->elementType() : nullptr;
        if (!type)
            return v;
        // Objects of exactly the element type need no coercion.
        if (isObject(v) && v > 7 && AvmCore::atomToScriptObject(v)->traits() == type)
            return v;
        return toplevel()->coerce(v, type);
    }
}

template <class F>
Atom TypedVectorObject<F>::box(Elem e) {
    if constexpr (std::is_same_v<F, IntVectorFamily>)
        return core()->intToAtom(e);
    else if constexpr (std::is_same_v<F, UIntVectorFamily>)
        return core()->uintToAtom(e);
    else if constexpr (std::is_same_v<F, DoubleVectorFamily>)
        return core()->doubleToAtom(e);
    else
        return e;
}

template <class F>
void TypedVectorObject<F>::setLength(uint32_t n) {
    // The bare resize: the fixed flag and the limit are tested by set_length.
    list_.setLength(n);
}

template <class F>
void TypedVectorObject<F>::storeAt(uint32_t i, Atom v) {
    // The conversion runs before the bounds test, so its side effects happen
    // even when the store then fails.
    Elem e = convert(v);
    // The length is read after the conversion, which may have changed it.
    uint32_t len = list_.length();
    // Storing at the length appends. With length 3, index 3 adds an element and index 4 throws; if
    // the vector is fixed, index 3 throws too.
    if (i > len || (i == len && fixed_))
        throwIndexRange(double(i));
    if (i == len) {
        if (len >= kMaxVectorLength)
            throwIndexRange(double(i));
        list_.add(e);
    } else {
        list_.set(i, e);
    }
}

// Slots [at, at + count) become defaults, the tail moving up; or, for
// negative growth, `-count` slots at `at` are removed.
template <class List, class Elem>
static void moveTail(List& list, uint32_t at, uint32_t removed, uint32_t opened, Elem fill) {
    // Needs at + removed <= length, or the unsigned tail wraps. Replacing one slot by two at 1 in
    // [a, b, c, d] gives tail 2 and newLen 5; c and d move to 3 and 4, and slots 1 and 2 get the
    // fill value.
    uint32_t len = list.length();
    uint32_t tail = len - at - removed;
    uint32_t newLen = len - removed + opened;
    if (opened > removed) {
        list.setLength(newLen);
        // When growing, the copy runs from the end down, so that no tail element is overwritten
        // before it has moved.
        for (uint32_t k = tail; k > 0; k--)
            list.set(at + opened + k - 1, list.get(at + removed + k - 1));
    } else if (opened < removed) {
        // When shrinking, the copy runs upwards for the same reason, and the list is shortened
        // only afterwards, since that drops the last slots.
        for (uint32_t k = 0; k < tail; k++)
            list.set(at + opened + k, list.get(at + removed + k));
        list.setLength(newLen);
    }
    for (uint32_t k = 0; k < opened; k++)
        list.set(at + k, fill);
}

template <class F>
void TypedVectorObject<F>::insertConverted(uint32_t at, const Atom* values, uint32_t count) {
    if (count == 0)
        return;
    // The sum is taken in 64 bits so that it cannot wrap and slip under the limit.
    if (uint64_t(list_.length()) + count > kMaxVectorLength)
        throwIndexRange(double(uint64_t(list_.length()) + count));
    moveTail(list_, at, 0, count, defaultElem());
    for (uint32_t k = 0; k < count; k++)
        list_.set(at + k, convert(values[k]));
}

template <class F>
uint32_t TypedVectorObject<F>::push(Atom* rest, int32_t restCount) {
    // The flag is tested before the count, so even a push without arguments throws on a fixed
    // vector.
    checkFixed();
    insertConverted(list_.length(), rest, restCount > 0 ? uint32_t(restCount) : 0);
    return list_.length();
}

template <class F>
uint32_t TypedVectorObject<F>::unshift(Atom* rest, int32_t restCount) {
    checkFixed();
    // The values keep their order: unshift(1, 2) on [3] gives [1, 2, 3].
    insertConverted(0, rest, restCount > 0 ? uint32_t(restCount) : 0);
    return list_.length();
}

// What pop and shift give on an empty vector: undefined for object vectors, although their default
// element is null, and 0 for the numeric ones.
template <class F>
Atom TypedVectorObject<F>::emptyResult() {
    if constexpr (std::is_same_v<F, ObjectVectorFamily>)
        return undefinedAtom;
    else
        return zeroIntAtom;
}

template <class F>
Atom TypedVectorObject<F>::pop() {
    // The fixed test comes first, so a fixed vector throws even when it is empty.
    checkFixed();
    if (list_.length() == 0)
        return emptyResult();
    return box(list_.removeLast());
}

template <class F>
Atom TypedVectorObject<F>::shift() {
    checkFixed();
    if (list_.length() == 0)
        return emptyResult();
    return box(list_.removeAt(0));
}

template <class F>
TypedVectorObject<F>* TypedVectorObject<F>::newThisType() {
    return static_cast<TypedVectorObject*>(vectorClass()->newEmpty());
}

template <class F>
void TypedVectorObject<F>::_spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom args,
                                         int32_t offset) {
    uint32_t len = list_.length();
    // The insert point is clamped first, so that len - insertPoint below cannot wrap. With length
    // 5, insert point 3 and delete count 10, only 2 elements are deleted.
    if (insertPoint > len)
        insertPoint = len;
    if (deleteCount > len - insertPoint)
        deleteCount = len - insertPoint;
    ScriptObject* source = isObject(args) ? AvmCore::atomToScriptObject(args) : nullptr;
    // Without a source object the call only deletes. The zero count also keeps the last loop from
    // touching the null source.
    if (!source)
        insertCount = 0;
    // Copying starts at this element of the source; a negative offset counts as 0.
    uint32_t from = offset > 0 ? uint32_t(offset) : 0;
    if (uint64_t(len) - deleteCount + insertCount > kMaxVectorLength)
        throwIndexRange(double(uint64_t(len) - deleteCount + insertCount));

    if (source && source->traits()->subtypeof(traits())) {
        // The same storage kind: copy elements directly, through a snapshot
        // (the source may be this vector).
        auto* src = static_cast<TypedVectorObject*>(source);
        uint32_t slen = src->list_.length();
        // Both limits come from the source's real length: with 4 elements, offset 3 and
        // insertCount 5, one element is copied.
        if (from > slen)
            from = slen;
        if (insertCount > slen - from)
            insertCount = slen - from;
        typename F::List copy(gc(), insertCount);
        for (uint32_t k = 0; k < insertCount; k++)
            copy.add(src->list_.get(from + k));
        // The elements are already in this family's representation, so they go in without convert.
        moveTail(list_, insertPoint, deleteCount, insertCount, defaultElem());
        for (uint32_t k = 0; k < insertCount; k++)
            list_.set(insertPoint + k, copy.get(k));
        return;
    }
    moveTail(list_, insertPoint, deleteCount, insertCount, defaultElem());
    // Any other source, such as an Array, is read through its property protocol, and each value is
    // converted.
    for (uint32_t k = 0; k < insertCount; k++)
        list_.set(insertPoint + k, convert(source->getUintProperty(from + k)));
}

template <class F>
TypedVectorObject<F>* TypedVectorObject<F>::_map(FunctionObject* callback, Atom thisObject) {
    uint32_t len = list_.length();
    // The result starts at full length with default elements, and that is what a null callback
    // returns.
    auto* out = static_cast<TypedVectorObject*>(vectorClass()->newVector(len));
    ScriptObject* cb = reinterpret_cast<ScriptObject*>(callback);
    if (!cb)
        return out;
    AvmCore* c = core();
    for (uint32_t i = 0; i < len; i++) {
        c->checkNativeInterrupt(toplevel());
        // The receiver sits in argv[0] and is not counted in the 3 arguments: element, index and
        // this vector.
        Atom argv[4] = {thisObject, getUintProperty(i), c->uintToAtom(i), toAtom()};
        Atom r = cb->call(3, argv);
        // The callback's result is converted to the element type, so mapping a vector of ints to
        // 1.5 stores 1.
        out->storeAt(i, r);
    }
    return out;
}

template <class F>
TypedVectorObject<F>* TypedVectorObject<F>::_filter(FunctionObject* callback, Atom thisObject) {
    auto* out = static_cast<TypedVectorObject*>(vectorClass()->newEmpty());
    ScriptObject* cb = reinterpret_cast<ScriptObject*>(callback);
    if (!cb)
        return out;
    AvmCore* c = core();
    // The length is taken once, so elements that the callback appends are not visited.
    uint32_t len = list_.length();
    for (uint32_t i = 0; i < len; i++) {
        c->checkNativeInterrupt(toplevel());
        Atom element = getUintProperty(i);
        Atom argv[4] = {thisObject, element, c->uintToAtom(i), toAtom()};
        // Only the Boolean true keeps an element; a truthy result such as 1 does not. Storing at
        // the current length of `out` appends.
        if (cb->call(3, argv) == trueAtom)
            out->storeAt(out->list_.length(), element);
    }
    return out;
}

template <class F>
void TypedVectorObject<F>::fillFrom(ScriptObject* source, uint32_t n) {
    // Elements are added after those already present; the conversion call in TypedVectorClass
    // passes an empty vector, so there start is 0.
    uint32_t start = list_.length();
    if (uint64_t(start) + n > kMaxVectorLength)
        throwIndexRange(double(uint64_t(start) + n));
    list_.setLength(start + n);
    AvmCore* c = core();
    for (uint32_t k = 0; k < n; k++) {
        // Polled on each pass, because the source's length decides how long the loop runs.
        c->checkNativeInterrupt(toplevel());
        list_.set(start + k, convert(source->getUintProperty(k)));
    }
}

// The member bodies live in this .cpp, so other translation units can link only to the families
// instantiated here; a new family needs its own line.
template class TypedVectorObject<IntVectorFamily>;
template class TypedVectorObject<UIntVectorFamily>;
template class TypedVectorObject<DoubleVectorFamily>;
template class TypedVectorObject<ObjectVectorFamily>;

} // namespace skarvel
