#pragma once
// Draws a text field into a plain premultiplied ARGB buffer: background,
// border, the visible lines of its device-font text, underlines and the
// selection. Layout is in device pixels (the field's device scale is the
// drawing scale), so glyphs are rasterised at the size they are seen.
#include <cstdint>

#include "render/bitmap/SurfacePixels.h"
#include "text/DeviceFonts.h"
#include "text/RichEdit.h"

namespace coreplayer {

struct TextPaintOptions {
    bool antialias = true;
    // The device point at the buffer's pixel (0, 0).
    int32_t originX = 0;
    int32_t originY = 0;
    bool showSelection = false;
    uint32_t selectionColor = 0xff000000u;
    // A caret at the selection end when the selection is empty.
    bool showCaret = false;
};

void paintRichEdit(RichEdit& edit, DeviceFontDevice& device, const SurfacePixels& target, const TextPaintOptions& options);

// Blends one FreeType glyph of the face at the pixel size, pen at (x, y)
// device units with the baseline at y, into the buffer (origin at 0, 0),
// clipped to clip; exposed for the glyph tests.
void paintGlyph(FT_Face face, double pixelSize, char32_t code, double x, double y, uint32_t argb, bool antialias,
                const SurfacePixels& target, const SRECT& clip);

}  // namespace coreplayer
