#include "net/rtmp/Amf0Serializer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "avm1/ScriptObject.h"
#include "avm1/ScriptRuntime.h"
#include "vm/builtins/DateTime.h"

namespace coreplayer {

using avm1::ScriptAtom;
using avm1::ScriptObject;

namespace {

enum Marker : uint32_t {
    kNumber = 0, kBoolean = 1, kString = 2, kObject = 3, kNull = 5, kUndefined = 6, kReference = 7,
    kEcmaArray = 8, kObjectEnd = 9, kStrictArray = 10, kDate = 11, kLongString = 12, kUnsupported = 13,
    kXmlDocument = 15, kTypedObject = 16,
};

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
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

} // namespace

void Amf0Serializer::clearReferences() {
    written_.clear();
    unnamedSlots_ = 0;
    read_.clear();
}

void Amf0Serializer::enterWritten(const ScriptObject* object) {
    written_.emplace(object, uint32_t(written_.size()) + unnamedSlots_);
}

void Amf0Serializer::enterRead(ScriptAtom value) { read_.push_back(value); }

void Amf0Serializer::writeArguments(std::span<const ScriptAtom> values) {
    stream_.writeU8(kStrictArray);
    stream_.writeU32(uint32_t(values.size()));
    ++unnamedSlots_;
    for (ScriptAtom v : values) writeValue(v);
}

bool Amf0Serializer::writeName(const std::u16string& text) {
    const std::string bytes = textBytes(text);
    if (bytes.size() > 0xFFFF) return false;
    stream_.writeString(bytes, kString);
    return true;
}

void Amf0Serializer::writeValue(ScriptAtom value) {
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
    if (!object || object->hasNativeFunction()) {
        stream_.writeU8(kUndefined);
        return;
    }
    auto seen = written_.find(object);
    if (seen != written_.end() && seen->second <= 0xFFFF) {
        stream_.writeU8(kReference);
        stream_.writeU16(seen->second);
        return;
    }
    if (depth_ >= kMaxDepth) {
        tooDeep_ = true;
        stream_.writeU8(kUndefined);
        return;
    }
    written_.emplace(object, uint32_t(written_.size()) + unnamedSlots_);
    if (object->kind() == avm1::ObjectKind::Date) {
        const double t = object->primitive().isNumber() ? object->primitive().numberValue() : NAN;
        stream_.writeU8(kDate);
        stream_.writeU64(bitsOf(t));
        const double zone = std::isnan(t) ? 0 : skarvel::DateTime::timezoneOffset(t);
        stream_.writeU16(uint32_t(uint16_t(int16_t(int32_t(zone)))));
        return;
    }
    ++depth_;
    if (object->kind() == avm1::ObjectKind::Array) {
        stream_.writeU8(kEcmaArray);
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
            if (name.empty() || name.size() > 0xFFFF) return;
            stream_.writeString(name, kString);
            writeValue(v.value);
        },
        true);
    stream_.writeU16(0);
    stream_.writeU8(kObjectEnd);
}

std::u16string Amf0Serializer::readName() { return avm1::utf16(stream_.readString(kString)); }

ScriptAtom Amf0Serializer::readValue() {
    const uint32_t marker = stream_.readU8();
    if (stream_.error()) return ScriptAtom::undefined();
    switch (marker) {
    case kNumber:
        return rt_.number(doubleOf(stream_.readU64()));
    case kBoolean:
        return ScriptAtom::boolean(stream_.readU8() != 0);
    case kString:
    case kLongString:
    case kXmlDocument: {
        const std::string text = stream_.readString(marker == kString ? kString : kLongString);
        return stream_.error() ? ScriptAtom::undefined() : rt_.string(std::string_view(text));
    }
    case kNull:
        return ScriptAtom::null();
    case kUndefined:
    case kUnsupported:
        return ScriptAtom::undefined();
    case kReference: {
        const uint32_t index = stream_.readU16();
        if (stream_.error() || index >= read_.size()) break;
        return read_[index];
    }
    case kDate: {
        const double t = avm1::timeClip(doubleOf(stream_.readU64()));
        stream_.readU16();
        ScriptObject* date = rt_.newObject(avm1::ObjectKind::Date);
        if (rt_.datePrototype) date->setPrototype(rt_.objectValue(rt_.datePrototype));
        date->setPrimitive(rt_.number(t));
        const ScriptAtom out = rt_.objectValue(date);
        read_.push_back(out);
        return out;
    }
    case kObject:
    case kEcmaArray:
    case kTypedObject:
    case kStrictArray: {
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
        read_.push_back(out);
        ++depth_;
        if (marker == kStrictArray) {
            // Every element takes at least its marker byte.
            if (count > uint32_t(stream_.size() - stream_.position())) {
                --depth_;
                break;
            }
            for (uint32_t i = 0; i < count && !stream_.error(); ++i) object->pushElement(readValue());
        } else {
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
    stream_.readU8();
    return ScriptAtom::undefined();
}

ScriptAtom Amf0Serializer::readObjectBody(ScriptObject* into) {
    while (!stream_.error() && !tooDeep_) {
        const std::string name = stream_.readString(kString);
        if (stream_.error()) break;
        if (name.empty() && stream_.position() < stream_.size() && stream_.buffer()[stream_.position()] == kObjectEnd) {
            stream_.readU8();
            break;
        }
        const ScriptAtom value = readValue();
        if (stream_.error() || tooDeep_) break;
        into->setMember(rt_.intern(std::string_view(name)), value);
    }
    return rt_.objectValue(into);
}

std::string encodeAmf0Values(avm1::ScriptRuntime& rt, std::span<const avm1::ScriptAtom> values) {
    AmfByteStream s;
    Amf0Serializer amf(rt, s);
    for (avm1::ScriptAtom v : values) amf.writeValue(v);
    return std::string(reinterpret_cast<const char*>(s.buffer()), size_t(s.position()));
}

std::vector<avm1::ScriptAtom> decodeAmf0Values(avm1::ScriptRuntime& rt, const std::string& payload, size_t most,
                                               std::vector<std::unique_ptr<avm1::ScriptRoot>>& held) {
    AmfByteStream in(reinterpret_cast<const uint8_t*>(payload.data()), int32_t(payload.size()));
    Amf0Serializer amf(rt, in);
    std::vector<avm1::ScriptAtom> values;
    while (in.position() < in.size() && values.size() < most) {
        avm1::ScriptAtom value = amf.readValue();
        if (in.error()) break;
        held.push_back(std::make_unique<avm1::ScriptRoot>(rt, value));
        values.push_back(value);
    }
    return values;
}

} // namespace coreplayer
