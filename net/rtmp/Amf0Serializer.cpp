/*
 * Turns script values into AMF0 bytes and back, and also reads AMF3 values into the same script
 * values. writeValue and readValue recurse through containers, and each side keeps a table of
 * objects met, so that a repeated or cyclic object travels as an index. Those tables last from
 * value to value until clearReferences, while the AMF3 tables start afresh in readAmf3Value. Both
 * directions share one depth counter and the tooDeep_ flag. Failed reads show in the stream's
 * error, so an undefined result has to be checked against it. The free functions at the end handle
 * one whole message.
 */
#include "net/rtmp/Amf0Serializer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "avm1/XMLNatives.h"
#include "vm/builtins/DateTime.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;

namespace {

// The numbers are the marker bytes themselves. kString and kLongString also serve as the kind
// argument of the stream's string calls, which compare it with 2 and 12, so these two must keep
// their values.
enum Marker : uint32_t {
    kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kMovieClip = 4, kNull = 5, kUndefined = 6, kReference = 7,
    kEcmaArray = 8, kObjectEnd = 9, kStrictArray = 10, kDate = 11, kLongString = 12, kUnsupported = 13,
    kXmlDocument = 15, kTypedObject = 16, kSwitchToAmf3 = 17,
};

// AMF3 markers.
enum Amf3Marker : uint32_t {
    // The numbering is not that of AMF0: the byte 2 starts a string there and is the value false
    // here. readAmf3 refuses markers above k3Dictionary, so that entry has to stay the highest.
    k3Undefined = 0, k3Null = 1, k3False = 2, k3True = 3, k3Integer = 4, k3Double = 5, k3String = 6,
    k3XmlDocument = 7, k3Date = 8, k3Array = 9, k3Object = 10, k3Xml = 11, k3ByteArray = 12, k3VectorInt = 13,
    k3VectorUint = 14, k3VectorDouble = 15, k3VectorObject = 16, k3Dictionary = 17,
};

// Copies the bit pattern, where a cast would convert the value: 1.0 gives 0x3FF0000000000000.
uint64_t bitsOf(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double doubleOf(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

// UTF-8 up to the first zero unit: the stream writes no further.
std::string textBytes(const std::u16string& text) {
    std::string bytes = avm1::utf8(text);
    // The cut makes the callers' length tests count the same bytes that the stream will write.
    // Without it a long text with an early zero would get the long form for a few bytes.
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

} // namespace

void Amf0Serializer::clearReferences() {
    // The three go together: a slot count left over from the last table would shift every index of
    // the next one. Depth, tooDeep_ and the AMF3 tables are not touched.
    written_.clear();
    unnamedSlots_ = 0;
    read_.clear();
}

void Amf0Serializer::enterWritten(const ScriptObject* object) {
    // The index is the number of slots taken so far. With one unnamed slot and an empty table the
    // first object gets 0 + 1 = 1. An object already in the table keeps its first index.
    written_.emplace(object, uint32_t(written_.size()) + unnamedSlots_);
}

void Amf0Serializer::enterRead(ScriptAtom value) { read_.push_back(value); }

void Amf0Serializer::writeArguments(std::span<const ScriptAtom> values) {
    stream_.writeU8(kStrictArray);
    stream_.writeU32(uint32_t(values.size()));
    // Counted before the values are written, because readValue enters a strict array into its
    // table ahead of the elements. On a fresh table the first object among the arguments is
    // therefore reference 1, not 0.
    ++unnamedSlots_;
    for (ScriptAtom v : values) writeValue(v);
}

bool Amf0Serializer::writeName(const std::u16string& text) {
    const std::string bytes = textBytes(text);
    // The length field has 16 bits and writeString would cut a longer text to fit, so the length
    // is tested before anything goes out.
    if (bytes.size() > 0xFFFF) return false;
    stream_.writeString(bytes, kString);
    return true;
}

void Amf0Serializer::writeValue(ScriptAtom value) {
    // A boxed number, boolean or text goes as the value it holds.
    if (ScriptObject* boxed = value.object()) {
        const uint8_t kind = boxed->kind();
        // Replacing the value here sends it through the plain tests below, so a boxed number takes
        // no slot in the reference table.
        if (kind == avm1::ObjectKind::Number || kind == avm1::ObjectKind::Boolean || kind == avm1::ObjectKind::String)
            value = boxed->primitive();
    }
    if (value.isNumber()) {
        stream_.writeU8(kNumber);
        stream_.writeU64(bitsOf(value.numberValue()));
        return;
    }
    if (value.isBoolean()) {
        stream_.writeU8(kBoolean);
        stream_.writeU8(value.boolValue() ? 1 : 0);
        return;
    }
    if (value.isText()) {
        const std::string bytes = textBytes(value.string()->text);
        // A text of exactly 65,535 bytes still takes the short form; 65,536 bytes take the long
        // one with its 32-bit length.
        const bool longForm = bytes.size() > 0xFFFF;
        stream_.writeU8(longForm ? kLongString : kString);
        stream_.writeString(bytes, longForm ? kLongString : kString);
        return;
    }
    if (value.isNull()) {
        stream_.writeU8(kNull);
        return;
    }
    ScriptObject* object = value.object();
    // Clips are references to the display list, which the data cannot hold.
    if (!object || object->hasNativeFunction() || avm1::ObjectKind::standsForDisplayObject(object->kind())) {
        stream_.writeU8(kUndefined);
        return;
    }
    auto seen = written_.find(object);
    // A reference has only 16 bits for its index. An object with a higher one cannot be named and
    // is written out in full again.
    if (seen != written_.end() && seen->second <= 0xFFFF) {
        stream_.writeU8(kReference);
        stream_.writeU16(seen->second);
        return;
    }
    const uint8_t kind = object->kind();
    const bool xml = kind == avm1::ObjectKindXML::Document && avm1::getXMLDocumentCore(value);
    // Objects of the other native classes (sounds, nodes, connections...)
    // are not data.
    if (!xml && kind != avm1::ObjectKind::Plain && kind != avm1::ObjectKind::Array && kind != avm1::ObjectKind::Date) {
        stream_.writeU8(kUnsupported);
        return;
    }
    // Tested before the object enters the table, since the reader counts no slot for the undefined
    // written in its place. Writing then goes on with the remaining values, and only tooDeep()
    // tells the caller that something was left out.
    if (depth_ >= kMaxDepth) {
        tooDeep_ = true;
        stream_.writeU8(kUndefined);
        return;
    }
    // Entered before its members are written, so that a member pointing back becomes a reference
    // instead of endless recursion. For an object at index 0 that holds itself, the inner value is
    // the marker 7 and the index 0.
    written_.emplace(object, uint32_t(written_.size()) + unnamedSlots_);
    if (xml) {
        // The document as its text.
        const std::string text = textBytes(avm1::serializeXML(rt_, *avm1::getXMLDocumentCore(value)));
        stream_.writeU8(kXmlDocument);
        stream_.writeString(text, kLongString);
        return;
    }
    if (object->kind() == avm1::ObjectKind::Date) {
        // A date that holds no number is written as NaN, which also makes its zone 0 below, as no
        // offset can be worked out for it.
        const double t = object->primitive().isNumber() ? object->primitive().numberValue() : NAN;
        stream_.writeU8(kDate);
        stream_.writeU64(bitsOf(t));
        const double zone = std::isnan(t) ? 0 : skarvel::DateTime::timezoneOffset(t);
        // The offset passes through signed types first, because converting a negative double
        // straight to an unsigned type is undefined. An offset of -60 goes out as 0xFFC4.
        stream_.writeU16(uint32_t(uint16_t(int16_t(int32_t(zone)))));
        return;
    }
    ++depth_;
    if (object->kind() == avm1::ObjectKind::Array) {
        stream_.writeU8(kEcmaArray);
        // This is the array's length, not the number of members that follow: holes are not
        // written, and the end marker closes the list. A negative length is written as 0.
        stream_.writeU32(uint32_t(std::max(0, object->arrayLength())));
    } else {
        stream_.writeU8(kObject);
    }
    writeObjectBody(object);
    --depth_;
}

void Amf0Serializer::writeObjectBody(ScriptObject* object) {
    object->forEachMember(
        [&](avm1::ScriptVariable& v) {
            // An empty name would read as the end of the object.
            const std::string name = textBytes(v.name->text);
            // The name and its value are left out together. A name that starts with a zero unit is
            // empty after the cut in textBytes and is dropped as well.
            if (name.empty() || name.size() > 0xFFFF) return;
            stream_.writeString(name, kString);
            writeValue(v.value);
        },
        true);
    // An empty name followed by the end marker closes the object, as the bytes 00 00 09.
    stream_.writeU16(0);
    stream_.writeU8(kObjectEnd);
}

std::u16string Amf0Serializer::readName() { return avm1::utf16(stream_.readString(kString)); }

ScriptAtom Amf0Serializer::readValue() {
    const uint32_t marker = stream_.readU8();
    // At the end of the data readU8 returns 0, which is also the number marker, so the error must
    // be tested before the switch.
    if (stream_.error()) return ScriptAtom::undefined();
    switch (marker) {
    case kNumber:
        return rt_.number(doubleOf(stream_.readU64()));
    case kBoolean:
        return ScriptAtom::boolean(stream_.readU8() != 0);
    case kString:
    case kMovieClip: // a clip's path, read as its text
    case kLongString: {
        const std::string text = stream_.readString(marker == kLongString ? kLongString : kString);
        return stream_.error() ? ScriptAtom::undefined() : rt_.string(std::string_view(text));
    }
    case kXmlDocument: {
        // A new XML document parsed from the text (it takes no reference
        // index).
        const std::string text = stream_.readString(kLongString);
        if (stream_.error()) return ScriptAtom::undefined();
        const ScriptAtom args[1] = {rt_.string(std::string_view(text))};
        const ScriptAtom made = rt_.construct(rt_.getMember(rt_.global, "XML"), args);
        // If the constructor yields no object, the caller still gets the document's text.
        return made.isObject() ? made : rt_.string(std::string_view(text));
    }
    case kNull:
        return ScriptAtom::null();
    case kUndefined:
    case kUnsupported:
        return ScriptAtom::undefined();
    case kReference: {
        const uint32_t index = stream_.readU16();
        // Containers enter the table before their contents are read, so an index may name an
        // object that is still being filled; this is how cycles close. An index past the table
        // ends the reading.
        if (stream_.error() || index >= read_.size()) break;
        return read_[index];
    }
    case kDate: {
        const double t = doubleOf(stream_.readU64());
        // The time zone is not used, but its two bytes must be consumed or the next value would
        // start inside them.
        stream_.readU16();
        const ScriptAtom out = newDate(t);
        read_.push_back(out);
        return out;
    }
    case kSwitchToAmf3:
        // The nested value counts references in the AMF3 tables, but its depth goes on from the
        // current depth_.
        return readAmf3Value();
    case kObject:
    case kEcmaArray:
    case kTypedObject:
    case kStrictArray: {
        // Unlike writing, which puts undefined and continues, reading stops here: the break leads
        // to the code that sets the stream's error.
        if (depth_ >= kMaxDepth) {
            tooDeep_ = true;
            break;
        }
        uint32_t count = 0;
        if (marker == kTypedObject)
            stream_.readString(kString); // the class name: read as a plain object
        else if (marker != kObject)
            count = stream_.readU32();
        if (stream_.error()) break;
        ScriptObject* object = marker == kEcmaArray || marker == kStrictArray ? rt_.newArray() : rt_.newObject();
        const ScriptAtom out = rt_.objectValue(object);
        // Takes its slot before the contents are read, to match the writer's order and to let a
        // member refer to its own container.
        read_.push_back(out);
        ++depth_;
        if (marker == kStrictArray) {
            // Every element takes at least its marker byte.
            if (count > uint32_t(stream_.size() - stream_.position())) {
                // This exit passes by the decrement after the branch, so the level is given back
                // here.
                --depth_;
                break;
            }
            for (uint32_t i = 0; i < count && !stream_.error(); ++i) object->pushElement(readValue());
        } else {
            // The count restores a length that the members alone may not show: length 5 with only
            // member 0 written comes back as 5. A count above the dense limit is passed over and
            // just the members are read.
            if (marker == kEcmaArray && count <= uint32_t(avm1::kMaxDenseElements)) object->setLength(int32_t(count));
            readObjectBody(object);
        }
        --depth_;
        if (stream_.error() || tooDeep_) break;
        return out;
    }
    default:
        break;
    }
    // A reader that cannot go on stops here: the stream's error says so.
    stream_.setPosition(stream_.size());
    // A read at the very end cannot succeed, and that is what sets the error.
    stream_.readU8();
    return ScriptAtom::undefined();
}

ScriptAtom Amf0Serializer::readObjectBody(ScriptObject* into) {
    while (!stream_.error() && !tooDeep_) {
        const std::string name = stream_.readString(kString);
        if (stream_.error()) break;
        // An empty name alone does not end the object; the end marker must follow it, otherwise a
        // member with an empty name is read. The marker is only looked at here, after checking
        // that a byte is left, and consumed in the next step.
        if (name.empty() && stream_.position() < stream_.size() && stream_.buffer()[stream_.position()] == kObjectEnd) {
            stream_.readU8();
            break;
        }
        const ScriptAtom value = readValue();
        // A member whose value broke off is not set.
        if (stream_.error() || tooDeep_) break;
        into->setMember(rt_.intern(std::string_view(name)), value);
    }
    return rt_.objectValue(into);
}

// Steps to the end and reads one byte more, which makes the stream set its error. The result is
// false so that callers can return it directly.
bool Amf0Serializer::fail() {
    stream_.setPosition(stream_.size());
    stream_.readU8();
    return false;
}

bool Amf0Serializer::readRaw(uint32_t n, std::string& out) {
    // The error is tested first because a failed read can leave the position past the size, and
    // the difference would then wrap to a huge unsigned number.
    if (stream_.error() || n > uint32_t(stream_.size() - stream_.position())) return fail();
    out.assign(reinterpret_cast<const char*>(stream_.buffer()) + stream_.position(), n);
    stream_.setPosition(stream_.position() + int32_t(n));
    return true;
}

// Up to three bytes give seven bits each, with the high bit meaning that more follow; a fourth
// gives all eight, which makes 29. The bytes 81 00 give 128. When the data runs out the missing
// bytes count as 0, so callers test the error.
uint32_t Amf0Serializer::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t b = stream_.readU8();
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return v;
    }
    return v << 8 | stream_.readU8();
}

bool Amf0Serializer::readAmf3String(std::string& out) {
    const uint32_t header = readU29();
    if (stream_.error()) return false;
    // A low bit of 0 makes the rest a table index, a 1 makes it the length of text that follows: 4
    // names entry 2, and 7 announces three bytes.
    if (!(header & 1)) {
        if ((header >> 1) >= amf3Strings_.size()) return fail();
        out = amf3Strings_[header >> 1];
        // A long string named again and again would make far more text
        // than the bytes hold: past a bound the value is not read.
        amf3Budget_ -= int64_t(out.size());
        return amf3Budget_ >= 0 || fail();
    }
    if (!readRaw(header >> 1, out)) return false;
    // The empty string is never a reference.
    if (!out.empty()) amf3Strings_.push_back(out);
    return true;
}

bool Amf0Serializer::readAmf3NamedMembers(ScriptObject* object)
{
    for (;;) {
        std::string name;
        if (!readAmf3String(name)) return false;
        // The empty name ends the list. Members set before a failure stay on the object, but both
        // callers then return undefined.
        if (name.empty()) return true;
        const ScriptAtom v = readAmf3();
        if (stream_.error() || tooDeep_) return false;
        object->setMember(rt_.intern(std::string_view(name)), v);
    }
}

ScriptAtom Amf0Serializer::newDate(double wireTime)
{
    ScriptObject* date = rt_.newObject(avm1::ObjectKind::Date);
    if (rt_.datePrototype) date->setPrototype(rt_.objectValue(rt_.datePrototype));
    date->setPrimitive(rt_.number(avm1::timeClip(wireTime)));
    return rt_.objectValue(date);
}

ScriptAtom Amf0Serializer::readAmf3Value() {
    // With 100 bytes left the bound is 6,400 + 65,536 = 71,936 bytes. Only references are charged,
    // since inline text is limited by the data itself.
    amf3Budget_ = int64_t(stream_.size() - stream_.position()) * 64 + 65536;
    amf3Strings_.clear();
    amf3Objects_.clear();
    amf3Traits_.clear();
    const ScriptAtom v = readAmf3();
    amf3Strings_.clear();
    amf3Objects_.clear();
    amf3Traits_.clear();
    return stream_.error() || tooDeep_ ? ScriptAtom::undefined() : v;
}

ScriptAtom Amf0Serializer::readAmf3() {
    const uint32_t marker = stream_.readU8();
    if (stream_.error()) return ScriptAtom::undefined();
    switch (marker) {
    case k3Undefined: return ScriptAtom::undefined();
    case k3Null: return ScriptAtom::null();
    case k3False: return ScriptAtom::boolean(false);
    case k3True: return ScriptAtom::boolean(true);
    case k3Integer: {
        const uint32_t u = readU29();
        // Shifting bit 28 up to the sign bit and back extends the sign: 0x1FFFFFFF becomes -1 and
        // 0x10000000 becomes -268435456.
        return rt_.number(double(int32_t(u << 3) >> 3)); // 29 bits, signed
    }
    case k3Double: return rt_.number(doubleOf(stream_.readU64()));
    case k3String: {
        std::string text;
        return readAmf3String(text) ? rt_.string(std::string_view(text)) : ScriptAtom::undefined();
    }
    default: break;
    }
    // Everything else may be a reference to an object read before.
    if (marker > k3Dictionary) {
        fail();
        return ScriptAtom::undefined();
    }
    const uint32_t header = readU29();
    if (stream_.error()) return ScriptAtom::undefined();
    if (!(header & 1)) {
        if ((header >> 1) >= amf3Objects_.size()) {
            fail();
            return ScriptAtom::undefined();
        }
        return amf3Objects_[header >> 1];
    }
    const uint32_t count = header >> 1;
    // Measured once, after the header. Later reads only shrink what is left, so it stays an upper
    // bound for the counts tested below.
    const uint32_t left = uint32_t(stream_.size() - stream_.position());
    switch (marker) {
    case k3XmlDocument:
    // The text is not parsed here, whereas an AMF0 XML document becomes an XML object in
    // readValue.
    case k3Xml: {
        std::string text;
        if (!readRaw(count, text)) return ScriptAtom::undefined();
        const ScriptAtom out = rt_.string(std::string_view(text));
        amf3Objects_.push_back(out);
        return out;
    }
    case k3ByteArray: {
        std::string bytes;
        if (!readRaw(count, bytes)) return ScriptAtom::undefined();
        // The undefined still takes a slot, or later references would point one object too low in
        // the table.
        amf3Objects_.push_back(ScriptAtom::undefined());
        return ScriptAtom::undefined();
    }
    case k3Date: {
        const ScriptAtom out = newDate(doubleOf(stream_.readU64()));
        amf3Objects_.push_back(out);
        return out;
    }
    default: break;
    }
    // Only values that hold others get this far; scalars, references, texts and dates have
    // returned already and do not count as nesting.
    if (depth_ >= kMaxDepth) {
        tooDeep_ = true;
        fail();
        return ScriptAtom::undefined();
    }
    // The destructor gives the level back on each of the many returns below.
    struct Nest {
        int& depth;
        explicit Nest(int& d) : depth(d) { ++depth; }
        ~Nest() { --depth; }
    } nest(depth_);
    if (marker == k3Object) {
        // The traits: a reference to those of an object read before, or
        // inline (externalizable ones cannot be read).
        Amf3Traits traits;
        // Above the two inline bits come the externalizable bit, the dynamic bit and the sealed
        // count. The header 0x2B means inline traits, dynamic, with 2 sealed members; 0x05 means
        // the traits at index 1.
        if (!(header & 2)) {
            if ((header >> 2) >= amf3Traits_.size()) {
                fail();
                return ScriptAtom::undefined();
            }
            // Copied, because reading the members can add to the table and move its storage.
            traits = amf3Traits_[header >> 2];
        } else {
            if (header & 4) {
                fail();
                return ScriptAtom::undefined();
            }
            traits.dynamic = (header & 8) != 0;
            const uint32_t sealed = header >> 4;
            std::string className;
            if (!readAmf3String(className) || sealed > left) {
                fail();
                return ScriptAtom::undefined();
            }
            for (uint32_t i = 0; i < sealed && !stream_.error(); ++i) {
                std::string name;
                if (readAmf3String(name)) traits.members.push_back(std::move(name));
            }
            if (stream_.error()) return ScriptAtom::undefined();
            // Entered before the member values are read, as an object nested in them may already
            // refer to these traits.
            amf3Traits_.push_back(traits);
        }
        ScriptObject* object = rt_.newObject();
        const ScriptAtom out = rt_.objectValue(object);
        amf3Objects_.push_back(out);
        // Sealed values come without names, in the order in which the traits list them.
        for (const std::string& name : traits.members) {
            const ScriptAtom v = readAmf3();
            if (stream_.error() || tooDeep_) return ScriptAtom::undefined();
            object->setMember(rt_.intern(std::string_view(name)), v);
        }
        if (traits.dynamic && !readAmf3NamedMembers(object)) return ScriptAtom::undefined();
        return out;
    }
    // Every element takes at least one byte (a vector's its fixed size).
    const uint32_t itemSize = marker == k3VectorInt || marker == k3VectorUint ? 4 : marker == k3VectorDouble ? 8 : 1;
    // Refuses an impossible count before anything is built: 5 ints need 20 bytes and fail when 16
    // are left.
    if (uint64_t(count) * itemSize > left) {
        fail();
        return ScriptAtom::undefined();
    }
    ScriptObject* object = marker == k3Dictionary ? rt_.newObject() : rt_.newArray();
    const ScriptAtom out = rt_.objectValue(object);
    amf3Objects_.push_back(out);
    if (marker == k3Array) {
        // The named members first, up to an empty name; then the dense ones.
        if (!readAmf3NamedMembers(object)) return ScriptAtom::undefined();
        for (uint32_t i = 0; i < count; ++i) {
            const ScriptAtom v = readAmf3();
            if (stream_.error() || tooDeep_) return ScriptAtom::undefined();
            object->pushElement(v);
        }
        return out;
    }
    stream_.readU8(); // a vector's fixed flag, a dictionary's weak keys
    if (marker == k3VectorObject) {
        std::string typeName;
        // The type name is not used, but it must be consumed, and when inline and not empty it
        // takes a slot in the string table.
        if (!readAmf3String(typeName)) return ScriptAtom::undefined();
    }
    for (uint32_t i = 0; i < count && !stream_.error(); ++i) {
        if (marker == k3VectorInt) {
            // Vector items have a fixed width, unlike the variable-length integers elsewhere:
            // 0xFFFFFFFF is -1 here and 4294967295 in the unsigned vector.
            object->pushElement(rt_.number(double(int32_t(stream_.readU32()))));
        } else if (marker == k3VectorUint) {
            object->pushElement(rt_.number(double(stream_.readU32())));
        } else if (marker == k3VectorDouble) {
            object->pushElement(rt_.number(doubleOf(stream_.readU64())));
        } else if (marker == k3VectorObject) {
            const ScriptAtom v = readAmf3();
            if (stream_.error() || tooDeep_) return ScriptAtom::undefined();
            object->pushElement(v);
        } else {
            // A dictionary's key and value: the member named by the key's text.
            const ScriptAtom key = readAmf3();
            // Reading the value can create more script objects, so the key is rooted until its
            // text has been taken.
            avm1::ScriptRoot keepKey(rt_, key);
            const ScriptAtom v = readAmf3();
            if (stream_.error() || tooDeep_) return ScriptAtom::undefined();
            // Keys with equal text, such as the number 1 and the string "1", name the same member.
            object->setMember(rt_.intern(std::string_view(rt_.toUtf8(key))), v);
        }
    }
    return stream_.error() ? ScriptAtom::undefined() : out;
}

std::string encodeAmf0Values(avm1::ScriptRuntime& rt, std::span<const avm1::ScriptAtom> values) {
    AmfByteStream s;
    Amf0Serializer amf(rt, s);
    // One serializer serves all the values, so an object that appears in two of them is a
    // reference the second time.
    for (avm1::ScriptAtom v : values) amf.writeValue(v);
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.position()));
}

std::vector<avm1::ScriptAtom> decodeAmf0Values(avm1::ScriptRuntime& rt, const std::string& payload, size_t most,
                                               std::vector<std::unique_ptr<avm1::ScriptRoot>>& held) {
    AmfByteStream in(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()));
    Amf0Serializer amf(rt, in);
    std::vector<avm1::ScriptAtom> values;
    // Testing the position ends a complete message without raising an error. If a value breaks
    // off, the ones before it are still returned.
    while (in.position() < in.size() && values.size() < most) {
        avm1::ScriptAtom value = amf.readValue();
        if (in.error()) break;
        held.push_back(std::make_unique<avm1::ScriptRoot>(rt, value));
        values.push_back(value);
    }
    return values;
}

} // namespace coreplayer

namespace coreplayer {

avm1::ScriptAtom decodePeerValue(avm1::ScriptRuntime& rt, const std::string& payload,
                                 std::vector<std::unique_ptr<avm1::ScriptRoot>>& held) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    const int32_t size = int32_t(payload.size());
    avm1::ScriptAtom first;
    for (int amf3 = 0; amf3 < 2; ++amf3) {
        // Each attempt gets a new stream and serializer, so the AMF0 try leaves no position, error
        // or table behind for the AMF3 one.
        AmfByteStream in(bytes, size);
        Amf0Serializer amf(rt, in);
        const avm1::ScriptAtom v = amf3 ? amf.readAmf3Value() : amf.readValue();
        // Rooted even if the attempt failed, because the first result may still be returned after
        // the second reading.
        held.push_back(std::make_unique<avm1::ScriptRoot>(rt, v));
        // The value must use up all the bytes. A lone 03 opens an AMF0 object that breaks off, so
        // it is read as AMF3 true; a lone 05 is already a complete AMF0 null.
        if (!in.error() && in.position() == in.size()) return v;
        if (!amf3) first = v;
    }
    return first;
}

} // namespace coreplayer
