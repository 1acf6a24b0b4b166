// The shaping driver: characters of one run (one font, one script, one
// bidi level) become positioned glyphs through the script's shaper and the
// font's OpenType tables.
#pragma once

#include "text/engine/OpenTypeLayout.h"

#include <string>
#include <vector>

namespace qel::textengine {

struct FeatureSetting {
    uint32_t tag;
    bool on;
};

struct ShapeRequest {
    std::vector<uint32_t> text;      // code points
    uint8_t scriptCode = 0;          // 0: the first strong script of the text
    uint32_t language = makeTag("dflt");
    uint8_t level = 0;               // bidi level: odd runs right to left
    uint8_t ligatureLevel = 2;       // at every boundary: 0 none ... 4 exotic
    uint8_t kerning = 1;             // at every boundary: 0 off, 1 on, 2 on except next to Han and kana
    // The two above at the boundary before each character of text, where
    // they differ along the text; empty: the values above everywhere.
    std::vector<uint8_t> ligatureLevels, kernings;
    // Typographic case: the code of every character (0 default, 1 title,
    // 2 caps, 3 capitals to small capitals, 4 small capitals), or a case
    // transform (1 upper case, 2 lower case, 3 upper case with small
    // capitals for the letters it changed) that sets the codes itself.
    uint8_t caseCode = 0;
    uint8_t caseTransform = 0;
    uint32_t caseFlags = 0;          // kCaseTurkic and the other case mapping options
    uint8_t digitCase = 0;           // 0 default, 1 lining, 2 old style
    uint8_t digitWidth = 0;          // 0 default, 1 proportional, 2 tabular
    // East Asian punctuation class of every character (0 ink in the right
    // half, 1 in the middle, 2 in the left half, 3 none); empty: 3. A
    // full-width glyph keeps only the half with its ink.
    std::vector<uint8_t> punctuation;
    std::vector<FeatureSetting> features; // switched on or off on top of the defaults
    // Non-linear scaling: the whole pixel size whose device widths ("hdmx")
    // system fonts take as their advances; 0 for linear scaling.
    uint32_t devicePixels = 0;
    // Quarter turns of the glyphs in the line: 1 and 3 advance by their
    // vertical metrics, 1 takes the vertical forms ("vert").
    uint8_t rotation = 0;
    // The East Asian proportional-alternate metrics of every character:
    // the font's "palt" positions along a row, "vpal" down a column of
    // upright glyphs.
    bool proportionalAlternates = false;
};

struct ShapeResult {
    std::vector<GlyphElement> glyphs; // visual order
    EngineStatus status = 0;
};

// OpenType script tag of an engine script code.
uint32_t openTypeScriptTag(uint8_t scriptCode);
// The script of a text: its first character whose script is not Common.
uint8_t detectScript(const std::vector<uint32_t>& text);
// Code points of UTF-16 text; unpaired surrogates become U+FFFD.
std::vector<uint32_t> decodeUtf16(const uint16_t* units, size_t count);
std::vector<uint32_t> decodeUtf8(const std::string& text);

ShapeResult shapeRun(EngineFont* font, const ShapeRequest& request);

// Whether a caret may stop before text[i]: the start of a grapheme
// cluster, where a virama also joins the following consonant of its script
// and CR LF stays together. Characters a ligature merges keep their stops.
bool startsAtom(const uint32_t* text, size_t length, size_t i);

class FallbackFontRegistry;
struct LocaleRecord;

// A stretch of the text shaped with one font.
struct FontRun {
    size_t start;       // first character
    size_t end;
    EngineFont* font;
    bool fallback;
};

// Shapes with the run's font, taking the characters it lacks from the
// fallback chains of the locale; runs receives the fonts used.
ShapeResult shapeWithFallback(EngineFont* font, FallbackFontRegistry* registry, const LocaleRecord* locale,
                              const ShapeRequest& request, std::vector<FontRun>* runs);

} // namespace qel::textengine
