/*
 * Turns one glyph into pixels on a surface. placeSaffronGlyph snaps the position, splits it into
 * whole pixels and a fraction, and looks for a finished coverage image; failing that it finds or
 * builds the glyph's distance field, has placeGlyph work out the image box and transform, and
 * renders. drawSaffronGlyph passes the image to blendGlyphCoverage, which lays the colour over the
 * target. chooseCSMRow computes cutoffs from the text's colour and size. Both caches belong to the
 * Saffron object, whose lock is held from before the first lookup until the image has been used.
 */
#include "text/SaffronRenderer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "text/AutoHinter.h"

namespace coreplayer {

void placeGlyph(const GlyphPlacementRequest& r, const ImplicitGlyph& h, bool v, GlyphPlacement& out)
{
    const float S = r.dpi != 72 && r.dpi > 0 ? r.size * float(r.dpi) / 72 : r.size;
    const float k = h.emSize > 0 ? S / h.emSize : 0;
    const float sx = k * r.xScale, sy = k * r.yScale;
    // x' = a u + c w + tx, y' = b u + d w + ty from normalised units.
    float a = sx, b = 0, c = 0, d = sy;
    const bool rotated = r.rotation != 0 && sx != 0 && sy != 0;
    if (rotated) {
        const float cs = std::cos(-r.rotation), sn = std::sin(-r.rotation);
        a = cs * sx, b = sn * sx, c = -sn * sy, d = cs * sy;
    }
    // The translation puts the glyph's offset point, once transformed, exactly on (x, y).
    float tx = r.x - (a * h.offsetX + c * h.offsetY);
    float ty = r.y - (b * h.offsetX + d * h.offsetY);
    if (v)
        tx -= 0.5f, ty -= 0.5f;
    // The box holds the outline's bounds and the band around them where
    // coverage fades out, so that edge pixels outside the bounds are kept.
    // The automatic hinter moves an edge by up to a pixel and a half and
    // widens a stem by up to a pixel more: the box leaves room for both.
    const float hintRoom = r.gridFit == 3 && !rotated ? 2.5f : 0;
    const float band = std::max(std::fabs(r.insideCutoff), std::fabs(r.outsideCutoff)) + hintRoom;
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int n = 0; n < 4; ++n) {
        const float u = n & 1 ? h.xMax : h.xMin, w = n & 2 ? h.yMax : h.yMin;
        const float px = a * u + c * w, py = b * u + d * w;
        minX = std::min(minX, px), maxX = std::max(maxX, px);
        minY = std::min(minY, py), maxY = std::max(maxY, py);
    }
    minX -= band, minY -= band, maxX += band, maxY += band;
    const bool subX = r.mode == 1 || r.mode == 2;
    const bool subY = r.mode == 3 || r.mode == 4;
    // Every sample within the box: the first at or after its start (the
    // first pixel reaching it for sub-pixel axes) to the last before its end.
    auto extent = [](float lo, float hi, float t, bool sub, int32_t& origin) {
        // Clamping keeps the conversion to int32_t in range. For a box from -0.25 to 7.45 after
        // adding t, the origin is 0 and the span 8; on a sub-pixel axis they are -1 and 9. An
        // empty or oversized span becomes 0, which placeSaffronGlyph takes as nothing to draw.
        const float a = std::clamp(lo + t, -1e9f, 1e9f), b = std::clamp(hi + t, -1e9f, 1e9f);
        origin = int32_t(sub ? std::floor(a) : std::ceil(a));
        const float span = std::floor(b) - float(origin) + 1;
        return hi > lo && span > 0 && span < 65536 ? int32_t(span) : 0;
    };
    out.width = extent(minX, maxX, tx, subX, out.originX);
    out.height = extent(minY, maxY, ty, subY, out.originY);
    tx -= float(out.originX), ty -= float(out.originY);
    // Hinted glyphs start on a whole pixel: a fraction of 0.4 moves back by 0.4, one of 0.6
    // forward by 0.4. The box is settled before this and does not move along.
    if (r.gridFit == 3 && !rotated) {
        tx += std::floor(r.x + 0.5f) - r.x;
        ty += std::floor(r.y + 0.5f) - r.y;
    }
    GlyphRenderParams& p = out.params;
    p.xx = a, p.xy = c, p.tx = tx;
    p.yx = b, p.yy = d, p.ty = ty;
    p.mode = r.mode;
    p.hintMode = rotated ? 0 : r.gridFit;
    p.outsideCutoff = r.outsideCutoff;
    p.insideCutoff = r.insideCutoff;
    p.lcdFilter = r.lcdFilter;
    p.lcdFilterStrength = r.lcdFilterStrength;
    p.hintParam = k;
    const uint32_t flags = (r.gridFit == 1 || r.gridFit == 2 ? 1u : 0u) | (r.mode == 1 || r.mode == 2 ? 2u : 0u) |
                           (subY ? 4u : 0u) | (r.gridFit == 2 ? 8u : 0u);
    std::fill(std::begin(out.record), std::end(out.record), 0u);
    out.record[0] = uint32_t(out.originX);
    out.record[1] = uint32_t(out.originY);
    out.record[2] = flags;
    out.record[3] = uint32_t(out.width);
    out.record[4] = uint32_t(out.height);
}

// The angle is rounded to whole degrees, and anything but a quarter turn leaves the position
// untouched. For (10.3, 5.7) without rotation, grid fit 0 gives (10.5, 5.5), 1 gives (10.75, 6)
// and 2 gives (10.5, 6).
void snapGlyphPosition(float& x, float& y, int32_t gridFit, float rotation)
{
    const long degrees = std::lrint(rotation / 3.141f * 180);
    if (degrees % 90 != 0)
        return;
    // Pixel fitting: the eighth of a pixel nearest to half a pixel right.
    x = gridFit == 1 ? std::nearbyint(8 * x + 4) / 8 : std::nearbyint(2 * x) / 2;
    y = gridFit == 0 ? std::nearbyint(2 * y) / 2 : std::nearbyint(y);
}

CSMSettingsRow chooseCSMRow(const Saffron& saffron, const CSMTable* table, const MovieTextRendering* movie,
                            const TextRenderSettings& settings, float pixelSize, uint32_t argb)
{
    const uint32_t red = argb >> 16 & 0xff, green = argb >> 8 & 0xff, blue = argb & 0xff;
    // The weights add up to 100, so white gives 25500. Text above 20000 counts as light: yellow
    // does with 22695, pure green with 15045 does not. Alpha plays no part.
    const uint32_t luminance = 11 * blue + 59 * green + 30 * red;
    const CSMSettingsRow* lower = nullptr;
    const CSMSettingsRow* upper = nullptr;
    if (table) {
        saffron.findRowsForFont(*table, movie, pixelSize, luminance > 20000 ? 1 : 0, lower, upper);
        // The second test is the exact opposite of the first, so a table with rows for only one
        // colour type still serves text of the other.
        if (!lower && !upper)
            saffron.findRowsForFont(*table, movie, pixelSize, luminance < 20001 ? 1 : 0, lower, upper);
    }
    static const CSMSettingsRow kDefault{};
    if (!lower && !upper)
        lower = &kDefault;
    return interpolateCSMRow(settings, pixelSize, lower, upper);
}

namespace {

// The premultiplied source pixel and its inverse alpha for each coverage
// of one colour, kept for the colour drawn last.
struct CoverageColors {
    uint32_t argb = 0;
    // Needed because colour 0 equals the initial argb and would otherwise pass for prepared.
    bool ready = false;
    uint32_t src[256];
    uint32_t inv[256];
    void prepare(uint32_t color)
    {
        if (ready && color == argb)
            return;
        argb = color;
        ready = true;
        const uint32_t alpha = color >> 24;
        for (uint32_t cv = 0; cv < 256; ++cv) {
            // Alpha 128 at coverage 128 gives sa 64 and inverse 191. The colour channels are
            // scaled by the same sa, so none exceeds the alpha.
            const uint32_t sa = (alpha * cv + 127) / 255;
            inv[cv] = 255 - sa;
            src[cv] = sa << 24 | ((color >> 16 & 0xff) * sa + 127) / 255 << 16 |
                      ((color >> 8 & 0xff) * sa + 127) / 255 << 8 | ((color & 0xff) * sa + 127) / 255;
        }
    }
};

}  // namespace

void blendGlyphCoverage(const GlyphImage& image, int32_t x, int32_t y, uint32_t argb, const SurfacePixels& t,
                        const SRECT& clip)
{
    if (image.format != 0 || t.empty())
        return;
    const int32_t left = std::max({x, clip.xmin, 0}), top = std::max({y, clip.ymin, 0});
    const int32_t right = std::min({x + int32_t(image.width), clip.xmax, t.width});
    const int32_t bottom = std::min({y + int32_t(image.height), clip.ymax, t.height});
    if (left >= right || top >= bottom)
        return;
    thread_local CoverageColors colors;
    colors.prepare(argb);
    for (int32_t row = top; row < bottom; ++row) {
        uint32_t* dst = t.row(row);
        const uint8_t* cov = image.pixels + size_t(row - y) * image.width;
        for (int32_t col = left; col < right; ++col) {
            const uint32_t cv = cov[col - x];
            if (!cv)
                continue;
            const uint32_t src = colors.src[cv], inv = colors.inv[cv], d = dst[col];
            if (inv == 0 || d == 0) {
                dst[col] = src;
                continue;
            }
            uint32_t out = 0;
            // White at coverage 128 over opaque black adds 128 to 0 in the colour channels and 128
            // to 127 in alpha, giving 0xff808080.
            for (int s = 0; s < 32; s += 8)
                out |= std::min<uint32_t>(255, (src >> s & 0xff) + ((d >> s & 0xff) * inv + 127) / 255) << s;
            dst[col] = out;
        }
    }
}

bool drawSaffronGlyph(Saffron& saffron, const SaffronGlyph& g, const std::function<bool(GlyphOutline&)>& outline,
                      uint32_t argb, const SurfacePixels& target, const SRECT& clip)
{
    return placeSaffronGlyph(saffron, g, outline, [&](const GlyphImage& image, int32_t x, int32_t y, const uint32_t*) {
        blendGlyphCoverage(image, x, y, argb, target, clip);
    });
}

// On true, use has been called exactly once; on false, not at all. Both use and outline run with
// the lock held, and std::mutex is not recursive, so neither may take saffron.lock() again.
bool placeSaffronGlyph(Saffron& saffron, const SaffronGlyph& g, const std::function<bool(GlyphOutline&)>& outline,
                       const SaffronImageUse& use)
{
    if (!std::isfinite(g.x) || !std::isfinite(g.y) || !std::isfinite(g.xScale) || !std::isfinite(g.yScale) ||
        std::fabs(g.x) > 1e7f || std::fabs(g.y) > 1e7f)
        return false;
    std::lock_guard<std::mutex> hold(saffron.lock());
    float X = g.x, Y = g.y, rotation = g.rotation;
    int32_t gridFit = g.gridFit;
    if (gridFit != 0 && std::fabs(rotation) < 0.001f)
        rotation = 0;
    // Snapping uses the grid fit asked for, before the next step drops it for rotated glyphs, so a
    // quarter turn is still aligned.
    snapGlyphPosition(X, Y, gridFit, rotation);
    if (rotation != 0)
        gridFit = 0;
    else if (gridFit == 1 && g.rootVersion >= 10 && isHanOrHiragana(g.charCode))
        gridFit = 3;  // pixel-fitted Han and Hiragana glyphs are hinted
    // The image depends on the position's fraction only: it is placed at
    // that fraction and moved by whole pixels, so a cached image gives the
    // same pixels as a fresh one.
    const int64_t fx = std::llrint(double(X) * 65536), fy = std::llrint(double(Y) * 65536);
    // The shift rounds down, so the fraction is never negative: -0.25 splits into -1 and 0.75, and
    // can share its image with 10.75.
    const int32_t wholeX = int32_t(fx >> 16), wholeY = int32_t(fy >> 16);
    const uint32_t phaseX = uint32_t(fx & 0xffff), phaseY = uint32_t(fy & 0xffff);
    GlyphPlacementRequest req;
    req.x = float(phaseX) / 65536;
    req.y = float(phaseY) / 65536;
    // Sizes go in quarter steps, with 20 twips to the unit: 245 gives 12.25. Nearby heights thus
    // share images.
    req.size = std::nearbyint(g.heightTwips / 5) * 0.25f;
    req.xScale = g.xScale;
    req.yScale = g.yScale;
    req.rotation = rotation;
    req.mode = 0;
    req.gridFit = gridFit;
    req.outsideCutoff = g.row.adjustedOutside;
    req.insideCutoff = g.row.adjustedInside;
    req.lcdFilter = g.contentVersion > 8 ? 1 : 0;
    req.lcdFilterStrength = g.contentVersion == 9 ? 1.0f : 0.5f;
    auto fixed = [](float v) { return uint32_t(int32_t(std::clamp(std::nearbyint(v * 65536), -2.1e9f, 2.1e9f))); };
    // Whatever shapes the pixels has to be in this key, or a lookup could return an image made for
    // other settings; a new input to the request needs a place here. Colour is absent because the
    // image holds coverage alone.
    const uint32_t imageKey[11] = {uint32_t(gridFit), g.fontKey, g.charCode, phaseX << 16 | phaseY,
                                   fixed(req.size), fixed(g.xScale), fixed(g.yScale),
                                   fixed(req.insideCutoff), fixed(req.outsideCutoff),
                                   uint32_t(g.contentVersion) << 16 | (uint32_t(g.rootVersion) & 0xffff),
                                   fixed(rotation)};
    // Rotated glyphs are rendered afresh each time and reuse only the distance field.
    const bool useImageCache = rotation == 0;
    if (useImageCache)
        if (auto* cached = static_cast<GlyphImage*>(saffron.imageCache().lookup(imageKey, true, saffron.now))) {
            use(*cached, wholeX + int32_t(cached->extra[0]), wholeY + int32_t(cached->extra[1]), imageKey);
            return true;
        }
    // The key has no size or position, as one field serves them all.
    const uint32_t fieldKey[3] = {g.fontKey, g.charCode, 0};
    GlyphCache& fields = saffron.distanceFieldCache();
    auto* record = static_cast<ImplicitGlyph*>(fields.lookup(fieldKey, true, saffron.now));
    // Frees the field on return if the cache does not take it; otherwise it is left to the cache.
    std::unique_ptr<ImplicitGlyph, void (*)(ImplicitGlyph*)> owned(nullptr, freeImplicitGlyph);
    if (!record) {
        GlyphOutline shape;
        if (!outline || !outline(shape) || shape.segments.size() < 2)
            return false;
        record = buildImplicitGlyph(&shape);
        if (!fields.insert(fieldKey, record, saffron.now))
            owned.reset(record);
    }
    GlyphPlacement placed;
    placeGlyph(req, *record, g.rootVersion > 8, placed);
    if (placed.width <= 0 || placed.height <= 0 || placed.width >= 1024 || placed.height >= 1024)
        return false;
    GlyphImage* image = newGlyphImage(0, placed.width, placed.height, 12);
    // This reference is the function's own and keeps the image alive through use(); the release at
    // the end gives it back.
    image->refCount = 1;
    // The record must be copied before the insert, since a later hit reads the origin from
    // extra[0] and extra[1], where negative values are kept as their unsigned bits.
    std::copy(std::begin(placed.record), std::end(placed.record), image->extra);
    renderGlyphImage(record, placed.params, *image);
    if (useImageCache)
        saffron.imageCache().insert(imageKey, image, saffron.now);
    use(*image, wholeX + placed.originX, wholeY + placed.originY, imageKey);
    releaseGlyphImageReference(image);
    return true;
}

}  // namespace coreplayer
