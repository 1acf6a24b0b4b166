#pragma once
// Text fields in the movie's own fonts: the code table, metrics and advances
// of a DefineFont2/DefineFont3 character, and the measuring device that lays
// field text out with them in twips (a field with embedFonts lays out in
// its own space, whatever the scale it is seen at).
#include <cstdint>
#include <string>

#include "text/TextDevice.h"

namespace coreplayer {

struct CharacterDef;
struct FontTables;
class ScriptPlayer;

// The font's layout tables, read on first use; null for characters that are
// not DefineFont2/3 fonts.
const FontTables* embeddedFontLayout(CharacterDef& font);
// The font key of a DefineFont2/3: a hash of its glyph shapes, the same for
// two fonts with the same shapes; 0 for fonts without valid shapes.
uint32_t computeFontKey(CharacterDef& font);
// The name of a DefineFont2/3 font (empty for other characters).
std::string embeddedFontName(const CharacterDef& font);
// The glyph index of a code, -1 when the font has no glyph for it.
int32_t embeddedGlyphIndex(const FontTables& layout, char16_t code);

class EmbeddedFontDevice : public EDevice {
public:
    // The movie whose fonts the field uses (null: no embedded font).
    void setMovie(ScriptPlayer* movie) { movie_ = movie; name_.clear(); font_ = nullptr; }
    ScriptPlayer* movie() const { return movie_; }

    void selectFormat(const ECharFormat& format, int swfVersion, double unitsPerTwip) override;
    void getFontMetrics(int32_t& ascent, int32_t& descent, int32_t& nominalSize) override;
    double measureRun(const char16_t* codes, int count) override;
    // The kerning of a pair goes on the step after its first character, so
    // that the second one is placed kerned.
    void measureAdvances(const char16_t* codes, int count, double* advances, double pending) override;
    bool hasGlyph(char16_t code) override { return layout_ && embeddedGlyphIndex(*layout_, code) >= 0; }

    // Whether the field draws through the distance-field renderer, whose
    // steps are not cut to whole twips; true when that changed.
    bool setFloatAdvances(bool on)
    {
        const bool changed = on != floatAdvances_;
        floatAdvances_ = on;
        return changed;
    }
    // The selected font (null when the movie has none of that name) and
    // its size in twips.
    CharacterDef* currentFont() const { return font_; }
    const FontTables* currentLayout() const { return layout_; }
    double sizeTwips() const { return size_; }

private:
    // The pen's step after character i of a run, in twips.
    double advance(const char16_t* codes, int i, int count) const;

    ScriptPlayer* movie_ = nullptr;
    std::string name_;
    int style_ = -1;
    CharacterDef* font_ = nullptr;
    const FontTables* layout_ = nullptr;
    int32_t em_ = 1024;
    int32_t size_ = 240;
    int32_t letterSpacing_ = 0;
    int version_ = 12;
    bool kerning_ = false;
    bool smallText_ = false;
    bool floatAdvances_ = false;
};

} // namespace coreplayer
