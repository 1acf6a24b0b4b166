// Font streams and byte streams: how the engine reaches font data.
//
// A FontStream hands out whole sfnt tables by tag; a ByteStream is a
// bounds-checked big-endian reader over one table (or over memory). Every
// read that does not fit sets kind 6 in the status word and returns 0.
#pragma once

#include "text/engine/EngineStatus.h"

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

constexpr uint32_t makeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) | uint8_t(d);
}
constexpr uint32_t makeTag(const char* s) { return makeTag(s[0], s[1], s[2], s[3]); }

class ByteStream;

struct FontStream {
    uint32_t isSystemFont = 0;
    uint32_t reserved = 0;
    uint32_t kind = 0;
    const uint8_t* (*getTableData)(EngineStatus*, FontStream*, int face, uint32_t tag, uint32_t* length) = nullptr;
    bool (*hasTable)(EngineStatus*, FontStream*, int face, uint32_t tag) = nullptr;
    uint32_t (*tableLength)(EngineStatus*, FontStream*, int face, uint32_t tag) = nullptr;
    ByteStream* (*openTable)(TextEngineAllocator*, EngineStatus*, FontStream*, int face, uint32_t tag) = nullptr;
    void (*releaseTableData)(FontStream*) = nullptr;
    void (*destroy)(FontStream*) = nullptr;
    TextEngineAllocator* allocator = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t collection = 0;

    // A stream over an sfnt file or collection held by the caller.
    static FontStream* createFromMemory(TextEngineAllocator*, EngineStatus*, const uint8_t* data, int64_t size,
                                        uint32_t isSystemFont, int* faceCount);
    // A stream over the built-in font of last resort: one glyph, a box,
    // that every character maps to.
    static FontStream* openBuiltinFont(TextEngineAllocator*, EngineStatus*);
};

// The built-in font's file.
extern const uint8_t kBuiltinFont[];
extern const size_t kBuiltinFontSize;

struct ByteWindow {
    const uint8_t* data = nullptr;
    int64_t length = -1;
    int64_t offset = 0;
    const void* mapped = nullptr;
};

class ByteStream {
public:
    static ByteStream* createOnMemory(TextEngineAllocator*, EngineStatus*, const uint8_t* data, int64_t size, bool native);
    static ByteStream* createOnTable(TextEngineAllocator*, EngineStatus*, FontStream*, int face, uint32_t tag);

    void release();
    uint32_t readU8(EngineStatus*, int64_t off);
    int32_t readS8(EngineStatus* s, int64_t off) { return int8_t(readU8(s, off)); }
    // Big-endian 16-bit read; the common case (mapped, inside) stays inline.
    uint32_t readU16(EngineStatus* s, int64_t off) {
        if (data_ && !native_ && off >= 0 && off + 2 <= size_) return (uint32_t(data_[off]) << 8) | data_[off + 1];
        return readU16Slow(s, off);
    }
    int32_t readS16(EngineStatus* s, int64_t off) { return int16_t(readU16(s, off)); }
    uint32_t readU24(EngineStatus*, int64_t off);
    uint32_t readU32(EngineStatus*, int64_t off);
    int32_t readS32(EngineStatus* s, int64_t off) { return int32_t(readU32(s, off)); }
    void mapWindow(EngineStatus*, ByteWindow*);
    void unmapWindow(ByteWindow*);
    void reset();
    int64_t size(EngineStatus*);
    // Whole-data access for readers that walk large arrays (nullptr on failure).
    const uint8_t* mapAll(EngineStatus*);

private:
    uint32_t readU16Slow(EngineStatus*, int64_t off);
    bool ensure(EngineStatus*);
    const uint8_t* at(EngineStatus*, int64_t off, int64_t width);

    FontStream* source_ = nullptr;
    int face_ = 0;
    uint32_t tag_ = 0;
    TextEngineAllocator* allocator_ = nullptr;
    const uint8_t* data_ = nullptr;
    int64_t size_ = -1;
    int mappedWindows_ = 0;
    bool native_ = false;
};

struct SfntHeader {
    uint32_t fontCount = 0;
    uint32_t index = 0;
    uint32_t version = 0;
    uint32_t directoryOffset = 0;
    uint32_t tableCount = 0;
    bool collection = false;
};

struct SfntTableEntry {
    uint32_t tag = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

using ReadU16Fn = uint32_t (*)(EngineStatus*, const void* src, int64_t off);
using ReadU32Fn = uint32_t (*)(EngineStatus*, const void* src, int64_t off);

SfntHeader readSfntHeader(EngineStatus*, const void* src, ReadU16Fn, ReadU32Fn, uint32_t index);
// mode 0 plain font at 0; 1 header first, offsets from the file; 2 header
// first, offsets relative to the font's directory.
SfntTableEntry findTable(EngineStatus*, const void* src, ReadU16Fn, ReadU32Fn, int mode, uint32_t index, uint32_t tag);

// Vertical origin of a glyph from a "VORG" stream.
int32_t vertOriginOf(EngineStatus*, ByteStream* vorg, uint32_t glyph);

// OpenType coverage tables (formats 1 and 2): the glyph's coverage index,
// -1 when not covered; class definitions (formats 1 and 2): the glyph's
// class, 0 when outside. Another format answers -1 or 0 and clears known.
int coverageIndexOf(ByteStream*, EngineStatus*, int64_t offset, uint32_t glyph, bool* known);
uint32_t classValueOf(ByteStream*, EngineStatus*, int64_t offset, uint32_t glyph, bool* known);

// Small fixed-field readers over "OS/2" and "post".
uint32_t readWeightClass(EngineStatus*, ByteStream* os2);
int32_t readXHeight(EngineStatus*, ByteStream* os2);

} // namespace qel::textengine
