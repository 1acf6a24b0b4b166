// System fonts: family names resolved through fontconfig to font files,
// opened as font streams and cached as engine fonts for the life of the
// engine context.
#pragma once

#include "text/engine/EngineFont.h"

#include <string>

namespace qel::textengine {

struct FontKey {
    const uint16_t* chars = nullptr;
    uint32_t count = 0;
    bool bold = false;
    bool italic = false;
};

// The PostScript name of a well-known family in a style, or the name itself.
std::string mapFamilyName(const std::string& family, bool bold, bool italic);

// A stream over the installed font of that name (exact family or
// PostScript name, or an alias of the font configuration); nothing with
// kind 0x10 when none is installed, kind 7 when it has no outline tables.
// faceOut receives the face index within the file.
FontStream* openSystemFontStream(TextEngineAllocator*, EngineStatus*, const FontKey&, int* faceOut);
// The file behind a system font stream ("" for other streams).
std::string systemFontPath(const FontStream*);

class SystemFontCache {
public:
    static SystemFontCache* create(TextEngineAllocator*, EngineStatus*);
    void destroy();
    EngineFont* findSystemFont(EngineStatus*, const FontKey&);
    bool describeFont(const EngineFont*, FontKey* out) const;
    void flushFonts();

private:
    struct Entry {
        uint16_t* chars;
        uint32_t count;
        bool bold, italic;
        FontStream* stream;
        EngineFont* font;
        Entry* next;
    };
    TextEngineAllocator* allocator_ = nullptr;
    uint16_t mapped_[32] = {};
    Entry* entries_ = nullptr;
};

// UTF-16 of a UTF-8 name (malformed bytes become U+FFFD).
std::u16string utf16Of(const std::string& utf8);

} // namespace qel::textengine
