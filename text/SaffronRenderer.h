#pragma once
// Drawing glyphs of embedded fonts with anti-aliasing for readability: each
// glyph's position is snapped to the grid its grid-fit type asks for, its
// distance-field record is found in (or added to) the distance-field cache,
// its image is found in (or rendered into) the image cache, and the image
// is blended into the target in the text colour.
#include <cstdint>
#include <functional>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"
#include "text/DistanceField.h"
#include "text/Saffron.h"

namespace coreplayer {

struct GlyphPlacementRequest {
    float x = 0, y = 0;  // glyph origin in device pixels (y down)
    float size = 12;     // em size in pixels at scale 1
    int32_t dpi = 72;
    float xScale = 1, yScale = 1;
    float rotation = 0;  // radians, counter-clockwise as seen
    int32_t mode = 0;    // 0 grey, 1 horizontal sub-pixel
    int32_t gridFit = 0; // 0 none, 1 pixel, 2 sub-pixel, 3 automatic hinting
    float outsideCutoff = -0.56f, insideCutoff = 0.5f;
    int32_t lcdFilter = 0;
    float lcdFilterStrength = 0.5f;
};

struct GlyphPlacement {
    int32_t originX = 0, originY = 0;  // the image's top-left pixel
    int32_t width = 0, height = 0;
    GlyphRenderParams params;
    uint32_t record[12] = {};  // placement words kept in the image
};

// Places a glyph of the record at the request: the image box (which holds
// the outline with its coverage band) and the transform into it. newContent
// is true for content of SWF 9 and later, whose samples sit at pixel
// centres.
void placeGlyph(const GlyphPlacementRequest& request, const ImplicitGlyph& header, bool newContent,
                GlyphPlacement& out);

// Snaps a glyph origin (device pixels) by the grid-fit type when the text
// is at a multiple of 90 degrees.
void snapGlyphPosition(float& x, float& y, int32_t gridFit, float rotation);

// The CSM row for text of that colour at a pixel size: the table's rows for
// dark or light text (the other kind, else the default row, when it has
// none), interpolated and moved by the object's thickness and sharpness.
CSMSettingsRow chooseCSMRow(const Saffron& saffron, const CSMTable* table, const MovieTextRendering* movie,
                            const TextRenderSettings& settings, float pixelSize, uint32_t argb);

struct SaffronGlyph {
    uint32_t fontKey = 0;
    uint16_t charCode = 0;
    float x = 0, y = 0;        // pen on the baseline, target pixels
    float heightTwips = 240;   // the font height in text units
    float xScale = 1, yScale = 1;  // device pixels per text pixel
    float rotation = 0;
    int32_t gridFit = 1;
    CSMSettingsRow row;        // with its adjusted cutoffs
    int32_t contentVersion = 10, rootVersion = 10;
};

// Draws one glyph in argb over target within clip (target pixels); false
// when nothing was drawn (no outline, fewer than two segments, an image of
// 1024 pixels or more). outline builds the glyph's outline on a cache miss.
bool drawSaffronGlyph(Saffron& saffron, const SaffronGlyph& glyph, const std::function<bool(GlyphOutline&)>& outline,
                      uint32_t argb, const SurfacePixels& target, const SRECT& clip);

// The same glyph's coverage image handed to use instead, with the target
// pixel of its top left corner and the words that identify the image (the
// same words, the same pixels); false as for drawSaffronGlyph.
using SaffronImageUse = std::function<void(const GlyphImage& image, int32_t x, int32_t y, const uint32_t key[11])>;
bool placeSaffronGlyph(Saffron& saffron, const SaffronGlyph& glyph, const std::function<bool(GlyphOutline&)>& outline,
                       const SaffronImageUse& use);

// Blends 8-bit coverage at (x, y) in argb over the target within clip.
void blendGlyphCoverage(const GlyphImage& image, int32_t x, int32_t y, uint32_t argb, const SurfacePixels& target,
                        const SRECT& clip);

}  // namespace coreplayer
