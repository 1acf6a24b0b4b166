/*
 * Decodes an AMF3 byte stream into script values. readAtom takes a marker byte, offers it to the
 * subclass hook, then builds a simple value itself or goes through readObjectValue, whose branches
 * call readAtom again for nested values. Strings, objects and class descriptions go into three
 * lists in the order the stream brings them, and a later reference is an index into one of these.
 * An object therefore has to enter its list before its contents are read. Errors are thrown to the
 * caller, except that a failed guarded property store is only logged.
 */
#include "vm/builtins/Amf3Reader.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/Exception.h"
#include "vm/MethodEnv.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/VTable.h"
#include "vm/builtins/Amf3Markers.h"
#include "vm/builtins/Amf3Traits.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayClass.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/ObjectInput.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace skarvel {

namespace {

// The ECMAScript TimeClip.
double timeClip(double t) {
    // The limit itself is still a valid time; only values beyond it, NaN and the infinities give
    // NaN.
    if (!std::isfinite(t) || std::fabs(t) > 8.64e15)
        return std::nan("");
    // Adding 0.0 turns a negative zero into a plain zero: -0.5 truncates to -0.0 and comes out as
    // 0.0.
    return std::trunc(t) + 0.0;
}

// Low bit of a U29 header. When set, the value follows inline and the upper bits hold its length,
// count or flags; when clear, they hold a list index. A header of 5 is thus inline with 2, and 4
// is a reference to entry 2.
constexpr uint32_t kInlineBit = 1;

} // namespace

// The root spans the whole reader but is declared exact, so a further list of collected things
// added to the reader must also be traced in traceRefs.
Amf3Reader::Roots::Roots(Amf3Reader* owner)
    : GCRoot(owner->gc_, owner, sizeof(*owner), kExactRoot), owner_(owner) {}

bool Amf3Reader::Roots::traceRefs(QzGC::GC* gc, size_t) {
    owner_->strings_.gcTraceStorage(gc);
    owner_->objects_.gcTraceStorage(gc);
    owner_->traits_.gcTraceStorage(gc);
    return false;
}

// The lists and the root take gc_ from the reader, so gc_ has to be declared before them. With
// roots_ declared last, the root is built after the lists it traces and destroyed before them.
Amf3Reader::Amf3Reader(Toplevel* toplevel)
    : toplevel_(toplevel),
      core_(toplevel->core()),
      gc_(toplevel->gc()),
      strings_(gc_, 64),
      objects_(gc_, 64),
      traits_(gc_, 64),
      roots_(this) {}

Amf3Reader::~Amf3Reader() = default;

// The default takes nothing. An override that returns true must have read the whole value, because
// readAtom then returns at once; one that returns false must leave the bytes after the marker
// unread.
bool Amf3Reader::readAtomHook(uint8_t, Atom&) { return false; }

// ---- Primitives -----------------------------------------------------------------------------

uint8_t Amf3Reader::readMarker() {
    uint8_t b;
    read(&b, 1);
    return b;
}

// Up to three bytes give seven bits each while their top bit is set. The bytes 0x82 0x2C give 2,
// then 2 << 7 | 0x2C = 300.
uint32_t Amf3Reader::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; i++) {
        uint8_t b = readMarker();
        if (!(b & 0x80))
            return v << 7 | b;
        v = v << 7 | (b & 0x7F);
    }
    // A fourth byte has no continuation bit and gives all eight of its bits, which makes 7 + 7 + 7
    // + 8 = 29.
    return v << 8 | readMarker();
}

// Throws EOFError 2030 when the bytes left cannot hold the items. The product is taken in 64 bits
// so that it cannot wrap to a small number.
void Amf3Reader::checkCount(uint32_t count, uint32_t unit) {
    if (uint64_t(count) * unit > available())
        toplevel_->throwEOFError(2030);
}

// The smallest of three limits wins. A count of 1,000,000 with 100 bytes left and a unit of 1
// reserves 100; with ten million bytes left it reserves 65,536. A unit of 0 counts as 1, which
// avoids a division by zero.
uint32_t Amf3Reader::firstReservation(uint32_t count, uint32_t unit) {
    constexpr uint32_t kMostFirst = 1u << 16;
    uint32_t fits = available() / (unit ? unit : 1);
    return std::min(std::min(count, fits), kMostFirst);
}

// Does not touch the string list, so XML text can use it without shifting later string indexes. Up
// to 256 bytes go through the stack buffer; a longer text gets a heap buffer that its owner also
// frees when read throws.
String* Amf3Reader::readUTF8Bytes(uint32_t length) {
    if (length == 0)
        return core_->kEmptyString;
    // Must come before the buffer is made, since length is whatever the stream says.
    checkCount(length, 1);
    uint8_t small[256];
    std::unique_ptr<uint8_t[]> large;
    uint8_t* buf = small;
    if (length > sizeof(small)) {
        large.reset(new (std::nothrow) uint8_t[length]);
        if (!large)
            toplevel_->throwMemoryError(1000);
        buf = large.get();
    }
    read(buf, length);
    return core_->newStringUTF8(reinterpret_cast<const char*>(buf), int32_t(length));
}

String* Amf3Reader::readString() {
    uint32_t u = readU29();
    if (!(u & kInlineBit)) {
        uint32_t index = u >> 1;
        if (index >= strings_.length())
            toplevel_->throwRangeError(2006);
        return strings_.get(index);
    }
    // An inline string of length zero is never entered in strings_. The writer leaves it out of
    // its table too, and adding it here would shift every later index by one.
    if (u == 1)
        return core_->kEmptyString;
    String* s = readUTF8Bytes(u >> 1);
    strings_.add(s);
    return s;
}

Atom Amf3Reader::objectRef(uint32_t index) {
    if (index >= objects_.length())
        toplevel_->throwRangeError(2006);
    return objects_.get(index)->toAtom();
}

// Call it exactly once for each inline object, as soon as the object exists. Nested objects take
// the following indexes, and a cycle can refer back only to an entry already present.
void Amf3Reader::addObject(ScriptObject* object) { objects_.add(object); }

// The callers read the value before coming here, so its bytes are already consumed and a store
// that fails leaves the stream in step. Errors from reading the value itself are not caught here.
void Amf3Reader::setPropertyGuarded(ScriptObject* object, String* name, Atom value) {
    ExceptionFrame ef;
    ef.beginTry(core_);
    try {
        toplevel_->setPublicProperty(object->toAtom(), name, value);
        ef.endTry();
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
        Exception* e = core_->exceptionAddr();
        // An uncatchable exception must not be swallowed as a failed store, so it is thrown on.
        if (e->isUncatchable())
            core_->throwException(e);
        Utf8String text(core_->atomToString(e->atom));
        core_->console().writeN(text.c_str(), size_t(text.length())).write("\n");
    }
}

// ---- Values ---------------------------------------------------------------------------------

Atom Amf3Reader::readAtom() {
    // Nested values recurse through this method, so input depth turns into stack depth and is
    // checked at each level.
    core_->stackCheck(toplevel_);
    uint8_t marker = readMarker();
    Atom hooked = undefinedAtom;
    if (readAtomHook(marker, hooked))
        return hooked;
    switch (marker) {
    case amf3::kUndefined:
        return undefinedAtom;
    case amf3::kNull:
        return nullObjectAtom;
    case amf3::kFalse:
        return falseAtom;
    case amf3::kTrue:
        return trueAtom;
    case amf3::kInteger:
        // Shifting up by three and back down copies bit 28 into the top bits: 0x1FFFFFFF becomes
        // 0xFFFFFFF8 and then -1.
        return makeIntAtom(int32_t(readU29() << 3) >> 3);
    case amf3::kDouble:
        return core_->doubleToAtom(readDouble());
    case amf3::kString:
        return readString()->toAtom();
    case amf3::kXMLDocument:
    case amf3::kDate:
    case amf3::kArray:
    case amf3::kObject:
    case amf3::kXML:
    case amf3::kByteArray:
    case amf3::kVectorInt:
    case amf3::kVectorUint:
    case amf3::kVectorDouble:
    case amf3::kVectorObject:
    case amf3::kDictionary:
        return readObjectValue(marker);
    case amf3::kReserved18:
    case amf3::kReserved19: {
        uint32_t u = readU29();
        if (u & kInlineBit)
            toplevel_->throwArgumentError(2004);
        return objectRef(u >> 1);
    }
    default:
        toplevel_->throwRangeError(2006);
    }
}

// Handles the header these kinds have in common: a reference ends here, and the branches see
// inline headers only. The default branch gets the int, uint and double vectors, the only other
// markers readAtom passes on.
Atom Amf3Reader::readObjectValue(uint8_t marker) {
    uint32_t header = readU29();
    if (!(header & kInlineBit))
        return objectRef(header >> 1);
    switch (marker) {
    case amf3::kXMLDocument:
    case amf3::kXML:
        return readXML(header);
    case amf3::kDate:
        return readDate(header);
    case amf3::kArray:
        return readArray(header);
    case amf3::kObject:
        return readObject(header);
    case amf3::kByteArray:
        return readByteArray(header);
    case amf3::kVectorObject:
        return readObjectVector(header);
    case amf3::kDictionary:
        return readDictionary(header);
    default:
        return readTypedVector(marker, header);
    }
}

Atom Amf3Reader::readXML(uint32_t header) {
    String* text = readUTF8Bytes(header >> 1);
    ClassClosure* xmlClass = toplevel_->getBuiltinClass(kXMLClassId);
    Atom argv[2] = {xmlClass->toAtom(), text->toAtom()};
    Atom xml = xmlClass->construct(1, argv);
    if (ScriptObject* o = AvmCore::atomToScriptObject(xml))
        addObject(o);
    return xml;
}

// The one-argument Date construction takes the time value as it is.
Atom Amf3Reader::readDate(uint32_t) {
    // The header has no use beyond its low bit, already tested by the caller.
    double time = timeClip(readDouble());
    ClassClosure* dateClass = toplevel_->getBuiltinClass(kDateClassId);
    Atom argv[2] = {dateClass->toAtom(), core_->doubleToAtom(time)};
    Atom date = dateClass->construct(1, argv);
    if (ScriptObject* o = AvmCore::atomToScriptObject(date))
        addObject(o);
    return date;
}

// The stream holds name and value pairs up to an empty name, then the dense values for indexes 0
// to dense - 1.
Atom Amf3Reader::readArray(uint32_t header) {
    uint32_t dense = header >> 1;
    // Each dense value takes at least one byte.
    ArrayObject* array = newArray(toplevel_, firstReservation(dense, 1));
    addObject(array);
    for (;;) {
        String* name = readString();
        if (name->length() == 0)
            break;
        Atom value = readAtom();
        setPropertyGuarded(array, core_->internString(name), value);
    }
    // Checked only now because the named part has used up bytes as well; until here the count has
    // only sized a capped reservation.
    checkCount(dense, 1);
    for (uint32_t i = 0; i < dense; i++)
        array->setUintProperty(i, readAtom());
    return array->toAtom();
}

// Bit 1 marks an inline description, bit 2 externalizable, bit 3 dynamic, and the rest is the
// sealed name count. Header 0x2B is 2 << 4 | 8 | 3: inline, dynamic, two names. With bit 1 clear,
// header >> 2 is an index into traits_.
Amf3Traits* Amf3Reader::readTraits(uint32_t header) {
    if (!(header & 2)) {
        uint32_t index = header >> 2;
        if (index >= traits_.length())
            toplevel_->throwRangeError(2006);
        return traits_.get(index);
    }
    String* alias = core_->internString(readString());
    ClassClosure* cls = toplevel_->getClassForAlias(alias);
    Binding external = BIND_NONE;
    // The stream's claim is checked against the class: it must implement the interface and have a
    // public readExternal method, otherwise ArgumentError 2173 is raised.
    if (header & 4) {
        Traits* itraits = cls->ivtable()->traits();
        if (!Amf3Traits::implementsExternalizable(toplevel_, itraits))
            toplevel_->throwArgumentError(2173, alias);
        external = Amf3Traits::publicMethodBinding(toplevel_, itraits, "readExternal");
        if (external == BIND_NONE)
            toplevel_->throwArgumentError(2173, alias);
    }
    Amf3Traits* desc = new (gc_) Amf3Traits(toplevel_, cls, alias, (header & 8) != 0, external);
    uint32_t count = header >> 4;
    checkCount(count, 1);
    desc->sealedNames.ensureCapacity(count);
    for (uint32_t i = 0; i < count; i++)
        desc->sealedNames.add(core_->internString(readString()));
    // Entered only when complete, so an error among the names leaves no partial description. Names
    // are strings and hold no descriptions of their own, so the index order is unaffected.
    traits_.add(desc);
    return desc;
}

Atom Amf3Reader::readObject(uint32_t header) {
    Amf3Traits* desc = readTraits(header);
    ScriptObject* object = desc->cls->newObject();
    addObject(object);
    if (desc->isExternalizable()) {
        ObjectInputObject* input = newObjectInput(toplevel_);
        // The link lasts until this scope ends, by return or by exception; after that a stream
        // object kept by script has a null coder.
        Amf3Link<Amf3Reader>::Scope link(input->link(), this);
        MethodEnv* env = object->vtable->methodAt(bindingToMethodId(desc->externalBinding));
        Atom argv[2] = {object->toAtom(), input->toAtom()};
        env->coerceEnter(1, argv);
        return object->toAtom();
    }
    for (uint32_t i = 0, n = desc->sealedCount(); i < n; i++) {
        Atom value = readAtom();
        setPropertyGuarded(object, desc->sealedName(i), value);
    }
    // Dynamic members follow the sealed values and end at an empty name.
    if (desc->dynamic) {
        for (;;) {
            String* name = readString();
            if (name->length() == 0)
                break;
            Atom value = readAtom();
            setPropertyGuarded(object, core_->internString(name), value);
        }
    }
    return object->toAtom();
}

Atom Amf3Reader::readByteArray(uint32_t header) {
    uint32_t n = header >> 1;
    checkCount(n, 1);
    ByteArrayObject* bytes = newByteArray(toplevel_);
    addObject(bytes);
    ByteArray& ba = bytes->getByteArray();
    if (n) {
        // The length is set first so that the buffer has room for all n bytes.
        ba.setLength(n);
        read(ba.getWritableBuffer(0), n);
    }
    return bytes->toAtom();
}

// Through the generic protocol: the class of the element kind, constructed
// with the length, then `fixed` and the indexed elements.
Atom Amf3Reader::readTypedVector(uint8_t marker, uint32_t header) {
    uint32_t n = header >> 1;
    bool fixed = readMarker() != 0;
    // The vector is constructed at its full length below, so the bytes for all elements must be
    // there first: four each for int and uint, eight for double.
    checkCount(n, marker == amf3::kVectorDouble ? 8 : 4);
    int32_t id = marker == amf3::kVectorInt    ? kIntVectorClassId
                 : marker == amf3::kVectorUint ? kUIntVectorClassId
                                               : kDoubleVectorClassId;
    ClassClosure* cls = toplevel_->getBuiltinClass(id);
    Atom argv[2] = {cls->toAtom(), core_->uintToAtom(n)};
    ScriptObject* vector = AvmCore::atomToScriptObject(cls->construct(1, argv));
    if (!vector)
        toplevel_->throwArgumentError(2004);
    addObject(vector);
    setFixed(vector, fixed);
    for (uint32_t i = 0; i < n; i++) {
        Atom v = marker == amf3::kVectorInt    ? core_->intToAtom(readInt())
                 : marker == amf3::kVectorUint ? core_->uintToAtom(readUnsignedInt())
                                               : core_->doubleToAtom(readDouble());
        vector->setUintProperty(i, v);
    }
    return vector->toAtom();
}

void Amf3Reader::setFixed(ScriptObject* vector, bool fixed) {
    toplevel_->setPublicProperty(vector->toAtom(), core_->internConstantStringLatin1("fixed"), booleanToAtom(fixed));
}

Atom Amf3Reader::readObjectVector(uint32_t header) {
    uint32_t n = header >> 1;
    bool fixed = readMarker() != 0;
    String* typeName = readString();
    // Any element takes at least its marker byte.
    checkCount(n, 1);
    ClassClosure* vectorClass;
    if (String::equalsLatin1(typeName, "*")) {
        vectorClass = toplevel_->getBuiltinClass(kObjectVectorClassId);
    } else {
        ClassClosure* generic = toplevel_->getBuiltinClass(kVectorClassId);
        Atom typeArgs[1] = {toplevel_->getClassForAlias(typeName)->toAtom()};
        vectorClass = AvmCore::atomToScriptObject(generic->applyTypeArgs(1, typeArgs))->asClassClosure();
    }
    if (!vectorClass)
        toplevel_->throwArgumentError(2004);
    // An element may take a byte where its slot takes eight: the vector
    // starts empty and grows as the elements arrive (fixed once filled), so
    // a count the input only barely backs never sizes one huge block.
    Atom argv[2] = {vectorClass->toAtom(), core_->uintToAtom(0)};
    ScriptObject* vector = AvmCore::atomToScriptObject(vectorClass->construct(1, argv));
    if (!vector)
        toplevel_->throwArgumentError(2004);
    addObject(vector);
    for (uint32_t i = 0; i < n; i++)
        vector->setUintProperty(i, readAtom());
    setFixed(vector, fixed);
    return vector->toAtom();
}

Atom Amf3Reader::readDictionary(uint32_t header) {
    uint32_t n = header >> 1;
    bool weakKeys = readMarker() != 0;
    // A key and a value take at least one byte each, so ten entries need twenty bytes.
    checkCount(n, 2);
    ClassClosure* cls = toplevel_->getBuiltinClass(kDictionaryClassId);
    Atom argv[2] = {cls->toAtom(), booleanToAtom(weakKeys)};
    ScriptObject* dict = AvmCore::atomToScriptObject(cls->construct(1, argv));
    if (!dict)
        toplevel_->throwArgumentError(2004);
    addObject(dict);
    for (uint32_t i = 0; i < n; i++) {
        Atom key = readAtom();
        // Only strings and objects are accepted as keys; the writer sends integer keys as strings
        // to match.
        if (isString(key))
            key = core_->internStringAtom(key)->toAtom();
        else if (!isObject(key))
            toplevel_->throwArgumentError(2004);
        Atom value = readAtom();
        dict->setAtomProperty(key, value);
    }
    return dict->toAtom();
}

} // namespace skarvel
