// Character maps: code point -> glyph id through one "cmap" subtable, and
// Unicode variation sequences through a format-14 subtable.
#pragma once

#include "text/engine/FontStream.h"

namespace qel::textengine {

class CmapSubtable;
class CmapVariationTable;

class CmapTable {
public:
    struct Entry {
        uint32_t offset;
        uint16_t format;
    };
    struct Encoding {
        int index = -1;
        uint32_t platform = 0;
        uint32_t encoding = 0;
    };

    static CmapTable* create(TextEngineAllocator*, EngineStatus*, ByteStream* cmap);
    void destroy();
    Encoding findEncoding(EngineStatus*, uint32_t platform, uint32_t encoding);
    CmapSubtable* openSubtable(EngineStatus*, int index);
    void closeSubtable(CmapSubtable*);
    CmapVariationTable* openVariationTable(EngineStatus*, int index);
    void closeVariationTable(CmapVariationTable*);

private:
    TextEngineAllocator* allocator_ = nullptr;
    ByteStream* stream_ = nullptr;
    uint32_t count_ = 0;
    Entry* entries_ = nullptr;
};

class CmapSubtable {
public:
    uint32_t lookup(EngineStatus*, uint32_t codePoint);
    uint16_t format() const { return format_; }

private:
    friend class CmapTable;
    uint32_t lookup4(EngineStatus*, uint32_t c);
    uint32_t lookup12(EngineStatus*, uint32_t c);

    uint16_t format_ = 0;
    ByteWindow window_;
    uint32_t offset_ = 0;
    ByteStream* stream_ = nullptr;
    uint32_t a_ = 0;      // segment/group count, first code, first char
    uint32_t b_ = 0;      // entry count, char count
    int32_t split127_ = -1;
    int32_t split255_ = -1;
};

class CmapVariationTable {
public:
    // Glyph of (codePoint, selector), 0 when the font has none.
    uint32_t selectorLookup(EngineStatus*, CmapSubtable* base, uint32_t codePoint, uint32_t selector);
    // Calls cb(selector, glyph, isDefault, user) for each record that
    // covers the code point; a zero result ends the walk.
    void walk(EngineStatus*, CmapSubtable* base, uint32_t codePoint,
              int (*cb)(uint32_t selector, uint32_t glyph, int isDefault, void* user), void* user);

private:
    friend class CmapTable;
    ByteWindow window_;
    uint32_t offset_ = 0;
    ByteStream* stream_ = nullptr;
};

} // namespace qel::textengine
