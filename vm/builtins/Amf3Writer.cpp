/*
 * Encodes script values as AMF3, the counterpart of the reader. writeAtom picks a marker from the
 * value's kind or class and calls the matching method, which comes back to writeAtom for nested
 * values. Three tables map strings, objects and traits already written to their indexes, so a
 * repeat goes out as a short reference. Their numbering must follow the order in which the reader
 * fills its lists, so each object is entered before its contents are written. The tables last as
 * long as the writer and are shared by all its writeAtom calls.
 */
#include "vm/builtins/Amf3Writer.h"

#include "vm/AtomTables.h"
#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/ClassClosure.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/MethodEnv.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/VTable.h"
#include "vm/builtins/Amf3Markers.h"
#include "vm/builtins/Amf3Traits.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/DictionaryObject.h"
#include "vm/builtins/DynamicPropertyOutput.h"
#include "vm/builtins/ObjectEncodingClass.h"
#include "vm/builtins/ObjectOutput.h"

namespace skarvel {

namespace {

// Traits as table keys: tagged as doubles, so the table traces them without
// counting.
Atom traitsKey(const Traits* t) { return pointerToAtom(t, kDoubleType); }

} // namespace

Amf3Writer::Roots::Roots(Amf3Writer* owner)
    : GCRoot(owner->gc_, owner, sizeof(*owner), kExactRoot), owner_(owner) {}

// A slot is null once the destructor has freed its table, so null slots are skipped.
bool Amf3Writer::Roots::traceRefs(QzGC::GC* gc, size_t) {
    for (HeapAtomTable* t : owner_->tables_)
        if (t)
            gc->markExact(t);
    owner_->traitsList_.gcTraceStorage(gc);
    return false;
}

Amf3Writer::Amf3Writer(Toplevel* toplevel)
    : toplevel_(toplevel),
      core_(toplevel->core()),
      gc_(toplevel->gc()),
      tables_{HeapAtomTable::create(gc_, 2), HeapAtomTable::create(gc_, 2), HeapAtomTable::create(gc_, 2)},
      traitsList_(gc_, 64),
      roots_(this) {}

// Members still exist while this body runs, the root among them, so each slot is cleared right
// after its table is freed and traceRefs cannot mark a freed one.
Amf3Writer::~Amf3Writer() {
    for (HeapAtomTable*& t : tables_) {
        delete t;
        t = nullptr;
    }
}

// ---- Virtual operations ------------------------------------------------------------------

void Amf3Writer::writeDynamicProperty(String* name, Atom value) {
    if (!name)
        toplevel_->throwNullArgumentError("name");
    writeString(name);
    writeAtom(value);
}

// The value comes by reference: an override may replace it and return false, and writeAtom goes on
// with the new value. Returning true means that everything, marker included, has been written.
bool Amf3Writer::writeAtomHook(Atom&) { return false; }

// ---- Reference tables --------------------------------------------------------------------

int32_t Amf3Writer::lookupReference(Table table, Atom key) {
    Atom v = tables_[table]->get(key);
    return isInteger(v) ? atomInt(v) : -1;
}

// The index is the number of entries before the add, so the first key gets 0 and the next 1. This
// holds only while keys are new and none are removed, so look a key up first.
void Amf3Writer::addReference(Table table, Atom key) {
    HeapAtomTable* t = tables_[table];
    t->add(key, makeIntAtom(int32_t(t->table().size())), toplevel_);
}

// ---- Values --------------------------------------------------------------------------------

void Amf3Writer::writeU29(uint32_t v) {
    uint8_t b[4];
    uint32_t n;
    if (v < 0x80) {
        b[0] = uint8_t(v);
        n = 1;
    } else if (v < 0x4000) {
        b[0] = uint8_t((v >> 7) | 0x80);
        b[1] = uint8_t(v & 0x7F);
        n = 2;
    } else if (v < 0x200000) {
        b[0] = uint8_t((v >> 14) | 0x80);
        b[1] = uint8_t(((v >> 7) & 0x7F) | 0x80);
        b[2] = uint8_t(v & 0x7F);
        n = 3;
    } else if (v < kU29Limit) {
        // The last of four bytes carries eight bits, so the shifts are 22, 15 and 8 here.
        // 0x200000, the first value to need this form, becomes 0x80 0xC0 0x80 0x00.
        b[0] = uint8_t((v >> 22) | 0x80);
        b[1] = uint8_t(((v >> 15) & 0x7F) | 0x80);
        b[2] = uint8_t(((v >> 8) & 0x7F) | 0x80);
        b[3] = uint8_t(v);
        n = 4;
    } else {
        toplevel_->throwRangeError(2006);
    }
    write(b, n);
}

void Amf3Writer::writeAtom(Atom value) {
    core_->stackCheck(toplevel_);
    if (writeAtomHook(value))
        return;
    if (isUndefined(value)) {
        writeByte(amf3::kUndefined);
        return;
    }
    if (isNull(value)) {
        writeByte(amf3::kNull);
        return;
    }
    switch (atomKind(value)) {
    case kDoubleType:
        writeByte(amf3::kDouble);
        writeDouble(atomDouble(value));
        return;
    case kIntptrType:
        writeByte(amf3::kInteger);
        // The mask keeps the low bits of a negative number, so -1 goes out as all ones and the
        // reader gets -1 back by extending the sign.
        writeU29(uint32_t(atomInt(value)) & (kU29Limit - 1));
        return;
    case kBooleanType:
        writeByte(atomBoolean(value) ? amf3::kTrue : amf3::kFalse);
        return;
    case kStringType:
        writeByte(amf3::kString);
        writeString(static_cast<String*>(atomPtr(value)));
        return;
    case kObjectType:
        break;
    default:
        toplevel_->throwArgumentError(2004);
    }

    ScriptObject* obj = AvmCore::atomToScriptObject(value);
    Traits* t = obj->traits();
    BuiltinTraits* bt = core_->traits;
    // A function has no AMF3 form and goes out as undefined. That still takes up one value, so
    // sealed members holding functions keep names and values in step.
    if (core_->isFunction(value)) {
        writeByte(amf3::kUndefined);
    } else if (t->getBuiltinType() == BUILTIN_xml) {
        writeByte(amf3::kXML);
        writeXML(obj, true);
    } else if (t->getBuiltinType() == BUILTIN_date) {
        writeByte(amf3::kDate);
        writeDate(obj);
    } else if (obj->asArray() || (bt->array_itraits && t->subtypeof(bt->array_itraits))) {
        writeByte(amf3::kArray);
        writeArray(obj);
    } else if (ClassClosure* bac = toplevel_->getBuiltinClass(kByteArrayClassId);
               bac && t->subtypeof(bac->ivtable()->traits())) {
        writeByte(amf3::kByteArray);
        writeByteArray(obj);
    } else if (core_->isDictionary(value)) {
        // Dictionaries and vectors write their own marker; for the other kinds it is written here,
        // before the call.
        writeDictionary(obj);
    } else if (uint8_t vm = vectorMarker(obj)) {
        writeVector(obj, vm);
    } else {
        writeByte(amf3::kObject);
        writeObject(obj);
    }
}

// Null and empty both go out as 1, an inline length of zero, and never enter the table. The first
// "ab" writes 2 << 1 | 1 = 5 and two bytes; if it got index 0, the next "ab" writes only 0.
void Amf3Writer::writeString(String* s) {
    if (!s || s->length() == 0) {
        writeU29(1);
        return;
    }
    // Interning makes equal texts one key, so a string built separately still finds the earlier
    // entry.
    String* interned = core_->internString(s);
    int32_t index = lookupReference(kStringTable, interned->toAtom());
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return;
    }
    addReference(kStringTable, interned->toAtom());
    writeUTF8Inline(interned);
}

// Leaves the string table alone, which suits XML text: the reader does not list that text either.
void Amf3Writer::writeUTF8Inline(String* text) {
    Utf8String utf8(text);
    // The length counts UTF-8 bytes, not characters. Its limit is half the U29 range because the
    // header gives one bit to the inline flag.
    uint32_t n = uint32_t(utf8.length());
    if (n >= kU29Limit >> 1)
        toplevel_->throwRangeError(2006);
    writeU29(n << 1 | 1);
    if (n)
        write(utf8.c_str(), n);
}

// Call it after the marker and before any content. True means the reference is written and the
// value is finished; false means the object now has its index and the caller must write the inline
// form. Entering it this early lets a cycle end in a reference to the object still being written.
bool Amf3Writer::writeObjectReference(ScriptObject* object) {
    Atom key = object->toAtom();
    int32_t index = lookupReference(kObjectTable, key);
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return true;
    }
    addReference(kObjectTable, key);
    return false;
}

void Amf3Writer::writeXML(ScriptObject* object, bool useToXMLString) {
    if (writeObjectReference(object))
        return;
    String* text = nullptr;
    if (useToXMLString && core_->e4x)
        text = core_->e4x->toXMLString(object);
    // Also reached when there is no e4x support or it returned no text.
    if (!text)
        text = core_->atomToString(object->toAtom());
    writeUTF8Inline(text);
}

// The time value through the public `time` property, which every Date has.
void Amf3Writer::writeDate(ScriptObject* date) {
    if (writeObjectReference(date))
        return;
    writeU29(1);
    double time = core_->atomToNumber(toplevel_->getPublicProperty(date->toAtom(), core_->internConstantStringLatin1("time")));
    writeDouble(time);
}

// Elements outside the dense run travel as named entries. For values at 0, 1 and 3 with a hole at
// 2, dense is 2 and the header 5; then come "3" with its value, the empty name, and elements 0 and
// 1.
void Amf3Writer::writeArray(ScriptObject* array) {
    if (writeObjectReference(array))
        return;
    // The dense run: leading elements that exist, up to the first Function.
    uint32_t n = array->getLengthProperty();
    uint32_t dense = 0;
    while (dense < n && array->hasUintProperty(dense) && !core_->isFunction(array->getUintProperty(dense)))
        dense++;
    writeU29(dense << 1 | 1);
    for (int32_t i = array->nextNameIndex(0); i; i = array->nextNameIndex(i)) {
        Atom name = array->nextName(i);
        // These indexes are sent after the empty name and would otherwise go out twice.
        if (isInteger(name) && atomInt(name) >= 0 && uint32_t(atomInt(name)) < dense)
            continue;
        Atom value = array->nextValue(i);
        if (core_->isFunction(value))
            continue;
        writeString(core_->atomToString(name));
        writeAtom(value);
    }
    // The empty name ends the named part; the reader takes all that follows as dense values.
    writeU29(1);
    for (uint32_t i = 0; i < dense; i++)
        writeAtom(array->getUintProperty(i));
}

void Amf3Writer::writeByteArray(ScriptObject* bytes) {
    if (writeObjectReference(bytes))
        return;
    ByteArray& ba = static_cast<ByteArrayObject*>(bytes)->getByteArray();
    uint32_t n = ba.getLength();
    if (n >= kU29Limit >> 1)
        toplevel_->throwRangeError(2006);
    writeU29(n << 1 | 1);
    if (n)
        write(ba.getArray(), n);
}

// The entries come from the dictionary's own enumeration, which gives the
// objects of weak keys (collected ones are skipped).
void Amf3Writer::writeDictionary(ScriptObject* dict) {
    writeByte(amf3::kDictionary);
    if (writeObjectReference(dict))
        return;
    // The count stands ahead of the entries in the stream, so the dictionary is enumerated once to
    // count and again to write.
    uint32_t count = 0;
    for (int32_t i = dict->nextNameIndex(0); i; i = dict->nextNameIndex(i))
        count++;
    if (count >= kU29Limit >> 1)
        toplevel_->throwRangeError(2006);
    writeU29(count << 1 | 1);
    writeByte(static_cast<DictionaryObject*>(dict)->weakKeys() ? 1 : 0);
    for (int32_t i = dict->nextNameIndex(0); i; i = dict->nextNameIndex(i)) {
        Atom key = dict->nextName(i);
        // The reader accepts only strings and objects as keys, so the integer 7 is sent as "7".
        if (isInteger(key))
            key = core_->intToString(atomInt(key))->toAtom();
        writeAtom(key);
        writeAtom(dict->nextValue(i));
    }
}

// The built-in type settles the common case; the subtype tests then catch classes derived from a
// vector. The result 0 means no vector, which cannot clash because the vector markers start at 13.
uint8_t Amf3Writer::vectorMarker(ScriptObject* object) const {
    Traits* t = object->traits();
    BuiltinTraits* bt = core_->traits;
    switch (t->getBuiltinType()) {
    case BUILTIN_vectorint:
        return amf3::kVectorInt;
    case BUILTIN_vectoruint:
        return amf3::kVectorUint;
    case BUILTIN_vectordouble:
        return amf3::kVectorDouble;
    case BUILTIN_vectorobj:
        return amf3::kVectorObject;
    default:
        break;
    }
    for (Traits* v : {bt->vectorint_itraits, bt->vectoruint_itraits, bt->vectordouble_itraits})
        if (v && t->subtypeof(v))
            return v == bt->vectorint_itraits ? amf3::kVectorInt
                   : v == bt->vectoruint_itraits ? amf3::kVectorUint
                                                 : amf3::kVectorDouble;
    if (bt->vectorobj_itraits && t->subtypeof(bt->vectorobj_itraits))
        return amf3::kVectorObject;
    return 0;
}

// Through the generic protocol: `length`, `fixed` and the indexed elements.
void Amf3Writer::writeVector(ScriptObject* vector, uint8_t marker) {
    writeByte(marker);
    if (writeObjectReference(vector))
        return;
    uint32_t n = vector->getLengthProperty();
    if (n >= kU29Limit >> 1)
        toplevel_->throwRangeError(2006);
    writeU29(n << 1 | 1);
    Atom fixed = toplevel_->getPublicProperty(vector->toAtom(), core_->internConstantStringLatin1("fixed"));
    writeByte(AvmCore::atomToBoolean(fixed) ? 1 : 0);
    switch (marker) {
    case amf3::kVectorInt:
    // Both kinds share the 32-bit form: the uint 4294967295 has the same bits as the int -1, and
    // the marker tells the reader which one to build.
    case amf3::kVectorUint:
        for (uint32_t i = 0; i < n; i++)
            writeInt(core_->atomToInt32(vector->getUintProperty(i)));
        return;
    case amf3::kVectorDouble:
        for (uint32_t i = 0; i < n; i++)
            writeDouble(core_->atomToNumber(vector->getUintProperty(i)));
        return;
    // Object vectors name their element type before the elements, with the asterisk when there is
    // none. Each element then carries its own marker, unlike the numeric kinds.
    default: {
        Traits* elementType = vector->traits()->getParamTraits();
        if (!elementType)
            writeString(core_->kAsterisk);
        else
            writeString(toplevel_->getAliasFromTraits(elementType));
        for (uint32_t i = 0; i < n; i++)
            writeAtom(vector->getUintProperty(i));
        return;
    }
    }
}

// index is meaningful only when inlineTraits comes back false; for a new class it stays -1.
Amf3Traits* Amf3Writer::traitsOf(ScriptObject* object, bool& inlineTraits, int32_t& index) {
    Traits* t = object->traits();
    index = lookupReference(kTraitsTable, traitsKey(t));
    if (index >= 0) {
        inlineTraits = false;
        return traitsList_.get(uint32_t(index));
    }
    // Building the descriptor may throw, so it comes before both adds. traitsList_ and the traits
    // table must grow together, because the index from the table is used to fetch from the list.
    Amf3Traits* desc = new (gc_) Amf3Traits(toplevel_, t);
    traitsList_.add(desc);
    addReference(kTraitsTable, traitsKey(t));
    inlineTraits = true;
    return desc;
}

void Amf3Writer::writeObject(ScriptObject* object) {
    if (writeObjectReference(object))
        return;
    bool inlineTraits;
    int32_t index;
    Amf3Traits* desc = traitsOf(object, inlineTraits, index);
    if (!inlineTraits) {
        // Bit 0 says the object is inline and the clear bit 1 says its traits are not. Index 3
        // gives 3 << 2 | 1 = 13, and the reader's 13 >> 2 gives 3 again.
        writeU29(uint32_t(index) << 2 | 1);
    } else {
        uint32_t count = desc->sealedCount();
        // The count sits above four flag bits, so it has to stay below a sixteenth of the U29
        // range.
        if (count >= kU29Limit >> 4)
            toplevel_->throwRangeError(2006);
        // Two sealed names on a dynamic class give 2 << 4 | 8 | 3 = 43. The low 3 marks both the
        // object and its traits as inline.
        writeU29(count << 4 | (desc->dynamic ? 8u : 0u) | (desc->isExternalizable() ? 4u : 0u) | 3u);
        writeString(desc->alias.value());
        for (uint32_t i = 0; i < count; i++)
            writeString(desc->sealedName(i));
    }

    if (desc->isExternalizable()) {
        ObjectOutputObject* output = newObjectOutput(toplevel_);
        // The link is cleared when this block is left, also by an exception, so a stream object
        // that script has kept no longer reaches this writer.
        Amf3Link<Amf3Writer>::Scope link(output->link(), this);
        MethodEnv* env = object->vtable->methodAt(bindingToMethodId(desc->externalBinding));
        Atom argv[2] = {object->toAtom(), output->toAtom()};
        env->coerceEnter(1, argv);
        // An externalizable object gets neither sealed values nor dynamic members, even if its
        // dynamic bit is set; the reader stops at the same point.
        return;
    }
    Atom objAtom = object->toAtom();
    // Values go out without names, in the order of the names in the descriptor.
    for (uint32_t i = 0, n = desc->sealedCount(); i < n; i++)
        writeAtom(toplevel_->getPublicProperty(objAtom, desc->sealedName(i)));
    if (desc->dynamic)
        writeDynamicMembers(object);
}

// A writer object registered on the encoding class decides which members go out, through the
// linked output; without one, each enumerable member with a name and a non-function value is
// written.
void Amf3Writer::writeDynamicMembers(ScriptObject* object) {
    auto* encoding = static_cast<ObjectEncodingClass*>(toplevel_->getBuiltinClass(kObjectEncodingClassId));
    if (ScriptObject* custom = encoding ? encoding->dynamicPropertyWriter() : nullptr) {
        DynamicPropertyOutputObject* output = newDynamicPropertyOutput(toplevel_);
        Amf3Link<Amf3Writer>::Scope link(output->link(), this);
        Atom fn = toplevel_->getPublicProperty(custom->toAtom(),
                                               core_->internConstantStringLatin1("writeDynamicProperties"));
        ScriptObject* f = AvmCore::atomToScriptObject(fn);
        if (!f)
            toplevel_->throwTypeError(1006, core_->internConstantStringLatin1("writeDynamicProperties"));
        // The receiver takes the first place in argv and is not counted in the 2 passed to call.
        Atom argv[3] = {custom->toAtom(), object->toAtom(), output->toAtom()};
        f->call(2, argv);
    } else {
        for (int32_t i = object->nextNameIndex(0); i; i = object->nextNameIndex(i)) {
            Atom value = object->nextValue(i);
            if (core_->isFunction(value))
                continue;
            String* name = core_->atomToString(object->nextName(i));
            // An empty name would be read as the end of the list, so such a member is left out.
            if (!name || name->length() == 0)
                continue;
            writeString(name);
            writeAtom(value);
        }
    }
    // Needed in both cases, even with no members written: the reader takes names until it meets
    // this empty one.
    writeU29(1);
}

} // namespace skarvel
