#include "player/movie/EmbeddedFont.h"

#include <cmath>

#include "player/movie/CharacterDef.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticText.h"
#include "text/GlyphCache.h"

namespace coreplayer {

const FontTables* embeddedFontLayout(CharacterDef& font)
{
    FontKindData& f = font.kindData.font;
    if (font.kind != kCharFont || (font.tag != 48 && font.tag != 75) || !f.fontData)
        return nullptr;
    if (!f.tables)
        f.tables = new FontTables;
    FontTables& t = *f.tables;
    if (t.layoutRead)
        return &t;
    t.layoutRead = true;
    // Offset table (glyphCount + 1 entries, the last one the code table's
    // offset), then the codes, then with the layout flag ascent, descent,
    // leading and the advances. Every read stays inside the definition.
    const uint8_t* p = f.fontData;
    const int64_t n = f.fontDataLength;
    const bool wideOffsets = f.flags & 0x08, wideCodes = f.flags & 0x04;
    const int64_t entry = wideOffsets ? 4 : 2;
    const int64_t at = int64_t(f.glyphCount) * entry;
    if (at + entry > n)
        return &t;
    const uint32_t codeTable = wideOffsets ? uint32_t(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | uint32_t(p[at + 3]) << 24)
                                           : uint32_t(p[at] | p[at + 1] << 8);
    int64_t r = codeTable;
    auto u16 = [&](int64_t i) { return uint16_t(p[i] | p[i + 1] << 8); };
    const int64_t codeSize = wideCodes ? 2 : 1;
    if (r + int64_t(f.glyphCount) * codeSize > n)
        return &t;
    t.codes.reserve(f.glyphCount);
    for (uint16_t g = 0; g < f.glyphCount; ++g, r += codeSize) {
        t.codes.push_back(wideCodes ? u16(r) : uint16_t(p[r]));
        t.glyphOf.emplace(t.codes.back(), g);
    }
    if (!(f.flags & 0x80) || r + 6 + int64_t(f.glyphCount) * 2 > n)
        return &t;
    t.ascent = u16(r);
    t.descent = u16(r + 2);
    t.leading = int16_t(u16(r + 4));
    r += 6;
    t.advances.resize(f.glyphCount);
    for (uint16_t g = 0; g < f.glyphCount; ++g, r += 2)
        t.advances[g] = int16_t(u16(r));
    t.hasLayout = true;
    return &t;
}

uint32_t computeFontKey(CharacterDef& font)
{
    FontKindData& f = font.kindData.font;
    FontTables* t = const_cast<FontTables*>(embeddedFontLayout(font));
    if (!t)
        return 0;
    if (t->fontKey)
        return t->fontKey;
    // The glyph shapes: from after the code table's offset to the code table.
    const bool wideOffsets = f.flags & 0x08;
    const int64_t entry = wideOffsets ? 4 : 2;
    const int64_t at = int64_t(f.glyphCount) * entry;
    if (at + entry > f.fontDataLength)
        return 0;
    const uint8_t* p = f.fontData + at;
    const int64_t codeTable = wideOffsets ? int64_t(int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24))
                                          : int64_t(p[0] | p[1] << 8);
    const int64_t begin = at + entry;
    if (codeTable <= begin || codeTable > f.fontDataLength)
        return 0;
    t->fontKey = superFastHash(f.fontData + begin, size_t(codeTable - begin));
    return t->fontKey;
}

int32_t embeddedGlyphIndex(const FontTables& layout, char16_t code)
{
    auto it = layout.glyphOf.find(code);
    return it == layout.glyphOf.end() ? -1 : it->second;
}

void EmbeddedFontDevice::selectFormat(const ECharFormat& format, int swfVersion, double)
{
    const std::string& name = format.font.nameFor(swfVersion);
    const int style = (format.flags & ECharFormat::kBold ? 1 : 0) | (format.flags & ECharFormat::kItalic ? 2 : 0);
    if (name != name_ || style != style_) {
        name_ = name;
        style_ = style;
        font_ = movie_ ? movie_->findEmbeddedFont(name.c_str(), style, false, true) : nullptr;
        layout_ = font_ ? embeddedFontLayout(*font_) : nullptr;
        em_ = font_ ? fontEmUnits(*font_) : 1024;
    }
    size_ = format.twips();
    letterSpacing_ = format.letterSpacing;
    kerning_ = (format.flags & ECharFormat::kKerning) != 0;
}

void EmbeddedFontDevice::getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize)
{
    nominalSize = int32_t(std::lround(size_));
    if (layout_ && layout_->hasLayout) {
        ascent = int32_t(std::lround(layout_->ascent * size_ / em_));
        descent = int32_t(std::lround(layout_->descent * size_ / em_));
    } else {
        // A font without layout (or none at all) keeps the line box of
        // its size.
        ascent = int32_t(std::lround(size_ * 0.8));
        descent = int32_t(std::lround(size_ * 0.2));
    }
}

void EmbeddedFontDevice::measureAdvances(const char16_t* codes, int count, double* advances, double)
{
    const double k = size_ / em_;
    for (int i = 0; i < count; ++i) {
        int32_t g = layout_ ? embeddedGlyphIndex(*layout_, codes[i]) : -1;
        double a = 0;
        if (g >= 0 && size_t(g) < layout_->advances.size())
            a = layout_->advances[size_t(g)] * k;
        if (g >= 0)
            a += letterSpacing_;
        if (kerning_ && i > 0 && layout_) {
            auto kern = layout_->kerning.find(uint32_t(codes[i - 1]) << 16 | codes[i]);
            if (kern != layout_->kerning.end())
                a += kern->second * k;
        }
        advances[i] = a;
    }
}

double EmbeddedFontDevice::measureRun(const char16_t* codes, int count)
{
    double total = 0, one = 0;
    for (int i = 0; i < count; ++i) {
        measureAdvances(codes + i, 1, &one, 0);
        total += one;
    }
    if (kerning_ && layout_)
        for (int i = 1; i < count; ++i) {
            auto kern = layout_->kerning.find(uint32_t(codes[i - 1]) << 16 | codes[i]);
            if (kern != layout_->kerning.end())
                total += kern->second * size_ / em_;
        }
    return total;
}

// The name of a DefineFont2/3 font: the length byte and name before the
// glyph count.
std::string embeddedFontName(const CharacterDef& font)
{
    const FontKindData& f = font.kindData.font;
    if ((font.tag != 48 && font.tag != 75) || !f.fontData || f.nameRecordSize < 3)
        return std::string();
    const uint8_t* rec = f.fontData - f.nameRecordSize;
    size_t len = std::min<size_t>(rec[0], size_t(f.nameRecordSize - 3));
    std::string name(reinterpret_cast<const char*>(rec + 1), len);
    while (!name.empty() && name.back() == 0)
        name.pop_back();
    return name;
}

} // namespace coreplayer
