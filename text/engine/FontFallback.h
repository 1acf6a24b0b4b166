// Locale records and the locale font fallback: ordered lists of system
// font names per script and per fallback class, searched from a locale up
// through its parents to the root.
#pragma once

#include "text/engine/SystemFonts.h"

#include <cstddef>
#include <cstdint>

namespace qel::textengine {

struct LocaleRecord {
    char language[4];
    char region[3];
    uint8_t flags;       // bit 0 right to left, bit 1 Turkic casing
    char tag[5];         // OpenType language system tag

    static const LocaleRecord* parse(const char* text, size_t length);
    static const LocaleRecord* find(const char* language, size_t languageLength, const char* region, size_t regionLength);
    static const LocaleRecord* parent(const LocaleRecord*);
    static const LocaleRecord* root();
    static uint32_t languageTag(const LocaleRecord*);
};

struct FontName {
    const uint16_t* chars;
    uint32_t count;
};

// The fallback class of a code point (255 for blocks without chains).
uint8_t fallbackClassOf(uint32_t c);

using FontOpenFn = EngineFont* (*)(void* user, EngineStatus*, const FontName&);

class FallbackFontRegistry {
public:
    static constexpr int kScriptSlots = 78;
    static constexpr int kClassSlots = 97;

    static FallbackFontRegistry* create(TextEngineAllocator*, EngineStatus*, FontOpenFn open, void* user);
    void destroy(void (*nameCallback)(const FontName&) = nullptr);
    void addScriptFont(int script, const LocaleRecord*, const FontName*);
    void addClassFont(int cls, const LocaleRecord*, const FontName*);
    EngineStatus status() const { return status_; }

private:
    friend class FallbackFontIterator;
    struct NameNode {
        const FontName* name;
        NameNode* next;
    };
    struct LocaleNode {
        const LocaleRecord* locale;
        NameNode* names;
        LocaleNode* next;
    };
    void add(LocaleNode** slot, const LocaleRecord*, const FontName*);
    static const LocaleNode* findNode(const LocaleNode* slot, const LocaleRecord*);

    TextEngineAllocator* allocator_ = nullptr;
    FontOpenFn open_ = nullptr;
    void* user_ = nullptr;
    EngineStatus status_ = 0;
    LocaleNode* scripts_[kScriptSlots] = {};
    LocaleNode* classes_[kClassSlots] = {};
};

// Registers the built-in chains.
void installDefaultFallbackChains(FallbackFontRegistry*);

class FallbackFontIterator {
public:
    static FallbackFontIterator* create(FallbackFontRegistry*, int script, uint32_t codePoint, const LocaleRecord*,
                                        EngineStatus*);
    bool hasNext() const { return current_ != nullptr; }
    // The next font of the chain, nothing when that name does not open.
    EngineFont* next(const FontName** nameOut = nullptr);
    void release();
    EngineStatus status() const { return status_; }

private:
    void position();
    TextEngineAllocator* allocator_ = nullptr;
    EngineStatus status_ = 0;
    FallbackFontRegistry* registry_ = nullptr;
    int script_ = 0;
    uint8_t class_ = 0;
    const FallbackFontRegistry::NameNode* current_ = nullptr;
    const LocaleRecord* start_ = nullptr;
    const LocaleRecord* searchNext_ = nullptr;
};

} // namespace qel::textengine
