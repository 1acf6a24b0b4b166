/*
 * Turns glyph outlines into single-block records, and those records into coverage images or raw
 * distance fields. Both renderers map a record's segments, flatten the curves, let fillDistances
 * write nearness to the outline as values of zero or below, and for filled glyphs let applyWinding
 * turn the inside positive. The winding must come last, because the distance pass compares values
 * on the assumption that none is positive. Records and images are malloc blocks with their data
 * behind the header, so each is released by one free and never piece by piece.
 */
#include "text/DistanceField.h"

#include "text/AutoHinter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

// frexp yields a fraction in [0.5, 1), so the top mantissa bit is stored explicitly. For 3.0 =
// 0.75 x 2^2 the exponent field is 18 and the mantissa 768, packed as 0x4b00, which unpacks to
// exactly 3. Further fraction bits are cut off.
uint16_t packHintNumber(float value)
{
    if (value == 0 || !std::isfinite(value))
        return 0;
    int p = 0;
    const float a = std::frexp(std::fabs(value), &p);
    // The exponent field holds -16 to 15. Magnitudes of 32768 and up, or below 2^-17, become 0
    // instead of spilling into the sign bit or wrapping.
    if (p + 16 < 0 || p + 16 >= 32)
        return 0;
    return uint16_t((value < 0 ? 0x8000u : 0u) | uint32_t(p + 16) << 10 | (uint32_t(a * 1024) & 0x3ffu));
}

float unpackHintNumber(uint16_t packed)
{
    const float m = float(packed & 0x3ff) / 1024.0f;
    const float v = std::ldexp(m, int(packed >> 10 & 0x1f) - 16);
    return packed & 0x8000 ? -v : v;
}

void measureImplicitGlyph(const GlyphOutline& o, ImplicitGlyph& h)
{
    std::memset(&h, 0, sizeof h);
    h.magic = ImplicitGlyph::kMagic;
    h.segmentOffset = sizeof(ImplicitGlyph);
    h.segmentCount = uint32_t(o.segments.size());
    h.totalSize = uint32_t(sizeof(ImplicitGlyph) + sizeof(GlyphSegment) * o.segments.size());
    h.glyphCode = uint32_t(o.glyphCode);
    h.kind = o.kind;
    const float half = o.kind == 1 ? o.strokeWidth / 2 : 0;
    const float x0 = o.xMin - half, y0 = o.yMin - half, x1 = o.xMax + half, y1 = o.yMax + half;
    const float w = x1 - x0, ht = y1 - y0, larger = std::max(w, ht);
    // The margin leaves room around the ink for the distance band. A filled box of 700 x 1000 gets
    // side 1400, so it spans 0.25 to 0.75 across and about 0.143 to 0.857 down. An empty box falls
    // back to 1.4 to keep the scale finite.
    const float side = larger > 0 ? 1.4f * larger : 1.4f;
    const float s = 1 / side;
    h.scale = s;
    h.emSize = s * o.unitsPerEm;
    h.offsetX = s * ((side - w) / 2 - x0);
    h.offsetY = s * ((side - ht) / 2 - y0);
    h.xMin = o.xMin * s + h.offsetX;
    h.yMin = o.yMin * s + h.offsetY;
    h.xMax = o.xMax * s + h.offsetX;
    h.yMax = o.yMax * s + h.offsetY;
    if (o.kind == 1) {
        h.strokeWidth = s * o.strokeWidth;
        // The offsets were derived from the box already widened by the stroke, while these bounds
        // still follow the centre line; half the scaled width on each side makes them enclose the
        // ink.
        h.xMin -= h.strokeWidth / 2, h.yMin -= h.strokeWidth / 2;
        h.xMax += h.strokeWidth / 2, h.yMax += h.strokeWidth / 2;
    }
    // Zones are unpacked but not scaled, so unlike the bounds above they stay in the units of the
    // outline.
    h.zoneX1 = unpackHintNumber(o.hintZones[0]);
    h.zoneY1 = unpackHintNumber(o.hintZones[1]);
    h.zoneX2 = unpackHintNumber(o.hintZones[2]);
    h.zoneY2 = unpackHintNumber(o.hintZones[3]);
    h.zoneFlags = uint32_t(o.hintFlags[0]) | uint32_t(o.hintFlags[1]) << 8 | uint32_t(o.hintFlags[2]) << 16 |
                  uint32_t(o.hintFlags[3]) << 24;
}

// The caller owns the result. Failure to allocate throws, so null means only that there was no
// outline; an outline without segments still gives a valid record of header size.
ImplicitGlyph* buildImplicitGlyph(const GlyphOutline* outline)
{
    if (!outline)
        return nullptr;
    ImplicitGlyph header;
    measureImplicitGlyph(*outline, header);
    void* block = std::malloc(header.totalSize);
    if (!block)
        throw std::bad_alloc();
    auto* g = static_cast<ImplicitGlyph*>(block);
    *g = header;
    auto* out = reinterpret_cast<GlyphSegment*>(static_cast<uint8_t*>(block) + header.segmentOffset);
    const float s = header.scale;
    for (size_t i = 0; i < outline->segments.size(); ++i) {
        const GlyphSegment& in = outline->segments[i];
        out[i] = GlyphSegment{in.type, in.x * s + header.offsetX, in.y * s + header.offsetY,
                              in.cx * s + header.offsetX, in.cy * s + header.offsetY};
    }
    return g;
}

void freeImplicitGlyph(ImplicitGlyph* glyph) { std::free(glyph); }

// Sizes are clamped to what the 16-bit fields can hold, so the returned image may be smaller than
// asked and callers should read its own width and height. The extra words are zeroed but the
// pixels are not; renderGlyphImage clears those.
GlyphImage* newGlyphImage(int format, int width, int height, int extraCount)
{
    width = std::clamp(width, 0, 0xffff);
    height = std::clamp(height, 0, 0xffff);
    extraCount = std::clamp(extraCount, 0, 0xffff);
    const size_t pixelBytes = size_t(width) * size_t(height) * (format ? 4 : 1);
    void* block = std::malloc(sizeof(GlyphImage) + 4 * size_t(extraCount) + pixelBytes);
    if (!block)
        throw std::bad_alloc();
    auto* image = static_cast<GlyphImage*>(block);
    image->format = uint16_t(format ? 1 : 0);
    image->width = uint16_t(width);
    image->height = uint16_t(height);
    image->extraCount = uint16_t(extraCount);
    uint8_t* after = static_cast<uint8_t*>(block) + sizeof(GlyphImage);
    image->extra = extraCount ? reinterpret_cast<uint32_t*>(after) : nullptr;
    if (image->extra)
        std::memset(image->extra, 0, 4 * size_t(extraCount));
    // The extra words go before the pixels, which keeps the pixels aligned for access as 32-bit
    // words.
    image->pixels = after + 4 * size_t(extraCount);
    // A new image counts no holder; whoever keeps it raises the count.
    image->refCount = 0;
    return image;
}

// Frees whatever the count says, so it suits only an image that nobody else holds.
void releaseGlyphImage(GlyphImage* image) { std::free(image); }

// A count of 0 is treated like 1, so an image that was never referenced is freed as well. From 2
// the count drops to 1 and the image stays.
void releaseGlyphImageReference(GlyphImage* image)
{
    if (image && (image->refCount <= 1 ? (image->refCount = 0, true) : (--image->refCount, false)))
        releaseGlyphImage(image);
}

namespace {

struct FlatPoint {
    uint32_t type;  // move or line
    float x, y;
};

// The sampling grid: step is the distance between samples in image pixels and per its inverse,
// samples per pixel. Sample (i, j) lies at (i * stepX, j * stepY), with no half-sample offset.
struct FieldGeometry {
    int columns, rows;
    float stepX, stepY, perX, perY;
};

// The glyph's segments mapped into image pixels.
void mapGlyph(const ImplicitGlyph& g, const GlyphRenderParams& p, std::vector<GlyphSegment>& out)
{
    const GlyphSegment* seg = g.segments();
    out.resize(g.segmentCount);
    for (uint32_t i = 0; i < g.segmentCount; ++i) {
        const GlyphSegment& s = seg[i];
        out[i] = GlyphSegment{s.type, p.tx + p.xx * s.x + p.xy * s.y, p.ty + p.yx * s.x + p.yy * s.y,
                              p.tx + p.xx * s.cx + p.xy * s.cy, p.ty + p.yx * s.cx + p.yy * s.cy};
    }
}

// The mapped glyph with its curves flattened: a curve becomes n pieces, n
// growing with the square root of its bulge.
void flattenGlyph(const std::vector<GlyphSegment>& seg, int32_t kind, std::vector<FlatPoint>& out)
{
    out.clear();
    out.reserve(seg.size() * 2);
    float px = 0, py = 0, startX = 0, startY = 0;
    // Filled contours are closed: an open one gets its closing edge, as a
    // fill would, so that the winding stays balanced on every row.
    auto close = [&] {
        // A contour that is only a move gets no edge. The test needs px, py to be still at the old
        // contour's last point, so it runs before they are updated.
        if (!out.empty() && out.back().type == kGlyphLineTo && (px != startX || py != startY))
            out.push_back({kGlyphLineTo, startX, startY});
    };
    for (const GlyphSegment& s : seg) {
        const float x = s.x, y = s.y;
        if (s.type == kGlyphMoveTo && kind == 0) {
            close();
            startX = x, startY = y;
        }
        if (s.type == kGlyphCurveTo) {
            const float cx = s.cx, cy = s.cy;
            // The bulge is the control point's distance from the middle of the chord. At 5 pixels
            // the root is 5 and the curve gets 6 pieces; at 0.1 it is about 0.7 and one straight
            // line does. The cap limits a huge curve to 2237 pieces.
            const float bulge = std::hypot(cx - (px + x) / 2, cy - (py + y) / 2);
            const int n = int(std::floor(std::sqrt(5 * std::min(bulge, 1e6f)))) + 1;
            if (n == 2) {
                // With two pieces the only inner point is the curve at t = 1/2, which has this
                // short form.
                out.push_back({kGlyphLineTo, (px + 2 * cx + x) / 4, (py + 2 * cy + y) / 4});
            } else if (n >= 3) {
                for (int k = 1; k < n; ++k) {
                    const float t = float(k) / float(n), u = 1 - t;
                    out.push_back({kGlyphLineTo, u * u * px + 2 * u * t * cx + t * t * x,
                                   u * u * py + 2 * u * t * cy + t * t * y});
                }
            }
            out.push_back({kGlyphLineTo, x, y});
        } else {
            out.push_back({s.type == kGlyphMoveTo ? kGlyphMoveTo : kGlyphLineTo, x, y});
        }
        px = x, py = y;
    }
    if (kind == 0)
        close();
}

// Minus the distance to the nearest segment within the band R, -1000 for
// samples outside every band.
void fillDistances(const std::vector<FlatPoint>& pts, float R, const FieldGeometry& f, float* values)
{
    std::fill(values, values + size_t(f.columns) * size_t(f.rows), -1000.0f);
    if (!(R > 0) || pts.empty())
        return;
    auto firstIndex = [](float at, float step) { return std::max(0.0f, std::ceil(at / step)); };
    auto lastIndex = [](float at, float step, int count) { return std::min(float(count - 1), std::floor(at / step)); };
    // Covers the round area about an end point, which also gives strokes round caps and joins.
    // Corners of the scanned square can lie beyond R, but as R reaches both cutoffs they map to
    // the same 0 or 255 as an untouched sample.
    auto endPoint = [&](float px, float py) {
        const float i0 = firstIndex(px - R, f.stepX), i1 = lastIndex(px + R, f.stepX, f.columns);
        const float j0 = firstIndex(py - R, f.stepY), j1 = lastIndex(py + R, f.stepY, f.rows);
        for (int j = int(j0); j <= int(j1); ++j) {
            const float dy = float(j) * f.stepY - py;
            float* row = values + size_t(j) * size_t(f.columns);
            for (int i = int(i0); i <= int(i1); ++i) {
                const float dx = float(i) * f.stepX - px, d2 = dx * dx + dy * dy;
                // Comparing squares works because no value is positive yet, and it saves the root
                // for samples that do not get nearer.
                if (d2 < row[i] * row[i])
                    row[i] = -std::sqrt(d2);
            }
        }
    };
    for (size_t n = 1; n < pts.size(); ++n) {
        if (pts[n].type != kGlyphLineTo)
            continue;
        const float x0 = pts[n - 1].x, y0 = pts[n - 1].y, x1 = pts[n].x, y1 = pts[n].y;
        const float dx = x1 - x0, dy = y1 - y0, L = std::sqrt(dx * dx + dy * dy);
        // A segment without length has no direction to project on, so only its end points are
        // drawn; in a stroked glyph it leaves a dot.
        if (L > 0 && std::isfinite(L)) {
            const float ux = dx / L, uy = dy / L;
            const float i0 = firstIndex(std::min(x0, x1) - R, f.stepX);
            const float i1 = lastIndex(std::max(x0, x1) + R, f.stepX, f.columns);
            const float j0 = firstIndex(std::min(y0, y1) - R, f.stepY);
            const float j1 = lastIndex(std::max(y0, y1) + R, f.stepY, f.rows);
            for (int j = int(j0); j <= int(j1); ++j) {
                const float sy = float(j) * f.stepY - y0;
                float* row = values + size_t(j) * size_t(f.columns);
                for (int i = int(i0); i <= int(i1); ++i) {
                    const float sx = float(i) * f.stepX - x0;
                    const float t = sx * ux + sy * uy;
                    // Samples beside the segment's ends belong to endPoint. For a segment from (0,
                    // 0) to (10, 0), sample (4, 2) has t = 4 and gets -2 here, while (13, 4) has t
                    // = 13 and gets -5 from the end point if R allows.
                    if (t < 0 || t > L)
                        continue;
                    const float perp = std::fabs(sx * uy - sy * ux);
                    if (perp <= R && -perp > row[i])
                        row[i] = -perp;
                }
            }
        }
        endPoint(x0, y0);
        endPoint(x1, y1);
    }
}

// Flips the sign of the samples inside the outline (non-zero winding).
void applyWinding(const std::vector<FlatPoint>& pts, const FieldGeometry& f, float* values)
{
    // Each cell holds the change of winding at that column, modulo 256, so that adding 0xff counts
    // as minus one. Summing along the row gives the winding at each sample.
    std::vector<uint8_t> counts(size_t(f.columns) * size_t(f.rows), 0);
    // A point exactly on a sample row would be met by both segments it
    // joins; lowering it a little counts it once.
    auto sampleY = [&](float y) {
        const float v = y * f.perY;
        return std::fabs(v - std::nearbyint(v)) < 1e-8f ? v - 0.001f : v;
    };
    for (size_t n = 1; n < pts.size(); ++n) {
        if (pts[n].type != kGlyphLineTo)
            continue;
        const float x0 = pts[n - 1].x * f.perX, x1 = pts[n].x * f.perX;
        const float y0 = sampleY(pts[n - 1].y), y1 = sampleY(pts[n].y);
        // A level segment crosses no row. One wholly above the grid must be dropped here: from
        // -0.8 to -0.2, int() would truncate the upper end to 0 and count row 0.
        if (y0 == y1 || (y0 < 0 && y1 < 0))
            continue;
        const float lo = std::min(y0, y1), hi = std::max(y0, y1);
        const uint8_t step = y1 > y0 ? 1 : 0xff;
        // Rows above lo up to and including hi are crossed. Segments from 2 to 5 and 5 to 8 have
        // their ends lowered to 1.999, 4.999 and 7.999, so they take rows 2 to 4 and 5 to 7 with
        // no row counted twice.
        const int k0 = lo < 0 ? 0 : int(lo) + 1;
        const int k1 = std::min(int(hi), f.rows - 1);
        for (int k = k0; k <= k1; ++k) {
            const float x = x0 + (float(k) - y0) * (x1 - x0) / (y1 - y0);
            // A crossing left of the buffer winds the whole row.
            const float col = std::floor(x) + 1;
            // A crossing at x = 2.3 changes the winding from column 3 on. One past the right edge
            // affects no sample, and the negated test also drops a NaN.
            if (!(col < float(f.columns)))
                continue;
            const int c = col < 0 ? 0 : int(col);
            uint8_t& cell = counts[size_t(k) * size_t(f.columns) + size_t(c)];
            cell = uint8_t(cell + step);
        }
    }
    for (int j = 0; j < f.rows; ++j) {
        uint8_t sum = 0;
        const size_t at = size_t(j) * size_t(f.columns);
        for (int i = 0; i < f.columns; ++i) {
            sum = uint8_t(sum + counts[at + size_t(i)]);
            // Samples deep inside go from -1000 to 1000 and so come out fully covered.
            if (sum)
                values[at + size_t(i)] = -values[at + size_t(i)];
        }
    }
}

// Maps a signed distance linearly from the outer cutoff (0) to the inner one (255). With -0.56 and
// 0.5 a sample on the outline gives 0.56 / 1.06 * 255 = 134.7, thus 134 truncated or 135 rounded.
// Equal cutoffs make a hard step, and k is then not used.
struct CoverageMap {
    float c, d, k;
    CoverageMap(float outside, float inside) : c(outside), d(inside), k(inside != outside ? 1 / (inside - outside) : 0) {}
    uint32_t operator()(float v, bool round) const
    {
        if (v < c)
            return 0;
        if (v >= d)
            return 255;
        const float x = (v - c) * k * 255;
        return uint32_t(std::clamp(round ? std::nearbyint(x) : std::trunc(x), 0.0f, 255.0f));
    }
};

// Green takes the sample at the pixel's own position, blue the one a third to the right and red
// the one a third to the left, which is the previous pixel's last sample held in carry. The first
// pixel's red is 0.
void subpixelRow(const float* s, int width, const CoverageMap& cov, const GlyphRenderParams& p, uint32_t* out)
{
    static const struct Luma {
        uint8_t r[256], g[256], b[256];
        Luma()
        {
            for (int i = 0; i < 256; ++i) {
                r[i] = uint8_t(std::floor(0.299 * i));
                g[i] = uint8_t(std::floor(0.587 * i));
                b[i] = uint8_t(std::floor(0.114 * i));
            }
        }
    } luma;
    // The largest total deviation from the luma that a pixel may keep: a strength of 0.5 allows
    // 32, a strength of 1 leaves grey.
    const int budget = int((1 - p.lcdFilterStrength) * 64);
    uint32_t carry = 0;
    for (int i = 0; i < width; ++i) {
        const float s0 = s[3 * i], s1 = s[3 * i + 1], s2 = s[3 * i + 2];
        // Empty pixels must be zero in all 32 bits, as encodeRunSkipAlpha recognises them by their
        // alpha; the other branches set alpha to 255.
        if (carry == 0 && s0 < cov.c && s1 < cov.c) {
            out[i] = 0;
        } else if (carry == 255 && s0 > cov.d && s1 > cov.d) {
            out[i] = 0xffffffffu;
        } else {
            int R = int(carry), G = int(cov(s0, true)), B = int(cov(s1, true));
            // Equal channels are left alone, since the floored luma tables would darken them
            // slightly: 255 gives 76 + 149 + 29 = 254. Pure red has Y = 76 and E = 331, so a
            // budget of 32 pulls it to 93, 69, 69.
            if (p.lcdFilter && !(R == G && G == B)) {
                const int Y = luma.r[R] + luma.g[G] + luma.b[B];
                const int E = std::abs(R - Y) + std::abs(G - Y) + std::abs(B - Y);
                if (E > budget) {
                    R = Y + budget * (R - Y) / E;
                    G = Y + budget * (G - Y) / E;
                    B = Y + budget * (B - Y) / E;
                }
            }
            out[i] = 0xff000000u | uint32_t(R) << 16 | uint32_t(G) << 8 | uint32_t(B);
        }
        carry = cov(s2, true);
    }
}

}  // namespace

// The image is cleared before any check, so every early return leaves it blank. The mode must suit
// the format: 0 goes with 8-bit images and 1 with 32-bit ones, while other modes draw nothing.
void renderGlyphImage(const ImplicitGlyph* glyph, const GlyphRenderParams& p, GlyphImage& image)
{
    const size_t pixelCount = size_t(image.width) * image.height;
    std::memset(image.pixels, 0, pixelCount * (image.format ? 4 : 1));
    if (!image.width || !image.height || !glyph || glyph->magic != ImplicitGlyph::kMagic || p.mode < 0 ||
        p.mode > 4)
        return;
    FieldGeometry f{image.width, image.height, 1, 1, 1, 1};
    if (p.mode == 1 || p.mode == 2)
        f = FieldGeometry{3 * image.width, image.height, 1.0f / 3, 1, 3, 1};
    else if (p.mode == 3 || p.mode == 4)
        f = FieldGeometry{image.width, 3 * image.height, 1, 1.0f / 3, 1, 3};
    // Only grey and horizontal sub-pixel images have a pixel conversion.
    if (p.mode > 1 || (p.mode == 1) != (image.format == 1))
        return;
    std::vector<GlyphSegment> mapped;
    mapGlyph(*glyph, p, mapped);
    // Filled glyphs may be hinted automatically; a glyph the hinter cannot
    // take renders nothing. Stroked glyphs are drawn as they are.
    if (p.hintMode == 3 && glyph->kind == 0 && !autoHintOutline(mapped, p.hintParam))
        return;
    std::vector<FlatPoint> pts;
    flattenGlyph(mapped, glyph->kind, pts);
    float c = p.outsideCutoff, d = p.insideCutoff;
    if (glyph->kind == 1) {
        const bool pureScale = p.xy == 0 && p.yx == 0 && p.xx == p.yy;
        // A transform that is no plain scale has no single factor for the width, so the root of
        // its area factor stands in.
        const float w = glyph->strokeWidth * (pureScale ? p.xx : std::sqrt(std::fabs(p.xx * p.yy - p.xy * p.yx)));
        // Distances to the centre line measure the stroke's edge once the
        // cutoffs move in by half its width; the band grows to match.
        c -= w / 2, d -= w / 2;
    }
    const float R = std::max(std::fabs(c), std::fabs(d));
    std::vector<float> values(size_t(f.columns) * size_t(f.rows));
    fillDistances(pts, R, f, values.data());
    // Strokes skip this: their samples stay at zero or below, and the shifted cutoffs alone decide
    // what is inside.
    if (glyph->kind == 0)
        applyWinding(pts, f, values.data());
    const CoverageMap cov(c, d);
    if (p.mode == 0) {
        for (size_t n = 0; n < pixelCount; ++n)
            image.pixels[n] = uint8_t(cov(values[n], false));
        return;
    }
    auto* words = reinterpret_cast<uint32_t*>(image.pixels);
    for (int j = 0; j < image.height; ++j)
        subpixelRow(values.data() + size_t(j) * size_t(f.columns), image.width, cov, p,
                    words + size_t(j) * image.width);
}

// Works from right to left so that each empty pixel knows its distance to the next painted one. A
// row of painted, empty, empty, painted, empty gets alphas 0, 1, 0, 0, 255. Run it once per
// rendering, because afterwards alpha 0 no longer means empty.
void encodeRunSkipAlpha(GlyphImage& image)
{
    if (image.format != 1)
        return;
    auto* words = reinterpret_cast<uint32_t*>(image.pixels);
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = words + size_t(y) * image.width;
        uint32_t j = 255;
        for (int x = image.width - 1; x >= 0; --x) {
            if (!(row[x] >> 24)) {
                row[x] = (row[x] & 0xffffffu) | j << 24;
                j = std::min<uint32_t>(j + 1, 255);
            } else {
                row[x] &= 0xffffffu;
                j = 0;
            }
        }
    }
}

// The caller provides columns x rows floats. Distances come out raw, positive inside and without
// hinting or coverage; samples that no band reached hold about -1000, or 1000 inside a filled
// glyph.
void renderCoarseField(const ImplicitGlyph* glyph, float radius, float* values, int columns, int rows)
{
    if (columns <= 0 || rows <= 0)
        return;
    if (!glyph || glyph->magic != ImplicitGlyph::kMagic) {
        std::fill(values, values + size_t(columns) * size_t(rows), 0.0f);
        return;
    }
    const float side = float(std::min(columns, rows));
    GlyphRenderParams p;
    p.xx = p.yy = side;
    std::vector<GlyphSegment> mapped;
    mapGlyph(*glyph, p, mapped);
    std::vector<FlatPoint> pts;
    flattenGlyph(mapped, glyph->kind, pts);
    // The unit square is stretched over the whole grid, while distances are measured with it side
    // units wide. For 64 x 32 samples side is 32, stepX 0.5 and stepY 1.
    const FieldGeometry f{columns, rows, side / float(columns), side / float(rows), float(columns) / side,
                          float(rows) / side};
    // Adding half the stroke width at the end moves the zero level from the centre line to the
    // stroke's edge, so the band has to be wider by the same amount.
    const float half = glyph->kind == 1 ? glyph->strokeWidth * side / 2 : 0;
    fillDistances(pts, radius + half, f, values);
    if (glyph->kind == 0)
        applyWinding(pts, f, values);
    else
        for (size_t n = 0; n < size_t(columns) * size_t(rows); ++n)
            values[n] += half;
}

}  // namespace coreplayer
