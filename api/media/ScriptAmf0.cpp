#include "api/media/ScriptAmf0.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayBinding.h"
#include "vm/builtins/Amf3Markers.h"
#include "player/PlayerAvmCore.h"
#include "player/PlayerToplevel.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/BuiltinTraits.h"
#include "vm/ClassClosure.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/Traits.h"
#include "vm/Utf8String.h"
#include "vm/VTable.h"
#include "vm/builtins/Amf3Link.h"
#include "vm/builtins/Amf3Traits.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/DateObject.h"
#include "vm/builtins/DateTime.h"
#include "vm/builtins/DynamicPropertyOutput.h"
#include "vm/builtins/ObjectEncodingClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace skarvel;

namespace coreplayer {

namespace {

// A player class by name; none on a core without the player (the coder's
// tests and fuzz target run on the VM alone).
ClassClosure* playerClass(Toplevel* toplevel, const char* name) {
    auto* core = dynamic_cast<PlayerAvmCore*>(toplevel->core());
    return core ? DisplayBinding::of(*core).findClass(name) : nullptr;
}

bool isInstanceOf(ScriptObject* object, ClassClosure* cls) {
    return cls && object->traits()->subtypeof(cls->ivtable()->traits());
}

// Whether a property name is made of the digits 0 to 9 only.
bool isIndexName(AvmCore* core, Atom name) {
    if (isInteger(name))
        return atomInt(name) >= 0;
    String* s = core->atomToString(name);
    if (!s || s->length() == 0)
        return false;
    for (int32_t i = 0; i < s->length(); i++) {
        uint32_t c = String::codeUnitAt(s, i);
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

} // namespace

// ---- Output ---------------------------------------------------------------------------------

ScriptAmf0Output::ScriptAmf0Output(Toplevel* toplevel, DataOutput* sink, bool strictArrays)
    : Amf3Writer(toplevel), sink_(sink), strictArrays_(strictArrays) {
    setEndian(DataIOBase::kBigEndian);
    setObjectEncoding(DataIOBase::kAMF0);
}

void ScriptAmf0Output::write(const void* buffer, uint32_t count) {
    // The block goes before it would outgrow its room, so the room stays
    // one small allocation however much is written.
    if (buffer_.size() + count > kBlockBytes && !buffer_.empty())
        flushBuffer();
    buffer_.append(static_cast<const char*>(buffer), count);
    if (buffer_.size() >= kBlockBytes)
        flushBuffer();
}

void ScriptAmf0Output::flushBuffer() {
    if (buffer_.empty())
        return;
    // Taken out first: a sink that throws leaves nothing to write twice.
    // The block's room comes back for the next bytes.
    std::string block;
    block.swap(buffer_);
    sink_->write(block.data(), uint32_t(block.size()));
    block.clear();
    buffer_.swap(block);
}

void ScriptAmf0Output::writeDynamicProperty(String* name, Atom value) {
    if (!name)
        toplevel()->throwNullArgumentError("name");
    writeUTF(name);
    writeValue(value);
}

void ScriptAmf0Output::writeUTF(String* text) {
    Utf8String utf8(text);
    uint32_t n = uint32_t(utf8.length());
    // A name too long for the 16-bit length is cut at its limit rather than
    // written with a length that disagrees with its bytes.
    if (n > 0xFFFF)
        n = 0xFFFF;
    writeShort(int32_t(n));
    if (n)
        write(utf8.c_str(), n);
}

namespace {

// An index name as AMF0 writes it, its decimal digits behind their 16-bit
// length, ending at `end`; returns where it starts.
uint8_t* indexNameBefore(uint8_t* end, uint64_t index) {
    uint8_t* at = end;
    do {
        *--at = uint8_t('0' + index % 10);
        index /= 10;
    } while (index);
    uint8_t n = uint8_t(end - at);
    *--at = n;
    *--at = 0;
    return at;
}

// A number value: its marker and the big-endian double.
void numberAt(uint8_t* at, double number) {
    uint64_t bits;
    std::memcpy(&bits, &number, sizeof bits);
    at[0] = amf0::kNumber;
    for (int i = 0; i < 8; i++)
        at[1 + i] = uint8_t(bits >> (56 - 8 * i));
}

} // namespace

void ScriptAmf0Output::writeName(Atom name) {
    if (isInteger(name) && atomInt(name) >= 0) {
        // An index, in one write.
        uint8_t text[2 + 20];
        uint8_t* at = indexNameBefore(text + sizeof text, uint64_t(atomInt(name)));
        write(at, uint32_t(text + sizeof text - at));
        return;
    }
    writeUTF(toplevel()->core()->atomToString(name));
}

int32_t ScriptAmf0Output::writeDenseElements(ArrayObject* array) {
    AvmCore* core = toplevel()->core();
    // Read afresh at each element: a value's coding may run script (a
    // getter) that changes the array.
    for (uint32_t at = 0; array->isDense() && at < array->denseCount(); at++) {
        Atom value = array->denseAt(at);
        if (value == ArrayObject::kHole)
            continue;
        uint64_t index = uint64_t(uint32_t(array->denseStart())) + at;
        if (atomKind(value) == kDoubleType || atomKind(value) == kIntptrType) {
            // A number element: its name, marker and double in one write,
            // with none of a value's general work.
            uint8_t bytes[2 + 20 + 9];
            uint8_t* start = indexNameBefore(bytes + 2 + 20, index);
            numberAt(bytes + 2 + 20, core->atomToNumber(value));
            ScriptAmf0Output::write(start, uint32_t(bytes + sizeof bytes - start));
            continue;
        }
        if (core->isFunction(value))
            continue;
        uint8_t text[2 + 20];
        uint8_t* start = indexNameBefore(text + sizeof text, index);
        ScriptAmf0Output::write(start, uint32_t(text + sizeof text - start));
        writeValue(value);
    }
    // The enumeration goes on after the dense part, as the array's own would.
    return array->nextNameIndex(array->isDense() ? int32_t(array->denseCount()) : 0);
}

void ScriptAmf0Output::writeLongUTF(String* text) {
    Utf8String utf8(text);
    uint32_t n = uint32_t(utf8.length());
    writeUnsignedInt(n);
    if (n)
        write(utf8.c_str(), n);
}

void ScriptAmf0Output::writeStringValue(String* text) {
    Utf8String utf8(text);
    uint32_t n = uint32_t(utf8.length());
    if (n < 0x10000) {
        writeByte(amf0::kString);
        writeShort(int32_t(n));
    } else {
        writeByte(amf0::kLongString);
        writeUnsignedInt(n);
    }
    if (n)
        write(utf8.c_str(), n);
}

bool ScriptAmf0Output::isStrictArray(ScriptObject* array) {
    AvmCore* core = toplevel()->core();
    // The names of a dense list are all indexes: only the members after it
    // need a look.
    ArrayObject* list = array->asArray();
    int32_t from = list && list->isDense() ? int32_t(list->denseCount()) : 0;
    for (int32_t i = array->nextNameIndex(from); i; i = array->nextNameIndex(i)) {
        if (core->isFunction(array->nextValue(i)))
            continue;
        if (!isIndexName(core, array->nextName(i)))
            return false;
    }
    return true;
}

// The outermost value hands the bytes on, also when a script error ends it
// (what was coded up to there reaches the sink, as it would unbuffered).
void ScriptAmf0Output::writeValue(Atom value) {
    bool outermost = depth_ == 0;
    depth_++;
    try {
        writeValueBody(value);
    } catch (...) {
        depth_--;
        if (outermost)
            flushBuffer();
        throw;
    }
    depth_--;
    if (outermost)
        flushBuffer();
}

void ScriptAmf0Output::writeValueBody(Atom value) {
    Toplevel* tl = toplevel();
    AvmCore* core = tl->core();
    if (isUndefined(value)) {
        writeByte(amf0::kUndefined);
        return;
    }
    if (isNull(value)) {
        writeByte(amf0::kNull);
        return;
    }
    switch (atomKind(value)) {
    case kBooleanType:
        writeByte(amf0::kBoolean);
        writeByte(atomBoolean(value) ? 1 : 0);
        return;
    case kIntptrType:
    case kDoubleType: {
        // The marker and the big-endian double in one write.
        uint8_t bytes[9];
        numberAt(bytes, core->atomToNumber(value));
        write(bytes, sizeof bytes);
        return;
    }
    case kStringType:
        writeStringValue(static_cast<String*>(atomPtr(value)));
        return;
    case kObjectType:
        break;
    default:
        writeByte(amf0::kUnsupported);
        return;
    }
    // Only objects nest: the stack is checked before one is coded.
    core->stackCheck(tl);
    ScriptObject* object = AvmCore::atomToScriptObject(value);
    if (!classesKnown_) {
        movieClipClass_ = playerClass(tl, "tevix.display.MovieClip");
        xmlDocumentClass_ = playerClass(tl, "tevix.xml.XMLDocument");
        classesKnown_ = true;
    }
    if (core->isFunction(value) || isInstanceOf(object, movieClipClass_)) {
        writeByte(amf0::kUndefined);
        return;
    }
    int32_t index = lookupReference(kObjectTable, value);
    if (index >= 0 && index <= 0xFFFF) {
        writeByte(amf0::kReference);
        writeShort(index);
        return;
    }
    addReference(kObjectTable, value);
    Traits* t = object->traits();
    BuiltinTraits* bt = core->traits;
    if (isInstanceOf(object, xmlDocumentClass_)) {
        writeByte(amf0::kXmlDocument);
        writeLongUTF(core->atomToString(value));
    } else if (t->getBuiltinType() == BUILTIN_date) {
        double time = static_cast<DateObject*>(object)->value();
        writeByte(amf0::kDate);
        writeDouble(time);
        double zone = std::isnan(time) ? 0 : DateTime::timezoneOffset(time);
        writeShort(int32_t(int16_t(int32_t(zone))));
    } else if (object->asArray() || (bt->array_itraits && t->subtypeof(bt->array_itraits))) {
        uint32_t length = object->getLengthProperty();
        if (strictArrays_ && isStrictArray(object)) {
            writeByte(amf0::kStrictArray);
            writeUnsignedInt(length);
            ArrayObject* list = object->asArray();
            for (uint32_t i = 0; i < length; i++) {
                // A number in the dense list goes out as it is; anything
                // else (a hole too: the prototype may answer) is read as
                // the property.
                if (list && list->isDense() && i >= uint32_t(list->denseStart()) &&
                    i - uint32_t(list->denseStart()) < list->denseCount()) {
                    Atom element = list->denseAt(i - uint32_t(list->denseStart()));
                    if (atomKind(element) == kDoubleType || atomKind(element) == kIntptrType) {
                        uint8_t bytes[9];
                        numberAt(bytes, core->atomToNumber(element));
                        ScriptAmf0Output::write(bytes, sizeof bytes);
                        continue;
                    }
                }
                writeValue(object->getUintProperty(i));
            }
        } else {
            writeByte(amf0::kEcmaArray);
            writeUnsignedInt(length);
            writeObjectBody(object);
        }
    } else {
        String* alias = t == bt->object_itraits ? nullptr : tl->getAliasFromTraits(t);
        if (alias && alias->length() > 0) {
            writeByte(amf0::kTypedObject);
            writeUTF(alias);
        } else {
            writeByte(amf0::kObject);
        }
        writeObjectBody(object);
    }
}

void ScriptAmf0Output::writeObjectBody(ScriptObject* object) {
    Toplevel* tl = toplevel();
    AvmCore* core = tl->core();
    Atom objectAtom = object->toAtom();
    bool dynamic = true;
    // A plain Object or Array has no sealed members to look for.
    if (!object->asArray() && object->traits() != core->traits->object_itraits) {
        // The sealed members in declaration order, read through the public
        // property so that getters run.
        Amf3Traits* desc = new (tl->gc()) Amf3Traits(tl, object->traits());
        for (uint32_t i = 0, n = desc->sealedCount(); i < n; i++) {
            writeUTF(desc->sealedName(i));
            writeValue(tl->getPublicProperty(objectAtom, desc->sealedName(i)));
        }
        dynamic = desc->dynamic;
    }
    if (dynamic) {
        auto* encoding = static_cast<ObjectEncodingClass*>(tl->getBuiltinClass(kObjectEncodingClassId));
        if (ScriptObject* custom = encoding ? encoding->dynamicPropertyWriter() : nullptr) {
            DynamicPropertyOutputObject* output = newDynamicPropertyOutput(tl);
            Amf3Link<Amf3Writer>::Scope link(output->link(), this);
            Atom fn = tl->getPublicProperty(custom->toAtom(), core->internConstantStringLatin1("writeDynamicProperties"));
            ScriptObject* f = AvmCore::atomToScriptObject(fn);
            if (!f)
                tl->throwTypeError(1006, core->internConstantStringLatin1("writeDynamicProperties"));
            Atom argv[3] = {custom->toAtom(), objectAtom, output->toAtom()};
            f->call(2, argv);
        } else {
            // An array's dense elements are coded straight from its list.
            ArrayObject* array = object->asArray();
            int32_t first = array && array->isDense() ? writeDenseElements(array) : object->nextNameIndex(0);
            for (int32_t i = first; i; i = object->nextNameIndex(i)) {
                Atom value = object->nextValue(i);
                if (core->isFunction(value))
                    continue;
                writeName(object->nextName(i));
                writeValue(value);
            }
        }
    }
    writeShort(0);
    writeByte(amf0::kObjectEnd);
}

// ---- Input ----------------------------------------------------------------------------------

ScriptAmf0Input::ScriptAmf0Input(Toplevel* toplevel, DataInput* source) : Amf3Reader(toplevel), source_(source) {
    setEndian(DataIOBase::kBigEndian);
    setObjectEncoding(DataIOBase::kAMF0);
}

uint32_t ScriptAmf0Input::available() { return source_->available(); }

void ScriptAmf0Input::read(void* buffer, uint32_t count) {
    if (count > source_->available())
        toplevel()->throwEOFError(2030);
    source_->read(buffer, count);
}

namespace {

// The AMF3 values inside an AMF0 message: the same bytes, read through the
// AMF0 reader (so short input gives its EOFError), with tables of their own.
class Amf3InsideAmf0 final : public Amf3Reader {
public:
    explicit Amf3InsideAmf0(ScriptAmf0Input* outer) : Amf3Reader(outer->toplevel()), outer_(outer) {
        setEndian(DataIOBase::kBigEndian);
        setObjectEncoding(DataIOBase::kAMF3);
    }
    uint32_t available() override { return outer_->available(); }
    void read(void* buffer, uint32_t count) override { outer_->read(buffer, count); }
    bool readAtomHook(uint8_t marker, Atom&) override { return refuseNewerAmf3(toplevel(), marker); }

private:
    ScriptAmf0Input* outer_;
};

} // namespace

namespace {
// Whether the values go to or come from SWF 9 content or older. A core that
// is not the player's (a tool's, a test's) has no content: the newest rules.
bool forOlderContent(AvmCore* core) {
    auto* player = dynamic_cast<PlayerAvmCore*>(core);
    return player && contentSwfVersion(player) <= 9;
}
} // namespace

bool refuseNewerAmf3(Toplevel* toplevel, uint8_t marker) {
    if (marker >= 13 && marker <= 17 && forOlderContent(toplevel->core()))
        toplevel->throwRangeError(2006);
    return false;
}

bool writeOlderAmf3(Amf3Writer& writer, Atom value) {
    Toplevel* toplevel = writer.toplevel();
    if (!toplevel->core()->isDictionary(value) || !forOlderContent(toplevel->core()))
        return false;
    writer.writeByte(amf3::kObject);
    writer.writeObject(AvmCore::atomToScriptObject(value));
    return true;
}

Amf3Reader* ScriptAmf0Input::amf3Input() {
    if (!amf3_) {
        ownAmf3_ = std::make_unique<Amf3InsideAmf0>(this);
        amf3_ = ownAmf3_.get();
    }
    return amf3_;
}

String* ScriptAmf0Input::readName(uint32_t n) {
    if (n > available())
        toplevel()->throwEOFError(2030);
    AvmCore* core = toplevel()->core();
    if (n <= 64) {
        char buffer[64];
        read(buffer, n);
        return core->internStringUTF8(buffer, int32_t(n));
    }
    return core->internString(readUTF8Bytes(n));
}

String* ScriptAmf0Input::readText(bool longForm) {
    uint32_t n = longForm ? readUnsignedInt() : readUnsignedShort();
    if (n > available())
        toplevel()->throwEOFError(2030);
    return readUTF8Bytes(n);
}

Atom ScriptAmf0Input::readValue(uint8_t& marker) {
    marker = uint8_t(readUnsignedByte());
    return readValueOf(marker);
}

Atom ScriptAmf0Input::readValueOf(uint8_t marker) {
    Toplevel* tl = toplevel();
    AvmCore* core = tl->core();
    core->stackCheck(tl);
    switch (marker) {
    case amf0::kNumber:
        return core->doubleToAtom(readDouble());
    case amf0::kBoolean:
        return readUnsignedByte() ? trueAtom : falseAtom;
    case amf0::kString:
        return readText(false)->toAtom();
    case amf0::kLongString:
        return readText(true)->toAtom();
    case amf0::kObject:
    case amf0::kEcmaArray:
    case amf0::kTypedObject:
        return readObject(marker);
    case amf0::kNull:
        return nullObjectAtom;
    case amf0::kReference:
        return objectRef(readUnsignedShort());
    case amf0::kStrictArray: {
        uint32_t count = readUnsignedInt();
        // Every element takes at least its marker byte.
        if (count > available())
            tl->throwEOFError(2030);
        ArrayObject* array = newArray(tl, firstReservation(count, 1));
        addObject(array);
        array->setLengthProperty(count);
        for (uint32_t i = 0; i < count; i++) {
            uint8_t m;
            array->setUintProperty(i, readValue(m));
        }
        return array->toAtom();
    }
    case amf0::kDate: {
        double time = timeClip(readDouble());
        readUnsignedShort();
        ClassClosure* dateClass = tl->getBuiltinClass(kDateClassId);
        Atom argv[2] = {dateClass->toAtom(), core->doubleToAtom(time)};
        Atom date = dateClass->construct(1, argv);
        if (ScriptObject* o = AvmCore::atomToScriptObject(date))
            addObject(o);
        return date;
    }
    case amf0::kXmlDocument:
        return readXMLDocument();
    case amf0::kSwitchToAmf3:
        // The value that follows is AMF3 (byte arrays in media data).
        return amf3Input()->readAtom();
    default:
        return undefinedAtom;
    }
}

Atom ScriptAmf0Input::readObject(uint8_t marker) {
    Toplevel* tl = toplevel();
    AvmCore* core = tl->core();
    ScriptObject* object;
    if (marker == amf0::kTypedObject) {
        String* alias = readText(false);
        ClassClosure* cls = tl->getClassForAlias(alias);
        Atom argv[1] = {cls->toAtom()};
        object = AvmCore::atomToScriptObject(cls->construct(0, argv));
    } else if (marker == amf0::kEcmaArray) {
        uint32_t count = readUnsignedInt();
        // Room for the elements the count promises, as far as the bytes
        // left could hold them (each takes at least four).
        ArrayObject* array = newArray(tl, firstReservation(count, 4));
        array->setLengthProperty(count);
        object = array;
    } else {
        object = tl->objectClass->newObject();
    }
    addObject(object);
    // Stores into a plain Object or Array cannot throw: they need no guard.
    bool plain = object->traits() == core->traits->object_itraits || object->traits() == core->traits->array_itraits;
    ArrayObject* array = plain ? object->asArray() : nullptr;
    // A number element's read takes the next name's length with it when
    // the bytes are there (a length follows every value of the body).
    int32_t nextLength = -1;
    for (;;) {
        uint32_t length = nextLength >= 0 ? uint32_t(nextLength) : readUnsignedShort();
        nextLength = -1;
        // An array's index names go straight to the element, as the name's
        // text would take them.
        if (array && length > 0 && length <= 9) {
            // The digits and the value's marker in one read; a number
            // value is read here, without the general path.
            char digits[10];
            // Short of the marker, the digits are read alone, and the
            // marker's own read fails (as where each is read apart).
            bool whole = available() > length;
            read(digits, whole ? length + 1 : length);
            uint32_t index = 0;
            bool isIndex = digits[0] != '0' || length == 1;
            for (uint32_t i = 0; i < length && isIndex; i++) {
                if (digits[i] < '0' || digits[i] > '9')
                    isIndex = false;
                else
                    index = index * 10 + uint32_t(digits[i] - '0');
            }
            uint8_t m = whole ? uint8_t(digits[length]) : uint8_t(readUnsignedByte());
            Atom value;
            if (m == amf0::kNumber) {
                uint8_t bytes[10];
                bool withLength = available() >= sizeof bytes;
                read(bytes, withLength ? 10 : 8);
                uint64_t bits = 0;
                for (int i = 0; i < 8; i++)
                    bits = bits << 8 | bytes[i];
                double number;
                std::memcpy(&number, &bits, sizeof number);
                value = core->doubleToAtom(number);
                if (withLength)
                    nextLength = int32_t(bytes[8]) << 8 | bytes[9];
            } else {
                value = readValueOf(m);
            }
            if (m == amf0::kObjectEnd)
                break;
            if (isIndex)
                array->setUintProperty(index, value);
            else
                array->setAtomProperty(core->internStringUTF8(digits, int32_t(length))->toAtom(), value);
            continue;
        }
        String* name = readName(length);
        uint8_t m;
        Atom value = readValue(m);
        if (m == amf0::kObjectEnd)
            break;
        if (plain)
            object->setAtomProperty(name->toAtom(), value);
        else
            setPropertyGuarded(object, name, value);
    }
    return object->toAtom();
}

Atom ScriptAmf0Input::readXMLDocument() {
    Toplevel* tl = toplevel();
    String* text = readText(true);
    ClassClosure* cls = playerClass(tl, "tevix.xml.XMLDocument");
    if (!cls)
        return undefinedAtom;
    Atom argv[2] = {cls->toAtom(), text->toAtom()};
    Atom doc = cls->construct(1, argv);
    if (ScriptObject* o = AvmCore::atomToScriptObject(doc))
        addObject(o);
    return doc;
}

// ---- The toplevel's AMF0 --------------------------------------------------------------------

namespace {

class Amf0ObjectCodec final : public ObjectCodec {
public:
    Atom readObject(Toplevel* toplevel, DataInput* input) override {
        ScriptAmf0Input in(toplevel, input);
        uint8_t marker;
        return in.readValue(marker);
    }
    void writeObject(Toplevel* toplevel, DataOutput* output, Atom value) override {
        ScriptAmf0Output out(toplevel, output, false);
        out.writeValue(value);
    }
};

} // namespace

void installScriptAmf0() {
    static Amf0ObjectCodec codec;
    PlayerToplevel::setAmf0Codec(&codec);
}

} // namespace coreplayer
