/*
 * Turns the records of a static text character into placed glyphs, and draws those glyphs as
 * pixels or files them as coverage images that the paint places itself. The text records give
 * glyph indices and pens; the font's shape records are then walked into a sink, which builds
 * either a FreeType outline or segments for the distance field. Drawing tries the distance field
 * first where the text's settings ask for it, and falls back to the outline fill. Two process-wide
 * caches keep glyph images, and a filer holds references to them until its glyphs are filed. A
 * node's text state carries its last picture and its selection from one draw to the next.
 */
#include "player/movie/StaticText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <chrono>
#include <cmath>
#include <mutex>

#include "player/movie/CharacterDef.h"
#include "player/movie/EmbeddedFont.h"
#include "player/movie/RenderNode.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SWFStream.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/StaticTextSnapshot.h"
#include "text/DistanceField.h"
#include "text/SaffronRenderer.h"
#include "text/TextPainter.h"

namespace coreplayer {

// Appends to out without clearing it, and sets m to the text matrix as a, b, c, d, tx, ty, or to
// the identity when there is no data. True means a zero flag byte ended the records. On false the
// glyphs of the records read before the damage stay in out; the callers here ignore the result, so
// damaged text still shows that much.
bool readStaticText(const CharacterDef& def, std::vector<StaticGlyph>& out, double m[6])
{
    m[0] = m[3] = 1;
    m[1] = m[2] = m[4] = m[5] = 0;
    if (!def.data || def.dataLength <= 0)
        return false;
    SWFStream r;
    r.attach(def.data, 0, def.dataLength);
    MATRIX tm;
    r.readMatrix(tm);
    m[0] = MATRIX::getA(tm);
    m[1] = MATRIX::getB(tm);
    m[2] = MATRIX::getC(tm);
    m[3] = MATRIX::getD(tm);
    m[4] = tm.tx;
    m[5] = tm.ty;
    // Bit widths for the whole character: each glyph entry is an unsigned index of glyphBits
    // followed by a signed advance of advanceBits.
    const int glyphBits = r.readU8(), advanceBits = r.readU8();
    const bool rgba = def.tag == 33;
    // Declared outside the loop because a record states just what changes: without a flag the
    // font, colour, height or position carries over, and x goes on from the last advance. Text
    // that sets no colour is opaque black.
    uint16_t font = 0;
    int32_t height = 0, x = 0, y = 0;
    uint32_t color = 0xff000000u;
    // Each record is at least a byte; the count bounds a damaged loop.
    for (int guard = 0; guard < def.dataLength; ++guard) {
        if (r.position() >= def.dataLength)
            return false;
        const uint8_t flags = r.readU8();
        if (flags == 0)
            return true;
        if (!(flags & 0x80)) {
            // A glyph record without the record-type bit: damaged.
            return false;
        }
        if (flags & 0x08)
            font = r.readU16();
        if (flags & 0x04) {
            const uint32_t red = r.readU8(), green = r.readU8(), blue = r.readU8();
            const uint32_t alpha = rgba ? r.readU8() : 255;
            color = alpha << 24 | red << 16 | green << 8 | blue;
        }
        if (flags & 0x01)
            x = r.readS16();
        if (flags & 0x02)
            y = r.readS16();
        // The height shares flag 0x08 with the font id but stands after the colour and both
        // offsets in the data. Reading it next to the font id would shift the fields between them.
        if (flags & 0x08)
            height = r.readU16();
        const int count = r.readU8();
        r.resetBits();
        // The bit reader fetches whole words ahead, so the record is checked
        // against the data's end once its bits are aligned again.
        const size_t before = out.size();
        for (int i = 0; i < count; ++i) {
            const uint32_t index = r.readUBits(glyphBits);
            const int32_t advance = r.readSBits(advanceBits);
            // The glyph takes the pen as it is before its own advance. With x at 100 and advances
            // of 60 and 40, two glyphs land at 100 and 160 and the next record starts from 200
            // unless it sets x.
            out.push_back(StaticGlyph{font, uint16_t(index), x, y, height, color});
            x += advance;
        }
        r.alignToByte();
        if (r.position() > def.dataLength) {
            // Drops the glyphs of the record that ran past the data, since their bits came from
            // beyond it. Earlier records stay.
            out.resize(before);
            return false;
        }
    }
    return false;
}

// Reads the text as characters through the fonts' code tables. lineEnd goes between two glyphs
// whose y differs: glyphs at y 200, 200, 440 get one, before the third. A null lineEnd joins the
// lines. Glyphs without a character code are left out, though their y still counts for the line
// breaks. False means the character has no player, and out is then empty.
bool staticTextString(CharacterDef& def, const char16_t* lineEnd, std::u16string& out)
{
    out.clear();
    std::vector<StaticGlyph> glyphs;
    double m[6];
    readStaticText(def, glyphs, m);
    if (!def.player)
        return false;
    bool first = true;
    int32_t lineY = 0;
    for (const StaticGlyph& g : glyphs) {
        if (!first && g.y != lineY && lineEnd)
            out += lineEnd;
        first = false;
        lineY = g.y;
        CharacterDef* font = def.player->findCharacter(g.font);
        const FontTables* layout = font ? embeddedFontLayout(*font) : nullptr;
        if (layout && g.index < layout->codes.size() && layout->codes[g.index])
            out.push_back(char16_t(layout->codes[g.index]));
    }
    return true;
}

namespace {

FT_Library outlineLibrary()
{
    // Set up once, on first use. A failed start stays null for good, and fontGlyphCoverage then
    // answers false for each glyph.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

// The outline of one glyph of a DefineFont/2/3 as contours of on-curve and
// conic points, in font units (y down from the baseline).
struct FreeTypeOutline {
    // points and tags run in parallel, one tag for each point. contourEnds holds the index of a
    // contour's last point, not one past it, as FT_Outline expects.
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> contourEnds;
};

// Walks the shape records of glyph `index`, in font units (y down): the
// sink hears move(x, y), line(x, y) and curve(cx, cy, x, y) and may stop
// the walk with full().
// The shape records of glyph `index`: offset and length in the font data.
bool glyphRecords(const CharacterDef& font, uint16_t index, uint32_t& start, uint32_t& end)
{
    // start and end are both byte offsets from the beginning of fontData, end exclusive. A glyph
    // ends where the next table entry points, so the table must reach one entry past the glyph:
    // index 3 with 4-byte entries needs (3 + 2) * 4 = 20 bytes.
    const FontKindData& f = font.kindData.font;
    if (!f.fontData || index >= f.glyphCount)
        return false;
    const bool wide = f.flags & 0x08;
    const int32_t entry = wide ? 4 : 2;
    if (int64_t(index + 2) * entry > f.fontDataLength)
        return false;
    // Entries are put together byte by byte, low byte first, so they need no alignment and read
    // the same on any host.
    auto offsetAt = [&](int32_t i) -> uint32_t {
        const uint8_t* p = f.fontData + int64_t(i) * entry;
        return wide ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : uint32_t(p[0] | p[1] << 8);
    };
    start = offsetAt(index), end = offsetAt(index + 1);
    // Equal offsets mean a glyph without records, which is answered like a missing one.
    return start < end && end <= uint32_t(f.fontDataLength);
}

// Keeps a running pen in x and y and hands the sink absolute coordinates. False means the glyph
// has no records to walk; a walk cut short by the end of the data, the record limit or a full sink
// still answers true with what was heard so far.
template <class Sink>
bool walkGlyphShape(const CharacterDef& font, uint16_t index, Sink& sink)
{
    const FontKindData& f = font.kindData.font;
    uint32_t start = 0, end = 0;
    if (!glyphRecords(font, index, start, end))
        return false;
    SWFStream r;
    r.attach(f.fontData + start, 0, int32_t(end - start));
    r.resetBits();
    // Widths of the style indices. Glyphs have no use for the styles, but the widths are needed to
    // step over them in the records below.
    const int fillBits = int(r.readUBits(4)), lineBits = int(r.readUBits(4));
    int32_t x = 0, y = 0;
    for (int guard = 0; guard < 65536 && !sink.full(); ++guard) {
        if (r.position() >= r.end() && r.position() >= int32_t(end - start))
            break;
        if (!r.readFlag()) {
            const uint32_t flags = r.readUBits(5);
            if (flags == 0)
                break;
            // A move is given from the glyph's origin, not from the pen, unlike the edges further
            // down, which add to x and y.
            if (flags & 0x01) {
                const int bits = int(r.readUBits(5));
                x = r.readSBits(bits);
                y = r.readSBits(bits);
                sink.move(x, y);
            }
            if (flags & 0x02)
                r.readUBits(fillBits);
            if (flags & 0x04)
                r.readUBits(fillBits);
            if (flags & 0x08)
                r.readUBits(lineBits);
            if (flags & 0x10)
                break;  // new styles do not occur in glyphs
        } else if (r.readFlag()) {
            // The stored width is two less than the real one: a stored 5 means 7 bits. A set flag
            // after it announces both deltas; otherwise one more flag tells a vertical edge from a
            // horizontal one.
            const int bits = int(r.readUBits(4)) + 2;
            int32_t dx = 0, dy = 0;
            if (r.readFlag()) {
                dx = r.readSBits(bits);
                dy = r.readSBits(bits);
            } else if (r.readFlag()) {
                dy = r.readSBits(bits);
            } else {
                dx = r.readSBits(bits);
            }
            x += dx;
            y += dy;
            sink.line(x, y);
        } else {
            const int bits = int(r.readUBits(4)) + 2;
            // The control point is relative to the pen and the end point relative to the control
            // point. From a pen at (100, 0), deltas (50, 0) and (0, 50) give the control point
            // (150, 0) and the end (150, 50).
            const int32_t cx = r.readSBits(bits), cy = r.readSBits(bits);
            const int32_t ax = r.readSBits(bits), ay = r.readSBits(bits);
            sink.curve(x + cx, y + cy, x + cx + ax, y + cy + ay);
            x += cx + ax;
            y += cy + ay;
        }
    }
    return true;
}

// Contours of on-curve and conic points for FreeType.
struct FreeTypeSink {
    FreeTypeOutline& out;
    int32_t x = 0, y = 0;
    bool open = false;
    void close()
    {
        if (open && !out.points.empty())
            out.contourEnds.push_back(short(out.points.size() - 1));
        open = false;
    }
    // Starts a contour lazily: the pen's position is added as the first point once an edge
    // follows. A move with no edge after it therefore leaves neither a point nor an empty contour.
    void point(int32_t px, int32_t py, char tag)
    {
        if (!open) {
            out.points.push_back(FT_Vector{x, y});
            out.tags.push_back(FT_CURVE_TAG_ON);
            open = true;
        }
        out.points.push_back(FT_Vector{px, py});
        out.tags.push_back(tag);
    }
    void move(int32_t px, int32_t py)
    {
        close();
        x = px, y = py;
    }
    void line(int32_t px, int32_t py)
    {
        point(px, py, FT_CURVE_TAG_ON);
        x = px, y = py;
    }
    void curve(int32_t cx, int32_t cy, int32_t px, int32_t py)
    {
        point(cx, cy, FT_CURVE_TAG_CONIC);
        point(px, py, FT_CURVE_TAG_ON);
        x = px, y = py;
    }
    // Keeps the point count within the short that FT_Outline and contourEnds use. It is asked
    // between records, so one curve may still add three points (start, control, end) to 29999,
    // giving 30002, which fits.
    bool full() const { return out.points.size() >= 30000; }
};

bool glyphShape(const CharacterDef& font, uint16_t index, FreeTypeOutline& out)
{
    FreeTypeSink sink{out};
    if (!walkGlyphShape(font, index, sink))
        return false;
    // A contour is otherwise closed by the move that follows it, and the last one has none.
    // Without this its points would belong to no contour.
    sink.close();
    return !out.points.empty();
}

// Segments in a 1024-unit em for the distance-field rasteriser; a move to
// the point just moved to is dropped once.
struct SegmentSink {
    GlyphOutline& out;
    float unit;  // font units to outline units
    // The box starts inside out, so x1 < x0 after a walk tells that no edge was heard.
    // buildShapeGlyphOutline relies on that.
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    float keptX = 0, keptY = 0;
    bool kept = false;
    void grow(float px, float py)
    {
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    // The pen is the end point of the last segment, so the sink keeps no position of its own; with
    // no segments it is the origin.
    float lastX() const { return out.segments.empty() ? 0 : out.segments.back().x; }
    float lastY() const { return out.segments.empty() ? 0 : out.segments.back().y; }
    void move(int32_t px, int32_t py)
    {
        const float mx = float(px) * unit, my = float(py) * unit;
        if (kept && mx == keptX && my == keptY) {
            kept = false;
            return;
        }
        if (!kept)
            keptX = mx, keptY = my;
        kept = true;
        out.segments.push_back({kGlyphMoveTo, mx, my, 0, 0});
        ++out.contourCount;
    }
    void line(int32_t px, int32_t py)
    {
        // An edge before the first move starts a contour at the origin, so the segment list always
        // opens with a move.
        if (out.segments.empty())
            move(0, 0);
        const float lx = float(px) * unit, ly = float(py) * unit;
        // The box grows by both ends of an edge and not by moves, so a move that draws nothing
        // does not stretch the glyph's bounds.
        grow(lastX(), lastY());
        grow(lx, ly);
        out.segments.push_back({kGlyphLineTo, lx, ly, 0, 0});
    }
    void curve(int32_t cx, int32_t cy, int32_t px, int32_t py)
    {
        if (out.segments.empty())
            move(0, 0);
        const float ax = lastX(), ay = lastY();
        const float qx = float(cx) * unit, qy = float(cy) * unit, ex = float(px) * unit, ey = float(py) * unit;
        grow(ax, ay);
        grow(ex, ey);
        // The curve's extremes where its derivative crosses zero.
        for (int axis = 0; axis < 2; ++axis) {
            const float p0 = axis ? ay : ax, p1 = axis ? qy : qx, p2 = axis ? ey : ex;
            const float den = p0 - 2 * p1 + p2;
            if (den != 0) {
                // For p0 = 0, p1 = 100, p2 = 0 the denominator is -200 and t = 0.5, where the
                // curve reaches 50. Growing by the control point instead would make the box twice
                // as tall as the curve. A zero denominator means the slope does not change, so the
                // ends already bound that axis.
                const float t = (p0 - p1) / den;
                if (t > 0 && t < 1) {
                    const float u = 1 - t;
                    const float ox = u * u * ax + 2 * u * t * qx + t * t * ex;
                    const float oy = u * u * ay + 2 * u * t * qy + t * t * ey;
                    grow(ox, oy);
                }
            }
        }
        out.segments.push_back({kGlyphCurveTo, ex, ey, qx, qy});
    }
    bool full() const { return out.segments.size() >= 30000; }
};

}  // namespace

// Fills one glyph under m (font units to target pixels) and returns its coverage, a byte for each
// pixel in both modes, with its place in left and top. False covers a failed library, a glyph
// without points, a box outside clip, a side above maxSide and a failed fill; out is written on
// success alone.
bool fontGlyphCoverage(const CharacterDef& font, uint16_t index, const double m[6], bool aa, const SRECT& clip,
                       int32_t maxSide, FontGlyphCoverage& out)
{
    FT_Library lib = outlineLibrary();
    FreeTypeOutline shape;
    if (!lib || !glyphShape(font, index, shape))
        return false;
    // Font units to target pixels; the glyph is filled into a bitmap of its
    // own box, whole pixels away from the target's grid, so it covers the
    // pixels it would cover filled in place.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    std::vector<std::pair<double, double>> at(shape.points.size());
    for (size_t i = 0; i < shape.points.size(); ++i) {
        const double fx = double(shape.points[i].x), fy = double(shape.points[i].y);
        // The clamp keeps the later steps in range: at a million pixels the conversion to int32_t
        // and the factor of 64 (64 million) still fit.
        const double px = std::clamp(m[0] * fx + m[2] * fy + m[4], -1e6, 1e6);
        const double py = std::clamp(m[1] * fx + m[3] * fy + m[5], -1e6, 1e6);
        at[i] = {px, py};
        x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
    }
    // The box takes a spare column and row at its far side: a glyph from x 3.2 to 7.6 gets left 3
    // and right 9, six pixels wide. The clip's maximum edges are exclusive.
    const int32_t left = std::max(int32_t(std::floor(x0)), clip.xmin);
    const int32_t top = std::max(int32_t(std::floor(y0)), clip.ymin);
    const int32_t right = std::min(int32_t(std::ceil(x1)) + 1, clip.xmax);
    const int32_t bottom = std::min(int32_t(std::ceil(y1)) + 1, clip.ymax);
    if (left >= right || top >= bottom || int64_t(right) - left > maxSide || int64_t(bottom) - top > maxSide)
        return false;
    const int32_t w = right - left, h = bottom - top;
    // FreeType's y grows upwards from the bitmap's bottom row.
    for (size_t i = 0; i < at.size(); ++i) {
        // FreeType takes coordinates in 1/64 of a pixel. With h = 10 and top = 5, a point at y 7
        // lies 2 below the top, so it becomes (10 - 2) * 64 = 512.
        shape.points[i].x = FT_Pos(std::lround((at[i].first - left) * 64));
        shape.points[i].y = FT_Pos(std::lround((h - (at[i].second - top)) * 64));
    }
    FT_Outline outline{};
    outline.n_points = short(shape.points.size());
    outline.n_contours = short(shape.contourEnds.size());
    outline.points = shape.points.data();
    outline.tags = shape.tags.data();
    outline.contours = shape.contourEnds.data();
    // With the even-odd rule an inner contour cuts a hole whichever way it runs, so the direction
    // of the records does not matter.
    outline.flags = FT_OUTLINE_EVEN_ODD_FILL;
    // Aliased glyphs take the pixels whose centres they cover (the mono
    // rasteriser's rule, which keeps thin parts from dropping out).
    const int32_t pitch = aa ? w : (w + 7) / 8;
    // The fill draws over what the buffer holds, so it must start at zero. The positive pitch puts
    // the top row first, which lets the rows be read downwards.
    std::vector<uint8_t> coverage(size_t(pitch) * size_t(h), 0);
    FT_Bitmap bm{};
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    bm.pitch = pitch;
    bm.buffer = coverage.data();
    bm.num_grays = aa ? 256 : 2;
    bm.pixel_mode = aa ? FT_PIXEL_MODE_GRAY : FT_PIXEL_MODE_MONO;
    if (FT_Outline_Get_Bitmap(lib, &outline, &bm) != 0)
        return false;
    if (!aa) {
        // One-bit rows are widened to a byte per pixel so that callers need not know the mode. The
        // highest bit is the leftmost pixel: x = 10 is in byte 1, shifted down by 7 - 2 = 5.
        std::vector<uint8_t> full(size_t(w) * size_t(h), 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                full[size_t(y) * size_t(w) + size_t(x)] =
                    (coverage[size_t(y) * size_t(pitch) + size_t(x >> 3)] >> (7 - (x & 7)) & 1) ? 255 : 0;
        coverage.swap(full);
    }
    out.left = left, out.top = top, out.width = w, out.height = h;
    out.coverage = std::move(coverage);
    return true;
}

// Blends a glyph over premultiplied pixels; argb itself is not premultiplied. A glyph without
// coverage inside the target changes nothing, and no failure is reported.
void fillFontGlyph(const CharacterDef& font, uint16_t index, const double m[6], uint32_t argb, bool aa,
                   const SurfacePixels& t, const SRECT& clip)
{
    if (t.empty())
        return;
    // SRECT lists xmin, xmax, ymin, ymax in that order. The rows below are written without further
    // checks, so this cut to the target is what keeps them inside it.
    const SRECT within{std::max(clip.xmin, 0), std::min(clip.xmax, t.width), std::max(clip.ymin, 0),
                       std::min(clip.ymax, t.height)};
    FontGlyphCoverage g;
    if (!fontGlyphCoverage(font, index, m, aa, within, INT32_MAX, g))
        return;
    const uint32_t a = argb >> 24;
    for (int32_t y = 0; y < g.height; ++y) {
        uint32_t* row = t.row(g.top + y) + g.left;
        const uint8_t* cov = g.coverage.data() + size_t(y) * size_t(g.width);
        for (int32_t x = 0; x < g.width; ++x) {
            uint32_t c = cov[x];
            if (!c)
                continue;
            // Coverage scales the alpha first, and the colour channels are then premultiplied with
            // the result. Alpha 128 at coverage 128 gives (16384 + 127) / 255 = 64.
            const uint32_t sa = (a * c + 127) / 255;
            const uint32_t src = sa << 24 | (((argb >> 16) & 0xff) * sa + 127) / 255 << 16 |
                                 (((argb >> 8) & 0xff) * sa + 127) / 255 << 8 | ((argb & 0xff) * sa + 127) / 255;
            const uint32_t inv = 255 - sa, d = row[x];
            uint32_t out = 0;
            // Channels are blended one at a time, and the cap at 255 keeps a rounding excess from
            // spilling into the next channel.
            for (int s = 0; s < 32; s += 8)
                out |= std::min<uint32_t>(255, ((src >> s) & 0xff) + (((d >> s) & 0xff) * inv + 127) / 255) << s;
            row[x] = out;
        }
    }
}

namespace {

// Glyph images by the glyph's records, its linear transform, the pen's
// place inside its pixel and antialiasing (not by font: a font's address
// may be taken by another once its movie goes).
struct FontGlyphKey {
    std::vector<uint8_t> records;
    bool wide;
    double m[6]; // translation: the part of a pixel
    bool antialias;
    bool operator==(const FontGlyphKey& o) const
    {
        // The transform is compared by its bits, as the hash reads it, so keys that compare equal
        // also hash alike. Comparing by value would make 0.0 and -0.0 equal while their hashes
        // differ; by bits they merely cost a second image.
        return wide == o.wide && antialias == o.antialias && std::memcmp(m, o.m, sizeof m) == 0 &&
               records == o.records;
    }
};
struct FontGlyphKeyHash {
    size_t operator()(const FontGlyphKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint8_t b : k.records)
            h = (h ^ b) * 1099511628211ull;
        uint64_t v[6];
        std::memcpy(v, k.m, sizeof v);
        for (uint64_t x : v)
            h = (h ^ x) * 1099511628211ull;
        return size_t(h ^ (uint64_t(k.wide) << 1 | uint64_t(k.antialias)));
    }
};

GlyphImageCache<FontGlyphKey, FontGlyphKeyHash>& fontGlyphImages()
{
    static GlyphImageCache<FontGlyphKey, FontGlyphKeyHash> images;
    return images;
}

// Glyphs larger than this (the atlas's page), or with more record bytes,
// go into the text's picture.
constexpr int32_t kMaxGlyphImageSide = 512;
constexpr uint32_t kMaxGlyphRecordBytes = 4096;

}  // namespace

// Tells whether glyphs may go to the paint as images instead of into a picture. A clip layer rules
// it out, and so does a capture that is not the sink's own. A transform that adds alpha is refused
// too, as it can give alpha to pixels the glyph does not cover.
bool filesGlyphImages(const RenderNodeContext& ctx)
{
    const RenderPaint* p = ctx.paint;
    return !ctx.clipLayer && p && p->captureSink && p->capture && p->capture == p->sinkCapture &&
           (!ctx.colorTransform.flags || ctx.colorTransform.aAdd <= 0);
}

// ctx.paint must be set. Without an alpha offset the colour is transformed once, here. With one
// the order matters: for an offset of -64 and an opaque colour, a half covered pixel goes from 128
// to 64, while transforming the colour first gives 191, about 96 at half coverage.
void fileGlyphImage(RenderNodeContext& ctx, RenderGlyphBitmap& glyph, int32_t x, int32_t y, uint32_t argb)
{
    // A transform that takes from alpha does not commute with coverage:
    // the glyph's pixels go through it, as the text's picture would.
    if (ctx.colorTransform.flags && ctx.colorTransform.aAdd != 0)
        ctx.paint->fileGlyph(glyph, x, y, argb, &ctx.colorTransform);
    else
        ctx.paint->fileGlyph(glyph, x, y, glyphImageColour(ctx, argb));
}

// While the scope lives, a transform with an alpha offset is taken off the context and the text is
// shaded glyph by glyph instead, so a picture filed meanwhile does not go through it a second
// time. Other transforms stay where they are. The destructor puts the saved one back.
TextColourScope::TextColourScope(RenderNodeContext& ctx)
    : ctx_(ctx), saved_(ctx.colorTransform), active_(ctx.colorTransform.flags && ctx.colorTransform.aAdd != 0)
{
    if (active_)
        ColorTransform::setIdentity(ctx_.colorTransform);
}

TextColourScope::~TextColourScope()
{
    if (active_)
        ctx_.colorTransform = saved_;
}

uint32_t glyphImageColour(const RenderNodeContext& ctx, uint32_t argb)
{
    return transformTextColour(&ctx.colorTransform, argb);
}

// True means nothing is left to draw for the glyph: it was kept for filing, is fully transparent
// or is blank. False means the caller must draw it into the picture.
bool FontGlyphFiler::add(const CharacterDef& font, uint16_t index, const double m[6], uint32_t argb, bool antialias,
                         const SRECT& clip, const double* polygonX, const double* polygonY)
{
    if (!(argb >> 24))
        return true;
    for (int i = 0; i < 6; ++i)
        if (!std::isfinite(m[i]) || std::fabs(m[i]) > 1e7)
            return false;
    uint32_t start = 0, end = 0;
    if (!glyphRecords(font, index, start, end) || end - start > kMaxGlyphRecordBytes)
        return false;
    // Splits the pen into whole pixels and the part inside a pixel, and just the part goes into
    // the key: pens at 12.25 and 40.25 share one image. floor also keeps the part positive for
    // negative pens, -0.25 becoming -1 and 0.75.
    const double ix = std::floor(m[4]), iy = std::floor(m[5]);
    FontGlyphKey key;
    key.records.assign(font.kindData.font.fontData + start, font.kindData.font.fontData + end);
    key.wide = font.kindData.font.flags & 0x08;
    key.m[0] = m[0], key.m[1] = m[1], key.m[2] = m[2], key.m[3] = m[3], key.m[4] = m[4] - ix, key.m[5] = m[5] - iy;
    key.antialias = antialias;
    using Image = GlyphImageCache<FontGlyphKey, FontGlyphKeyHash>::Image;
    const Image& image = fontGlyphImages().find(key, [&] {
        Image out;
        FontGlyphCoverage g;
        // The image is made without regard to the current clip, since a later text may find it
        // under another one. Only the side limit bounds it.
        const SRECT any{-0x40000000, 0x40000000, -0x40000000, 0x40000000};
        if (!fontGlyphCoverage(font, index, key.m, antialias, any, kMaxGlyphImageSide, g))
            return out;
        // Three results are told apart: not usable (too large or not filled), usable without a
        // glyph (blank, so done) and usable with one.
        out.usable = true;
        if (std::none_of(g.coverage.begin(), g.coverage.end(), [](uint8_t c) { return c != 0; }))
            return out; // blank
        out.glyph = new RenderGlyphBitmap(g.width, g.height, std::move(g.coverage));
        out.glyph->retain();
        out.left = g.left;
        out.top = g.top;
        return out;
    }, key.records.size());
    if (!image.usable)
        return false;
    if (!image.glyph)
        return true;
    const int64_t x0 = int64_t(ix) + image.left, y0 = int64_t(iy) + image.top;
    const int64_t x1 = x0 + image.glyph->width, y1 = y0 + image.glyph->height;
    // The image is filed whole and cannot be cut, so a glyph that crosses the clip is left to the
    // picture. Past this test both corners fit in int32_t.
    if (x0 < clip.xmin || y0 < clip.ymin || x1 > clip.xmax || y1 > clip.ymax)
        return false;
    if (polygonX && polygonY) {
        // Every corner of the box on the inner side of every edge.
        const double cx[4] = {double(x0), double(x1), double(x1), double(x0)};
        const double cy[4] = {double(y0), double(y0), double(y1), double(y1)};
        // The first corner that bends gives the polygon's direction, so either winding works. For
        // the square (0,0), (10,0), (10,10), (0,10) it is 100; a box corner at (5,-1) gives -10
        // against the first edge, and the opposite sign refuses the glyph. Points on an edge pass.
        // A polygon without a bend keeps turn at 0 and refuses everything.
        double turn = 0;
        for (int i = 0; i < 4 && turn == 0; ++i) {
            const int j = (i + 1) & 3, k = (i + 2) & 3;
            turn = (polygonX[j] - polygonX[i]) * (polygonY[k] - polygonY[j]) -
                   (polygonY[j] - polygonY[i]) * (polygonX[k] - polygonX[j]);
        }
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) & 3;
            for (int c = 0; c < 4; ++c) {
                const double side = (polygonX[j] - polygonX[i]) * (cy[c] - polygonY[i]) -
                                    (polygonY[j] - polygonY[i]) * (cx[c] - polygonX[i]);
                if (turn == 0 || side * turn < 0)
                    return false;
            }
        }
    }
    // Held until filed: the cache may let go of it before that.
    image.glyph->retain();
    glyphs.push_back(Glyph{image.glyph, int32_t(x0), int32_t(y0), argb});
    return true;
}

// Gives back the reference taken for each glyph when it was added. Filing does not consume it, so
// this holds for a filer that is dropped unfiled as well.
FontGlyphFiler::~FontGlyphFiler()
{
    for (const Glyph& g : glyphs)
        g.glyph->release();
}

// left and top are the device position of the picture the glyphs were laid out for; the glyphs'
// own places are relative to it.
void FontGlyphFiler::file(RenderNodeContext& ctx, int32_t left, int32_t top) const
{
    if (!ctx.paint)
        return;
    for (const Glyph& g : glyphs)
        fileGlyphImage(ctx, *g.glyph, left + g.x, top + g.y, g.argb);
}

// DefineFont3 (tag 75) stores its glyphs at twenty times the resolution of the older font tags: 20
// * 1024 = 20480.
double fontEmUnits(const CharacterDef& font) { return font.tag == 75 ? 20480.0 : 1024.0; }

// Scales the glyph to a 1024-unit em whatever the font's own: in a tag 75 font the factor is 0.05,
// so 10240 becomes 512. A glyph with fewer than two segments or no edge is refused, and out may
// then hold a partial outline.
bool buildShapeGlyphOutline(const CharacterDef& font, uint16_t index, uint16_t code, GlyphOutline& out)
{
    out = GlyphOutline{};
    out.glyphCode = code;
    SegmentSink sink{out, float(1024.0 / fontEmUnits(font))};
    if (!walkGlyphShape(font, index, sink) || out.segments.size() < 2 || sink.x1 < sink.x0)
        return false;
    out.xMin = sink.x0, out.yMin = sink.y0, out.xMax = sink.x1, out.yMax = sink.y1;
    return true;
}

namespace {

uint32_t millisecondClock()
{
    using namespace std::chrono;
    // Wraps after 2^32 milliseconds, about 49.7 days, and counts from an arbitrary start, so it
    // serves for differences between readings and not as a time of day.
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

SaffronFontGlyphs::SaffronFontGlyphs(const MovieTextRendering* movie, const TextRenderSettings& settings,
                                     int swfVersion)
    : movie_(movie), settings_(settings), version_(swfVersion)
{
    Saffron& saffron = Saffron::get();
    gridFit_ = saffron.effectiveGridFitType(settings_);
    std::lock_guard<std::mutex> hold(saffron.lock());
    saffron.tick(millisecondClock());
}

// The immediate route: place finds the image and the callback blends it straight into t. On false
// the caller falls back to filling the outline.
bool SaffronFontGlyphs::draw(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips,
                             float xScale, float yScale, uint32_t argb, const SurfacePixels& t, const SRECT& clip,
                             float rotation)
{
    return place(font, index, code, x, y, heightTwips, xScale, yScale, argb, rotation,
                 [&](const GlyphImage& image, int32_t ix, int32_t iy, const uint32_t*) {
                     blendGlyphCoverage(image, ix, iy, argb, t, clip);
                 });
}

namespace {

// Distance-field glyph images kept as coverage images, by the words that
// identify the distance field's image.
struct SaffronImageKey {
    // The count must match the words that file copies out of its callback.
    std::array<uint32_t, 11> words;
    bool operator==(const SaffronImageKey&) const = default;
};
struct SaffronImageKeyHash {
    size_t operator()(const SaffronImageKey& k) const
    {
        uint64_t h = 1469598103934665603ull;
        for (uint32_t w : k.words)
            h = (h ^ w) * 1099511628211ull;
        return size_t(h);
    }
};

GlyphImageCache<SaffronImageKey, SaffronImageKeyHash>& saffronGlyphImages()
{
    static GlyphImageCache<SaffronImageKey, SaffronImageKeyHash> images;
    return images;
}

}  // namespace

// Like draw, but keeps a reference to a coverage image in the filer instead of touching pixels.
// False means the glyph could not be placed or its image cannot be filed, and the caller has to
// draw it some other way.
bool SaffronFontGlyphs::file(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips,
                             float xScale, float yScale, uint32_t argb, FontGlyphFiler& filer, const SRECT& clip,
                             float rotation)
{
    bool inside = true;
    const bool placed = place(
        font, index, code, x, y, heightTwips, xScale, yScale, argb, rotation,
        [&](const GlyphImage& image, int32_t ix, int32_t iy, const uint32_t* words) {
            // The callback has no result, so a refusal travels out through inside. The image is
            // copied below as one byte per pixel, so other formats are refused along with images
            // that cross the clip.
            if (image.format != 0 || ix < clip.xmin || iy < clip.ymin || ix + image.width > clip.xmax ||
                iy + image.height > clip.ymax) {
                inside = false;
                return;
            }
            using Image = GlyphImageCache<SaffronImageKey, SaffronImageKeyHash>::Image;
            SaffronImageKey key;
            std::copy(words, words + 11, key.words.begin());
            const Image& kept = saffronGlyphImages().find(key, [&] {
                Image out;
                out.usable = true;
                const size_t n = size_t(image.width) * image.height;
                if (std::none_of(image.pixels, image.pixels + n, [](uint8_t c) { return c != 0; }))
                    return out; // blank
                // The pixels are copied, so the kept image does not depend on how long the
                // distance field's own image lives.
                out.glyph = new RenderGlyphBitmap(image.width, image.height, std::vector<uint8_t>(image.pixels, image.pixels + n));
                out.glyph->retain();
                return out;
            });
            // A blank or fully transparent glyph counts as filed, with nothing added to the filer.
            if (!kept.glyph || !(argb >> 24))
                return;
            // Held until filed: the cache may let go of it before that.
            kept.glyph->retain();
            filer.glyphs.push_back(FontGlyphFiler::Glyph{kept.glyph, ix, iy, argb});
        });
    return placed && inside;
}

bool SaffronFontGlyphs::place(CharacterDef& font, uint16_t index, uint16_t code, float x, float y, float heightTwips,
                              float xScale, float yScale, uint32_t argb, float rotation, const SaffronImageUse& use)
{
    Saffron& saffron = Saffron::get();
    // The table and key are looked up again only when the font changes, which spares a run of
    // glyphs in one font the repeated lookup. Fonts are told apart by address, so they must
    // outlive this object.
    if (&font != font_) {
        font_ = &font;
        const uint8_t fl = font.kindData.font.flags;
        const int32_t style = (fl & 1 ? 1 : 0) | (fl & 2 ? 2 : 0);
        table_ = saffron.lookupFontTable(movie_, embeddedFontName(font), style, font.kindData.font.csmHint);
        fontKey_ = computeFontKey(font);
    }
    if (!table_)
        return false;
    SaffronGlyph glyph;
    glyph.fontKey = fontKey_;
    glyph.charCode = code;
    glyph.x = x;
    glyph.y = y;
    glyph.heightTwips = heightTwips;
    glyph.xScale = xScale;
    glyph.yScale = yScale;
    glyph.rotation = rotation;
    glyph.gridFit = gridFit_;
    glyph.contentVersion = glyph.rootVersion = version_;
    // heightTwips is in twentieths of a pixel: a height of 240 at yScale 1.5 is 18 pixels.
    const float pixelSize = glyph.yScale * glyph.heightTwips / 20;
    glyph.row = chooseCSMRow(saffron, table_, movie_, settings_, pixelSize, argb);
    CharacterDef* f = &font;
    // The glyph is identified by its character code while its outline comes from index, so the two
    // must name the same glyph of the font.
    return placeSaffronGlyph(
        saffron, glyph, [f, index, code](GlyphOutline& out) { return buildShapeGlyphOutline(*f, index, code, out); },
        use);
}

TextRenderSettings staticTextRenderSettings(const CharacterDef& def)
{
    return readCSMTextSettings(def.kindData.text.renderSettings, def.kindData.text.renderSettingsLength, def.id,
                               false);
}

// Content below version 8 keeps the outline fill whatever its settings say. A character without a
// movie is taken as version 8.
bool staticTextDrawsAdvanced(const CharacterDef& def, const TextRenderSettings& settings)
{
    const ScriptPlayer* movie = def.player;
    const int version = movie ? movie->getSWFVersion() : 8;
    return version >= 8 &&
           effectiveAntiAliasType(settings, movie ? movie->textRendering.antiAliasSwitch : 999, version) == 1;
}

void paintStaticText(const CharacterDef& def, const SurfacePixels& t, double ox, double oy, double scale, bool aa)
{
    // ox and oy are the character point that lands on the target's origin. With ox = 100 and scale
    // 0.05, x = 140 comes out at 7 - 5 = 2.
    const double toTarget[6] = {scale, 0, 0, scale, -ox * scale, -oy * scale};
    paintStaticText(def, t, toTarget, aa);
}

// Each glyph tries up to four routes in turn: a filed distance-field image, a drawn one, a filed
// outline image and a filled outline. The filing routes need a filer. With takesAll set nothing is
// drawn: the first glyph that cannot be filed sets refused and ends the call, and the caller must
// then discard the filer's glyphs.
void paintStaticText(const CharacterDef& def, const SurfacePixels& t, const double L[6], bool aa, FontGlyphFiler* filer,
                     const ColorTransform* shade)
{
    std::vector<StaticGlyph> glyphs;
    double m[6];
    readStaticText(def, glyphs, m);
    const bool dry = filer && filer->takesAll;
    // A trial run comes with a target that has a size but no pixels. The size still matters, as it
    // makes the clip that decides which glyphs can be filed.
    if ((t.empty() && !dry) || t.width <= 0 || t.height <= 0 || !def.player)
        return;
    const SRECT all{0, t.width, 0, t.height};
    // Text space to target pixels (the text matrix, then the target's).
    const double C[4] = {L[0] * m[0] + L[2] * m[1], L[1] * m[0] + L[3] * m[1], L[0] * m[2] + L[2] * m[3],
                         L[1] * m[2] + L[3] * m[3]};
    // The lengths of the transformed axes, with the factor 20 turning pixels per twip into a plain
    // scale: 0.05 becomes 1.
    const double xScale = std::hypot(C[0], C[1]) * 20, yScale = std::hypot(C[2], C[3]) * 20;
    // Text asking for advanced anti-aliasing draws its glyphs through the
    // distance field, scaled on each axis and turned, unless it is seen
    // skewed or mirrored or a glyph is taller than 256 pixels; those keep
    // the outline fill.
    const TextRenderSettings settings = staticTextRenderSettings(def);
    std::unique_ptr<SaffronFontGlyphs> advanced;
    // The dot product is near zero when the axes are square to each other; dividing by 400 takes
    // out the two factors of 20, so the tolerance is relative to the axes' lengths. A positive
    // determinant rules out mirroring. The two scales may differ.
    const bool similar = std::fabs(C[0] * C[2] + C[1] * C[3]) <= 1e-9 * xScale * yScale / 400 &&
                         C[0] * C[3] - C[1] * C[2] > 0;
    // The sign is turned because y runs down on the target: an x axis of (0, 0.05) gives atan2 =
    // 1.571 and a rotation of -1.571. Text that is not turned gets an exact zero.
    const float rotation = C[1] == 0 && C[0] > 0 ? 0.0f : float(-std::atan2(C[1], C[0]));
    if (similar && staticTextDrawsAdvanced(def, settings))
        advanced = std::make_unique<SaffronFontGlyphs>(&def.player->textRendering, settings,
                                                       def.player->getSWFVersion());
    for (const StaticGlyph& glyph : glyphs) {
        CharacterDef* font = def.player->findCharacter(glyph.font);
        // A glyph without a usable font is passed over, even in a trial run, and does not count as
        // refused.
        if (!font || font->kind != kCharFont)
            continue;
        StaticGlyph g = glyph;
        g.color = transformTextColour(shade, g.color);
        const double cx = m[0] * g.x + m[2] * g.y + m[4], cy = m[1] * g.x + m[3] * g.y + m[5];
        const double penX = L[0] * cx + L[2] * cy + L[4], penY = L[1] * cx + L[3] * cy + L[5];
        if (advanced) {
            // For a filer, the distance field's coverage images.
            const FontTables* layout = embeddedFontLayout(*font);
            const uint16_t code = layout && g.index < layout->codes.size() ? layout->codes[g.index] : 0;
            // 5120 twips are the 256 pixels of the limit: a height of 2560 at yScale 2 just
            // passes. A glyph without a character code cannot use the distance field, which
            // identifies glyphs by code.
            if (code && yScale * g.height <= 5120) {
                if (filer && advanced->file(*font, g.index, code, float(penX), float(penY), float(g.height),
                                            float(xScale), float(yScale), g.color, *filer, all, rotation))
                    continue;
                // Stops here rather than trying the outline image: the real run would draw this
                // glyph through the distance field, and the trial must not file it in another
                // look.
                if (dry) {
                    filer->refused = true;
                    return;
                }
                if (advanced->draw(*font, g.index, code, float(penX), float(penY), float(g.height), float(xScale),
                                   float(yScale), g.color, t, all, rotation))
                    continue;
            }
        }
        // Font units to text space (scaled, at the pen), to target pixels.
        const double k = g.height / fontEmUnits(*font);
        const double unit[6] = {C[0] * k, C[1] * k, C[2] * k, C[3] * k, penX, penY};
        if (filer && filer->add(*font, g.index, unit, g.color, aa, all))
            continue;
        if (dry) {
            filer->refused = true;
            return;
        }
        fillFontGlyph(*font, g.index, unit, g.color, aa, t, all);
    }
}

DeviceAffine deviceAffine(const RenderNodeContext& ctx)
{
    // The context's matrix maps to samples, aaFactor of them per device pixel on each axis. With a
    // factor of 2 a tx of 300 is device pixel 150. The lower bound of 1 avoids a division by zero.
    const double f = std::max(1, ctx.aaFactor);
    DeviceAffine D;
    D.a = MATRIX::getA(ctx.matrix) / f, D.b = MATRIX::getB(ctx.matrix) / f;
    D.c = MATRIX::getC(ctx.matrix) / f, D.d = MATRIX::getD(ctx.matrix) / f;
    D.tx = ctx.matrix.tx / f, D.ty = ctx.matrix.ty / f;
    return D;
}

void fileDevicePicture(RenderNodeContext& ctx, const SurfacePixels& pixels, double left, double top, double kx,
                       double ky, const double* polygonX, const double* polygonY, int polygonCount)
{
    if (!ctx.paint || pixels.empty())
        return;
    const double f = std::max(1, ctx.aaFactor);
    // The scales are 16.16 fixed point, so kx = 1 with a factor of 2 becomes 131072, while the
    // offsets are whole samples. lround returns long, and std::clamp needs its limits in the same
    // type, hence the L.
    auto fixed = [](double v) { return int32_t(std::clamp(std::lround(v * 65536.0), -0x7fffffffL, 0x7fffffffL)); };
    auto whole = [](double v) { return int32_t(std::clamp(std::lround(v), -0x7fffffffL, 0x7fffffffL)); };
    const MATRIX pixelToDevice{fixed(kx * f), 0, 0, fixed(ky * f), whole(left * f), whole(top * f), 0};
    ctx.paint->filePicture(pixels, pixelToDevice, kx != 1 || ky != 1, ctx.colorTransform, polygonX, polygonY,
                           polygonCount);
}

namespace {

struct StaticTextPicture : SObjectTextState {
    // Refilled by each draw that makes a picture and emptied when the whole text went out as glyph
    // images. staticTextPicture hands out its address.
    std::vector<uint32_t> pixels;
    // The selection highlight, drawn under the glyphs.
    std::vector<uint32_t> highlight;
    std::unique_ptr<StaticTextSelection> selection;
};

// The highlight of the selected characters: each one's layout box, grown
// by 32 twips on each side, under toTarget (character twips to the
// picture's pixels) in the select colour. False when nothing is selected.
bool paintSelectionHighlight(SObject& node, const StaticTextSelection& selection, const SurfacePixels& t,
                             const double toTarget[6])
{
    if (!selection.selectedCount || t.empty())
        return false;
    const uint32_t a = selection.color >> 24;
    // The select colour is premultiplied here: 0x80ff0000 becomes 0x80800000.
    const uint32_t colour = a << 24 | (((selection.color >> 16) & 0xff) * a + 127) / 255 << 16 |
                            (((selection.color >> 8) & 0xff) * a + 127) / 255 << 8 |
                            ((selection.color & 0xff) * a + 127) / 255;
    const GlyphMap L{toTarget[0], toTarget[1], toTarget[2], toTarget[3], toTarget[4], toTarget[5]};
    bool any = false;
    forEachStaticTextGlyph(node, false, [&](const PlacedStaticGlyph& p) {
        double x0, y0, x1, y1;
        if (!p.selected || !p.box(x0, y0, x1, y1))
            return true;
        const double em = p.toSpace.a * p.toSpace.d - p.toSpace.b * p.toSpace.c;
        // The square root of the determinant is the mean scale from glyph space to twips, so
        // dividing by it brings the 32 twips into glyph space: a determinant of 0.0625 gives 0.25
        // and a growth of 128 units. Mirrored or flat glyphs do not grow.
        const double grow = em > 0 ? 32 / std::sqrt(em) : 0;
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
        const GlyphMap M = L.after(p.toSpace);
        GlyphMap back;
        if (x1 < x0 || y1 < y0 || !M.invert(back))
            return true;
        double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
        // The four corners give the upright pixel range to visit. Turned text fills only part of
        // it, so each pixel centre is mapped back below and tested against the box itself.
        for (int i = 0; i < 4; ++i) {
            double x, y;
            M.map(i & 1 ? x1 : x0, i & 2 ? y1 : y0, x, y);
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
        const int32_t c0 = int32_t(std::clamp(std::floor(left), 0.0, double(t.width)));
        const int32_t c1 = int32_t(std::clamp(std::ceil(right), 0.0, double(t.width)));
        const int32_t r0 = int32_t(std::clamp(std::floor(top), 0.0, double(t.height)));
        const int32_t r1 = int32_t(std::clamp(std::ceil(bottom), 0.0, double(t.height)));
        for (int32_t y = r0; y < r1; ++y) {
            uint32_t* row = t.row(y);
            for (int32_t x = c0; x < c1; ++x) {
                double u, v;
                back.map(x + 0.5, y + 0.5, u, v);
                // The colour is stored, not blended, so where the grown boxes of neighbouring
                // characters overlap a translucent highlight does not get darker.
                if (u >= x0 && u <= x1 && v >= y0 && v <= y1)
                    row[x] = colour, any = true;
            }
        }
        return true;
    });
    return any;
}

class StaticTextDrawer : public RenderNodeDrawer {
public:
    // Files in paint order: the highlight, then the picture, then the glyph images. Nothing is
    // drawn when the bounds are empty, the buffer would be over 4096 pixels on a side, or the
    // node's text state belongs to another kind of text.
    void draw(SObject& node, RenderNodeContext& ctx) override
    {
        const CharacterDef* def = node.character;
        if (!def)
            return;
        const SRECT& r = def->bounds;
        if (SRECT::isEmpty(r))
            return;
        // The glyphs under the whole transform into a buffer on the device's
        // pixel grid that covers the bounds with a pixel to spare (within the
        // target).
        const DeviceAffine D = deviceAffine(ctx);
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int i = 0; i < 4; ++i) {
            double x, y;
            D.map(i & 1 ? r.xmax : r.xmin, i & 2 ? r.ymax : r.ymin, x, y);
            x0 = std::min(x0, x - 1), x1 = std::max(x1, x + 1), y0 = std::min(y0, y - 1), y1 = std::max(y1, y + 1);
        }
        if (ctx.paint) {
            const SurfacePixels& t = ctx.paint->target();
            // Text well outside the target ends up with its box inside out, which the size test
            // below drops: starting at 500 on a target 400 wide gives a width of 400 - 500 + 1 =
            // -99.
            x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
            x1 = std::min(x1, double(t.width)), y1 = std::min(y1, double(t.height));
        }
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            return;
        // Whole-pixel origins keep the buffer on the device's grid, so it can be filed without
        // resampling. A box from 2.4 to 9.1 starts at 2 and is 10 - 2 + 1 = 9 pixels wide.
        const double gx = std::floor(std::clamp(x0, -1e9, 1e9)), gy = std::floor(std::clamp(y0, -1e9, 1e9));
        const double gw = std::ceil(std::clamp(x1, -1e9, 1e9)) - gx + 1, gh = std::ceil(std::clamp(y1, -1e9, 1e9)) - gy + 1;
        const double kMaxSide = 4096;
        if (!(gw > 0 && gh > 0 && gw <= kMaxSide && gh <= kMaxSide))
            return;
        if (!node.textState)
            node.textState = std::make_unique<StaticTextPicture>();
        auto* picture = dynamic_cast<StaticTextPicture*>(node.textState.get());
        if (!picture)
            return;
        const int32_t pw = int32_t(gw), ph = int32_t(gh);
        const double toTarget[6] = {D.a, D.b, D.c, D.d, D.tx - gx, D.ty - gy};
        // The highlight keeps the select colour whatever the colour
        // transform of the text.
        if (picture->selection && picture->selection->selectedCount && ctx.paint) {
            picture->highlight.assign(size_t(pw) * size_t(ph), 0);
            SurfacePixels marks{picture->highlight.data(), pw, ph, pw * 4};
            if (paintSelectionHighlight(node, *picture->selection, marks, toTarget)) {
                const double f = std::max(1, ctx.aaFactor);
                const double pixelToDevice[6] = {f, 0, 0, f, gx * f, gy * f};
                const ColorTransform identity{0, 256, 0, 256, 0, 256, 0, 256, 0};
                ctx.paint->filePicture(marks, pixelToDevice, false, identity);
            }
        }
        // Outlines are aliased where the stage samples each pixel once.
        // For a stage sink that draws glyph images (the GPU's atlas) the
        // outline glyphs inside the picture are filed as such, after it.
        const TextColourScope colours(ctx);
        const ColorTransform* shade = colours.transform();
        const bool images = filesGlyphImages(ctx);
        if (images) {
            // When every glyph can be filed, no picture is made.
            FontGlyphFiler all;
            all.takesAll = true;
            paintStaticText(*def, SurfacePixels{nullptr, pw, ph, 0}, toTarget, ctx.aaFactor > 1, &all, shade);
            if (!all.refused) {
                // Empties the last picture, so that staticTextPicture does not go on showing
                // pixels this draw did not make.
                picture->pixels.clear();
                all.file(ctx, int32_t(gx), int32_t(gy));
                return;
            }
        }
        picture->pixels.assign(size_t(pw) * size_t(ph), 0);
        SurfacePixels target{picture->pixels.data(), pw, ph, pw * 4};
        if (images) {
            // Starts over with a new filer. The trial's glyphs are released unfiled; filing them
            // as well would draw them twice.
            FontGlyphFiler filer;
            paintStaticText(*def, target, toTarget, ctx.aaFactor > 1, &filer, shade);
            // When no glyph left a pixel in the buffer there is no picture to file, only the
            // images.
            if (std::any_of(picture->pixels.begin(), picture->pixels.end(), [](uint32_t p) { return p != 0; }))
                fileDevicePicture(ctx, target, gx, gy, 1, 1);
            filer.file(ctx, int32_t(gx), int32_t(gy));
            return;
        }
        paintStaticText(*def, target, toTarget, ctx.aaFactor > 1, nullptr, shade);
        fileDevicePicture(ctx, target, gx, gy, 1, 1);
    }

    // What a static text draws changes only with the movie's anti-aliasing
    // switch and tables.
    uint64_t contentVersion(const SObject& node) override
    {
        const ScriptPlayer* movie = node.character ? node.character->player : nullptr;
        if (!movie)
            return 0;
        const StaticTextSelection* selection = staticTextSelection(node);
        // The multiplication spreads the selection's counter over the whole word. Without it,
        // switch 3 with selection generation 1 would give the same low bits as switch 2 with
        // generation 0, and the change would go unseen.
        const uint64_t marks = selection ? uint64_t(selection->generation) * 0x9E3779B97F4A7C15ull : 0;
        return (uint64_t(movie->textRendering.generation) << 32 | uint32_t(movie->textRendering.antiAliasSwitch)) ^
               marks;
    }
};

}  // namespace

// Null when the node holds no static text state. The vector belongs to the node, and the next draw
// changes its contents.
const std::vector<uint32_t>* staticTextPicture(const SObject& node)
{
    auto* picture = dynamic_cast<const StaticTextPicture*>(node.textState.get());
    return picture ? &picture->pixels : nullptr;
}

// With make set, creates the text state and the selection as needed; without it, answers null when
// either is missing. A node of another kind, or one whose text state is of another type, gives
// null in both cases.
StaticTextSelection* staticTextSelection(SObject& node, bool make)
{
    if (node.characterKind != SObject::kStaticText)
        return nullptr;
    if (!node.textState) {
        if (!make)
            return nullptr;
        node.textState = std::make_unique<StaticTextPicture>();
    }
    auto* state = dynamic_cast<StaticTextPicture*>(node.textState.get());
    if (!state)
        return nullptr;
    if (!state->selection && make)
        state->selection = std::make_unique<StaticTextSelection>();
    return state->selection.get();
}

const StaticTextSelection* staticTextSelection(const SObject& node)
{
    auto* state = dynamic_cast<const StaticTextPicture*>(node.textState.get());
    return state ? state->selection.get() : nullptr;
}

void dropStaticTextSelection(SObject& node)
{
    // Just the selection goes; the picture stays until the next draw. Pointers handed out by
    // staticTextSelection end here.
    if (auto* state = dynamic_cast<StaticTextPicture*>(node.textState.get()))
        state->selection.reset();
}

void registerStaticTextDrawer()
{
    // Registration passes a pointer, so the drawer is static and outlives this call. Calling again
    // registers the same object.
    static StaticTextDrawer drawer;
    setRenderDrawer(SObject::kStaticText, &drawer);
}

}  // namespace coreplayer
