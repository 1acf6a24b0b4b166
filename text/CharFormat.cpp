/*
 * Edits, compares and converts the formats of text fields. Changing a character format's font
 * name, link or target cuts the text where a limit applies and drops the stored metrics. Character
 * formats compare at two depths: a narrow one for rendering, and a full one that adds target, link
 * and image text. Paragraph formats keep left and right line margins in two arrays that are reset
 * and grown together.
 */
#include "text/CharFormat.h"

#include <algorithm>

#include "text/TextStrings.h"

namespace coreplayer {

namespace {

// The first bytes of a name or target, at most max of them; text of SWF 6
// and later is UTF-8 and is not cut inside a character's sequence.
std::string_view cutName(std::string_view text, size_t max, int swfVersion)
{
    if (text.size() <= max)
        return text;
    size_t n = max;
    // text[n] is the first byte left out; while it is a continuation byte, the cut moves back.
    // With a limit of 127, a three-byte character at bytes 126 to 128 is dropped whole and 126
    // bytes stay.
    if (swfVersion > 5)
        while (n > 0 && (uint8_t(text[n]) & 0xc0) == 0x80)
            --n;
    return text.substr(0, n);
}

} // namespace

void EFont::setName(std::string_view name, int swfVersion)
{
    // Both names go, so that after a name is set for version 5, nameFor(6) gives an empty string
    // and not an outdated name.
    legacyName_.clear();
    name_.clear();
    std::string& slot = swfVersion <= 5 ? legacyName_ : name_;
    slot.assign(cutName(name, 127, swfVersion));
}

void ECharFormat::invalidateMetrics()
{
    ascent = descent = nominalSize = -1;
    flags &= ~kMetricsValid;
}

void ECharFormat::setUrl(std::string_view text, bool keepLong)
{
    url.assign(keepLong ? text : utf8Prefix(text, kMaxShortUrl));
    invalidateMetrics();
}

void ECharFormat::setTarget(std::string_view text, int swfVersion)
{
    target.assign(cutName(text, kMaxTarget, swfVersion));
    invalidateMetrics();
}

void ECharFormat::setFontName(std::string_view name, int swfVersion)
{
    font.setName(name, swfVersion);
    invalidateMetrics();
}

void ECharFormat::reset(std::string_view name, int32_t newSize, int32_t newFlags, uint32_t newColor, int swfVersion)
{
    font.setName(name, swfVersion);
    flags = newFlags;
    color = newColor;
    size = newSize;
    target.clear();
    url.clear();
    imageHtml.clear();
    ascent = descent = nominalSize = -1;
}

bool ECharFormat::equalsForRendering(const ECharFormat& o) const
{
    // The metrics and their flag are left out: flags 0x4001 and 0x1 count as equal. Sizes compare
    // as stored, so -240 and 120 differ although both are 240 twips.
    return font.equals(o.font) && size == o.size && ((flags ^ o.flags) & ~kMetricsValid) == 0 &&
           color == o.color && letterSpacing == o.letterSpacing;
}

bool ECharFormat::equals(const ECharFormat& o) const
{
    return equalsForRendering(o) && target == o.target && url == o.url && imageHtml == o.imageHtml;
}

bool EParaFormat::equals(const EParaFormat& o) const
{
    return lineLeftMargins == o.lineLeftMargins && lineRightMargins == o.lineRightMargins && align == o.align &&
           leftMargin == o.leftMargin && rightMargin == o.rightMargin && indent == o.indent &&
           leading == o.leading && blockIndent == o.blockIndent && bullet == o.bullet && tabStops == o.tabStops;
}

bool EParaFormat::isEmpty() const
{
    // Alignment and bullet are not looked at: a centred paragraph without margins is still empty.
    auto zero = [](uint16_t v) { return v == 0; };
    return std::all_of(lineLeftMargins.begin(), lineLeftMargins.end(), zero) &&
           std::all_of(lineRightMargins.begin(), lineRightMargins.end(), zero) && leftMargin == 0 &&
           rightMargin == 0 && indent == 0 && blockIndent == 0 && leading == 0 && tabStops.empty();
}

void EParaFormat::clear()
{
    align = leftMargin = rightMargin = indent = leading = blockIndent = 0;
    bullet = false;
    tabStops.clear();
    resetLineMargins(1);
}

void EParaFormat::resetLineMargins(size_t n)
{
    lineLeftMargins.assign(n, 0);
    lineRightMargins.assign(n, 0);
}

// Makes index want valid in both arrays, keeping old values and adding zeros. The spare entries
// save repeated growth: from 1 entry, want 1 gives 11 and want 20 gives 30.
void EParaFormat::growLineMargins(size_t want)
{
    size_t count = lineLeftMargins.size();
    if (want < count)
        return;
    size_t grown = want - count <= 10 ? count + 10 : want + 10;
    lineLeftMargins.resize(grown, 0);
    lineRightMargins.resize(grown, 0);
}

void EParaFormat::parseTabStops(std::string_view text)
{
    // There is one stop from the start, so empty text gives a single 0.
    tabStops.assign(1, 0);
    for (char c : text) {
        // Digits are taken only while the value is below 100000000, so it ends at 999999999 at
        // most and cannot overflow.
        if (c == ',')
            tabStops.push_back(0);
        else if (c >= '0' && c <= '9' && tabStops.back() < 100000000)
            tabStops.back() = tabStops.back() * 10 + (c - '0');
    }
}

std::string EParaFormat::formatTabStops() const
{
    std::string out;
    for (size_t i = 0; i < tabStops.size(); ++i) {
        if (i)
            out += ',';
        out += std::to_string(tabStops[i]);
    }
    return out;
}

int alignFromKeyword(std::string_view word)
{
    // The index in alignKeyword's table is the alignment value, so the order there must not
    // change.
    for (int i = 0; i < 4; ++i)
        if (equalsIgnoreAsciiCase(word, alignKeyword(i)))
            return i;
    return 0;
}

const char* alignKeyword(int align)
{
    static const char* const names[] = {"left", "right", "center", "justify"};
    return align >= 0 && align < 4 ? names[align] : "";
}

}  // namespace coreplayer
