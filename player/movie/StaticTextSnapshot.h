#pragma once
// The static text children of a clip as a text snapshot sees them: their
// characters in one text, and the glyphs as drawn in the clip's space, for
// hit tests and run descriptions. Both script worlds' TextSnapshot classes
// use these.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace coreplayer {

struct CharacterDef;
struct FontTables;
struct SObject;
struct StaticGlyph;

// One static text child: the child at `depth`, its characters from `start`
// of the snapshot's text, `count` of them; `lineStarts` are the positions
// inside the run where a new line begins.
struct StaticTextRun {
    int32_t depth = 0;
    size_t start = 0, count = 0;
    std::vector<size_t> lineStarts;
};

// The static text children of clip in child order, their characters
// appended to text.
std::vector<StaticTextRun> staticTextRunsOf(SObject& clip, std::u16string& text);

// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.
struct GlyphMap {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    void map(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    // This map after first.
    GlyphMap after(const GlyphMap& f) const {
        return {a * f.a + c * f.b, b * f.a + d * f.b, a * f.c + c * f.d, b * f.c + d * f.d, a * f.tx + c * f.ty + tx,
                b * f.tx + d * f.ty + ty};
    }
    bool invert(GlyphMap& out) const;
};

// One character of a run's static text as drawn: its glyph, font and the
// map from the font's em units to the clip's twips.
struct PlacedStaticGlyph {
    const StaticGlyph* glyph;
    CharacterDef* font;
    const FontTables* layout;
    GlyphMap toClip;
    size_t index; // in the snapshot's text
    // The layout box in em units (advance wide, ascent over the baseline
    // to descent under it); false for fonts without layout.
    bool box(double& x0, double& y0, double& x1, double& y1) const;
};

// Walks the characters of every run whose static text is still clip's
// child at its depth, in run order; f answers false to stop.
void forEachPlacedStaticGlyph(SObject& clip, const std::vector<StaticTextRun>& runs,
                              const std::function<bool(const PlacedStaticGlyph&)>& f);

// The character whose layout box holds the point (pixels in the clip's
// space), else, within maxDistance pixels (none for 0 or NaN, no limit from
// 32767 twips on), the one whose box centre is nearest; -1 when none.
int32_t hitTestStaticTextNearPos(SObject& clip, const std::vector<StaticTextRun>& runs, double x, double y,
                                 double maxDistance);

// The description of one character for getTextRunInfo.
struct StaticGlyphInfo {
    std::string font;
    double color = 0, index = 0, height = 0;
    double matrix[6] = {};      // a, b, c, d (per 1024 em units), tx, ty (pixels)
    bool hasCorners = false;
    double corners[4][2] = {};  // the layout box's corners in the clip's pixels
};

// The descriptions of the characters from..to (inclusive), in order.
void forEachStaticGlyphInfo(SObject& clip, const std::vector<StaticTextRun>& runs, size_t from, size_t to,
                            const std::function<void(const StaticGlyphInfo&)>& f);

} // namespace coreplayer
