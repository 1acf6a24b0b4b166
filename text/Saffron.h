#pragma once
// Settings of anti-aliasing for readability: the CSM tables (per font,
// style and colour type, the inside and outside cutoffs of the distance to
// coverage mapping by font size), the per-object render settings and the
// process-wide Saffron object that holds the built-in tables and the two
// glyph caches.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/GlyphCache.h"

namespace coreplayer {

struct CSMSettingsRow {
    float fontSize = 16;  // pixels
    int32_t colorType = 0;  // 0 dark text, 1 light text
    float insideCutoff = 0.5f;
    float outsideCutoff = -0.56f;
    float one = 1.0f;
    float adjustedInside = 0;
    float adjustedOutside = 0;
    bool operator==(const CSMSettingsRow&) const = default;
};

struct CSMTable {
    std::string fontName;
    int32_t style = 0;  // 0 regular, 1 bold, 2 italic, 3 bold italic
    std::vector<CSMSettingsRow> rows;
};

class CSMTableList {
public:
    // Equal name (case-sensitive) and style; else, for a styled request,
    // the last table of that name with style 3.
    const CSMTable* find(const std::string& name, int32_t style) const;
    // The table of that name and style, emptied, or a new one at the end.
    CSMTable& reset(const std::string& name, int32_t style);
    size_t size() const { return tables_.size(); }
    const CSMTable& at(size_t i) const { return *tables_[i]; }

private:
    std::vector<std::unique_ptr<CSMTable>> tables_;
};

// The rows around a size among those of a colour type: lower has the
// largest size at or below it (the later of equals), upper the smallest
// above it (the earlier of equals); either may be null.
void findCSMRows(const CSMTable& table, float size, int32_t colorType, const CSMSettingsRow*& lower,
                 const CSMSettingsRow*& upper);

// The render settings of one text object.
struct TextRenderSettings {
    enum : int32_t { kNormal = 0, kAdvanced = 1, kUnsetAntiAlias = 3 };
    enum : int32_t { kGridNone = 0, kGridPixel = 1, kGridSubpixel = 2, kUnsetGridFit = 7 };
    int32_t antiAliasType = kUnsetAntiAlias;
    int32_t gridFitType = kUnsetGridFit;
    float thickness = 0;   // -200 to 200
    float sharpness = 0;   // -400 to 400
    int32_t characterId = -1;
};

// The settings of a character from its CSMTextSettings data (null: none,
// which means normal anti-aliasing); a text field made by script has no
// definition and keeps everything unset.
TextRenderSettings readCSMTextSettings(const uint8_t* data, int32_t length, int32_t characterId, bool scriptField);

// The cutoffs at pixel size s, interpolated between the rows and moved by
// the object's thickness and sharpness (adjustedInside, adjustedOutside).
CSMSettingsRow interpolateCSMRow(const TextRenderSettings& settings, float size, const CSMSettingsRow* lower,
                                 const CSMSettingsRow* upper);

// What a movie keeps: its switch (999 default, 1 on, 0 off), the level
// script may set, and the tables content gave.
struct MovieTextRendering {
    int32_t antiAliasSwitch = 999;
    int32_t maxLevel = 4;
    CSMTableList tables;
    // Counts table changes, so that drawings and cached lookups redo them.
    uint32_t generation = 0;
};

// Advanced (1) or normal (0) for an object of a movie of that version.
int32_t effectiveAntiAliasType(const TextRenderSettings& settings, int32_t movieSwitch, int32_t swfVersion);

class Saffron {
public:
    // The process's object, made on first use.
    static Saffron& get();
    static bool exists();
    // Destroys it with its caches (tests and shutdown).
    static void destroy();

    Saffron();
    const CSMTableList& builtinTables() const { return builtin_; }
    int32_t defaultGridFit = 999;  // 999: unset, which counts as pixel
    int32_t displayMode = 0;       // 0 grey glyphs; nothing sets sub-pixel
    uint32_t now = 0;              // the clock of the last drawing, milliseconds
    uint32_t distanceFieldCacheBytes = 0x300000;
    uint32_t imageCacheBytes = 10480000;

    int32_t effectiveGridFitType(const TextRenderSettings& settings) const
    {
        if (settings.gridFitType != TextRenderSettings::kUnsetGridFit)
            return settings.gridFitType;
        return defaultGridFit == 999 ? TextRenderSettings::kGridPixel : defaultGridFit;
    }

    // The table a font uses: the movie's and the built-in ones by name and
    // style, then by name in style 0, then the built-in table of the font's
    // fallback family (0 "Courier New", 1 "Arial", 2 "Arial Black", others
    // "default").
    const CSMTable* lookupFontTable(const MovieTextRendering* movie, const std::string& name, int32_t style,
                                    int32_t fallbackFamily) const;
    // The rows for a size: with the movie's switch set the built-in table of
    // the same name and style decides; otherwise the table, falling back to
    // the built-in one when it has no row of that colour type.
    void findRowsForFont(const CSMTable& table, const MovieTextRendering* movie, float size, int32_t colorType,
                         const CSMSettingsRow*& lower, const CSMSettingsRow*& upper) const;

    // Created on first use; guarded by lock().
    GlyphCache& distanceFieldCache();
    GlyphCache& imageCache();
    bool hasCaches() const { return distanceField_ || images_; }
    // Evicts entries of both caches unused since cutoff.
    void purgeGlyphCaches(uint32_t cutoff);
    // Stores the clock and, at most once a second, purges what went unused
    // for 30 seconds.
    void tick(uint32_t nowMs);

    std::mutex& lock() { return lock_; }

private:
    CSMTableList builtin_;
    std::unique_ptr<GlyphCache> distanceField_;
    std::unique_ptr<GlyphCache> images_;
    uint32_t lastPurge_ = 0;
    std::mutex lock_;
};

}  // namespace coreplayer
