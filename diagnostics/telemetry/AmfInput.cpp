#include "diagnostics/telemetry/AmfInput.h"

#include <cstring>

namespace qeldiag {

bool AmfInput::readByte(uint8_t& b) {
    if (error_) return false;
    if (pos_ >= size_) return fail(kShort);
    b = data_[pos_++];
    return true;
}

bool AmfInput::peekMarker(uint8_t& marker) {
    if (error_ || pos_ >= size_) return false;
    marker = data_[pos_];
    return true;
}

bool AmfInput::readU29(uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b;
        if (!readByte(b)) return false;
        if (i == 3) {
            v = (v << 8) | b;
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return true;
}

bool AmfInput::readDoubleBody(double& d) {
    if (error_) return false;
    if (available() < 8) return fail(kShort);
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | data_[pos_ + i];
    pos_ += 8;
    std::memcpy(&d, &bits, 8);
    return true;
}

bool AmfInput::readStringBody(std::string& out) {
    uint32_t u;
    if (!readU29(u)) return false;
    if (!(u & 1)) {
        const uint32_t index = u >> 1;
        if (index >= tables_->strings.size()) return fail(kMalformed);
        out = tables_->strings[index];
        return true;
    }
    const size_t n = u >> 1;
    if (n == 0) {
        out.clear();
        return true;
    }
    if (available() < n) return fail(kShort);
    out.assign(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    tables_->strings.push_back(out);
    return true;
}

AmfComplex* AmfInput::enter(uint8_t kind) {
    AmfComplex* c = arena_->make(kind);
    tables_->objects.push_back(c);
    return c;
}

bool AmfInput::reference(uint32_t u, AmfValue& out) {
    const uint32_t index = u >> 1;
    if (index >= tables_->objects.size()) return fail(kMalformed);
    out = AmfValue::fromComplex(tables_->objects[index]);
    return true;
}

bool AmfInput::readValue(AmfValue& out) {
    uint8_t marker;
    if (!readByte(marker)) return false;
    switch (marker) {
    case kAmfUndefined: out = AmfValue::undefined(); return true;
    case kAmfNull: out = AmfValue::null(); return true;
    case kAmfFalse: case kAmfTrue: out = AmfValue::fromBool(marker == kAmfTrue); return true;
    case kAmfInteger: {
        uint32_t u;
        if (!readU29(u)) return false;
        out = AmfValue::fromInt((u & 0x10000000) ? int32_t(u) - 0x20000000 : int32_t(u));
        return true;
    }
    case kAmfDouble: {
        double d;
        if (!readDoubleBody(d)) return false;
        out = AmfValue::fromDouble(d);
        return true;
    }
    case kAmfString: {
        std::string s;
        if (!readStringBody(s)) return false;
        out = AmfValue::fromString(std::move(s));
        return true;
    }
    default:
        if (marker > kAmfLastMarker) return fail(kMalformed);
        if (depth_ >= kMaxDepth) return fail(kMalformed);
        ++depth_;
        const bool ok = readInline(marker, out);
        --depth_;
        return ok;
    }
}

bool AmfInput::readInline(uint8_t marker, AmfValue& out) {
    uint32_t u;
    if (!readU29(u)) return false;
    if (marker == kAmfObject) {
        if (!(u & 1)) return reference(u, out);
        AmfReadTables::Traits traits;
        size_t traitsIndex;
        if ((u & 3) == 1) {
            traitsIndex = u >> 2;
            if (traitsIndex >= tables_->traits.size()) return fail(kMalformed);
        } else {
            const uint32_t count = u >> 4;
            traits.dynamic = (u & 8) != 0;
            if (!readStringBody(traits.className)) return false;
            // Each name takes at least a byte: a count beyond the held bytes waits.
            if (count > available()) return fail(kShort);
            traitsIndex = tables_->traits.size();
            tables_->traits.push_back(traits);
            for (uint32_t i = 0; i < count; ++i) {
                std::string name;
                if (!readStringBody(name)) return false;
                tables_->traits[traitsIndex].names.push_back(std::move(name));
            }
        }
        const AmfReadTables::Traits& t = tables_->traits[traitsIndex];
        AmfComplex* c = enter(kAmfObject);
        c->className = t.className;
        c->memberNames = t.names;
        c->dynamic = t.dynamic;
        c->dense.resize(c->memberNames.size());
        for (size_t i = 0; i < c->memberNames.size(); ++i)
            if (!readValue(c->dense[i])) return false;
        if (c->dynamic) {
            for (;;) {
                std::string key;
                if (!readStringBody(key)) return false;
                if (key.empty()) break;
                AmfValue v;
                if (!readValue(v)) return false;
                c->members.emplace_back(std::move(key), std::move(v));
            }
        }
        out = AmfValue::fromComplex(c);
        return true;
    }
    if (!(u & 1)) return reference(u, out);
    const uint32_t n = u >> 1;
    switch (marker) {
    case kAmfDate: {
        AmfComplex* c = enter(kAmfDate);
        if (!readDoubleBody(c->time)) return false;
        out = AmfValue::fromComplex(c);
        return true;
    }
    case kAmfXmlDocument: case kAmfXml: case kAmfByteArray: {
        if (available() < n) return fail(kShort);
        AmfComplex* c = enter(marker);
        c->bytes.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        out = AmfValue::fromComplex(c);
        return true;
    }
    case kAmfArray: {
        AmfComplex* c = enter(kAmfArray);
        for (;;) {
            std::string key;
            if (!readStringBody(key)) return false;
            if (key.empty()) break;
            AmfValue v;
            if (!readValue(v)) return false;
            c->members.emplace_back(std::move(key), std::move(v));
        }
        if (n > available()) return fail(kShort);
        for (uint32_t i = 0; i < n; ++i) {
            AmfValue v;
            if (!readValue(v)) return false;
            c->dense.push_back(std::move(v));
        }
        out = AmfValue::fromComplex(c);
        return true;
    }
    case kAmfVectorInt: case kAmfVectorUint: case kAmfVectorDouble: case kAmfVectorObject: {
        uint8_t fixed;
        if (!readByte(fixed)) return false;
        const size_t width = marker == kAmfVectorDouble ? 8 : marker == kAmfVectorObject ? 1 : 4;
        if (size_t(n) * width > available()) return fail(kShort);
        AmfComplex* c = enter(marker);
        c->fixed = fixed != 0;
        if (marker == kAmfVectorObject) {
            if (!readStringBody(c->className)) return false;
            for (uint32_t i = 0; i < n; ++i) {
                AmfValue v;
                if (!readValue(v)) return false;
                c->dense.push_back(std::move(v));
            }
        } else if (marker == kAmfVectorDouble) {
            c->doubles.resize(n);
            for (uint32_t i = 0; i < n; ++i) readDoubleBody(c->doubles[i]);
        } else {
            c->words.resize(n);
            for (uint32_t i = 0; i < n; ++i, pos_ += 4)
                c->words[i] = uint32_t(data_[pos_]) << 24 | uint32_t(data_[pos_ + 1]) << 16 |
                              uint32_t(data_[pos_ + 2]) << 8 | data_[pos_ + 3];
        }
        out = AmfValue::fromComplex(c);
        return true;
    }
    case kAmfDictionary: {
        if (available() < u) return fail(kShort);
        uint8_t weak;
        if (!readByte(weak)) return false;
        AmfComplex* c = enter(kAmfDictionary);
        c->weakKeys = weak != 0;
        for (uint32_t i = 0; i < n; ++i) {
            AmfValue key, value;
            if (!readValue(key) || !readValue(value)) return false;
            c->entries.emplace_back(std::move(key), std::move(value));
        }
        out = AmfValue::fromComplex(c);
        return true;
    }
    default:
        return fail(kMalformed);
    }
}

} // namespace qeldiag
