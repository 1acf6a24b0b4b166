#pragma once
// The distance-field glyph rasteriser: a glyph outline is normalised once
// into a self-contained record (ImplicitGlyph, kept by the distance-field
// cache), and each rendering maps it into image pixels, flattens its curves
// and fills a float buffer with signed distances to the outline within a
// band, which two cutoffs turn into coverage. Coordinates grow to the right
// and downwards throughout (outline, record and image rows alike).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

enum : uint32_t { kGlyphMoveTo = 0, kGlyphLineTo = 1, kGlyphCurveTo = 2 };

// One step of an outline: for a curve (x, y) is the end point and (cx, cy)
// the control point.
struct GlyphSegment {
    uint32_t type;
    float x, y, cx, cy;
};

// A glyph in a 1024-unit em square, y down from the baseline.
struct GlyphOutline {
    int32_t kind = 0;  // 0 filled outline, 1 stroked centre line
    float strokeWidth = 0;
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    float unitsPerEm = 1024;
    int32_t glyphCode = 0;
    int32_t contourCount = 0;
    std::vector<GlyphSegment> segments;
    // Packed alignment-zone values: x1, y1, x2, y2, then the flags byte
    // (bit 0 x zones, bit 1 y zones) and three more hint bytes.
    uint16_t hintZones[4] = {0, 0, 0, 0};
    uint8_t hintFlags[4] = {0, 0, 0, 0};
};

// The normalised glyph: one heap block, the header then the segments, the
// glyph centred in the unit square with its larger side 1/1.4 of it.
struct ImplicitGlyph {
    static constexpr uint32_t kMagic = 0x494D5031u;
    uint32_t magic;
    uint32_t totalSize;  // 80 + 20 x segmentCount
    uint32_t segmentOffset;
    uint32_t segmentCount;
    uint32_t glyphCode;
    float scale;
    float emSize;
    int32_t kind;
    float strokeWidth;
    float offsetX, offsetY;
    float xMin, yMin, xMax, yMax;
    float zoneX1, zoneY1, zoneX2, zoneY2;
    uint32_t zoneFlags;
    const GlyphSegment* segments() const
    {
        return reinterpret_cast<const GlyphSegment*>(reinterpret_cast<const uint8_t*>(this) + segmentOffset);
    }
};
static_assert(sizeof(ImplicitGlyph) == 80, "the record header is 80 bytes");
static_assert(sizeof(GlyphSegment) == 20, "a segment is 20 bytes");

// One image request: normalised glyph units to image pixels, the mode
// (0 grey, 1 and 2 horizontal sub-pixel, 3 and 4 vertical sub-pixel), the
// cutoffs in pixels and the sub-pixel fringe filter.
struct GlyphRenderParams {
    float xx = 1, xy = 0, tx = 0;
    float yx = 0, yy = 1, ty = 0;
    int32_t mode = 0;
    int32_t hintMode = 0;
    float outsideCutoff = -0.56f;
    float insideCutoff = 0.5f;
    int32_t lcdFilter = 0;
    float lcdFilterStrength = 0.5f;
    float hintParam = 0;
};

// A rendered glyph: 8-bit coverage (format 0) or 32-bit sub-pixel words
// (format 1), rows top to bottom, and the placement words after the header.
struct GlyphImage {
    uint16_t format;
    uint16_t width;
    uint16_t height;
    uint16_t extraCount;
    uint32_t* extra;
    uint8_t* pixels;
    uint32_t refCount;
    size_t byteSize() const { return size_t(width) * height * (format ? 4 : 1) + 4u * extraCount + 20; }
};

// Packed hint numbers: sign bit, 5-bit exponent, 10-bit mantissa.
uint16_t packHintNumber(float value);
float unpackHintNumber(uint16_t packed);

// A new record for the outline (null for none); free it with
// freeImplicitGlyph.
ImplicitGlyph* buildImplicitGlyph(const GlyphOutline* outline);
void freeImplicitGlyph(ImplicitGlyph* glyph);
// Only the header (scale, em size, offsets, bounds, zones), no segments.
void measureImplicitGlyph(const GlyphOutline& outline, ImplicitGlyph& header);

GlyphImage* newGlyphImage(int format, int width, int height, int extraCount);
void releaseGlyphImage(GlyphImage* image);
// Drops one reference, freeing the image at zero.
void releaseGlyphImageReference(GlyphImage* image);

// Clears the image and renders the glyph into it at the request.
void renderGlyphImage(const ImplicitGlyph* glyph, const GlyphRenderParams& params, GlyphImage& image);
// The run-skip pass of 32-bit images: each empty pixel's alpha counts the
// empty pixels after it (255: no painted pixel follows), painted pixels
// get alpha 0.
void encodeRunSkipAlpha(GlyphImage& image);

// The signed distance field of the glyph with its unit square spanning
// min(columns, rows) samples, cutoffs at plus and minus radius (shape
// analysis); all zeros for no glyph.
void renderCoarseField(const ImplicitGlyph* glyph, float radius, float* values, int columns, int rows);

}  // namespace coreplayer
