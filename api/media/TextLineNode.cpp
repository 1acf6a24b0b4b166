/*
 * Draws one line of laid-out text and keeps its glyphs in compact form between draws. setGlyphs
 * compiles the glyphs and clusters into a line program held by the node's TextLineDrawing, and the
 * walks replay that program whenever glyphs or clusters are needed. On a draw each glyph takes one
 * of two paths: an outline filled straight into the line's own picture, or a coverage image,
 * cached where possible, that goes into a glyph run or the same picture. The image cache, the
 * FreeType library and the list of live drawings are shared by all lines. That list lets a font be
 * withdrawn from every line while its tables can still be read.
 */
#include "api/media/TextLineNode.h"

#include "api/display/DisplayObjects.h"
#include "player/movie/RenderNode.h"
#include "player/movie/RenderPass.h"
#include "player/movie/StaticText.h"
#include "render/raster/GlyphRunFill.h"
#include "render/raster/RColor.h"
#include "text/AgingImageCache.h"
#include "text/engine/CffFont.h"
#include "text/engine/EngineHost.h"
#include "text/engine/EngineStatus.h"
#include "text/engine/LineBreaker.h"
#include "text/engine/LineProgram.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

using namespace qel::textengine;

namespace coreplayer {

namespace {

// A text line's node: its extra bounds are the glyphs' ink.
class TextLineNode : public SObject {
public:
    // Leaves out untouched when the node holds no line drawing, whereas the drawer's bounds()
    // empties it first.
    void getExtraBounds(SRECT& out) const override
    {
        if (auto* d = dynamic_cast<const TextLineDrawing*>(textState.get()))
            out = d->ink;
    }
};

// A rendered glyph: 8-bit coverage, its top-left pixel at (left, -top)
// from the glyph's whole-pixel origin (top counts upwards).
struct GlyphImage {
    int32_t width = 0, height = 0, left = 0, top = 0;
    std::vector<uint8_t> coverage;
};

// Holds what shapes the coverage but not the colour, so one image serves a glyph in every colour.
// The transform already includes the glyph size.
struct ImageKey {
    uint64_t font;
    uint32_t glyph;
    int32_t m[4];     // the glyph transform, 16.16
    uint8_t phaseX, phaseY; // quarter pixels
    uint8_t hinted;
    bool operator==(const ImageKey& o) const
    {
        return font == o.font && glyph == o.glyph && std::memcmp(m, o.m, sizeof m) == 0 && phaseX == o.phaseX &&
               phaseY == o.phaseY && hinted == o.hinted;
    }
};

struct ImageKeyHash {
    size_t operator()(const ImageKey& k) const
    {
        // The phases and the hinted flag are shifted to separate bytes so that they do not overlap
        // each other. Colliding hashes are harmless because operator== compares every field.
        uint64_t h = k.font * 0x9E3779B97F4A7C15ull ^ k.glyph;
        for (int32_t v : k.m)
            h = (h ^ uint32_t(v)) * 0x100000001B3ull;
        return size_t(h ^ (uint64_t(k.phaseX) << 40 | uint64_t(k.phaseY) << 48 | uint64_t(k.hinted) << 56));
    }
};

// The images of every line's glyphs, sharing the glyph image budget of
// text fields (about 10 MB), the least recent going first; images unused
// for 30 seconds go at the next draw.
using ImageCache = AgingImageCache<ImageKey, ImageKeyHash, GlyphImage>;
constexpr size_t kImageBudget = 10480000;
constexpr uint64_t kImageUnusedMs = 30000;

ImageCache& imageCache()
{
    static ImageCache cache(kImageBudget);
    return cache;
}

uint64_t nowMs()
{
    // The steady clock never steps back, so ages in the cache cannot turn negative. Its epoch is
    // arbitrary and the value may be small, which draw() allows for before it subtracts.
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

FT_Library outlineLibrary()
{
    // Initialised once, on first use. A failure is remembered as null, and fill() then reports
    // false for each glyph.
    static FT_Library library = [] {
        FT_Library l = nullptr;
        return FT_Init_FreeType(&l) == 0 ? l : nullptr;
    }();
    return library;
}

// Rounds to the nearest 16.16 value, so 1.5 becomes 98304. The clamp is symmetric, so the most
// negative int32_t is never produced.
int32_t fixed16(double v) { return int32_t(std::clamp(std::lround(v * 65536.0), -0x7fffffffL, 0x7fffffffL)); }

// An outline in device pixels (y up) as FreeType points, turned into
// coverage over the pixel box [x0, x1) x [y0, y1) (y up, so y1 is the top).
struct DeviceOutline {
    // Laid out as FT_Outline expects: coordinates in 1/64 pixel, one tag per point, and for each
    // contour the index of its last point.
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contours;
    double embolden = 0; // device pixels a synthetic bold stroke widens the outline by

    // Returns false before touching out when there is nothing to fill. The limit of 32767 points
    // is there because FT_Outline is given its point count as a short.
    bool fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, GlyphImage& out) const
    {
        FT_Library lib = outlineLibrary();
        if (!lib || points.empty() || contours.empty() || x1 <= x0 || y1 <= y0 || points.size() > 32767)
            return false;
        const int32_t w = x1 - x0, h = y1 - y0;
        // Caps one image at 2^24 pixels, one byte each: 4096 x 4096 still passes, one more row
        // does not.
        if (int64_t(w) * h > (int64_t(1) << 24))
            return false;
        // Works on a copy, because the shift below and the emboldening both change points in place
        // while this method is const. The shift puts the box's lower left corner at (0, 0), where
        // FreeType places the bitmap's corner.
        std::vector<FT_Vector> moved(points);
        for (FT_Vector& p : moved)
            p.x -= FT_Pos(x0) * 64, p.y -= FT_Pos(y0) * 64;
        out.width = w, out.height = h, out.left = x0, out.top = y1;
        out.coverage.assign(size_t(w) * size_t(h), 0);
        FT_Outline o{};
        o.n_points = short(moved.size());
        o.n_contours = short(contours.size());
        o.points = moved.data();
        o.tags = const_cast<char*>(tags.data());
        o.contours = const_cast<short*>(contours.data());
        o.flags = FT_OUTLINE_NONE;
        // The strength is in 1/64 pixel, so a stroke of 1.5 pixels is passed as 96. The cap of
        // 1024 pixels matches the one in box(), so the box grows by the same stroke that is
        // applied here.
        if (embolden > 0)
            FT_Outline_Embolden(&o, FT_Pos(std::lround(std::min(embolden, 1024.0) * 64)));
        FT_Bitmap bm{};
        bm.rows = unsigned(h);
        bm.width = unsigned(w);
        // A positive pitch makes the first row in the buffer the top one, which is what top = y1
        // promises to blend().
        bm.pitch = w;
        bm.buffer = out.coverage.data();
        bm.num_grays = 256;
        bm.pixel_mode = FT_PIXEL_MODE_GRAY;
        return FT_Outline_Get_Bitmap(lib, &o, &bm) == 0;
    }

    // Measures all points, control points included. A curve stays within the hull of its points,
    // so the box may be too large but does not cut the curve. The stroke is added in full on each
    // side.
    bool box(double& x0, double& y0, double& x1, double& y1) const
    {
        if (points.empty())
            return false;
        x0 = y0 = 1e300, x1 = y1 = -1e300;
        for (const FT_Vector& p : points) {
            x0 = std::min(x0, p.x / 64.0), x1 = std::max(x1, p.x / 64.0);
            y0 = std::min(y0, p.y / 64.0), y1 = std::max(y1, p.y / 64.0);
        }
        const double grow = std::min(embolden, 1024.0);
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
        return true;
    }
};

// Glyph transform: glyph pixels (y up) to device pixels (y up), with the
// origin at (ox, oy) in device pixels (y up).
struct GlyphPlace {
    double a, b, c, d; // x' = a x + c y, y' = b x + d y
    double ox, oy;
};

// Bounds device coordinates to about a million pixels either way. In 1/64 pixel that is 2^26,
// which fits FT_Pos even where it has 32 bits.
constexpr double kDeviceLimit = 1 << 20;

// A system font's glyph outline placed on the device.
bool sfntOutline(FT_Face face, uint32_t glyph, double size, const GlyphPlace& p, DeviceOutline& out)
{
    // A face without an em size would make the scale below divide by zero.
    if (!face || !face->units_per_EM || glyph >= uint32_t(face->num_glyphs))
        return false;
    // Loading unscaled yields font units, so the size currently set on the face does not matter.
    // The outline lives in the face's glyph slot, which the next load overwrites, hence the copies
    // made below.
    if (FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    const FT_Outline& o = face->glyph->outline;
    if (o.n_points <= 0 || o.n_contours <= 0)
        return false;
    // Font units to glyph pixels: at size 12 with 2048 units per em, a coordinate of 1024 becomes
    // 6. The placement matrix is applied after that.
    const double k = size / face->units_per_EM;
    out.points.resize(size_t(o.n_points));
    for (int i = 0; i < o.n_points; ++i) {
        const double x = o.points[i].x * k, y = o.points[i].y * k;
        const double dx = std::clamp(p.a * x + p.c * y + p.ox, -kDeviceLimit, kDeviceLimit);
        const double dy = std::clamp(p.b * x + p.d * y + p.oy, -kDeviceLimit, kDeviceLimit);
        out.points[size_t(i)] = FT_Vector{FT_Pos(std::lround(dx * 64)), FT_Pos(std::lround(dy * 64))};
    }
    out.tags.assign(o.tags, o.tags + o.n_points);
    out.contours.assign(o.contours, o.contours + o.n_contours);
    return true;
}

// A DefineFont4 glyph's outline (the engine's renderer, unhinted) placed on
// the device.
bool cffOutline(textline::EmbeddedGlyphs* face, uint32_t glyph, double size, const GlyphPlace& p,
                DeviceOutline& out)
{
    // The size is folded into the matrix, so the points come back as device pixels in 16.16. The
    // origin is left out here and added in add() as a double, which keeps large offsets out of the
    // 16.16 range.
    CffTransform t{fixed16(p.a * size), fixed16(p.b * size), fixed16(p.c * size), fixed16(p.d * size), 0, 0};
    CffOutline o;
    if (!textline::embeddedOutline(face, glyph, t, &o))
        return false;
    size_t i = 0;
    auto add = [&](int32_t x, int32_t y, char tag) {
        const double dx = std::clamp(x / 65536.0 + p.ox, -kDeviceLimit, kDeviceLimit);
        const double dy = std::clamp(y / 65536.0 + p.oy, -kDeviceLimit, kDeviceLimit);
        out.points.push_back(FT_Vector{FT_Pos(std::lround(dx * 64)), FT_Pos(std::lround(dy * 64))});
        out.tags.push_back(tag);
    };
    // The words form a stream of commands, each a kind followed by its points as x, y pairs: 1
    // starts a contour, 2 is a line, 3 a quadratic curve with two points, 4 a cubic with three. A
    // cubic thus takes seven words.
    while (i < o.words.size()) {
        const int32_t kind = o.words[i++];
        const size_t n = kind == 3 ? 2 : kind == 4 ? 3 : 1;
        // Rejects unknown kinds and commands cut short by the end of the stream. Stopping past
        // 32000 points keeps the contour indices within a short.
        if (kind < 1 || kind > 4 || i + 2 * n > o.words.size() || out.points.size() > 32000)
            return false;
        if (kind == 1) {
            // A new contour closes the previous one by recording its last point. The final contour
            // has no successor, so it is closed after the loop.
            if (!out.points.empty())
                out.contours.push_back(short(out.points.size() - 1));
            add(o.words[i], o.words[i + 1], FT_CURVE_TAG_ON);
        } else if (out.points.empty()) {
            // A segment needs a starting point, so a stream that does not open with kind 1 is
            // refused.
            return false;
        } else if (kind == 2) {
            add(o.words[i], o.words[i + 1], FT_CURVE_TAG_ON);
        } else if (kind == 3) {
            add(o.words[i], o.words[i + 1], FT_CURVE_TAG_CONIC);
            add(o.words[i + 2], o.words[i + 3], FT_CURVE_TAG_ON);
        } else {
            add(o.words[i], o.words[i + 1], FT_CURVE_TAG_CUBIC);
            add(o.words[i + 2], o.words[i + 3], FT_CURVE_TAG_CUBIC);
            add(o.words[i + 4], o.words[i + 5], FT_CURVE_TAG_ON);
        }
        i += 2 * n;
    }
    if (out.points.empty())
        return false;
    out.contours.push_back(short(out.points.size() - 1));
    return true;
}

// Source-over of coverage in a premultiplied colour into the picture, the
// image's top-left pixel at (px, py).
void blend(const SurfacePixels& t, const GlyphImage& img, int32_t px, int32_t py, uint32_t premultiplied)
{
    const uint32_t a = premultiplied >> 24, r = (premultiplied >> 16) & 0xFF, g = (premultiplied >> 8) & 0xFF,
                   b = premultiplied & 0xFF;
    // Clips the image to the target in image coordinates. With py = -3 the loop starts at image
    // row 3, which lands on target row 0. No overlap leaves the ranges empty.
    const int32_t y0 = std::max(0, -py), y1 = std::min(img.height, t.height - py);
    const int32_t x0 = std::max(0, -px), x1 = std::min(img.width, t.width - px);
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* cov = img.coverage.data() + size_t(y) * size_t(img.width);
        uint32_t* row = t.row(py + y) + px;
        for (int32_t x = x0; x < x1; ++x) {
            const uint32_t c = cov[x];
            if (!c)
                continue;
            // Multiplies two bytes as fractions of 255, rounded to nearest: full coverage returns
            // v unchanged.
            auto mul = [c](uint32_t v) { return (v * c + 127) / 255; };
            const uint32_t sa = mul(a), keep = 255 - sa;
            const uint32_t d = row[x];
            // The cap keeps a rounded sum within its byte, since an overflow would carry into the
            // neighbouring channel.
            auto over = [keep](uint32_t s, uint32_t dv) { return std::min<uint32_t>(255, s + (dv * keep + 127) / 255); };
            row[x] = over(sa, d >> 24) << 24 | over(mul(r), (d >> 16) & 0xFF) << 16 |
                     over(mul(g), (d >> 8) & 0xFF) << 8 | over(mul(b), d & 0xFF);
        }
    }
}

uint32_t premultiply(uint32_t argb)
{
    // Half-transparent red 0x80FF0000 becomes 0x80800000: 255 * 128 / 255 rounds to 128, and alpha
    // itself is kept.
    const uint32_t a = argb >> 24;
    auto p = [a](uint32_t v) { return (v * a + 127) / 255; };
    return a << 24 | p((argb >> 16) & 0xFF) << 16 | p((argb >> 8) & 0xFF) << 8 | p(argb & 0xFF);
}

// Quarter turns of a glyph within its line, counter-clockwise: glyph
// pixels (y up) to line pixels (y up).
void turn(uint8_t rotation, double& a, double& b, double& c, double& d)
{
    // With one turn the point (1, 0) goes to (0, 1), that is from right to up. The mask makes four
    // turns equal none.
    switch (rotation & 3) {
    case 1: a = 0, b = 1, c = -1, d = 0; break;
    case 2: a = -1, b = 0, c = 0, d = -1; break;
    case 3: a = 0, b = -1, c = 1, d = 0; break;
    default: a = 1, b = 0, c = 0, d = 1; break;
    }
}

// Keeps no state of its own, so one instance serves all lines. What must survive a draw lives in
// the line's drawing or in the image cache.
class TextLineDrawer : public RenderNodeDrawer {
public:
    void draw(SObject& node, RenderNodeContext& ctx) override
    {
        TextLineDrawing* line = textLineDrawing(node);
        if (!line || !line->glyphCount() || SRECT::isEmpty(line->ink) || !ctx.paint)
            return;
        const DeviceAffine D = deviceAffine(ctx);
        // The picture covers the ink on the device grid, within the target.
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        const SRECT& r = line->ink;
        // Maps all four corners, since under rotation or skew any of them can be the extreme one.
        // The extra pixel on each side leaves room for smoothed edges and for origins snapped to
        // the pixel grid.
        for (int i = 0; i < 4; ++i) {
            double x, y;
            D.map(i & 1 ? r.xmax : r.xmin, i & 2 ? r.ymax : r.ymin, x, y);
            x0 = std::min(x0, x - 1), x1 = std::max(x1, x + 1), y0 = std::min(y0, y - 1), y1 = std::max(y1, y + 1);
        }
        const SurfacePixels& target = ctx.paint->target();
        x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
        x1 = std::min(x1, double(target.width)), y1 = std::min(y1, double(target.height));
        // Written as a negation so that a NaN from the transform ends the draw as well.
        if (!(x1 > x0 && y1 > y0))
            return;
        const int32_t gx = int32_t(std::floor(x0)), gy = int32_t(std::floor(y0));
        const int32_t gw = int32_t(std::ceil(x1)) - gx, gh = int32_t(std::ceil(y1)) - gy;
        if (gw <= 0 || gh <= 0 || gw > 16384 || gh > 16384)
            return;
        // The buffer belongs to the drawing, not to this call, so it remains after draw() returns.
        // The next draw of the same line overwrites it.
        line->pixels.assign(size_t(gw) * size_t(gh), 0);
        SurfacePixels picture{line->pixels.data(), gw, gh, gw * 4};

        std::vector<textline::EmbeddedGlyphs*> embedded(line->fonts.size(), nullptr);
        std::vector<uint64_t> keys(line->fonts.size(), 0);
        // Resolves each font slot once per draw instead of once per glyph. An embedded font gets
        // its cache key from the lookup, another font uses the address of its face.
        for (size_t f = 0; f < line->fonts.size(); ++f) {
            const TextLineFont& font = line->fonts[f];
            if (font.embedded)
                embedded[f] = textline::embeddedGlyphs(font.name, font.bold, font.italic, &keys[f]);
            else
                keys[f] = uint64_t(reinterpret_cast<uintptr_t>(font.outline));
            // One face drawn with and without a synthetic stroke.
            if (font.boldStroke > 0)
                keys[f] ^= 1ull << 62;
        }
        // Glyph images go to the rasteriser as one glyph run, composited
        // with the text colour where they are painted; outlines, masks and
        // other sinks take the line's picture.
        RenderPaint& paint = *ctx.paint;
        const bool asRun = !ctx.clipLayer && paint.takesGlyphRuns();
        std::unique_ptr<RColor> runFill;
        // Borrowed from runFill, so it is valid only until runFill is handed over at the end.
        GlyphRunFill* run = nullptr;
        SRECT runBox{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
        if (asRun) {
            runFill = std::make_unique<RColor>(&paint.raster());
            runFill->setKind(RColor::kGlyphGrey);
            runFill->blendMode = 1;
            run = runFill->glyphRun();
        }
        bool pictureUsed = false;
        ImageCache& cache = imageCache();
        const uint64_t now = nowMs();
        // The clock may read less than 30 seconds, and the unsigned subtraction would then wrap
        // round to a huge age limit and purge everything.
        if (now > kImageUnusedMs)
            cache.purgeOlderThan(now - kImageUnusedMs);
        // Each return inside this callback skips one glyph only, and the walk goes on with the
        // next.
        line->forEachGlyph([&](const TextLineGlyph& g) {
            if (g.font >= line->fonts.size())
                return;
            const TextLineFont& font = line->fonts[g.font];
            textline::EmbeddedGlyphs* cff = embedded[g.font];
            if (font.embedded ? !cff : !font.outline)
                return;
            // Sizes and places are stored in 1/2048 pixel: 24576 is a size of 12. A size of zero
            // or less draws nothing.
            const double size = g.size / 2048.0;
            if (!(size > 0))
                return;
            // The origin on the device (y down), and glyph pixels (y up) to
            // device pixels (y up).
            double ox, oy;
            // The device transform takes twips, 20 to the pixel, with y down, so y is negated: x =
            // 4096 is 2 pixels or 40 twips.
            D.map(g.x / 2048.0 * 20, -g.y / 2048.0 * 20, ox, oy);
            double ra, rb, rc, rd;
            turn(g.rotation, ra, rb, rc, rd);
            // Turns the per-twip matrix into a per-pixel one with y up on both sides. Flipping y
            // negates b and c once each, while d is flipped twice and keeps its sign. The quarter
            // turn is applied first, then this matrix.
            const double la = 20 * D.a, lb = -20 * D.b, lc = -20 * D.c, ld = 20 * D.d;
            GlyphPlace place{la * ra + lc * rb, lb * ra + ld * rb, la * rc + lc * rd, lb * rc + ld * rd, 0, 0};
            if (font.syntheticItalic) {
                // Synthetic italic: x + 0.2 y in the glyph's own space.
                place.c += 0.2 * place.a;
                place.d += 0.2 * place.b;
            }
            // The stroke in device pixels: the em fraction at the glyph's size and scale.
            const double embolden =
                font.boldStroke * size * std::sqrt(std::fabs(place.a * place.d - place.b * place.c));
            // The largest matrix entry times the size estimates how big the glyph is on the
            // device. Size 60 at scale 2 gives 120, which is over 100 and takes the outline path,
            // so big images stay out of the cache.
            const double largest = size * std::max({std::fabs(place.a), std::fabs(place.b), std::fabs(place.c),
                                                    std::fabs(place.d)});
            const uint32_t premultiplied = premultiply(g.color);
            const bool hinted = font.embedded && (font.renderWord & kRenderHinted);
            if (largest > 100 || (font.renderWord & kRenderOutlines)) {
                // Outlines, filled where they meet the picture.
                place.ox = ox - gx, place.oy = gh - (oy - gy);
                DeviceOutline o;
                if (!(font.embedded ? cffOutline(cff, g.glyph, size, place, o) : sfntOutline(font.outline, g.glyph, size, place, o)))
                    return;
                o.embolden = embolden;
                double bx0, by0, bx1, by1;
                if (!o.box(bx0, by0, bx1, by1))
                    return;
                // Rows count up from the picture's bottom here: with gh = 100, gy = 20 and oy = 50
                // the origin stands at 70. Clipping the box to the picture means only the visible
                // part of a huge glyph is filled.
                const int32_t ix0 = std::max(0, int32_t(std::floor(bx0))), iy0 = std::max(0, int32_t(std::floor(by0)));
                const int32_t ix1 = std::min(gw, int32_t(std::ceil(bx1)) + 1);
                const int32_t iy1 = std::min(gh, int32_t(std::ceil(by1)) + 1);
                GlyphImage img;
                // The image's top counts up from the bottom edge, so gh - img.top turns it back
                // into a row counted from the top, as blend() wants.
                if (ix1 > ix0 && iy1 > iy0 && o.fill(ix0, iy0, ix1, iy1, img)) {
                    blend(picture, img, img.left, gh - img.top, premultiplied);
                    pictureUsed = true;
                }
                return;
            }
            // Glyph images: the origin snapped to quarter pixels; hinted
            // glyphs of upright lines stand on whole pixel rows (whole
            // columns when the line turns a quarter).
            if (!std::isfinite(ox) || !std::isfinite(oy) || std::fabs(ox) > kDeviceLimit || std::fabs(oy) > kDeviceLimit)
                return;
            // An origin at 10.3 snaps to 10.25, which is whole pixel 10 and phase 1. One glyph
            // thus needs at most 16 images per transform, whatever its position.
            double sx = std::floor(ox * 4 + 0.5) / 4, sy = std::floor(oy * 4 + 0.5) / 4;
            if (hinted && place.b == 0)
                sy = std::floor(oy + 0.5);
            if (hinted && place.a == 0 && place.b != 0)
                sx = std::floor(ox + 0.5);
            const double wx = std::floor(sx), wy = std::floor(sy);
            const double fx = sx - wx, fy = sy - wy;
            // Only glyphs whose baseline runs along a pixel axis are cached, so a line turning
            // through many angles does not fill the cache with images of each angle. The key is
            // built in either case, because renderImage reads its transform from it. Its top bit
            // sets embedded fonts apart from face addresses.
            const bool cached = !(place.a != 0 && place.b != 0);
            ImageKey key{keys[g.font] ^ (font.embedded ? 1ull << 63 : 0), g.glyph,
                         {fixed16(place.a * size), fixed16(place.b * size), fixed16(place.c * size), fixed16(place.d * size)},
                         uint8_t(fx * 4), uint8_t(fy * 4), uint8_t(hinted)};
            std::shared_ptr<GlyphImage> img;
            if (cached)
                img = cache.find(key, now);
            // A failed rendering skips the glyph and is not cached, so it is tried again at the
            // next draw. An empty image counts as success and is cached, which spares spaces from
            // repeated work.
            if (!img) {
                img = std::make_shared<GlyphImage>();
                if (!renderImage(font, cff, g.glyph, size, place, fx, fy, hinted, embolden, key, *img))
                    return;
                if (cached)
                    cache.insert(key, img, img->coverage.size() + sizeof(GlyphImage) + 64, now);
            }
            if (img->width <= 0 || img->height <= 0)
                return;
            // Picture coordinates are relative to (gx, gy), while the run further down uses target
            // coordinates. With wx = 105, gx = 100 and left = -1 the image starts at picture
            // column 4.
            if (!run) {
                blend(picture, *img, int32_t(wx) - gx + img->left, int32_t(wy) - gy - img->top, premultiplied);
                pictureUsed = true;
                return;
            }
            run->addCoverageGlyph(img, img->coverage.data(), img->width, img->height, int32_t(wx) + img->left,
                                  int32_t(wy) - img->top, glyphRunColour(g.color, &ctx.colorTransform), runBox);
        });
        // Outline glyphs land in the picture even when a run is in use, so both may be filed in
        // one draw, the picture first.
        if (pictureUsed)
            fileDevicePicture(ctx, picture, gx, gy, 1, 1);
        if (run && run->count() > 0) {
            // Within the line's rectangle, as its picture would be.
            runBox.xmin = std::max(runBox.xmin, gx), runBox.xmax = std::min(runBox.xmax, gx + gw);
            runBox.ymin = std::max(runBox.ymin, gy), runBox.ymax = std::min(runBox.ymax, gy + gh);
            if (runBox.xmin < runBox.xmax && runBox.ymin < runBox.ymax)
                paint.fileGlyphRun(std::move(runFill), runBox);
        }
    }

    void bounds(const SObject& node, SRECT& out) override
    {
        SRECT::setEmpty(out);
        if (auto* d = dynamic_cast<const TextLineDrawing*>(node.textState.get()))
            out = d->ink;
    }

    uint64_t contentVersion(const SObject& node) override
    {
        auto* d = dynamic_cast<const TextLineDrawing*>(node.textState.get());
        return d ? d->version : 0;
    }

private:
    // One glyph's coverage with its origin at (fx, -fy) of a whole pixel
    // (device y down): DefineFont4 glyphs from the engine's renderer (its
    // hinting on request), other fonts from their outlines.
    static bool renderImage(const TextLineFont& font, textline::EmbeddedGlyphs* cff, uint32_t glyph, double size,
                            const GlyphPlace& place, double fx, double fy, bool hinted, double embolden,
                            const ImageKey& key, GlyphImage& out)
    {
        // Embedded glyphs without a stroke come from the engine's renderer, the only path that
        // honours hinting. With a stroke they are filled from their outline, since the widening
        // works on points.
        if (font.embedded && !(embolden > 0)) {
            CffTransform t{key.m[0], key.m[1], key.m[2], key.m[3], fixed16(fx), fixed16(-fy)};
            CffBitmap bm;
            if (!textline::embeddedBitmap(cff, glyph, t, hinted, &bm))
                return false;
            out.width = bm.width, out.height = bm.height, out.left = bm.left, out.top = bm.top;
            out.coverage.resize(size_t(std::max(0, bm.width)) * size_t(std::max(0, bm.height)));
            // Copied row by row because the source rows may be padded, while coverage is packed at
            // exactly width bytes per row.
            for (int32_t y = 0; y < bm.height; ++y)
                std::memcpy(out.coverage.data() + size_t(y) * size_t(bm.width),
                            bm.buffer.data() + size_t(y) * size_t(bm.bytesPerRow), size_t(bm.width));
            return true;
        }
        // Only the quarter-pixel phase goes into the image, not the whole-pixel position, so the
        // same image can be reused anywhere on the target.
        GlyphPlace p = place;
        p.ox = fx, p.oy = -fy;
        DeviceOutline o;
        o.embolden = embolden;
        if (!(font.embedded ? cffOutline(cff, glyph, size, p, o) : sfntOutline(font.outline, glyph, size, p, o))) {
            out.width = out.height = 0; // a glyph without an outline (a space)
            return true;
        }
        double bx0, by0, bx1, by1;
        if (!o.box(bx0, by0, bx1, by1))
            return false;
        // At least one pixel each way, so that an outline with no extent still passes the size
        // check in fill().
        const int32_t ix0 = int32_t(std::floor(bx0)), iy0 = int32_t(std::floor(by0));
        const int32_t ix1 = std::max(ix0 + 1, int32_t(std::ceil(bx1))), iy1 = std::max(iy0 + 1, int32_t(std::ceil(by1)));
        return o.fill(ix0, iy0, ix1, iy1, out);
    }
};

SObject* makeTextLineNode(PlayerAvmCore&, DisplayObjectObject*)
{
    // The kind and the state belong together: the kind selects the drawer and textLineDrawing()
    // checks it, while the state supplies ink and glyphs. A new line has no program and draws
    // nothing until setGlyphs fills it.
    auto* node = new TextLineNode();
    node->flags |= SObject::kVisible;
    node->characterKind = SObject::kTextLine;
    node->textState = std::make_unique<TextLineDrawing>();
    return node;
}

// Runs during static initialisation. The drawer is a function static, so the registered pointer
// stays valid after the lambda returns.
const bool kRegistered = [] {
    static TextLineDrawer drawer;
    setRenderDrawer(SObject::kTextLine, &drawer);
    registerScriptNodeMaker("tevix.text.engine.TextLine", makeTextLineNode);
    return true;
}();

} // namespace

namespace {
// Pointers without ownership: a drawing enters itself when constructed and takes itself out when
// destroyed. As a function static the list exists before the first drawing needs it.
std::vector<TextLineDrawing*>& liveDrawings()
{
    static std::vector<TextLineDrawing*> drawings;
    return drawings;
}
} // namespace

TextLineDrawing::TextLineDrawing()
{
    liveDrawings().push_back(this);
}

TextLineDrawing::~TextLineDrawing()
{
    auto& live = liveDrawings();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    qel::textengine::releaseLineProgram(qel::textengine::defaultEngineAllocator(), program_);
}

void TextLineDrawing::setGlyphs(std::vector<TextLineGlyph> glyphs, std::vector<LineCluster> clusters,
                                std::vector<EngineFont*> slotFonts, uint8_t rotation)
{
    // The old program goes first, so every early exit below leaves a valid empty line: no program
    // and a glyph count of 0.
    releaseLineProgram(defaultEngineAllocator(), program_);
    program_ = nullptr;
    glyphCount_ = 0;
    clusters_ = !clusters.empty();
    slotFonts_ = std::move(slotFonts);
    rotation_ = uint8_t(rotation & 3);
    if (glyphs.empty() && clusters.empty())
        return;
    // Each glyph with its slot as its render word, in the cluster that
    // holds its place (both run in the line's visual order).
    ComposedLine line;
    line.clusters = std::move(clusters);
    for (size_t k = 0; k < line.clusters.size(); ++k)
        line.clusters[k].atom = k;
    line.glyphs.reserve(glyphs.size());
    size_t k = 0;
    for (const TextLineGlyph& g : glyphs) {
        // Moves only forwards, so glyphs and clusters must both come in ascending x. With clusters
        // starting at 0, 100 and 250, a glyph at 120 belongs to cluster 1. The last cluster takes
        // everything beyond its start, and without clusters the index stays 0.
        while (k + 1 < line.clusters.size() && g.x >= line.clusters[k + 1].xLeft)
            ++k;
        PlacedGlyph p{};
        p.font = g.font < slotFonts_.size() ? slotFonts_[g.font] : nullptr;
        p.glyph = g.glyph;
        p.size = g.size;
        p.color = g.color;
        // The slot number travels with the glyph and comes back from the walk, so a glyph whose
        // font pointer is null still finds its entry in the drawing's font list.
        p.userData = intptr_t(g.font);
        p.x = g.x;
        p.y = g.y;
        p.rotation = uint8_t(g.rotation & 3);
        p.atom = k;
        line.glyphs.push_back(p);
    }
    EngineStatus status = 0;
    program_ = buildLineProgram(defaultEngineAllocator(), &status, line);
    // A failed build may leave a partial program, which is released so that the walks see an empty
    // line.
    if (status) {
        releaseLineProgram(defaultEngineAllocator(), program_);
        program_ = nullptr;
        return;
    }
    glyphCount_ = glyphs.size();
}

namespace {
// The glyphs and clusters of a drawing's program (turn: the line's
// quarter turns to apply to the glyphs).
void walkProgram(const LineProgram* program, uint8_t turn, const std::function<void(const TextLineGlyph&)>* glyphs,
                 const std::function<void(const LineCluster&)>* clusters)
{
    // The callbacks are plain function pointers and cannot capture, so they reach the functions
    // and the turn through cb.user. Callbacks that were not asked for stay null from the zero
    // initialisation.
    struct Walk {
        LineProgramCallbacks cb;
        uint8_t turn;
        const std::function<void(const TextLineGlyph&)>* glyphs;
        const std::function<void(const LineCluster&)>* clusters;
    } w{};
    w.turn = turn;
    w.glyphs = glyphs;
    w.clusters = clusters;
    w.cb.user = &w;
    if (glyphs)
        w.cb.glyph = [](LineProgramCallbacks* cb, EngineFont*, uint32_t glyph, int32_t size, uint32_t color,
                        intptr_t word, int64_t x, int64_t y, uint8_t rotation) {
            auto* w = static_cast<Walk*>(cb->user);
            TextLineGlyph g;
            g.font = uint32_t(word);
            g.glyph = glyph;
            g.size = size;
            g.color = color;
            // Place and direction must turn together. The quarter turns add up modulo 4: a glyph
            // at 3 in a line turned by 2 ends at 1.
            rotatePoint(0, 0, w->turn, int32_t(x), int32_t(y), &g.x, &g.y);
            g.rotation = uint8_t((rotation + w->turn) & 3);
            (*w->glyphs)(g);
            return 0;
        };
    if (clusters)
        w.cb.cluster = [](LineProgramCallbacks* cb, int64_t xLeft, int64_t xCenter, int64_t xRight, int64_t start,
                          int64_t end, bool left, bool right, uint8_t level) {
            auto* w = static_cast<Walk*>(cb->user);
            LineCluster c{};
            c.xLeft = xLeft, c.xCenter = xCenter, c.xRight = xRight;
            c.start = size_t(start), c.end = size_t(end);
            c.wordBoundaryLeft = left, c.wordBoundaryRight = right;
            c.level = level;
            (*w->clusters)(c);
            return 0;
        };
    walkLineProgram(program, &w.cb);
}
} // namespace

// The walks read advances from the fonts' tables: they hold the engine's
// busy flag, so that a free-memory request never purges the tables under
// them.
void TextLineDrawing::forEachGlyph(const std::function<void(const TextLineGlyph&)>& f, bool turned) const
{
    TextEngineLock lock;
    if (program_)
        walkProgram(program_, turned ? rotation_ : 0, &f, nullptr);
}

void TextLineDrawing::forEachCluster(const std::function<void(const LineCluster&)>& f) const
{
    TextEngineLock lock;
    // A line set from glyphs alone reports no clusters.
    if (program_ && clusters_)
        walkProgram(program_, 0, nullptr, &f);
}

// Rebuilds the line without the font in three steps whose order matters: read all places, clear
// the font's slots, compile again. Drawings that do not use the font are left as they are.
void TextLineDrawing::forgetFont(EngineFont* font)
{
    if (!font || std::find(slotFonts_.begin(), slotFonts_.end(), font) == slotFonts_.end())
        return;
    // Read the line while the font is there, then keep its places whole.
    std::vector<TextLineGlyph> glyphs;
    std::vector<LineCluster> clusters;
    glyphs.reserve(glyphCount_);
    std::function<void(const TextLineGlyph&)> onGlyph = [&](const TextLineGlyph& g) { glyphs.push_back(g); };
    std::function<void(const LineCluster&)> onCluster = [&](const LineCluster& c) { clusters.push_back(c); };
    // Read with no turn, because setGlyphs stores rotation_ again and a turn applied here would be
    // applied a second time by later walks.
    if (program_)
        walkProgram(program_, 0, &onGlyph, clusters_ ? &onCluster : nullptr);
    // Every slot holding the font becomes null but is not removed, so the slot numbers stored with
    // the glyphs keep their meaning.
    std::vector<EngineFont*> fonts = slotFonts_;
    std::replace(fonts.begin(), fonts.end(), font, static_cast<EngineFont*>(nullptr));
    setGlyphs(std::move(glyphs), std::move(clusters), std::move(fonts), rotation_);
}

size_t TextLineDrawing::glyphBytes() const
{
    return program_ ? program_->heldBytes() : 0;
}

// Must run while the font is still alive, since each line reads its advances from it one last
// time. The rebuild neither creates nor destroys drawings, so the list does not change under the
// loop.
void forgetTextLineFont(qel::textengine::EngineFont* font)
{
    for (TextLineDrawing* d : liveDrawings())
        d->forgetFont(font);
}

TextLineDrawing* textLineDrawing(SObject& node)
{
    if (node.characterKind != SObject::kTextLine)
        return nullptr;
    return dynamic_cast<TextLineDrawing*>(node.textState.get());
}

} // namespace coreplayer
