/*
 * Finds the inside and outside cutoffs for anti-aliased text, from tables keyed by font name and
 * style. The Saffron constructor expands built-in profiles into tables; lookupFontTable picks one
 * from the movie's and the built-in ones, findRowsForFont picks its rows around a pixel size, and
 * interpolateCSMRow blends them and applies the text object's own settings. The Saffron object
 * also creates the two glyph caches on first use, and tick() ages them. The cache methods here do
 * not take lock() themselves, so their caller has to hold it.
 */
#include "text/Saffron.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {

// The fallback goes to bold italic and no further: a request for bold (1) can get a table of style
// 3 but never one of style 0, which the caller must ask for separately. Null means that neither
// was found.
const CSMTable* CSMTableList::find(const std::string& name, int32_t style) const
{
    for (const auto& t : tables_)
        if (t->style == style && t->fontName == name)
            return t.get();
    const CSMTable* styled = nullptr;
    if (style != 0)
        for (const auto& t : tables_)
            if (t->style == 3 && t->fontName == name)
                styled = t.get();
    return styled;
}

// Each table has its own allocation, so this reference and the pointers from find() stay valid
// while the list grows. Emptying a table ends the row pointers taken from it earlier.
CSMTable& CSMTableList::reset(const std::string& name, int32_t style)
{
    for (auto& t : tables_)
        if (t->style == style && t->fontName == name) {
            t->rows.clear();
            return *t;
        }
    tables_.push_back(std::make_unique<CSMTable>());
    tables_.back()->fontName = name;
    tables_.back()->style = style;
    return *tables_.back();
}

void findCSMRows(const CSMTable& table, float size, int32_t colorType, const CSMSettingsRow*& lower,
                 const CSMSettingsRow*& upper)
{
    lower = upper = nullptr;
    // Rows may come in any order, as one pass keeps the best candidate on each side. With sizes
    // 21.3, 42.7, 21.3, 42.7 and a request for 30, lower ends at the third row and upper stays at
    // the second. Both point into table.rows and last only until it changes.
    for (const CSMSettingsRow& r : table.rows) {
        if (r.colorType != colorType)
            continue;
        if (r.fontSize <= size) {
            if (!lower || r.fontSize >= lower->fontSize)
                lower = &r;
        } else if (!upper || r.fontSize < upper->fontSize) {
            upper = &r;
        }
    }
}

TextRenderSettings readCSMTextSettings(const uint8_t* data, int32_t length, int32_t characterId, bool scriptField)
{
    TextRenderSettings s;
    s.characterId = characterId;
    if (scriptField)
        return s;
    if (!data || length < 1) {
        s.antiAliasType = TextRenderSettings::kNormal;
        return s;
    }
    // The top two bits hold the type and the next three the grid fit: 0x50 gives type 1 (advanced)
    // and grid fit 2 (sub-pixel). Two little-endian floats follow, at bytes 1 and 5.
    s.antiAliasType = data[0] >> 6 & 3;
    s.gridFitType = data[0] >> 3 & 7;
    auto readFloat = [&](int32_t at) {
        // Data too short for a float yields 0, the neutral setting, instead of a read past the
        // end. A NaN also becomes 0, because std::clamp would pass it on into the cutoffs.
        if (at + 4 > length)
            return 0.0f;
        uint32_t bits = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                        uint32_t(data[at + 3]) << 24;
        float f;
        std::memcpy(&f, &bits, 4);
        return std::isfinite(f) ? f : 0.0f;
    };
    s.thickness = std::clamp(readFloat(1), -200.0f, 200.0f);
    s.sharpness = std::clamp(readFloat(5), -400.0f, 400.0f);
    return s;
}

CSMSettingsRow interpolateCSMRow(const TextRenderSettings& settings, float s, const CSMSettingsRow* lower,
                                 const CSMSettingsRow* upper)
{
    // A single neighbour lends its cutoffs unscaled, and with none the defaults of CSMSettingsRow
    // serve. Only the adjusted fields of the result carry the interpolation; fontSize and the
    // plain cutoffs stay those of the copied row.
    CSMSettingsRow row = lower ? *lower : upper ? *upper : CSMSettingsRow{};
    float inside = row.insideCutoff, outside = row.outsideCutoff;
    // The size test prevents a division by zero. At 14 pixels between rows of 12 and 16, t is 0.5,
    // so inside cutoffs of 0.255 and 0.4 give 0.3275.
    if (lower && upper && upper->fontSize != lower->fontSize) {
        const float t = (s - lower->fontSize) / (upper->fontSize - lower->fontSize);
        inside = lower->insideCutoff + t * (upper->insideCutoff - lower->insideCutoff);
        outside = lower->outsideCutoff + t * (upper->outsideCutoff - lower->outsideCutoff);
    }
    // The shift grows with pixel size. At size 20 a sharpness of 400 lowers inside and raises
    // outside by 0.4, which narrows the fade between them; a thickness of 200 lowers both by 0.4
    // and keeps its width.
    const float sharp = std::clamp(settings.sharpness / 10000.0f, -0.04f, 0.04f);
    const float thick = std::clamp(settings.thickness / 10000.0f, -0.02f, 0.02f);
    row.adjustedInside = inside + s * (-sharp / 2 - thick);
    row.adjustedOutside = outside + s * (sharp / 2 - thick);
    return row;
}

// The movie's switch beats the object's setting, which beats the version default. With the switch
// at 999 and the type unset, version 7 gives 0 and version 8 gives 1.
int32_t effectiveAntiAliasType(const TextRenderSettings& settings, int32_t movieSwitch, int32_t swfVersion)
{
    if (movieSwitch != 999)
        return movieSwitch == 1 ? 1 : 0;
    if (settings.antiAliasType != TextRenderSettings::kUnsetAntiAlias)
        return settings.antiAliasType == 1 ? 1 : 0;
    return swfVersion >= 8 ? 1 : 0;
}

namespace {

// Profiles of the built-in tables: rows of size (points), outside and
// inside cutoff, for dark and light text.
struct ProfileRow {
    // Outside comes before inside here, the reverse of CSMSettingsRow, so the constructor copies
    // field by field.
    float points, outside, inside;
};
struct Profile {
    std::vector<ProfileRow> dark, light;
};

// Entries must stay in letter order, because the constructor finds a profile by its letter's
// distance from 'A'. The shared lists stand first, since the full list copies them.
const std::vector<Profile>& profiles()
{
    static const std::vector<ProfileRow> lightB{{6, -0.675f, 0.075f}, {9, -0.595f, 0.255f}, {12, -0.54f, 0.4f},
                                                {20, -0.55f, 0.65f}};
    static const std::vector<ProfileRow> lightC{{6, -0.675f, 0.075f}, {9, -0.545f, 0.305f}, {12, -0.5f, 0.44f},
                                                {20, -0.55f, 0.65f}};
    static const std::vector<ProfileRow> rowsA{{16, -0.56f, 0.5f}, {32, -0.8f, 0.8f}, {16, -0.56f, 0.5f},
                                               {32, -0.8f, 0.8f}};
    static const std::vector<Profile> all{
        /* A */ {rowsA, rowsA},
        /* B */ {{{6, -0.405f, 0.304f}, {8, -0.407f, 0.373f}, {9, -0.42f, 0.56f}, {13, -0.42f, 0.56f}, {20, -0.47f, 0.61f}},
                 lightB},
        /* C */ {{{6, -0.44f, 0.436f}, {8, -0.43f, 0.494f}, {9, -0.42f, 0.56f}, {13, -0.42f, 0.56f}, {20, -0.47f, 0.61f}},
                 lightC},
        /* D */ {{{6, -0.416f, 0.316f}, {12, -0.416f, 0.516f}, {20, -0.55f, 0.65f}},
                 {{6, -0.685f, 0.065f}, {9, -0.695f, 0.155f}, {12, -0.62f, 0.32f}, {20, -0.65f, 0.55f}}},
        /* E */ {{{6, -0.42f, 0.56f}, {12, -0.42f, 0.56f}, {20, -0.47f, 0.61f}},
                 {{6, -0.575f, 0.175f}, {9, -0.395f, 0.455f}, {12, -0.42f, 0.52f}, {20, -0.55f, 0.65f}}},
        /* F */ {{{6, -0.29f, 0.77f}, {12, -0.44f, 0.54f}, {20, -0.55f, 0.65f}},
                 {{6, -0.473f, 0.393f}, {12, -0.443f, 0.498f}, {20, -0.637f, 0.695f}}},
        /* G */ {{{6, -0.485f, 0.336f}, {12, -0.44f, 0.54f}, {20, -0.55f, 0.65f}},
                 {{6, -0.765f, 0.105f}, {9, -0.835f, 0.195f}, {12, -0.76f, 0.32f}, {20, -0.8f, 0.4f}}},
        /* H */ {{{6, -0.53f, 0.25f}, {9, -0.44f, 0.2f}, {10, -0.438f, 0.238f}, {20, -0.6f, 0.4f}},
                 {{6, -0.825f, 0.075f}, {9, -0.825f, 0.025f}, {12, -0.82f, 0.12f}, {20, -0.86f, 0.34f}}},
        /* I */ {{{6, -0.45f, 0.33f}, {12, -0.43f, 0.53f}, {20, -0.55f, 0.65f}},
                 {{6, -0.715f, 0.035f}, {9, -0.735f, 0.115f}, {12, -0.65f, 0.29f}, {20, -0.66f, 0.54f}}},
        /* J */ {{{6, -0.415f, 0.365f}, {12, -0.43f, 0.53f}, {20, -0.55f, 0.65f}}, lightC},
        /* K */ {{{6, -0.485f, 0.336f}, {10, -0.438f, 0.238f}, {20, -0.6f, 0.4f}},
                 {{6, -0.781f, 0.01f}, {10, -0.824f, 0.059f}, {20, -0.86f, 0.34f}}},
        /* L */ {{{6, -0.5f, 0.56f}, {8, -0.5f, 0.56f}, {9, -0.48f, 0.55f}, {10, -0.475f, 0.575f}, {20, -0.55f, 0.65f}},
                 {{6, -0.725f, 0.025f}, {9, -0.895f, 0.155f}, {12, -0.815f, 0.235f}, {20, -0.79f, 0.41f}}},
        /* M */ {{{6, -0.465f, 0.315f}, {12, -0.43f, 0.53f}, {20, -0.55f, 0.65f}},
                 {{6, -0.725f, 0.025f}, {6, -0.745f, 0.105f}, {12, -0.76f, 0.18f}, {20, -0.79f, 0.41f}}},
        /* N */ {{{6, -0.407f, 0.373f}, {8, -0.39f, 0.49f}, {9, -0.42f, 0.56f}, {13, -0.42f, 0.56f}, {20, -0.47f, 0.61f}},
                 {{6, -0.675f, 0.075f}, {9, -0.595f, 0.255f}, {12, -0.55f, 0.39f}, {20, -0.55f, 0.65f}}},
        /* O */ {{{6, -0.29f, 0.77f}, {20, -0.29f, 0.77f}},
                 {{6, -0.675f, 0.075f}, {9, -0.405f, 0.45f}, {12, -0.37f, 0.57f}, {20, -0.5f, 0.7f}}},
        /* P */ {{{6, -0.437f, 0.337f}, {12, -0.43f, 0.53f}, {20, -0.55f, 0.65f}},
                 {{6, -0.735f, 0.015f}, {9, -0.785f, 0.065f}, {12, -0.73f, 0.21f}, {20, -0.88f, 0.32f}}},
        /* Q */ {{{6, -0.36f, 0.42f}, {8, -0.39f, 0.49f}, {9, -0.42f, 0.56f}, {13, -0.42f, 0.56f}, {20, -0.47f, 0.61f}},
                 lightB},
    };
    return all;
}

struct BuiltinEntry {
    const char* name;
    int32_t style;
    char profile;
};

// Adding or removing an entry means changing the count asserted in the constructor. A repeated
// pair of name and style would empty the table that the earlier entry filled.
const BuiltinEntry kBuiltinTables[] = {
    {"default", 0, 'A'}, {"Andale Mono IPA", 0, 'B'}, {"Arial", 0, 'C'}, {"Arial Italic", 0, 'C'},
    {"Arial", 2, 'D'}, {"Arial Black", 0, 'E'}, {"Bell MT", 0, 'B'}, {"Bernard MT Condensed", 0, 'F'},
    {"Bodoni MT", 0, 'G'}, {"Bookman OS", 0, 'C'}, {"Calisto MT", 0, 'B'}, {"Castellar", 0, 'H'},
    {"Centaur", 0, 'G'}, {"Century Gothic", 0, 'I'}, {"Century Schoolbook", 0, 'C'}, {"Colona MT", 0, 'B'},
    {"Comic Sans MS", 0, 'J'}, {"Courier New", 0, 'H'}, {"Curlz MT", 0, 'K'}, {"Engravers MT", 0, 'G'},
    {"Felix Titling", 0, 'G'}, {"Footlight MT Light", 0, 'G'}, {"Forte", 0, 'E'}, {"Garamond", 0, 'G'},
    {"Georgia", 0, 'L'}, {"Georgia", 2, 'M'}, {"Gill Sans MT", 0, 'C'}, {"Helvetica", 0, 'N'},
    {"Impact", 0, 'O'}, {"Imprint MT Shadow", 0, 'G'}, {"Lucida Console", 0, 'C'}, {"Lucida Sans Regular", 0, 'C'},
    {"Matura MT Script Capitals", 0, 'E'}, {"OCR A Extended", 0, 'C'}, {"Old English Text MT", 0, 'C'},
    {"Onyx", 0, 'C'}, {"Palace Script MT", 0, 'G'}, {"Perpetua", 0, 'G'}, {"Perpetua Titling MT Light", 0, 'H'},
    {"Rockwell", 0, 'C'}, {"Script MT Bold", 0, 'E'}, {"Tahoma", 0, 'C'}, {"Times New Roman", 0, 'G'},
    {"Times New Roman", 2, 'P'}, {"Trebuchet MS", 0, 'Q'}, {"Tw Cen MT", 0, 'C'}, {"Verdana", 0, 'B'},
    {"Webdings", 0, 'E'}, {"Windgdings", 0, 'E'},
};

std::unique_ptr<Saffron>& instance()
{
    static std::unique_ptr<Saffron> saffron;
    return saffron;
}

std::mutex& instanceLock()
{
    static std::mutex lock;
    return lock;
}

}  // namespace

Saffron::Saffron()
{
    static_assert(sizeof(kBuiltinTables) / sizeof(kBuiltinTables[0]) == 49, "49 built-in tables");
    for (const BuiltinEntry& e : kBuiltinTables) {
        CSMTable& t = builtin_.reset(e.name, e.style);
        const Profile& p = profiles()[size_t(e.profile - 'A')];
        for (int colorType = 0; colorType < 2; ++colorType)
            for (const ProfileRow& r : colorType ? p.light : p.dark) {
                CSMSettingsRow row;
                // Points become pixels at 96 to the inch: a profile size of 12 is stored as 16.
                row.fontSize = r.points * 4 / 3;
                row.colorType = colorType;
                row.insideCutoff = r.inside;
                row.outsideCutoff = r.outside;
                t.rows.push_back(row);
            }
    }
}

Saffron& Saffron::get()
{
    std::unique_ptr<Saffron>& s = instance();
    if (!s) {
        std::lock_guard<std::mutex> hold(instanceLock());
        if (!s)
            s = std::make_unique<Saffron>();
    }
    return *s;
}

bool Saffron::exists() { return instance() != nullptr; }

void Saffron::destroy()
{
    std::lock_guard<std::mutex> hold(instanceLock());
    instance().reset();
}

// Each find() may settle for a style 3 table, so a movie's bold italic table can beat the built-in
// italic one. Bold Georgia, with no movie table, ends at the regular built-in Georgia. The result
// is not null, since all four fallback names are built in with style 0.
const CSMTable* Saffron::lookupFontTable(const MovieTextRendering* movie, const std::string& name, int32_t style,
                                         int32_t fallbackFamily) const
{
    const CSMTable* t = nullptr;
    if (movie)
        t = movie->tables.find(name, style);
    if (!t)
        t = builtin_.find(name, style);
    if (!t && movie)
        t = movie->tables.find(name, 0);
    if (!t)
        t = builtin_.find(name, 0);
    if (!t)
        t = builtin_.find(fallbackFamily == 0   ? "Courier New"
                          : fallbackFamily == 1 ? "Arial"
                          : fallbackFamily == 2 ? "Arial Black"
                                                : "default",
                          0);
    return t;
}

void Saffron::findRowsForFont(const CSMTable& table, const MovieTextRendering* movie, float size,
                              int32_t colorType, const CSMSettingsRow*& lower, const CSMSettingsRow*& upper) const
{
    lower = upper = nullptr;
    const CSMTable* builtin = builtin_.find(table.fontName, table.style);
    // With the switch set, a font without a built-in table gets no rows, even if the movie
    // supplied some; chooseCSMRow then uses the default cutoffs.
    if (movie && movie->antiAliasSwitch != 999) {
        if (builtin)
            findCSMRows(*builtin, size, colorType, lower, upper);
        return;
    }
    findCSMRows(table, size, colorType, lower, upper);
    if (!lower && !upper && builtin)
        findCSMRows(*builtin, size, colorType, lower, upper);
}

GlyphCache& Saffron::distanceFieldCache()
{
    if (!distanceField_)
        distanceField_ = GlyphCache::create(distanceFieldCacheBytes, 0xd00000, GlyphCache::kImplicitGlyphs, 13, 3);
    return *distanceField_;
}

GlyphCache& Saffron::imageCache()
{
    if (!images_)
        images_ = GlyphCache::create(imageCacheBytes, 0xd00000, GlyphCache::kImages, 13, 11);
    return *images_;
}

void Saffron::purgeGlyphCaches(uint32_t cutoff)
{
    if (distanceField_)
        distanceField_->purgeOlderThan(cutoff);
    if (images_)
        images_->purgeOlderThan(cutoff);
}

void Saffron::tick(uint32_t nowMs)
{
    now = nowMs;
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps round to
    // zero.
    if (nowMs - lastPurge_ < 1000)
        return;
    lastPurge_ = nowMs;
    // At 45000 the cutoff is 15000; below 30000 the subtraction would wrap to a huge cutoff.
    if (nowMs > 30000)
        purgeGlyphCaches(nowMs - 30000);
}

}  // namespace coreplayer
