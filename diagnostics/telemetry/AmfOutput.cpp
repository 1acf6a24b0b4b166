#include "diagnostics/telemetry/AmfOutput.h"

#include <cstring>

namespace qeldiag {

namespace {
// The tables count bucket storage as a table of 128 buckets doubling when
// the entries pass the bucket count.
uint32_t bucketsFor(size_t entries) {
    uint32_t b = 128;
    while (entries > b) b *= 2;
    return b;
}
} // namespace

AmfWriteTables::AmfWriteTables() {
    strings_.reserve(128);
    traits_.reserve(16);
}

int AmfWriteTables::findString(std::string_view s) const {
    auto it = strings_.find(s);
    return it == strings_.end() ? -1 : it->second;
}

void AmfWriteTables::addString(std::string_view s) {
    stringStore_.emplace_back(s);
    strings_.emplace(std::string_view(stringStore_.back()), nextString_++);
}

int AmfWriteTables::findTraits(const void* t) const {
    auto it = traits_.find(t);
    return it == traits_.end() ? -1 : it->second;
}

int AmfWriteTables::findObject(const void* o) const {
    if (objects_.empty())
        return -1;
    auto it = objects_.find(o);
    return it == objects_.end() ? -1 : it->second;
}

void AmfWriteTables::clearObjects() {
    if (!objects_.empty())
        objects_.clear();
    nextObject_ = 0;
}

void AmfWriteTables::clearAll() {
    strings_.clear();
    stringStore_.clear();
    traits_.clear();
    clearObjects();
    nextString_ = nextTraits_ = 0;
}

uint32_t AmfWriteTables::memoryEstimate() const {
    return 4 * (bucketsFor(strings_.size()) + bucketsFor(traits_.size()) + bucketsFor(objects_.size())) + 112;
}

void AmfOutput::writeU29(uint32_t v) {
    v &= 0x1FFFFFFF;
    uint8_t b[4];
    size_t n;
    if (v < 0x80) {
        b[0] = uint8_t(v);
        n = 1;
    } else if (v < 0x4000) {
        b[0] = uint8_t(0x80 | (v >> 7));
        b[1] = uint8_t(v & 0x7F);
        n = 2;
    } else if (v < 0x200000) {
        b[0] = uint8_t(0x80 | (v >> 14));
        b[1] = uint8_t(0x80 | ((v >> 7) & 0x7F));
        b[2] = uint8_t(v & 0x7F);
        n = 3;
    } else {
        b[0] = uint8_t(0x80 | (v >> 22));
        b[1] = uint8_t(0x80 | ((v >> 15) & 0x7F));
        b[2] = uint8_t(0x80 | ((v >> 8) & 0x7F));
        b[3] = uint8_t(v & 0xFF);
        n = 4;
    }
    write(b, n);
}

void AmfOutput::endComplex() {
    if (--depth_ == 0) {
        ++topLevelCount_;
        valueCompleted();
    }
}

void AmfOutput::writeBool(bool v) {
    writeByte(v ? kAmfTrue : kAmfFalse);
    scalarDone();
}

static void integerBody(uint8_t* b, size_t& n, uint32_t v) {
    // Marker and U29 in one sink call.
    v &= 0x1FFFFFFF;
    b[0] = kAmfInteger;
    if (v < 0x80) {
        b[1] = uint8_t(v);
        n = 2;
    } else if (v < 0x4000) {
        b[1] = uint8_t(0x80 | (v >> 7));
        b[2] = uint8_t(v & 0x7F);
        n = 3;
    } else if (v < 0x200000) {
        b[1] = uint8_t(0x80 | (v >> 14));
        b[2] = uint8_t(0x80 | ((v >> 7) & 0x7F));
        b[3] = uint8_t(v & 0x7F);
        n = 4;
    } else {
        b[1] = uint8_t(0x80 | (v >> 22));
        b[2] = uint8_t(0x80 | ((v >> 15) & 0x7F));
        b[3] = uint8_t(0x80 | ((v >> 8) & 0x7F));
        b[4] = uint8_t(v & 0xFF);
        n = 5;
    }
}

void AmfOutput::writeInt64(int64_t v) {
    if (v >= -0x10000000LL && v <= 0x0FFFFFFFLL) {
        uint8_t b[5];
        size_t n;
        integerBody(b, n, uint32_t(int32_t(v)));
        write(b, n);
        scalarDone();
    } else {
        writeDouble(double(v));
    }
}

void AmfOutput::writeUint64(uint64_t v) {
    if (v <= 0x0FFFFFFFULL)
        writeInt64(int64_t(v));
    else
        writeDouble(double(v));
}

void AmfOutput::writeInt(int32_t v) { writeInt64(v); }
void AmfOutput::writeUint(uint32_t v) { writeUint64(v); }

void AmfOutput::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[9];
    b[0] = kAmfDouble;
    for (int i = 0; i < 8; ++i)
        b[1 + i] = uint8_t(bits >> (56 - 8 * i));
    write(b, 9);
    scalarDone();
}

void AmfOutput::writeNull() {
    writeByte(kAmfNull);
    scalarDone();
}

void AmfOutput::writeStringBody(std::string_view s) {
    if (s.empty()) {
        writeByte(0x01);
        return;
    }
    const int index = tables_->findString(s);
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return;
    }
    tables_->addString(s);
    writeU29((uint32_t(s.size()) << 1) | 1);
    write(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void AmfOutput::writeString(const char* s) {
    if (!s) {
        writeNull();
        return;
    }
    writeString(std::string_view(s));
}

void AmfOutput::writeString(std::string_view s) {
    beginComplex();
    writeByte(kAmfString);
    writeStringBody(s);
    endComplex();
}

void AmfOutput::writeObject(AmfSerializable* object) {
    if (!object) {
        writeNull();
        return;
    }
    beginComplex();
    writeByte(kAmfObject);
    const int ref = tables_->findObject(object);
    if (ref >= 0) {
        writeU29(uint32_t(ref) << 1);
        endComplex();
        return;
    }
    if (object->isTransient())
        tables_->skipObject();
    else
        tables_->addObject(object);
    const AmfTraits& traits = object->traits();
    const int traitsRef = tables_->findTraits(traits.identity());
    if (traitsRef >= 0) {
        writeU29((uint32_t(traitsRef) << 2) | 1);
    } else {
        if (traits.isTransient())
            tables_->skipTraits();
        else
            tables_->addTraits(traits.identity());
        const int count = traits.memberCount();
        writeU29((uint32_t(count) << 4) | (traits.isDynamic() ? 8u : 0u) | 3u);
        writeStringBody(traits.className());
        for (int i = 0; i < count; ++i) {
            const char* name = traits.memberName(i);
            writeStringBody(name ? name : "");
        }
    }
    object->writeSealed(*this);
    if (traits.isDynamic()) {
        while (const char* key = object->nextDynamicKey()) {
            writeStringBody(key);
            object->writeDynamicValue(*this);
        }
        writeByte(0x01);
    }
    endComplex();
}

void AmfOutput::writeByteArray(const uint8_t* bytes, size_t length) {
    beginComplex();
    writeByte(kAmfByteArray);
    tables_->skipObject();
    writeU29((uint32_t(length) << 1) | 1);
    if (length)
        write(bytes, length);
    endComplex();
}

static void putWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void AmfOutput::writeVectorUint(const uint32_t* values, size_t count, bool fixed) {
    beginComplex();
    writeByte(kAmfVectorUint);
    tables_->skipObject(); // a copy made for the call: never referred back to
    writeU29((uint32_t(count) << 1) | 1);
    writeByte(fixed ? 1 : 0);
    uint8_t w[4];
    for (size_t i = 0; i < count; ++i) {
        putWord(w, values[i]);
        write(w, 4);
    }
    endComplex();
}

void AmfOutput::writeVectorDouble(const double* values, size_t count, bool fixed) {
    beginComplex();
    writeByte(kAmfVectorDouble);
    tables_->skipObject();
    writeU29((uint32_t(count) << 1) | 1);
    writeByte(fixed ? 1 : 0);
    for (size_t i = 0; i < count; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], 8);
        uint8_t b[8];
        for (int k = 0; k < 8; ++k) b[k] = uint8_t(bits >> (56 - 8 * k));
        write(b, 8);
    }
    endComplex();
}

void AmfOutput::writeValue(const AmfValue& v) {
    switch (v.type) {
    case kAmfUndefined: case kAmfNull: case kAmfEmpty: writeNull(); return;
    case kAmfFalse: case kAmfTrue: writeBool(v.type == kAmfTrue); return;
    case kAmfInteger: writeInt(v.integer); return;
    case kAmfDouble: writeDouble(v.number); return;
    case kAmfString: writeString(std::string_view(v.text)); return;
    default:
        if (v.complex)
            writeComplex(*v.complex);
        else
            writeNull();
    }
}

void AmfOutput::writeComplex(const AmfComplex& c) {
    beginComplex();
    writeByte(c.kind);
    const int ref = tables_->findObject(&c);
    if (ref >= 0) {
        writeU29(uint32_t(ref) << 1);
        endComplex();
        return;
    }
    tables_->addObject(&c);
    switch (c.kind) {
    case kAmfDate: {
        writeU29(1);
        uint64_t bits;
        std::memcpy(&bits, &c.time, 8);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (56 - 8 * i));
        write(b, 8);
        break;
    }
    case kAmfXml: case kAmfXmlDocument: case kAmfByteArray:
        writeU29((uint32_t(c.bytes.size()) << 1) | 1);
        write(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        break;
    case kAmfArray:
        writeU29((uint32_t(c.dense.size()) << 1) | 1);
        for (const auto& m : c.members) {
            if (m.first.empty()) continue; // an empty key would end the list
            writeStringBody(m.first);
            writeValue(m.second);
        }
        writeByte(0x01);
        for (const auto& d : c.dense) writeValue(d);
        break;
    case kAmfObject: {
        // The traits of a decoded or converted object belong to that object:
        // written inline, entered under the object's own identity.
        tables_->addTraits(&c.memberNames);
        writeU29((uint32_t(c.memberNames.size()) << 4) | (c.dynamic ? 8u : 0u) | 3u);
        writeStringBody(c.className);
        for (const auto& n : c.memberNames) writeStringBody(n);
        for (size_t i = 0; i < c.memberNames.size(); ++i) {
            if (i < c.dense.size()) writeValue(c.dense[i]);
            else writeNull();
        }
        if (c.dynamic) {
            for (const auto& m : c.members) {
                if (m.first.empty()) continue;
                writeStringBody(m.first);
                writeValue(m.second);
            }
            writeByte(0x01);
        }
        break;
    }
    case kAmfVectorInt: case kAmfVectorUint: {
        writeU29((uint32_t(c.words.size()) << 1) | 1);
        writeByte(c.fixed ? 1 : 0);
        uint8_t w[4];
        for (uint32_t x : c.words) { putWord(w, x); write(w, 4); }
        break;
    }
    case kAmfVectorDouble: {
        writeU29((uint32_t(c.doubles.size()) << 1) | 1);
        writeByte(c.fixed ? 1 : 0);
        for (double d : c.doubles) {
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            uint8_t b[8];
            for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (56 - 8 * i));
            write(b, 8);
        }
        break;
    }
    case kAmfVectorObject:
        writeU29((uint32_t(c.dense.size()) << 1) | 1);
        writeByte(c.fixed ? 1 : 0);
        writeStringBody(c.className); // "" for an untyped vector or a type without an alias
        for (const auto& d : c.dense) writeValue(d);
        break;
    case kAmfDictionary:
        writeU29((uint32_t(c.entries.size()) << 1) | 1);
        writeByte(c.weakKeys ? 1 : 0);
        for (const auto& e : c.entries) {
            writeValue(e.first);
            writeValue(e.second);
        }
        break;
    default:
        break;
    }
    endComplex();
}

} // namespace qeldiag
