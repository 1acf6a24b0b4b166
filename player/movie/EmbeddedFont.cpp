#include "player/movie/EmbeddedFont.h"

#include <algorithm>
#include <climits>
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
        t.advances[g] = u16(r);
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
        em_ = font_ ? int32_t(fontEmUnits(*font_)) : 1024;
        smallText_ = font_ && (font_->kindData.font.flags & 0x20);
    }
    version_ = swfVersion;
    size_ = format.twips();
    letterSpacing_ = format.letterSpacing;
    kerning_ = (format.flags & ECharFormat::kKerning) != 0;
}

void EmbeddedFontDevice::getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize)
{
    nominalSize = size_;
    if (layout_ && layout_->hasLayout) {
        // Whole twips, as the advances are.
        ascent = int32_t(int64_t(layout_->ascent) * size_ / em_);
        descent = int32_t(int64_t(layout_->descent) * size_ / em_);
    } else {
        // A font without layout (or none at all) keeps the line box of
        // its size.
        ascent = int32_t(std::lround(size_ * 0.8));
        descent = int32_t(std::lround(size_ * 0.2));
    }
}

// The pen steps in whole twips: the table's advance (with the kerning of
// the pair it starts, when the format asks for kerning in content of SWF 8
// or later) scaled by size / em in integers, letter spacing from SWF 8 on,
// and for a SmallText font in content of SWF 7 or later the whole step
// rounded up to whole pixels. A field drawn through the distance field
// scales without cutting. A character the font lacks steps nothing.
double EmbeddedFontDevice::advance(const char16_t* codes, int i, int count) const
{
    const int32_t g = layout_ ? embeddedGlyphIndex(*layout_, codes[i]) : -1;
    if (g < 0)
        return 0;
    int64_t units = size_t(g) < layout_->advances.size() ? layout_->advances[size_t(g)] : 0;
    if (version_ >= 8 && kerning_ && i + 1 < count) {
        auto kern = layout_->kerning.find(uint32_t(codes[i]) << 16 | codes[i + 1]);
        if (kern != layout_->kerning.end())
            units += kern->second;
    }
    if (floatAdvances_) {
        double a = double(size_) * double(units) / em_;
        if (version_ >= 8)
            a += letterSpacing_;
        if (version_ >= 7 && smallText_)
            a = std::floor((a + 19) / 20) * 20;
        return a;
    }
    int64_t a = units * size_ / em_;
    if (version_ >= 8)
        a += letterSpacing_;
    if (version_ >= 7 && smallText_)
        a = (a + 19) / 20 * 20;
    return double(std::clamp<int64_t>(a, INT32_MIN, INT32_MAX));
}

void EmbeddedFontDevice::measureAdvances(const char16_t* codes, int count, double* advances, double)
{
    for (int i = 0; i < count; ++i)
        advances[i] = advance(codes, i, count);
}

double EmbeddedFontDevice::measureRun(const char16_t* codes, int count)
{
    double total = 0;
    for (int i = 0; i < count; ++i)
        total += advance(codes, i, count);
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
