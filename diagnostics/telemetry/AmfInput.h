#pragma once
// The telemetry's AMF3 decoder over a span of received bytes. Errors are
// codes, not exceptions: 1 malformed input, 2 not enough bytes (wait for
// more), 3 over a limit. Every declared length or count is checked against
// the bytes actually held before anything is sized by it.
#include "diagnostics/telemetry/AmfValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qeldiag {

// The decoder's reference tables. Strings and traits stay for the whole
// connection; objects are cleared after each top-level value. A mark and a
// roll back undo what one cut-off value added.
class AmfReadTables {
public:
    struct Traits {
        std::string className;
        std::vector<std::string> names;
        bool dynamic = false;
    };
    std::vector<std::string> strings;
    std::vector<Traits> traits;
    std::vector<AmfComplex*> objects;

    void mark() {
        markStrings_ = strings.size();
        markTraits_ = traits.size();
    }
    void rollBack() {
        strings.resize(markStrings_);
        traits.resize(markTraits_);
        objects.clear();
    }
    void clearObjects() { objects.clear(); }
    uint32_t memoryEstimate() const {
        return uint32_t(4 * (strings.capacity() + traits.capacity() + objects.capacity()) + 88);
    }

private:
    size_t markStrings_ = 0, markTraits_ = 0;
};

class AmfInput {
public:
    enum Error : uint8_t { kNone = 0, kMalformed = 1, kShort = 2, kLimit = 3 };
    // Values nest at most this deep; deeper is malformed (the decoder recurses).
    static constexpr int kMaxDepth = 64;

    AmfInput(const uint8_t* data, size_t size, AmfReadTables* tables, AmfArena* arena)
        : data_(data), size_(size), tables_(tables), arena_(arena) {}

    uint8_t error() const { return error_; }
    size_t position() const { return pos_; }
    size_t available() const { return size_ - pos_; }

    // The next marker without consuming it; false with nothing held.
    bool peekMarker(uint8_t& marker);
    bool readValue(AmfValue& out);
    bool skipValue() {
        AmfValue v;
        return readValue(v);
    }
    bool readU29(uint32_t& v);
    bool readStringBody(std::string& out);

private:
    bool fail(uint8_t code) {
        if (error_ == kNone) error_ = code;
        return false;
    }
    bool readByte(uint8_t& b);
    bool readDoubleBody(double& d);
    bool readInline(uint8_t marker, AmfValue& out);
    bool reference(uint32_t u, AmfValue& out);
    AmfComplex* enter(uint8_t kind);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    uint8_t error_ = kNone;
    int depth_ = 0;
    AmfReadTables* tables_;
    AmfArena* arena_;
};

} // namespace qeldiag
