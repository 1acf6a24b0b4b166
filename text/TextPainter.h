#pragma once
// Draws a text field into a plain premultiplied ARGB buffer: background,
// border, the visible lines of its text, underlines, the selection and the
// caret. Device text lays out in device pixels (the field's device scale is
// the drawing scale), so glyphs are rasterised at the size they are seen;
// a field in embedded fonts lays out in twips and is drawn at its scale.
#include <cstdint>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/ColorTransform.h"
#include "text/DeviceFonts.h"
#include "text/RichEdit.h"

namespace coreplayer {

struct TextPaintOptions {
    bool antialias = true;
    // The device point at the buffer's pixel (0, 0): a fraction places the
    // buffer's pixels on a grid the field's device units do not start on.
    double originX = 0;
    double originY = 0;
    bool showSelection = false;
    uint32_t selectionColor = 0xff000000u;
    // A caret at the selection end when the selection is empty.
    bool showCaret = false;
    // Every colour the field is drawn in goes through it first (see
    // transformTextColour).
    const ColorTransform* colorTransform = nullptr;
};

// The straight colour argb through the transform (each channel
// multiplier x channel / 256 + offset, rounded down and kept within 0..255);
// argb itself without one or for an identity.
uint32_t transformTextColour(const ColorTransform* transform, uint32_t argb);

// A run of glyphs of one format and colour on one line: each glyph's code
// and pen x in target pixels, on the baseline y.
struct GlyphRun {
    const char32_t* codes = nullptr;
    const double* xs = nullptr;
    int count = 0;
    double y = 0;
    uint32_t argb = 0;
    bool antialias = true;
};

// Draws the glyphs of a field: select takes each character's format, draw
// puts one glyph with its pen at (x, y) target pixels (y the baseline).
// A drawer that takes runs is handed each line's glyphs of one format and
// colour together (select is then called only when the format changes, and
// a run is over before the next select).
class GlyphDrawer {
public:
    virtual ~GlyphDrawer() = default;
    virtual void select(const ECharFormat& format) = 0;
    virtual void draw(char32_t code, double x, double y, uint32_t argb, bool antialias, const SurfacePixels& target,
                      const SRECT& clip) = 0;
    virtual bool takesRuns() const { return false; }
    // Where the selected format's glyphs start from a pen at v (layout
    // units, field space): v itself unless the font places its glyphs on
    // whole pixels.
    virtual double penStart(double v) const { return v; }
    virtual void drawRun(const GlyphRun& run, const SurfacePixels& target, const SRECT& clip)
    {
        for (int i = 0; i < run.count; ++i)
            draw(run.codes[i], run.xs[i], run.y, run.argb, run.antialias, target, clip);
    }
};

void paintRichEdit(RichEdit& edit, GlyphDrawer& glyphs, const SurfacePixels& target, const TextPaintOptions& options);
// The same with the device fonts' glyphs.
void paintRichEdit(RichEdit& edit, DeviceFontDevice& device, const SurfacePixels& target, const TextPaintOptions& options);

// Blends one FreeType glyph of the face at the pixel size, pen at (x, y)
// device units with the baseline at y, into the buffer (origin at 0, 0),
// clipped to clip; exposed for the glyph tests.
void paintGlyph(FT_Face face, double pixelSize, char32_t code, double x, double y, uint32_t argb, bool antialias,
                const SurfacePixels& target, const SRECT& clip);

}  // namespace coreplayer
