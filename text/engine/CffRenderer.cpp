// The CFF glyph renderer: transforms, glyph outlines in their output forms
// and the coverage scan converter of glyph bitmaps.
#include "text/engine/CffFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace qel::textengine {

namespace {

// Renders glyphs of a CFF font as outlines or as coverage bitmaps. Both requests check the glyph
// index, let prepareSize split the transform and fill up_ and the blue zones, and then run the
// charstring through runGlyph into a collector. OutlineCollector stores the path in the chosen
// form, while SegmentCollector reduces it to lines that getGlyphBitmap accumulates into samples,
// filters and packs. A collector reports its errors through the shared status and not through a
// return value, so callers test that status after each run. Because up_, blues_ and the
// accumulation buffer belong to the renderer, one object serves one request at a time.
void fail(EngineStatus* s, uint32_t module, uint32_t kind) { setEngineError(s, 0, module, kind); }

// A 16.16 value of a double, saturated.
int32_t toFix(double v) {
    double r = std::nearbyint(v * 65536.0);
    // A NaN fails both range tests and also r == r, and so becomes 0 instead of reaching the cast.
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : r == r ? int32_t(r) : 0;
}
// Adds in 64 bits and clamps, so an advance near the limit sticks there instead of wrapping round.
int32_t addFix(int32_t a, int32_t b) {
    int64_t r = int64_t(a) + b;
    return int32_t(r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : r);
}

// Outlines and scan-converted paths stop growing here: a glyph program
// that draws more is refused rather than filling memory.
constexpr size_t kMaxOutlineWords = size_t(1) << 22;
// At four doubles a segment this bounds the list at 64 MiB.
constexpr size_t kMaxSegments = size_t(1) << 21;

// The 64-bit sum cannot overflow, and the midpoint of two 32-bit values fits in 32 bits again. The
// shift rounds towards minus infinity.
CffPoint mid(CffPoint a, CffPoint b) {
    return CffPoint{int32_t((int64_t(a.x) + b.x) >> 1), int32_t((int64_t(a.y) + b.y) >> 1)};
}

// Pieces of the quadratic approximation of a cubic by its largest third
// difference in whole pixels.
constexpr int32_t kQuadPieceLimits[15] = {1, 80, 270, 640, 1250, 2160, 3430, 5120, 7290, 10000, 13310, 17280,
                                          21970, 27440, 65535};

// The outline collector: stores elements in the chosen form and widens the
// bounding box by every point of a line or curve.
class OutlineCollector final : public CffOutlineSink {
public:
    // Form 0 means cubic. The constructor empties the target and starts with an inverted box that
    // the first point replaces, so a second collector on the same outline begins afresh.
    OutlineCollector(CffOutline* out, int form) : out_(out), form_(form == 0 ? 2 : form) {
        out->words.clear();
        out->moves = out->lines = out->quads = out->cubics = 0;
        out->xMin = out->yMin = INT32_MAX;
        out->xMax = out->yMax = INT32_MIN;
    }
    // A move is stored but leaves the box alone, so a contour that draws nothing does not widen
    // it.
    void moveTo(CffPoint p) override {
        out_->words.push_back(1);
        put(p, false);
        ++out_->moves;
        current = p;
    }
    void lineTo(CffPoint p) override {
        out_->words.push_back(2);
        put(p, true);
        ++out_->lines;
        current = p;
    }
    void quadTo(CffPoint c, CffPoint p) override {
        if (form_ == 1) {
            out_->words.push_back(3);
            put(c, true);
            put(p, true);
            ++out_->quads;
            current = p;
            return;
        }
        CffPoint q0 = current;
        // Raises the quadratic to the same curve as a cubic, each control point lying two thirds
        // of the way from an end to c. With x values 0, 30 and 60 the control points are at 20 and
        // 40. cubicTo() then applies the form, which may still flatten it.
        CffPoint c1{int32_t(c.x + (int64_t(q0.x) - c.x) / 3), int32_t(c.y + (int64_t(q0.y) - c.y) / 3)};
        CffPoint c2{int32_t(c.x + (int64_t(p.x) - c.x) / 3), int32_t(c.y + (int64_t(p.y) - c.y) / 3)};
        cubicTo(c1, c2, p);
    }
    void cubicTo(CffPoint c1, CffPoint c2, CffPoint p) override {
        if (form_ == 3) {
            // The lines come back through lineTo(), which also keeps current up to date.
            if (!flattenCubic(this, current, c1, c2, p, 0)) fail(status, kModCffGlyph, kErrGlyphProgram);
            return;
        }
        if (form_ == 1) {
            cubicToQuads(c1, c2, p);
            return;
        }
        out_->words.push_back(4);
        put(c1, true);
        put(c2, true);
        put(p, true);
        ++out_->cubics;
        current = p;
    }
    // Must follow the last element: a path without lines or curves still has the inverted starting
    // box, which becomes zero here.
    void finish() {
        if (out_->lines + out_->quads + out_->cubics == 0) out_->xMin = out_->yMin = out_->xMax = out_->yMax = 0;
    }

private:
    void put(CffPoint p, bool box) {
        // Past the limit the point is dropped and the status set, which makes getGlyphOutline()
        // discard the whole outline.
        if (out_->words.size() >= kMaxOutlineWords) {
            fail(status, kModCffGlyph, kErrOutputBuffer);
            return;
        }
        out_->words.push_back(p.x);
        out_->words.push_back(p.y);
        if (!box) return;
        out_->xMin = std::min(out_->xMin, p.x);
        out_->yMin = std::min(out_->yMin, p.y);
        out_->xMax = std::max(out_->xMax, p.x);
        out_->yMax = std::max(out_->yMax, p.y);
    }
    // Splits the cubic into n pieces of equal parameter length and replaces each with one
    // quadratic. The error of such a piece shrinks with the cube of n, which is why the limits
    // grow as 10 n^3 from the second entry on.
    void cubicToQuads(CffPoint c1, CffPoint c2, CffPoint p3) {
        CffPoint p0 = current;
        double x0 = p0.x / 65536.0, y0 = p0.y / 65536.0, x1 = c1.x / 65536.0, y1 = c1.y / 65536.0;
        double x2 = c2.x / 65536.0, y2 = c2.y / 65536.0, x3 = p3.x / 65536.0, y3 = p3.y / 65536.0;
        // The third difference is the cubic's t^3 coefficient; where it is zero the curve already
        // is a quadratic.
        double dx = std::fabs(x3 - x0 + 3 * (x1 - x2)), dy = std::fabs(y3 - y0 + 3 * (y1 - y2));
        double d = std::ceil(std::max(dx, dy));
        int n = 15;
        for (int i = 0; i < 15; ++i)
            if (kQuadPieceLimits[i] >= d) {
                n = i + 1;
                break;
            }
        // P(t) = a t^3 + b t^2 + c t + p0.
        double ax = x3 - x0 + 3 * (x1 - x2), bx = 3 * (x0 - 2 * x1 + x2), cx = 3 * (x1 - x0);
        double ay = y3 - y0 + 3 * (y1 - y2), by = 3 * (y0 - 2 * y1 + y2), cy = 3 * (y1 - y0);
        auto at = [&](double t, double* px, double* py) {
            *px = ((ax * t + bx) * t + cx) * t + x0;
            *py = ((ay * t + by) * t + cy) * t + y0;
        };
        auto slope = [&](double t, double* px, double* py) {
            *px = (3 * ax * t + 2 * bx) * t + cx;
            *py = (3 * ay * t + 2 * by) * t + cy;
        };
        auto fix = toFix;
        double dt = 1.0 / n;
        double sx, sy, ex, ey, s0x, s0y, s1x, s1y;
        at(0, &sx, &sy);
        for (int k = 1; k <= n; ++k) {
            double t0 = (k - 1) * dt, t1 = k * dt;
            // The last piece ends on the given point itself, so rounding in the polynomial cannot
            // open a gap to the next element.
            if (k == n) {
                ex = x3;
                ey = y3;
            } else {
                at(t1, &ex, &ey);
            }
            slope(t0, &s0x, &s0y);
            slope(t1, &s1x, &s1y);
            // The mean of the two control points that the start and end tangents would each ask
            // for. With one piece and y values 0, 20, 20, 0 the slopes are 60 and -60, so qy = 120
            // / 4 = 30.
            double qx = (sx + ex) / 2 + (s0x - s1x) * dt / 4, qy = (sy + ey) / 2 + (s0y - s1y) * dt / 4;
            CffPoint end = k == n ? p3 : CffPoint{fix(ex), fix(ey)};
            out_->words.push_back(3);
            put(CffPoint{fix(qx), fix(qy)}, true);
            put(end, true);
            ++out_->quads;
            current = end;
            sx = ex;
            sy = ey;
        }
    }

    CffOutline* out_;
    int form_;
};

// Line segments of a glyph in (oversampled) device space, for the scan
// converter.
class SegmentCollector final : public CffOutlineSink {
public:
    struct Segment {
        double x0, y0, x1, y1;
    };
    // Clears the shared list, so a second run for the same glyph replaces the segments of the
    // first.
    explicit SegmentCollector(std::vector<Segment>* segments) : segments_(segments) { segments_->clear(); }
    // Adds no closing segment; the lines that arrive have to close each contour themselves, as the
    // area accumulation relies on closed paths.
    void moveTo(CffPoint p) override { current = p; }
    void lineTo(CffPoint p) override {
        // Refuses coordinates at the edge of the 16.16 range, where saturated values end up. This
        // also keeps the later conversions of the bounds to integers in range.
        if (std::abs(p.x) >= (32767 << 16) - 1 || std::abs(p.y) >= (32767 << 16) - 1 || p.x == INT32_MIN ||
            p.y == INT32_MIN) {
            fail(status, kModCffScan, kErrOutOfRange);
            current = p;
            return;
        }
        if (segments_->size() >= kMaxSegments) {
            fail(status, kModCffScan, kErrGlyphProgram);
            current = p;
            return;
        }
        segments_->push_back(Segment{current.x / 65536.0, current.y / 65536.0, p.x / 65536.0, p.y / 65536.0});
        current = p;
    }
    void quadTo(CffPoint c, CffPoint p) override {
        CffPoint q0 = current;
        CffPoint c1{int32_t(c.x + (int64_t(q0.x) - c.x) / 3), int32_t(c.y + (int64_t(q0.y) - c.y) / 3)};
        CffPoint c2{int32_t(c.x + (int64_t(p.x) - c.x) / 3), int32_t(c.y + (int64_t(p.y) - c.y) / 3)};
        cubicTo(c1, c2, p);
    }
    void cubicTo(CffPoint c1, CffPoint c2, CffPoint p) override {
        // On failure current still moves to the end point, so whatever follows continues from
        // where the curve should have ended.
        if (!flattenCubic(this, current, c1, c2, p, 0)) {
            fail(status, kModCffScan, kErrGlyphProgram);
            current = p;
        }
    }

private:
    std::vector<Segment>* segments_;
};

// A cubic passes as a line when it runs in one direction on both axes and its control points sit
// near the thirds of the chord. The bound of 150 on tripled values allows 50/256 of a pixel.
// Values 0, 100, 200, 300 give 0 and pass; 0, 0, 300, 300 give 300 and are split.
bool flatEnough(const int32_t* px, const int32_t* py) {
    // Coordinates relative to the box minimum in 1/256 pixel.
    for (const int32_t* v : {px, py}) {
        bool up = v[1] >= v[0] && v[2] >= v[1] && v[3] >= v[2];
        bool down = v[1] <= v[0] && v[2] <= v[1] && v[3] <= v[2];
        if (!up && !down) return false;
        int64_t d = int64_t(v[3]) - v[0];
        if (std::llabs(d - 3 * (int64_t(v[1]) - v[0])) > 150) return false;
        if (std::llabs(2 * d - 3 * (int64_t(v[2]) - v[0])) > 150) return false;
    }
    return true;
}

void flattenPiece(std::vector<CffPoint>* points, const int32_t* px, const int32_t* py, int depth, int32_t ox,
                  int32_t oy) {
    // Five levels limit a piece to 32 lines. Only the end point is stored, since the start is the
    // end of the piece before.
    if (depth >= 5 || flatEnough(px, py)) {
        points->push_back(CffPoint{int32_t(ox + (int64_t(px[3]) << 8)), int32_t(oy + (int64_t(py[3]) << 8))});
        return;
    }
    int32_t ax[4], ay[4], bx[4], by[4];
    for (int c = 0; c < 2; ++c) {
        const int32_t* v = c == 0 ? px : py;
        int32_t* a = c == 0 ? ax : ay;
        int32_t* b = c == 0 ? bx : by;
        // Halves the curve by repeated midpoints. Both halves share m, so they meet without a gap.
        int64_t m01 = (int64_t(v[0]) + v[1]) / 2, m12 = (int64_t(v[1]) + v[2]) / 2, m23 = (int64_t(v[2]) + v[3]) / 2;
        int64_t m012 = (m01 + m12) / 2, m123 = (m12 + m23) / 2, m = (m012 + m123) / 2;
        a[0] = v[0], a[1] = int32_t(m01), a[2] = int32_t(m012), a[3] = int32_t(m);
        b[0] = int32_t(m), b[1] = int32_t(m123), b[2] = int32_t(m23), b[3] = v[3];
    }
    // The first half has to come first, because the points are emitted in the order they are
    // pushed.
    flattenPiece(points, ax, ay, depth + 1, ox, oy);
    flattenPiece(points, bx, by, depth + 1, ox, oy);
}

} // namespace

// Breaks large curves down until their control box is below 127 pixels on each axis, then flattens
// each part in 1/256 pixel units. Callers start with depth 0; ten levels of splitting are allowed.
// On false, lines of earlier parts may already have reached the sink.
bool flattenCubic(CffOutlineSink* sink, CffPoint p0, CffPoint c1, CffPoint c2, CffPoint p3, int depth) {
    int32_t xs[4] = {p0.x, c1.x, c2.x, p3.x}, ys[4] = {p0.y, c1.y, c2.y, p3.y};
    int32_t minX = *std::min_element(xs, xs + 4), maxX = *std::max_element(xs, xs + 4);
    int32_t minY = *std::min_element(ys, ys + 4), maxY = *std::max_element(ys, ys + 4);
    if (int64_t(maxX) - minX >= (int64_t(127) << 16) || int64_t(maxY) - minY >= (int64_t(127) << 16)) {
        if (depth >= 10) return false;
        CffPoint m01 = mid(p0, c1), m12 = mid(c1, c2), m23 = mid(c2, p3);
        CffPoint m012 = mid(m01, m12), m123 = mid(m12, m23), m = mid(m012, m123);
        return flattenCubic(sink, p0, m01, m012, m, depth + 1) && flattenCubic(sink, m, m123, m23, p3, depth + 1);
    }
    int32_t px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        // Relative to the minimum the values are never negative and stay below 127 * 256 = 32512.
        px[i] = (xs[i] - minX) >> 8;
        py[i] = (ys[i] - minY) >> 8;
    }
    // The pieces' points come back from 1/256 units; the last one is the
    // cubic's own end.
    std::vector<CffPoint> points;
    flattenPiece(&points, px, py, 0, minX, minY);
    // Puts back the low bits lost in the 1/256 units, so the curve ends exactly where the next
    // element starts.
    points.back() = p3;
    for (const CffPoint& p : points) sink->lineTo(p);
    return true;
}

// ---- the renderer ----

CffGlyphRenderer* CffGlyphRenderer::createOnData(TextEngineAllocator* allocator, EngineStatus* s, const uint8_t* cff,
                                                 int64_t size, int mode, uint32_t flags) {
    if (*s) return nullptr;
    // Only the four defined flag bits are accepted, so any value from 16 up is refused.
    if (mode < 0 || mode > 2 || flags >= 16) {
        fail(s, kModCffRenderer, kErrInvalidArgument);
        return nullptr;
    }
    void* mem = allocator->alloc(allocator, sizeof(CffGlyphRenderer));
    if (!mem) {
        fail(s, kModCffRenderer, kErrOutOfMemory);
        return nullptr;
    }
    // Built in memory from the allocator, so the object has to be released with destroy() and not
    // with delete.
    CffGlyphRenderer* r = new (mem) CffGlyphRenderer;
    r->allocator_ = allocator;
    r->mode_ = mode;
    r->flags_ = flags;
    r->font_ = CffFont::open(allocator, s, cff, size);
    if (!r->font_) {
        // destroy() copes with a renderer that has no font yet, so the half-built object can go
        // the usual way.
        r->destroy();
        return nullptr;
    }
    return r;
}

CffGlyphRenderer* CffGlyphRenderer::create(TextEngineAllocator* allocator, EngineStatus* s, EngineFont* font, int mode,
                                           uint32_t flags) {
    if (*s) return nullptr;
    ByteStream* table = font ? font->table(EngineFont::kCFF) : nullptr;
    if (!table) {
        fail(s, kModCffRenderer, kErrUnsupported);
        return nullptr;
    }
    int64_t size = table->size(s);
    const uint8_t* data = table->mapAll(s);
    if (!data || *s) {
        fail(s, kModCffRenderer, kErrUnsupported);
        return nullptr;
    }
    CffGlyphRenderer* r = createOnData(allocator, s, data, size, mode, flags);
    // The font is borrowed: prepareSize() reads its metrics and bold setting on later calls and
    // destroy() does not release it, so it must outlive the renderer.
    if (r) r->engineFont_ = font;
    return r;
}

void CffGlyphRenderer::destroy() {
    if (font_) font_->close();
    // The allocator is copied out because members must not be read once the destructor has run.
    TextEngineAllocator* a = allocator_;
    this->~CffGlyphRenderer();
    a->free(a, this);
}

void CffGlyphRenderer::setRenderMode(EngineStatus* s, int mode) {
    // A refused value leaves the previous setting in force, here and in the two setters below.
    if (mode < 0 || mode > 2) fail(s, kModCffRenderer, kErrInvalidArgument);
    else mode_ = mode;
}
void CffGlyphRenderer::setFlags(EngineStatus* s, uint32_t flags) {
    if (flags >= 16) fail(s, kModCffRenderer, kErrInvalidArgument);
    else flags_ = flags;
}
void CffGlyphRenderer::setOutlineForm(EngineStatus* s, int form) {
    if (form < 0 || form > 3) fail(s, kModCffRenderer, kErrInvalidArgument);
    else form_ = form;
}

// Checks the ranges, splits the transform into an upright part and an outer rotation, and derives
// darkening, threshold and blue zones. It overwrites up_ and must succeed before runGlyph(). The
// matrix entries are limited to 2000 and the translation to 24000 pixels.
bool CffGlyphRenderer::prepareSize(EngineStatus* s, uint32_t glyph, const CffTransform& t, int oversampling) {
    const double limit = 2000.0 * 65536.0, tlimit = 24000.0 * 65536.0;
    for (int32_t v : {t.a, t.b, t.c, t.d})
        if (std::fabs(double(v)) > limit) {
            fail(s, kModCffTransform, kErrOutOfRange);
            return false;
        }
    if (std::fabs(double(t.tx)) > tlimit || std::fabs(double(t.ty)) > tlimit) {
        fail(s, kModCffTransform, kErrOutOfRange);
        return false;
    }
    // In a CID font the private values and the matrix depend on the glyph's font DICT, so it is
    // selected before anything below reads them.
    if (font_->isCID()) {
        font_->selectFontDict(s, glyph);
        if (*s || font_->currentFontDict() < 0) {
            if (!*s) fail(s, kModCffFont, kErrMalformed);
            return false;
        }
    }
    double a = t.a / 65536.0, b = t.b / 65536.0, c = t.c / 65536.0, d = t.d / 65536.0;
    double xs, shear, ys, r00, r01, r10, r11;
    // Hints act on y alone, so the matrix becomes scale and shear followed by a rotation. For a =
    // 3, b = 4, c = -4, d = 3 this gives xs = 5, shear = 0, ys = 5 and the rotation 0.6, 0.8,
    // -0.8, 0.6. Quarter turns and unrotated text take the branches below, which need no square
    // root and cannot divide by zero.
    if (b != 0 && a != 0) {
        xs = std::sqrt(a * a + b * b);
        shear = (a * c + b * d) / xs;
        ys = (a * d - b * c) / xs;
        r00 = a / xs, r01 = b / xs, r10 = -b / xs, r11 = a / xs;
    } else if (a == 0 && b != 0) {
        xs = b, shear = d, ys = -c;
        r00 = 0, r01 = 1, r10 = -1, r11 = 0;
    } else {
        xs = a, shear = c, ys = d;
        r00 = 1, r01 = 0, r10 = 0, r11 = 1;
    }
    // The upright scales are made positive and the mirroring moves into the outer transform. For d
    // = -20 this leaves ys = 20 and r11 = -1, so hinting sees an upright glyph.
    if (ys < 0) {
        ys = -ys;
        r10 = -r10, r11 = -r11;
    }
    // The shear also ends up in x, so it changes sign together with xs.
    if (xs < 0) {
        xs = -xs;
        shear = -shear;
        r00 = -r00, r01 = -r01;
    }
    // Oversampling multiplies device x.
    r00 *= oversampling;
    r10 *= oversampling;
    const double* fm = font_->fontMatrixValues();
    double fa = fm[0], fb = fm[1], fc = fm[2], fd = fm[3];
    // In double precision rather than 16.16 products: the points are
    // rounded to 16.16 once, in device space, so whole sizes give whole
    // pixels.
    auto fix16 = [](double v) { return v; };
    // The font matrix times the upright matrix: with fd = 0.001 and ys = 20, md is 0.02 pixels per
    // character unit.
    up_.ma = fix16(fix16(fa * xs) + fix16(fb * shear));
    up_.mc = fix16(fix16(fc * xs) + fix16(fd * shear));
    up_.md = fix16(fd * ys);
    up_.r00 = r00, up_.r01 = r01, up_.r10 = r10, up_.r11 = r11;
    // No translation enters the path here. An outline thus stays relative to its origin, and
    // getGlyphBitmap() sets its own fraction after this call.
    up_.fracX = up_.fracY = 0;
    up_.hinting = (flags_ & kHinting) != 0;
    up_.blues = nullptr;
    up_.reverseWinding = false;
    // Stem darkening and the one-bit threshold from the standard stems.
    double ppem = std::max(ys, 4.0);
    double emX = 1000.0 * fa, emY = 1000.0 * fd;
    // Without a standard stem the width is 75 thousandths of the em, converted to character units:
    // with fa = 1/2048 that makes 153.6 units.
    double vstem = font_->stdVW() > 0 ? font_->stdVW() / 65536.0 : (emX > 0 ? 75.0 / emX : 75.0);
    double hstem = (font_->thinHorizontalStems() ? 75.0 : 110.0) / (emY > 0 ? emY : 1.0);
    bool darken = (flags_ & kDarkening) != 0;
    // Synthetic bold: the x amount is at least a pixel's worth of font
    // units, without darkening.
    double boldenX = 0;
    bool darkenX = darken;
    if (engineFont_ && engineFont_->syntheticBold()) {
        double upem = engineFont_->unitsPerEm() ? double(engineFont_->unitsPerEm()) : 1000.0;
        // One pixel in font units, such as 1000 / 20 = 50. computeDarkening() adds half of it to
        // its result.
        boldenX = upem / ppem;
        darkenX = false;
    }
    up_.darkenX = computeDarkening(emX, ppem, vstem, boldenX, darkenX);
    up_.darkenY = computeDarkening(emY, ppem, hstem, 0, darken);
    if (!std::isfinite(up_.darkenX) || !std::isfinite(up_.darkenY)) up_.darkenX = up_.darkenY = 0;
    double px = ppem * fa, py = ppem * fd;
    // Lowers the one-bit threshold for thin stems, which would otherwise drop out. At 10 pixels
    // per em with fa = 0.001 and a 75-unit stem, 255 * 0.375 rounds to 96; at 20 the value 191 is
    // capped at 128. The result is at least 1, so empty samples never turn on.
    double th = std::nearbyint(255.0 * std::min((up_.darkenX + vstem) * px / 2, (up_.darkenY + hstem) * py));
    threshold_ = th >= 1.0 && th <= 128.0 ? uint8_t(th) : th > 128.0 ? 128 : 1;
    if (up_.hinting) {
        // Comes last because the zones need the final vertical scale and darkening.
        blues_.init(*font_, engineFont_, up_.md, up_.darkenY);
        up_.blues = &blues_;
    }
    return true;
}

double computeDarkening(double emRatio, double ppem, double stemWidth, double bolden, bool darken) {
    // Written as a negated comparison so that a NaN ratio also returns 0.
    if ((!darken && bolden == 0) || !(emRatio >= 0.01)) return 0;
    double amount = 0;
    if (darken) {
        // w is the stem width in thousandths of the em and s the same width in thousandths of a
        // pixel. The amount falls in steps that join up: at s = 500 both formulas give 400 / ppem,
        // and from 2333 on nothing is added. For w = 75 and ppem = 12, s is 900 and the amount
        // 43.75 - 18.75 = 25.
        double w = (stemWidth + bolden) * emRatio, s = w * ppem;
        if (s < 500) amount = 400 / ppem;
        else if (s < 1000) amount = 525 / ppem - 0.25 * w;
        else if (s < 1667) amount = 275 / ppem;
        else if (s < 2333) amount = 963 / ppem - (27066 / 65536.0) * w;
        // Halves the amount and converts it to character units; the 25 above becomes 12.5 when
        // emRatio is 1.
        amount /= 2 * emRatio;
    }
    return amount + bolden / 2;
}

bool CffGlyphRenderer::runGlyph(EngineStatus* s, uint32_t glyph, CffOutlineSink* sink, int32_t* width) {
    int64_t off = 0, len = 0;
    if (!font_->charString(s, glyph, &off, &len)) return false;
    // The collectors report through this pointer, so it has to be set before the interpreter draws
    // anything.
    sink->status = s;
    return runCharString(s, *font_, off, len, sink, up_, width);
}

// Unlike the outline and bitmap calls, an index beyond the glyph count falls back to glyph 0. The
// charstring runs in full, into a sink that discards the path, because it carries the width. This
// replaces the prepared size in up_.
int32_t CffGlyphRenderer::glyphWidth(EngineStatus* s, uint32_t glyph) {
    glyph &= 0xFFFF;
    if (glyph >= glyphCount()) glyph = 0;
    CffTransform unit{65536, 0, 0, 65536, 0, 0};
    if (!prepareSize(s, glyph, unit, 1)) return 0;
    struct Null final : CffOutlineSink {
        void moveTo(CffPoint) override {}
        void lineTo(CffPoint) override {}
        void quadTo(CffPoint, CffPoint) override {}
        void cubicTo(CffPoint, CffPoint, CffPoint) override {}
    } sink;
    int32_t width = 0;
    runGlyph(s, glyph, &sink, &width);
    return width;
}

// The glyph index modulo 65536, refused at or beyond the glyph count.
bool CffGlyphRenderer::acceptGlyph(EngineStatus* s, uint32_t* glyph) const {
    // An earlier error makes the request fail at once. The index wraps first, so 65537 stands for
    // glyph 1.
    if (*s) return false;
    *glyph &= 0xFFFF;
    if (*glyph >= glyphCount()) {
        fail(s, kModCffGlyph, kErrInvalidArgument);
        return false;
    }
    return true;
}

bool CffGlyphRenderer::getGlyphOutline(EngineStatus* s, uint32_t glyph, const CffTransform& t, CffOutline* out) {
    out->advanceX = t.tx;
    out->advanceY = t.ty;
    // Any failure leaves an empty outline, even if part of the path was already stored, and the
    // translation as its advance.
    auto failed = [&] {
        out->xMin = out->yMin = out->xMax = out->yMax = 0;
        out->moves = out->lines = out->quads = out->cubics = 0;
        out->words.clear();
        out->advanceX = t.tx;
        out->advanceY = t.ty;
        return false;
    };
    if (!acceptGlyph(s, &glyph) || !prepareSize(s, glyph, t, 1)) return failed();
    int32_t width = 0;
    {
        OutlineCollector collector(out, form_);
        // The run can return true although the collector refused a point, hence the second test.
        if (!runGlyph(s, glyph, &collector, &width) || *s) return failed();
        collector.finish();
        // A darkened outline wound the other way grows inward: once more,
        // reversed.
        if ((up_.darkenX != 0 || up_.darkenY != 0) && collector.momentum < 0) {
            up_.reverseWinding = true;
            OutlineCollector again(out, form_);
            bool ok = runGlyph(s, glyph, &again, &width) && !*s;
            up_.reverseWinding = false;
            if (!ok) return failed();
            again.finish();
        }
    }
    // The advance follows the transform's x direction: 500 units at ma = 0.02 are 10 pixels,
    // turned by r00 and r01 and added to the translation.
    double w = width / 65536.0 * up_.ma;
    out->advanceX = addFix(toFix(w * up_.r00), t.tx);
    out->advanceY = addFix(toFix(w * up_.r01), t.ty);
    return true;
}

bool CffGlyphRenderer::getGlyphBitmap(EngineStatus* s, uint32_t glyph, const CffTransform& t, CffBitmap* bm) {
    auto failed = [&] {
        bm->width = bm->height = bm->left = bm->top = bm->bytesPerRow = 0;
        bm->advanceX = t.tx;
        bm->advanceY = t.ty;
        return false;
    };
    // Subpixel mode renders three samples per pixel across, one for each stripe.
    const int over = mode_ == kSubpixel ? 3 : 1;
    if (!acceptGlyph(s, &glyph) || !prepareSize(s, glyph, t, over)) return failed();
    // Whole pixels only offset the finished bitmap, while the fraction shifts the path itself. The
    // shift rounds down, so -0.25 splits into -1 and 0.75.
    int32_t ix = t.tx >> 16, iy = t.ty >> 16;
    up_.fracX = (t.tx & 0xFFFF) / 65536.0 * over;
    up_.fracY = (t.ty & 0xFFFF) / 65536.0;
    std::vector<SegmentCollector::Segment> segments;
    int32_t width = 0;
    {
        SegmentCollector collector(&segments);
        if (!runGlyph(s, glyph, &collector, &width) || *s) return failed();
        if ((up_.darkenX != 0 || up_.darkenY != 0) && collector.momentum < 0) {
            up_.reverseWinding = true;
            SegmentCollector again(&segments);
            bool ok = runGlyph(s, glyph, &again, &width) && !*s;
            up_.reverseWinding = false;
            if (!ok) return failed();
        }
    }
    double w = width / 65536.0 * up_.ma;
    // r00 includes the oversampling, which the advance must not.
    int32_t advX = addFix(toFix(w * up_.r00 / over), t.tx);
    int32_t advY = addFix(toFix(w * up_.r01), t.ty);

    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (const auto& g : segments) {
        minX = std::min({minX, g.x0, g.x1});
        maxX = std::max({maxX, g.x0, g.x1});
        minY = std::min({minY, g.y0, g.y1});
        maxY = std::max({maxY, g.y0, g.y1});
    }
    // A glyph without lines, such as a space, succeeds with an empty bitmap and still gets its
    // advance.
    if (segments.empty()) {
        bm->width = bm->height = bm->bytesPerRow = 0;
        bm->left = ix;
        bm->top = iy;
        bm->advanceX = advX;
        bm->advanceY = advY;
        return true;
    }
    int32_t left = int32_t(std::floor(minX)), right = int32_t(std::ceil(maxX));
    int32_t bottom = int32_t(std::floor(minY)), top = int32_t(std::ceil(maxY));
    // A path lying exactly on one grid line would otherwise give a box of zero width.
    if (right == left) ++right;
    if (top == bottom) ++top;
    if (mode_ == kSubpixel) {
        // Room for the filter, which reaches one sample to each side when light and two otherwise.
        // The edges then go outward to multiples of 3 so that rows hold whole pixels: 4 and 10
        // widen to 2 and 12 and end at 0 and 12. Flooring a double also handles negative edges.
        int widen = (flags_ & kLightFilter) ? 1 : 2;
        left -= widen;
        right += widen;
        left = int32_t(std::floor(left / 3.0)) * 3;
        right = int32_t(std::ceil(right / 3.0)) * 3;
    }
    int64_t wpx = int64_t(right) - left, hpx = int64_t(top) - bottom;
    // Limits a bitmap to 2^23 samples before any memory is taken for it.
    if (wpx <= 0 || hpx <= 0 || wpx * hpx > (int64_t(1) << 23)) {
        fail(s, kModCffScan, kErrOutOfRange);
        return failed();
    }
    const int32_t W = int32_t(wpx), H = int32_t(hpx);
    // Signed area accumulation: each segment adds its covered area and
    // cover to the cells it crosses; the running sum along a row is the
    // winding-weighted coverage.
    const size_t stride = size_t(W) + 2; // a cell past the row's end takes the spill-over
    accumulation_.assign(stride * H, 0.0f);
    float* acc = accumulation_.data();
    for (const auto& g : segments) {
        // Flips y, so row 0 is the top of the bitmap.
        double x0 = g.x0 - left, y0 = top - g.y0, x1 = g.x1 - left, y1 = top - g.y1;
        // A horizontal segment covers no height and would divide by zero below.
        if (y0 == y1) continue;
        // Segments are walked downwards; dir keeps their original direction, so opposite sides of
        // a shape cancel in the running sum.
        double dir = 1;
        if (y0 > y1) {
            dir = -1;
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        double dxdy = (x1 - x0) / (y1 - y0);
        double x = x0;
        if (y0 < 0) x -= y0 * dxdy;
        int yStart = std::max(0, int(std::floor(y0)));
        int yEnd = std::min(H, int(std::ceil(y1)));
        for (int yy = yStart; yy < yEnd; ++yy) {
            size_t line = size_t(yy) * stride;
            double dy = std::min(double(yy + 1), y1) - std::max(double(yy), y0);
            double xnext = x + dxdy * dy;
            double d = dy * dir;
            // Clamped to the row: an x of W writes to cells W and W + 1, which the stride provides
            // for.
            double xa = std::clamp(std::min(x, xnext), 0.0, double(W)), xb = std::clamp(std::max(x, xnext), 0.0, double(W));
            double xaFloor = std::floor(xa);
            int xai = int(xaFloor);
            double xbCeil = std::ceil(xb);
            int xbi = int(xbCeil);
            // The segment stays within one column here. Its mean distance from the column's left
            // edge splits d over two cells: a vertical edge at 2.25 puts 0.75 in cell 2 and 0.25
            // in cell 3, and the sum runs 0.75, 1, 1.
            if (xbi <= xai + 1) {
                double xmf = 0.5 * (xa + xb) - xaFloor;
                acc[line + xai] += float(d - d * xmf);
                acc[line + xai + 1] += float(d * xmf);
            } else {
                // The segment crosses several columns. The first and last take triangles and those
                // between equal strips, all adding up to d. From x = 0 to 2 over a full row the
                // cells get 0.25, 0.5 and 0.25.
                double sInv = 1.0 / (xb - xa);
                double xaf = xa - xaFloor;
                double a0 = 0.5 * sInv * (1 - xaf) * (1 - xaf);
                double xbf = xb - xbCeil + 1;
                double am = 0.5 * sInv * xbf * xbf;
                acc[line + xai] += float(d * a0);
                if (xbi == xai + 2) {
                    acc[line + xai + 1] += float(d * (1 - a0 - am));
                } else {
                    // a1 is the running coverage wanted in the second column and a2 the one before
                    // the last full step, so each cell stores just the difference.
                    double a1 = sInv * (1.5 - xaf);
                    acc[line + xai + 1] += float(d * (a1 - a0));
                    for (int xi = xai + 2; xi < xbi - 1; ++xi) acc[line + xi] += float(d * sInv);
                    double a2 = a1 + (xbi - xai - 3) * sInv;
                    acc[line + xbi - 1] += float(d * (1 - a2 - am));
                }
                acc[line + xbi] += float(d * am);
            }
            x = xnext;
        }
    }
    std::vector<uint8_t> samples(size_t(W) * H);
    for (int yy = 0; yy < H; ++yy) {
        double sum = 0;
        const float* row = acc + size_t(yy) * stride;
        uint8_t* out = samples.data() + size_t(yy) * W;
        for (int xx = 0; xx < W; ++xx) {
            sum += row[xx];
            // The absolute value makes both winding directions count, and the cap keeps
            // overlapping contours at full coverage.
            double cov = std::min(1.0, std::fabs(sum));
            uint32_t c = uint32_t(cov * 65536.0 + 0.5);
            // Maps 65536 to 255 without a division: 65536 - 256 + 128 shifted by 8 is 255, and
            // half coverage becomes 128.
            out[xx] = c == 0 ? 0 : uint8_t(std::min<uint32_t>(255, (c - (c >> 8) + 128) >> 8));
        }
    }

    int32_t outW = W;
    if (mode_ == kSubpixel) {
        if (!(flags_ & kUnfiltered)) {
            // The filter reads this copy, since r is overwritten while its neighbours still need
            // the old values.
            std::vector<uint8_t> row(static_cast<size_t>(W));
            for (int yy = 0; yy < H; ++yy) {
                uint8_t* r = samples.data() + size_t(yy) * W;
                auto at = [&](int i) { return i < 0 || i >= W ? 0 : int(row[size_t(i)]); };
                std::copy(r, r + W, row.begin());
                for (int i = 0; i < W; ++i) {
                    // The default weights 1, 11, 12, 11, 1 add up to 36, so even areas keep their
                    // value. A single sample of 255 spreads to 7, 78, 85, 78, 7. Samples outside
                    // the row count as 0.
                    int v = (flags_ & kLightFilter)
                                ? (at(i - 1) + at(i) + at(i + 1) + 1) / 3
                                : (at(i - 2) + 11 * at(i - 1) + 12 * at(i) + 11 * at(i + 1) + at(i + 2) + 18) / 36;
                    r[i] = uint8_t(std::min(255, v));
                }
            }
        }
        // W and left are multiples of 3 by now, so both divisions are exact, also for a negative
        // left.
        outW = W / 3;
        left /= 3;
    }
    bm->width = outW;
    bm->height = H;
    bm->left = left + ix;
    bm->top = top + iy;
    bm->advanceX = advX;
    bm->advanceY = advY;
    if (mode_ == kOneBit) {
        // Rows are padded to whole bytes with the leftmost pixel in the highest bit, so 10 pixels
        // take 2 bytes.
        bm->bytesPerRow = (W + 7) / 8;
        bm->buffer.assign(size_t(bm->bytesPerRow) * H, 0);
        for (int yy = 0; yy < H; ++yy)
            for (int xx = 0; xx < W; ++xx)
                if (samples[size_t(yy) * W + xx] >= threshold_)
                    bm->buffer[size_t(yy) * bm->bytesPerRow + xx / 8] |= uint8_t(0x80 >> (xx & 7));
    } else {
        bm->bytesPerRow = W; // subpixel rows keep their three samples per pixel
        bm->buffer = std::move(samples);
    }
    return true;
}

} // namespace qel::textengine
