/*
 * Checks locale records, code point classes, fallback font order and the family name table against
 * fixed expectations. The chain cases register the default chains in a new registry and walk an
 * iterator over them, collecting font names without opening a font. Locale ids go through the same
 * parse helper in the locale and chain tests, so a changed locale record can also reorder a chain.
 */
#include "text/engine/FontFallback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace qel::textengine;

namespace {

const LocaleRecord* parse(const char* s) { return LocaleRecord::parse(s, std::strlen(s)); }

std::string tagOf(const LocaleRecord* r) {
    // The tag packs four characters, the first in the highest byte, so the expected strings keep
    // their padding space, as in "JAN ".
    uint32_t t = LocaleRecord::languageTag(r);
    return std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
}

TEST(EngineLocale, ParseFindAndParents) {
    struct Case { const char* id; const char* tag; const char* region; };
    // A region without a record of its own falls back to the language: "zh_SG" gives "ZHS " and no
    // region, while "zh_CN" keeps "CN".
    const Case cases[] = {
        {"zh-Hant-TW", "ZHT ", "TW"}, {"zh_SG", "ZHS ", ""}, {"pt_BR", "PTG ", ""}, {"xx", "dflt", ""},
        {"ja", "JAN ", ""}, {"zh_CN", "ZHS ", "CN"}, {"he", "IWR ", ""}, {"", "dflt", ""},
    };
    for (const Case& c : cases) {
        // The result is dereferenced unchecked, so an unknown id such as "xx" must still yield a
        // record.
        const LocaleRecord* r = parse(c.id);
        EXPECT_EQ(tagOf(r), c.tag) << c.id;
        EXPECT_STREQ(std::string(r->region, strnlen(r->region, 3)).c_str(), c.region) << c.id;
    }
    // Records are compared by address, so parsing the same id twice must return the same record.
    EXPECT_EQ(LocaleRecord::parent(parse("zh_TW")), parse("zh"));
    EXPECT_EQ(LocaleRecord::parent(parse("zh")), LocaleRecord::root());
    EXPECT_EQ(LocaleRecord::parent(LocaleRecord::root()), nullptr);
    EXPECT_EQ(parse("ar")->flags & 1, 1);
    EXPECT_EQ(parse("tr")->flags & 2, 2);
}

TEST(EngineFallback, ClassesOfCodePoints) {
    struct Case { uint32_t c; uint8_t cls; };
    const Case cases[] = {{0x41, 0}, {0xE9, 0}, {0x3B1, 1}, {0x416, 2}, {0x5D0, 5}, {0x628, 6}, {0xE01, 20},
                          {0x2014, 44}, {0x2192, 46}, {0x2211, 47}, {0x3042, 56}, {0x4E00, 61}, {0x20000, 96},
                          {0xAC00, 255}, {0x0915, 255}};
    for (const Case& c : cases) EXPECT_EQ(fallbackClassOf(c.c), c.cls) << std::hex << c.c;
}

// The fonts the chains name, in the order the iterator offers them.
std::vector<std::string> chain(int script, uint32_t c, const char* locale) {
    EngineStatus s = 0;
    // The callback returns no font; the walk must still offer each name.
    FallbackFontRegistry* r = FallbackFontRegistry::create(
        defaultEngineAllocator(), &s, [](void*, EngineStatus*, const FontName&) -> EngineFont* { return nullptr; },
        nullptr);
    installDefaultFallbackChains(r);
    std::vector<std::string> names;
    FallbackFontIterator* it = FallbackFontIterator::create(r, script, c, parse(locale), &s);
    while (it->hasNext()) {
        const FontName* n = nullptr;
        it->next(&n);
        std::string name;
        for (uint32_t i = 0; i < n->count; ++i) name += char(n->chars[i]);
        names.push_back(name);
    }
    // The names are copied by now, and the iterator goes before the registry it was created from.
    it->release();
    r->destroy();
    return names;
}

TEST(EngineFallback, ChainOrderByScriptClassAndLocale) {
    using V = std::vector<std::string>;
    // Repeats are kept: a font named by two lists is offered twice.
    EXPECT_EQ(chain(27, 0x3042, "ja"), (V{"Hiragino Kaku Gothic ProN", "Heiti J", "Times New Roman", "Heiti TC",
                                          "Heiti SC", "Hiragino Kaku Gothic ProN"}));
    EXPECT_EQ(chain(24, 0x4E2D, "zh_TW"), (V{"Heiti TC", "Times New Roman", "Heiti TC", "Heiti SC",
                                             "Hiragino Kaku Gothic ProN"}));
    EXPECT_EQ(chain(23, 0xAC00, "ko"), (V{"AppleGothic", "Times New Roman"}));
    EXPECT_EQ(chain(14, 0x0915, "en"), V{});
    // Same script and character as the zh_TW case, but without the leading "Heiti TC" that locale
    // adds.
    EXPECT_EQ(chain(24, 0x4E2D, "zh_SG"), (V{"Times New Roman", "Heiti TC", "Heiti SC", "Hiragino Kaku Gothic ProN"}));
    // A script not yet known (above 77) starts with the class lists.
    EXPECT_EQ(chain(127, 0x0628, "ar"), (V{"Times New Roman", "Arial Unicode MS"}));
    EXPECT_EQ(chain(60, 0x0E01, "th"), (V{"Thonburi", "Arial Unicode MS", "Thonburi", "Arial Unicode MS"}));
}

TEST(EngineSystemFonts, FamilyNameTable) {
    struct Case { const char* family; bool bold, italic; const char* want; };
    // Lookup is case-sensitive, and an unmatched name such as "arial" comes back unchanged.
    const Case cases[] = {
        {"Arial", true, true, "Arial-BoldItalicMT"}, {"Arial", false, false, "ArialMT"},
        {"Heiti J", false, true, "Heiti J"}, {"arial", false, false, "arial"},
        {"Times New Roman", false, true, "TimesNewRomanPS-ItalicMT"}, {"Verdana", true, false, "Verdana-Bold"},
    };
    for (const Case& c : cases) EXPECT_EQ(mapFamilyName(c.family, c.bold, c.italic), c.want) << c.family;
}

} // namespace
