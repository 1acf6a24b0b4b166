// EngineFont: one parsed face of a font stream, read lazily through byte
// streams over its tables.
#pragma once

#include "text/engine/CharacterMap.h"

namespace qel::textengine {

// Font units at a size (21.11 pixels) as 21.11 pixels, rounded half away
// from zero.
inline int64_t scaleFontUnits(int64_t units, int32_t size, uint32_t upem) {
    if (upem == 0) return 0;
    int64_t v = units * size;
    int64_t h = upem / 2;
    return v >= 0 ? (v + h) / int64_t(upem) : -((-v + h) / int64_t(upem));
}

struct MetricsTable {
    ByteStream* stream = nullptr;
    uint32_t longCount = 0;
    uint32_t lastAdvance = 0;
    uint32_t advance(EngineStatus*, uint32_t glyph) const;
    int32_t sideBearing(EngineStatus*, uint32_t glyph) const;
};

struct KernSubtable {
    uint32_t format;
    int64_t header;
    int64_t data;
    int64_t lastPair;
};

class EngineFont {
public:
    enum TableSlot {
        kCmap, kHmtx, kVmtx, kGSUB, kGPOS, kGDEF, kVORG, kKern, kName, kCFF, kLoca, kGlyf, kHdmx, kCvt, kPrep,
        kFpgm, kMaxp, kTableSlotCount
    };

    static EngineFont* open(TextEngineAllocator*, EngineStatus*, FontStream*, int face);
    static EngineFont* openStyled(TextEngineAllocator*, EngineStatus*, FontStream*, int face, bool bold, bool italic);
    void destroy();
    void releaseCachedTables();

    uint32_t glyphFor(EngineStatus*, uint32_t codePoint);
    uint32_t glyphForVariation(EngineStatus*, uint32_t codePoint, uint32_t selector);
    uint32_t remapSymbolChar(EngineStatus*, uint32_t codePoint);

    uint32_t unitsPerEm() const { return unitsPerEm_; }
    // The "head" box in font units: x min, y min, x max, y max.
    const int32_t* fontBox() const { return bbox_; }
    int32_t advanceWidth(EngineStatus*, uint32_t glyph);
    int32_t advanceHeight(EngineStatus*, uint32_t glyph);
    // The y of a glyph's vertical origin (font units, y up): from "VORG";
    // else, with "vmtx" and TrueType outlines, the glyph's y max plus its
    // top side bearing; else the ideographic top.
    int32_t verticalOrigin(EngineStatus*, uint32_t glyph);
    int32_t kerning(EngineStatus*, uint32_t left, uint32_t right);
    bool hasKern() const { return kernCount_ > 0; }
    uint32_t glyphClass(EngineStatus*, uint32_t glyph); // GDEF class, 0 when none
    // The "hdmx" width of a glyph at a whole pixel size when the font has one
    // (true), else the advance scaled to that size and rounded (false). A
    // damaged "hdmx" never touches the status; it only gives no width.
    bool deviceAdvance(EngineStatus*, uint32_t glyph, uint32_t pixelsPerEm, int32_t* advance);
    // The ligature caret positions (font units along the advance) of a
    // glyph from "GDEF": the caret count, filling out only when it fits
    // capacity; 0 without carets, -1 when the status became non-zero.
    int32_t ligatureCarets(EngineStatus*, uint32_t glyph, int32_t* out, int32_t capacity);
    // Whether the font's Macintosh version string names the font-building
    // tool whose fonts pair chained backtrack coverages the other way
    // round; computed once.
    bool checkVersionString();
    void lineMetrics(int32_t* ascender, int32_t* descender, int32_t* lineGap) const;
    // The "head" box: x min, y min, x max, y max.
    const int32_t* boundingBox() const { return bbox_; }
    // x size, y size, x offset, y offset of sub- and superscripts.
    const int32_t* subscriptMetrics() const { return subscript_; }
    const int32_t* superscriptMetrics() const { return superscript_; }
    // Position and thickness of the underline, position and size of the strikeout.
    const int32_t* underlineMetrics() const { return underline_; }
    const int32_t* strikeoutMetrics() const { return strikeout_; }
    int32_t xHeight() const { return xHeight_; }
    int32_t weightClass() const { return weightClass_; }
    // The PANOSE contrast of the face is high (5 to 9).
    bool highContrast() const { return highContrast_; }
    // Synthetic bold widens each glyph by its advance and draws it with
    // its stroke (font units); both 0 without synthetic bold.
    int32_t syntheticBoldAdvance() const { return synthBold_ ? int32_t(unitsPerEm_ * 3 / 100) : 0; }
    int32_t syntheticBoldStroke() const {
        return synthBold_ ? int32_t(unitsPerEm_ * (highContrast_ ? 1 : 2) / 100) : 0;
    }
    // Baseline positions in font units, y up: 0 ideographic top, 1 ideographic
    // centre, 2 ideographic bottom, 3 roman, 4 ascent line, 5 descent line;
    // from "BASE" where the font has one. Other indices give 0.
    int32_t baseline(int index, bool vertical) const {
        return index >= 0 && index < 6 ? baselines_[vertical ? 1 : 0][index] : 0;
    }

    ByteStream* table(TableSlot slot) const { return tables_[slot]; }
    bool hasGSUB() const { return tables_[kGSUB] != nullptr; }
    bool hasGPOS() const { return tables_[kGPOS] != nullptr; }
    bool isSymbolCmap() const { return symbol_; }
    bool syntheticBold() const { return synthBold_; }
    bool syntheticItalic() const { return synthItalic_; }
    TextEngineAllocator* allocator() const { return allocator_; }
    FontStream* fontStream() const { return stream_; }
    int faceIndex() const { return face_; }
    // The GDEF class range kept for quick class answers.
    uint32_t classRangeFirst() const { return rangeFirst_; }
    uint32_t classRangeLast() const { return rangeLast_; }
    uint32_t classRangeClass() const { return rangeClass_; }
    // Data the layout lookups derive once per font (coverage digests),
    // owned by the font and freed with it.
    void* layoutCache = nullptr;
    void (*freeLayoutCache)(void*) = nullptr;

private:
    bool openCmap(EngineStatus*);
    void openKern(EngineStatus*);
    void computeMetrics(EngineStatus*, ByteStream* hhea, ByteStream* os2, ByteStream* post);
    void computeBaselines(ByteStream* base);

    TextEngineAllocator* allocator_ = nullptr;
    FontStream* stream_ = nullptr;
    int face_ = 0;
    bool synthBold_ = false;
    bool synthItalic_ = false;
    CmapTable* cmap_ = nullptr;
    CmapSubtable* subtable_ = nullptr;
    CmapVariationTable* variation_ = nullptr;
    uint16_t ascii_[96] = {};
    bool symbol_ = false;
    MetricsTable hmtx_;
    MetricsTable vmtx_;
    KernSubtable* kern_ = nullptr;
    uint32_t kernCount_ = 0;
    uint32_t rangeFirst_ = 1, rangeLast_ = 0, rangeClass_ = 0;
    ByteStream* tables_[kTableSlotCount] = {};
    uint32_t headFlags_ = 0;
    uint32_t unitsPerEm_ = 0;
    int32_t bbox_[4] = {};
    uint32_t macStyle_ = 0;
    uint32_t locFormat_ = 0;
    int32_t ascender_ = 0, descender_ = 0, lineGap_ = 0;
    int32_t baselines_[2][6] = {};
    int32_t underline_[2] = {};
    int32_t strikeout_[2] = {};
    int32_t subscript_[4] = {};
    int32_t superscript_[4] = {};
    bool highContrast_ = false;
    int32_t xHeight_ = 0;
    int32_t weightClass_ = -1;
    int8_t versionCheck_ = -1;
};

} // namespace qel::textengine
