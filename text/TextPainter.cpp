/*
 * Paints a rich-edit field into a premultiplied pixel buffer in a fixed order: background and
 * border, then line by line the caret, bullet, selection bars, glyphs and underlines. The field
 * supplies layout positions, which are scaled and shifted by the buffer origin before they reach
 * fillRect or a GlyphDrawer. With the device drawer each glyph goes on to paintGlyph, which
 * renders it through FreeType once, keeps the coverage in a process-wide cache and blends it in
 * the text colour. Colours stay straight ARGB, passing through transformTextColour, until
 * premultiply turns them into source pixels for blend. A drawer draws with the format last
 * selected, so select has to come before the glyphs that depend on it.
 */
#include "text/TextPainter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

namespace coreplayer {

namespace {

// Scales the alpha by the coverage first and then each colour channel by that reduced alpha, so no
// channel can exceed alpha. The 127 rounds to nearest: 0x80ff0000 at coverage 128 gives alpha (128
// * 128 + 127) / 255 = 64 and red 64, so 0x40400000.
uint32_t premultiply(uint32_t argb, uint32_t coverage)
{
    uint32_t a = ((argb >> 24) * coverage + 127) / 255;
    uint32_t r = (((argb >> 16) & 0xff) * a + 127) / 255;
    uint32_t g = (((argb >> 8) & 0xff) * a + 127) / 255;
    uint32_t b = ((argb & 0xff) * a + 127) / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

// Source-over for premultiplied pixels: each channel becomes source + destination * (255 - source
// alpha) / 255. Both arguments must already be premultiplied.
void blend(uint32_t& dst, uint32_t src)
{
    uint32_t sa = src >> 24;
    if (sa == 0)
        return;
    if (sa == 255) {
        dst = src;
        return;
    }
    uint32_t inv = 255 - sa;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        // Alpha goes through the same sum as the colours. The cap at 255 keeps a channel from
        // carrying into the next byte when the source and the rounded destination add up to more.
        out |= std::min<uint32_t>(255, s + (d * inv + 127) / 255) << shift;
    }
    dst = out;
}

// Fills the half-open box x0..x1, y0..y1, so two boxes sharing an edge do not overlap. Clipping to
// both the clip and the buffer happens before the loops, and a box that is empty or reversed
// afterwards draws nothing.
void fillRect(const SurfacePixels& t, const SRECT& clip, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t argb)
{
    x0 = std::max({x0, clip.xmin, 0});
    y0 = std::max({y0, clip.ymin, 0});
    x1 = std::min({x1, clip.xmax, t.width});
    y1 = std::min({y1, clip.ymax, t.height});
    uint32_t src = premultiply(argb, 255);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            blend(t.at(x, y), src);
}

}  // namespace

namespace {

// Rendered glyphs by face, size, code, sub-pixel offset and mode: a screen of
// text renders each distinct glyph once. The cache is bounded and dropped
// whole when full.
struct GlyphKey {
    FT_Face face;
    // The size in 26.6 fixed point, as FreeType takes it: 12.5 pixels is 800. Sizes that round to
    // the same 1/64 pixel share an entry.
    int64_t size26;
    uint32_t code;
    // The sub-pixel shift in 1/64 pixel with y up, as handed to FreeType. It belongs to the key
    // because the shift changes the coverage itself, not just the place of the image.
    int32_t dx, dy;
    bool aa;
    bool operator==(const GlyphKey&) const = default;
};
// Mixes every field that equality compares. Collisions cost only time, since the map still
// compares whole keys.
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const
    {
        size_t h = std::hash<const void*>()(k.face);
        h = h * 31 + std::hash<int64_t>()(k.size26);
        h = h * 31 + k.code;
        h = h * 31 + size_t(k.dx * 64 + k.dy);
        return h * 2 + k.aa;
    }
};
struct GlyphImage {
    // left and top are FreeType's bearings: pixels from the pen to the left column, and from the
    // baseline up to the top row.
    int32_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> coverage;
    // Stays false for a glyph that failed to load or render. Such an entry is cached too, so the
    // failure is not tried again on every paint.
    bool ok = false;
};
constexpr size_t kMaxCachedGlyphs = 4096;
std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash>& glyphCache()
{
    static std::unordered_map<GlyphKey, GlyphImage, GlyphKeyHash> cache;
    return cache;
}

// Renders one glyph to 8-bit coverage, tightly packed with width bytes a row. Any FreeType failure
// returns an image with ok false; a blank such as a space can succeed with a size of zero.
GlyphImage renderGlyph(FT_Face face, int64_t size26, char32_t code, FT_Vector delta, bool antialias)
{
    GlyphImage out;
    // At 72 dpi a point is a pixel, so size26 acts as a pixel size. A width of 0 means the same as
    // the height.
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(size26), 72, 72) != 0)
        return out;
    FT_Set_Transform(face, nullptr, &delta);
    // Hinting would pull the outline back to the pixel grid and undo the sub-pixel shift, and an
    // embedded bitmap could not be shifted at all, so both are turned off.
    FT_Int32 load = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | (antialias ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    bool ok = FT_Load_Char(face, code, load) == 0 &&
              FT_Render_Glyph(face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
    // The transform is state of the face, which outlives this call. It is reset on failure as
    // well, or later loads from the same face would be shifted.
    FT_Set_Transform(face, nullptr, nullptr);
    if (!ok)
        return out;
    const FT_Bitmap& bm = face->glyph->bitmap;
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = int32_t(bm.width);
    out.height = int32_t(bm.rows);
    out.coverage.resize(size_t(out.width) * size_t(out.height));
    for (int32_t row = 0; row < out.height; ++row) {
        // Rows are stepped by pitch, not width, because FreeType may pad them; the 64-bit product
        // also keeps a signed pitch intact.
        const uint8_t* src = bm.buffer + int64_t(row) * bm.pitch;
        for (int32_t col = 0; col < out.width; ++col)
            out.coverage[size_t(row) * size_t(out.width) + size_t(col)] =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? uint8_t(((src[col >> 3] >> (7 - (col & 7))) & 1) * 255) : src[col];
    }
    out.ok = true;
    return out;
}

}  // namespace

uint32_t transformTextColour(const ColorTransform* t, uint32_t argb)
{
    if (!t || !t->flags)
        return argb;
    // The offset is brought to the multiplier's scale of 256 before the sum is rounded down:
    // channel 200 with multiplier 128 and offset 10 gives (2560 + 25600) / 256 = 110.
    auto channel = [](int32_t c, int32_t multiplier, int32_t offset) {
        return uint32_t(std::clamp(int32_t(std::floor((offset * 256.0 + c * multiplier) / 256.0)), 0, 255));
    };
    return channel(int32_t(argb >> 24), t->aMul, t->aAdd) << 24 |
           channel(int32_t(argb >> 16 & 0xff), t->rMul, t->rAdd) << 16 |
           channel(int32_t(argb >> 8 & 0xff), t->gMul, t->gAdd) << 8 | channel(int32_t(argb & 0xff), t->bMul, t->bAdd);
}

void paintGlyph(FT_Face face, double pixelSize, char32_t code, double x, double y, uint32_t argb, bool antialias,
                const SurfacePixels& t, const SRECT& clip)
{
    if (!face || pixelSize <= 0 || pixelSize > 4096)
        return;
    // The pen splits into a whole pixel, which only moves the image, and a fraction, which is
    // rendered into it. For a pen at (10.25, 20.5) the shift is (16, -32) in 1/64 pixel; y is
    // negated because FreeType's y points up. floor keeps the fraction non-negative for pens left
    // of or above the buffer.
    double ix = std::floor(x), iy = std::floor(y);
    FT_Vector delta{FT_Pos(std::lround((x - ix) * 64)), FT_Pos(-std::lround((y - iy) * 64))};
    GlyphKey key{face, std::llround(pixelSize * 64), uint32_t(code), int32_t(delta.x), int32_t(delta.y), antialias};
    auto& cache = glyphCache();
    auto hit = cache.find(key);
    if (hit == cache.end()) {
        // The clear comes before the insertion, so the entry about to be used is never among those
        // dropped.
        if (cache.size() >= kMaxCachedGlyphs)
            cache.clear();
        hit = cache.emplace(key, renderGlyph(face, key.size26, code, delta, antialias)).first;
    }
    const GlyphImage& g = hit->second;
    if (!g.ok)
        return;
    // The bearing top counts upwards from the baseline while buffer rows count downwards, hence
    // the subtraction.
    int32_t left = int32_t(ix) + g.left;
    int32_t top = int32_t(iy) - g.top;
    int32_t x0 = std::max({left, clip.xmin, 0}), x1 = std::min({left + g.width, clip.xmax, t.width});
    int32_t y0 = std::max({top, clip.ymin, 0}), y1 = std::min({top + g.height, clip.ymax, t.height});
    for (int32_t py = y0; py < y1; ++py) {
        const uint8_t* row = g.coverage.data() + size_t(py - top) * size_t(g.width);
        uint32_t* dst = t.row(py);
        for (int32_t px = x0; px < x1; ++px)
            if (uint32_t coverage = row[px - left])
                blend(dst[px], premultiply(argb, coverage));
    }
}

namespace {

// Adapts a DeviceFontDevice to the GlyphDrawer interface. draw reads the pixel size that the last
// select left in the device, and asks for a face for each character.
class DeviceGlyphDrawer : public GlyphDrawer {
public:
    DeviceGlyphDrawer(DeviceFontDevice& device, int version, double unitsPerTwip)
        : device_(device), version_(version), scale_(unitsPerTwip)
    {
    }
    void select(const ECharFormat& f) override { device_.selectFormat(f, version_, scale_); }
    void draw(char32_t code, double x, double y, uint32_t argb, bool antialias, const SurfacePixels& t,
              const SRECT& clip) override
    {
        paintGlyph(device_.faceFor(code), device_.pixelSize(), code, x, y, argb, antialias, t, clip);
    }

private:
    DeviceFontDevice& device_;
    int version_;
    double scale_;
};

}  // namespace

void paintRichEdit(RichEdit& edit, DeviceFontDevice& device, const SurfacePixels& t, const TextPaintOptions& o)
{
    // The device must measure in the units the field was laid out in: twips for embedded fonts,
    // otherwise device units at the field's scale.
    DeviceGlyphDrawer glyphs(device, edit.getSwfVersion(), edit.hasFlag(RichEdit::kEmbedFonts) ? 1.0 : edit.deviceScale());
    paintRichEdit(edit, glyphs, t, o);
}

void paintRichEdit(RichEdit& edit, GlyphDrawer& glyphs, const SurfacePixels& t, const TextPaintOptions& o)
{
    if (t.empty())
        return;
    auto shade = [&o](uint32_t argb) { return transformTextColour(o.colorTransform, argb); };
    // Layout units: device pixels for device text, twips for a field in
    // embedded fonts, which is drawn at its device scale.
    const bool embedded = edit.hasFlag(RichEdit::kEmbedFonts);
    // Two scales are in play: k takes layout units to device pixels and is 1 for device text,
    // while s takes the field's bounds, which are in twips for either kind of text.
    const double k = embedded ? edit.deviceScale() : 1.0;
    const double s = edit.deviceScale();
    auto px = [&](double units) { return units * k; };
    const SRECT& b = edit.bounds();
    // Device units to buffer pixels, rounded down or up. A float device
    // scale lands a whole number of twips a hair off the pixel it names
    // (400 twips at 0.05f is 20.0000003 pixels): that is the pixel.
    auto exact = [](double v) {
        const double r = std::round(v);
        return std::fabs(v - r) <= 1e-6 * std::max(1.0, std::fabs(v)) ? r : v;
    };
    auto down = [exact](double v, double origin) { return int32_t(std::floor(exact(v - origin))); };
    auto up = [exact](double v, double origin) { return int32_t(std::ceil(exact(v - origin))); };
    // The box is rounded outwards, so a partly covered pixel belongs to the field.
    int32_t bx0 = down(b.xmin * s, o.originX), by0 = down(b.ymin * s, o.originY);
    int32_t bx1 = up(b.xmax * s, o.originX), by1 = up(b.ymax * s, o.originY);
    SRECT all{0, t.width, 0, t.height};
    if (edit.hasFlag(RichEdit::kBackground))
        fillRect(t, all, bx0, by0, bx1, by1, shade(edit.backgroundColor()));
    if (edit.hasFlag(RichEdit::kBorder)) {
        uint32_t c = shade(edit.borderColor());
        // The four edges are one pixel thick and lie inside the box, hence the by1 - 1 and bx1 -
        // 1.
        fillRect(t, all, bx0, by0, bx1, by0 + 1, c);
        fillRect(t, all, bx0, by1 - 1, bx1, by1, c);
        fillRect(t, all, bx0, by0, bx0 + 1, by1, c);
        fillRect(t, all, bx1 - 1, by0, bx1, by1, c);
    }
    const SRECT& area = edit.textArea();
    // Background and border are already painted by now; an empty text area leaves out only the
    // text, selection and caret.
    if (SRECT::isEmpty(area))
        return;
    // Text keeps to the text area, except embedded-font text of a field
    // that cannot scroll sideways, which keeps to the field.
    SRECT clip{down(px(area.xmin), o.originX), up(px(area.xmax), o.originX), down(px(area.ymin), o.originY),
               up(px(area.ymax), o.originY)};
    if (embedded && edit.getMaxScrollH() <= 0)
        clip = SRECT{std::max(bx0, 0), std::min(bx1, t.width), std::max(by0, 0), std::min(by1, t.height)};
    bool password = edit.hasFlag(RichEdit::kPassword);
    // The selection may have been made backwards, so its ends are put in order; the range is
    // half-open.
    int32_t selBegin = std::min(edit.selectionBegin(), edit.selectionEnd());
    int32_t selEnd = std::max(edit.selectionBegin(), edit.selectionEnd());
    int32_t caretLine = -1, caretOffset = 0;
    if (o.showCaret && selBegin == selEnd)
        edit.charPosToLine(selEnd, caretLine, caretOffset);
    // A one-pixel caret from the line's top to its bottom.
    auto caret = [&](double x, double top, double height, uint32_t color) {
        int32_t cx = down(px(x), o.originX);
        fillRect(t, clip, cx, down(px(top), o.originY), cx + 1, down(px(top + height), o.originY), shade(color));
    };
    // For a drawer that takes runs: the glyphs of the current line since the
    // format or colour last changed.
    struct Runs {
        GlyphDrawer& glyphs;
        const SurfacePixels& t;
        const SRECT& clip;
        bool antialias;
        bool on = glyphs.takesRuns();
        const ECharFormat* format = nullptr;
        uint32_t argb = 0;
        double y = 0;
        std::vector<char32_t> codes;
        std::vector<double> xs;
        // Hands over the collected glyphs and empties the lists. The pointers in the GlyphRun are
        // good only during drawRun, since the vectors are refilled afterwards.
        void flush()
        {
            if (codes.empty())
                return;
            glyphs.drawRun(GlyphRun{codes.data(), xs.data(), int(codes.size()), y, argb, antialias}, t, clip);
            codes.clear();
            xs.clear();
        }
    } runs{glyphs, t, clip, o.antialias};
    // Past a final line end the caret stands on the empty line after it.
    double y = area.ymin;
    for (int32_t i = edit.scrollV(); i < edit.lineCount() || i == caretLine; ++i) {
        if (y >= area.ymax)
            break;
        // The extra pass for a caret line past the last line: it borrows the height of the line
        // before and draws only the caret. With no line before it there is nothing to measure by.
        if (i >= edit.lineCount()) {
            if (i > 0)
                caret(area.xmin - edit.scrollH(), y, edit.getLineMetrics(i - 1).height, edit.currentFormat().color);
            break;
        }
        LineMetrics m = edit.getLineMetrics(i);
        // A line after the first that does not fit whole is not drawn.
        if (i > edit.scrollV() && y + m.ascent + m.descent > area.ymax)
            break;
        const ELine& line = edit.line(i);
        double baseline = y + m.ascent;
        int32_t lineStart = edit.getLineOffset(i);
        if (i == caretLine) {
            // The caret takes the colour of the character before it. An offset of 5 on a line of 3
            // characters looks at character 2; at the line's start there is none and the current
            // format is used.
            const int32_t before = std::min(caretOffset, line.length()) - 1;
            const ECharFormat* f = before >= 0 ? edit.getCharFormat(line.chars[size_t(before)].charFormat) : nullptr;
            caret(edit.getCharX(i, caretOffset, nullptr, false) - edit.scrollH(), y, m.height,
                  f ? f->color : edit.currentFormat().color);
        }
        // A bullet paragraph's first line: the bullet stands 18 pixels left
        // of the text, in the colour of the first character's format (the
        // current format's on an empty line; black before SWF 8).
        if (edit.lineShowsBullet(i)) {
            const ECharFormat* f = line.length() > 0 ? edit.getCharFormat(line.chars[0].charFormat) : nullptr;
            if (!f)
                f = &edit.currentFormat();
            uint32_t color = edit.getSwfVersion() >= 8 ? f->color : 0xff000000u;
            double bx = px(edit.getCharX(i, 0, nullptr, false) - edit.scrollH() - edit.toDevice(360));
            // Pending glyphs must go out before the bullet's select changes the format under them.
            // Recording f as the run's format lets the loop below skip a select it does not need.
            runs.flush();
            glyphs.select(*f);
            runs.format = f;
            // (Before SWF 6 the bullet is byte 149 of the system code page:
            // the same character.)
            glyphs.draw(U'\u2022', bx - o.originX, px(baseline) - o.originY,
                        shade(color), o.antialias, t, clip);
        }
        for (int32_t c = 0; c < line.length(); ++c) {
            const EChar& ch = line.chars[size_t(c)];
            // Line ends and tabs have no glyph but keep their index and their place in the layout.
            // In a password field a tab is masked like any other character.
            if (ch.code == 10 || ch.code == 13 || (ch.code == 9 && !password))
                continue;
            const ECharFormat* f = edit.getCharFormat(ch.charFormat);
            if (!f)
                continue;
            double x0 = px(edit.getCharX(i, c, nullptr, false) - edit.scrollH());
            double x1 = px(edit.getCharX(i, c + 1, nullptr, false) - edit.scrollH());
            uint32_t color = f->color;
            int32_t index = lineStart + c;
            if (o.showSelection && index >= selBegin && index < selEnd) {
                fillRect(t, clip, down(x0, o.originX), down(px(y), o.originY), up(x1, o.originX),
                         down(px(y + m.height), o.originY), shade(o.selectionColor));
                // Selected text is drawn opaque in the inverted colour: 0xff112233 becomes
                // 0xffeeddcc. The inversion comes before the colour transform, which then applies
                // to the result.
                color = 0xff000000u | (~f->color & 0xffffff);
            }
            color = shade(color);
            if (!runs.on)
                glyphs.select(*f);
            else if (f != runs.format || color != runs.argb) {
                // The old run has to be drawn while its own format is still selected, so the flush
                // precedes select. A change of colour alone ends the run without a select.
                runs.flush();
                if (f != runs.format)
                    glyphs.select(*f);
                runs.format = f;
                runs.argb = color;
            }
            // The mask replaces each code unit, so a surrogate pair in a password field shows two
            // masks.
            char32_t code = password ? char32_t(edit.passwordMask()) : ch.code;
            if (code >= 0xd800 && code < 0xdc00 && c + 1 < line.length()) {
                char16_t low = line.chars[size_t(c + 1)].code;
                // Joins a surrogate pair: d83d de00 gives 0x10000 + (0x3d << 10) + 0x200 =
                // 0x1f600. The low half is skipped on its own turn below, which keeps the pair
                // from being drawn twice.
                if (low >= 0xdc00 && low < 0xe000)
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            } else if (code >= 0xdc00 && code < 0xe000) {
                continue;
            }
            // An embedded font may start its glyphs on whole pixels of the
            // field.
            const double drawnX =
                embedded ? px(glyphs.penStart(edit.getCharX(i, c, nullptr, false) - edit.scrollH() +
                                              edit.glyphOffset(i, c)))
                         : x0 + px(edit.glyphOffset(i, c));
            // penStart works in layout units, so it is applied before the scaling. Only the glyph
            // moves; selection and underline keep to the character's cell from x0 to x1.
            const double drawnY = px(embedded ? glyphs.penStart(baseline) : baseline);
            if (runs.on) {
                runs.codes.push_back(code);
                runs.xs.push_back(drawnX - o.originX);
                runs.y = drawnY - o.originY;
            } else {
                glyphs.draw(code, drawnX - o.originX, drawnY - o.originY, color, o.antialias, t, clip);
            }
            if (f->flags & ECharFormat::kUnderline) {
                // Halfway down the line's descent.
                int32_t uy = down(px(y + m.ascent + m.descent / 2), o.originY);
                fillRect(t, clip, down(x0, o.originX), uy, up(x1, o.originX), uy + 1, color);
            }
        }
        // A run holds a single baseline, so it cannot continue on the next line.
        runs.flush();
        y += m.height;
    }
    runs.flush();
}

}  // namespace coreplayer
