// The GPU family's movies (timelines qelc does not write): static text and
// text fields in a movie font, and a morph shape at several ratios, for the
// GPU frame tests to draw in cpu and gpu mode.
#include "tests/content/ContentMovie.h"
#include "tests/support/BitmapTags.h"

#include <cmath>
#include <string>
#include <vector>

using contentMovie::Bytes;
using contentMovie::Movie;
using namespace qeltest;

namespace {

// DefineFont3 "Glyphs" with its layout: 'A' a triangle with a triangular
// hole, 'O' a ring of curves, 'B' a square, 'C' a thin slanted bar; ascent
// 16384, descent 4096 of the 20480-unit em.
const int32_t kAdvances[4] = {13000, 15000, 12000, 9000};

// A DefineShape3 rectangle of w x h bitmap pixels filled with bitmap, each
// bitmap pixel scale whole stage pixels, by fill kind (0x40 to 0x43).
void bitmapRectangle(Movie& m, uint16_t id, uint16_t bitmap, int w, int h, int scale, uint8_t kind)
{
    ShapeWriter sw(3);
    const int fill = sw.addFill(FillStyle::bitmap(bitmap, Matrix::scale(scale * 20 << 16, scale * 20 << 16, 0, 0), kind));
    sw.startRecords();
    sw.styleChange().moveTo(0, 0).fill1(fill).end();
    sw.lineTo(w * 20 * scale, 0).lineTo(0, h * 20 * scale).lineTo(-w * 20 * scale, 0).lineTo(0, -h * 20 * scale);
    sw.endShape();
    int32_t bounds[4] = {0, w * 20 * scale, 0, h * 20 * scale};
    m.tag(tags::kDefineShape3, defineShapeBody(id, bounds, sw));
}

Bytes glyphFont(uint16_t id)
{
    std::vector<Bytes> glyphs;
    {
        ShapeWriter w(3);
        w.startRecordsWithoutStyles(1, 0);
        w.styleChange().moveTo(0, 0).fill0(1).end();
        w.lineTo(12000, 0).lineTo(-6000, -14000).lineTo(-6000, 14000);
        w.styleChange().moveTo(4000, -3000).end();
        w.lineTo(4000, 0).lineTo(-2000, -5000).lineTo(-2000, 5000);
        w.endShape();
        glyphs.push_back(w.data());
    }
    {
        ShapeWriter w(3);
        w.startRecordsWithoutStyles(1, 0);
        const int32_t cx = 7000, cy = -7000;
        for (int32_t r : {7000, 4000}) {
            auto s = w.styleChange();
            s.moveTo(cx + r, cy);
            if (r == 7000)
                s.fill0(1);
            s.end();
            w.curveTo(0, r, -r, 0).curveTo(-r, 0, 0, -r).curveTo(0, -r, r, 0).curveTo(r, 0, 0, r);
        }
        w.endShape();
        glyphs.push_back(w.data());
    }
    {
        ShapeWriter w(3);
        w.startRecordsWithoutStyles(1, 0);
        w.styleChange().moveTo(0, 0).fill0(1).end();
        w.lineTo(10240, 0).lineTo(0, -10240).lineTo(-10240, 0).lineTo(0, 10240);
        w.endShape();
        glyphs.push_back(w.data());
    }
    {
        ShapeWriter w(3);
        w.startRecordsWithoutStyles(1, 0);
        w.styleChange().moveTo(0, 0).fill0(1).end();
        w.lineTo(1800, 0).lineTo(6000, -14000).lineTo(-1800, 0).lineTo(-6000, 14000);
        w.endShape();
        glyphs.push_back(w.data());
    }
    ByteWriter b;
    b.u16(id).u8(0x80 | 0x04).u8(1).u8(6); // layout, wide codes
    b.bytes(reinterpret_cast<const uint8_t*>("Glyphs"), 6);
    b.u16(uint32_t(glyphs.size()));
    uint32_t at = uint32_t(2 * glyphs.size() + 2);
    for (const Bytes& g : glyphs) {
        b.u16(at);
        at += uint32_t(g.size());
    }
    b.u16(at); // the code table
    for (const Bytes& g : glyphs)
        b.bytes(g);
    for (char16_t code : std::u16string(u"AOBC"))
        b.u16(code);
    b.u16(16384).u16(4096).s16(0);
    for (int32_t a : kAdvances)
        b.s16(a);
    b.rect(0, 12000, -14000, 0).rect(0, 14000, -14000, 0).rect(0, 10240, -10240, 0).rect(0, 7800, -14000, 0);
    b.u16(0);
    return b.take();
}

// The index of a character of glyphFont.
int glyphIndex(char c) { return c == 'A' ? 0 : c == 'O' ? 1 : c == 'B' ? 2 : 3; }

// A DefineText2 in font 1: each line of `lines` in its colour, `height`
// twips high, on baselines `height` * 1.3 apart from (0, height).
Bytes staticText(uint16_t id, int32_t height, const std::vector<std::pair<std::string, uint32_t>>& lines)
{
    ByteWriter b;
    int32_t width = 0;
    for (const auto& l : lines) {
        int32_t w = 0;
        for (char c : l.first)
            w += kAdvances[glyphIndex(c)] * height / 20480;
        width = std::max(width, w);
    }
    b.u16(id).rect(-40, width + 40, -40, int32_t(height * (1.3 * double(lines.size()) + 0.5)));
    b.matrix(Matrix{});
    b.u8(8).u8(16); // glyph bits, advance bits
    int32_t baseline = height;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == 0)
            b.u8(0x80 | 0x08 | 0x04 | 0x02 | 0x01).u16(1).rgba(lines[i].second).s16(0).s16(int16_t(baseline)).u16(
                uint32_t(height));
        else
            b.u8(0x80 | 0x04 | 0x02 | 0x01).rgba(lines[i].second).s16(0).s16(int16_t(baseline));
        b.u8(uint32_t(lines[i].first.size()));
        for (char c : lines[i].first)
            b.ubits(uint32_t(glyphIndex(c)), 8).sbits(kAdvances[glyphIndex(c)] * height / 20480, 16);
        b.flushBits();
        baseline += height * 13 / 10;
    }
    b.u8(0);
    return b.take();
}

// A DefineEditText in font 1, embedFonts, read-only and not selectable,
// `height` twips, in argb.
Bytes editText(uint16_t id, int32_t width, int32_t height, uint32_t argb, const std::string& text)
{
    // Has font, colour, read-only, has text, embed fonts, no select.
    const uint32_t flags = 0x1 | 0x4 | 0x8 | 0x80 | 0x100 | 0x1000;
    ByteWriter b;
    b.u16(id).rect(0, width, 0, height * 2);
    b.u16(flags);
    b.u16(1).u16(uint32_t(height));
    b.rgba(argb);
    b.string("");
    b.string(text);
    return b.take();
}

Bytes rectangle(uint16_t id, int32_t w, int32_t h, uint32_t argb)
{
    ShapeWriter s(3);
    const int fill = s.addFill(FillStyle::solid(argb));
    s.startRecords();
    s.styleChange().moveTo(0, 0).fill0(fill).end();
    s.lineTo(w, 0).lineTo(0, h).lineTo(-w, 0).lineTo(0, -h);
    s.endShape();
    int32_t bounds[4] = {0, w, 0, h};
    return tag(tags::kDefineShape3, defineShapeBody(id, bounds, s));
}

Bytes place(uint16_t depth, int id, const Matrix& m, const CxForm* cx = nullptr, const std::string& name = "",
            int ratio = -1)
{
    PlaceObject2 p;
    p.move = id < 0;
    p.depth = depth;
    p.characterId = id;
    p.matrix = &m;
    p.cxform = cx;
    p.name = name;
    p.ratio = ratio;
    return tag(tags::kPlaceObject2, placeObject2Body(p));
}

Matrix turned(double degrees, double sx, double sy, int32_t x, int32_t y)
{
    const double a = degrees * 3.14159265358979 / 180;
    auto fixed = [](double v) { return int32_t(std::lround(v * 65536)); };
    return Matrix::general(fixed(std::cos(a) * sx), fixed(std::sin(a) * sx), fixed(-std::sin(a) * sy),
                           fixed(std::cos(a) * sy), x, y);
}

// A morph shape of one fill and no stroke: a square of side twips becoming
// a sheared quadrilateral.
Bytes morphFill(uint16_t id, const MorphFillStyle& fillStyle, int32_t side)
{
    MorphShapeWriter morph(2);
    const int fill = morph.addFill(fillStyle);
    ShapeWriter start(0), end(0);
    start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
    start.styleChange().moveTo(0, 0).fill0(fill).end();
    start.lineTo(side, 0).lineTo(0, side).lineTo(-side, 0).lineTo(0, -side);
    start.endShape();
    end.startRecordsWithoutStyles(0, 0);
    end.styleChange().moveTo(side / 4, 0).end();
    end.lineTo(side, side / 5).lineTo(-side / 3, side).lineTo(-side, -side / 6).lineTo(side / 3, -side * 31 / 30);
    end.endShape();
    const int32_t b[4] = {-side / 2, side * 3 / 2, -side / 2, side * 3 / 2};
    return morph.body(id, b, b, start, end);
}

// A morph shape the GPU frame tests draw in cpu and gpu mode: a square with a gradient becoming a turned, wider
// rhombus of another gradient, with a curved side and a stroke that
// thickens and changes colour.
Bytes morphShape(uint16_t id)
{
    MorphShapeWriter morph(1);
    const int fill = morph.addFill(
        {FillStyle::linear(Matrix::scale(0x1800, 0x1800, 1000, 1000), {{0, 0xff2050c0}, {255, 0xfff0c040}}),
         FillStyle::linear(Matrix::general(0x1000, 0x1000, -0x1000, 0x1000, 2000, 1200),
                           {{40, 0xffc02040}, {220, 0x8040e080}})});
    const int line = morph.addLine({LineStyle::plain(40, 0xff000000), LineStyle::plain(120, 0xff8000ff)});
    ShapeWriter start(0), end(0);
    start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
    start.styleChange().moveTo(0, 0).fill0(fill).line(line).end();
    start.lineTo(2000, 0).curveTo(400, 1000, -400, 1000).lineTo(-2000, 0).lineTo(0, -2000);
    start.endShape();
    end.startRecordsWithoutStyles(0, 0);
    end.styleChange().moveTo(2000, -400).end();
    end.lineTo(2400, 1600).curveTo(-1000, 1200, -1800, 400).lineTo(-2400, -1600).lineTo(2800, -1600);
    end.endShape();
    const int32_t sb[4] = {-40, 2440, -40, 2040}, eb[4] = {-900, 4500, -500, 2900};
    return morph.body(id, sb, eb, start, end);
}

// A square of 160 pixels filled with a gradient of small squares (11 by 9
// pixels, turned by degrees), so that it shows many bands and seams.
Bytes gradientSquare(uint16_t id, int kind, uint8_t spread, double degrees)
{
    ShapeWriter s(3);
    const Matrix m = turned(degrees, 11.0 * 20 / 32768, 9.0 * 20 / 32768, 60, 100);
    const std::vector<GradientRecord> stops = {{0, 0xffff0000}, {128, 0xff00ff00}, {255, 0xff0000ff}};
    const int fill = s.addFill(kind == 0   ? FillStyle::linear(m, stops, spread)
                               : kind == 1 ? FillStyle::radial(m, stops, spread)
                                           : FillStyle::focal(m, stops, -96, spread));
    s.startRecords();
    s.styleChange().moveTo(-400, -400).fill0(fill).end();
    s.lineTo(3200, 0).lineTo(0, 3200).lineTo(-3200, 0).lineTo(0, -3200);
    s.endShape();
    int32_t bounds[4] = {-400, 2800, -400, 2800};
    return tag(tags::kDefineShape3, defineShapeBody(id, bounds, s));
}

// One stroked path of a stroke-case shape: points in twips (a point with
// curve set is the control point of a curve to the next one).
struct PathPoint {
    int32_t x, y;
    bool curve = false;
};

// A DefineShape4 of strokes in one line style (LINESTYLE2 flags: start cap
// << 6, join << 4, end cap << 8, no-scale bits 0x6, 0x08 a fill of its own)
// along each path, with a fill inside the first when fillArgb is not 0.
Bytes strokePaths(uint16_t id, const LineStyle& style, const std::vector<std::vector<PathPoint>>& paths,
                  uint32_t fillArgb = 0)
{
    ShapeWriter s(4);
    const int fill = fillArgb ? s.addFill(FillStyle::solid(fillArgb)) : 0;
    const int line = s.addLine(style);
    s.startRecords();
    int32_t b[4] = {paths[0][0].x, paths[0][0].x, paths[0][0].y, paths[0][0].y};
    for (size_t k = 0; k < paths.size(); ++k) {
        const std::vector<PathPoint>& points = paths[k];
        // Kept by value: the builder's setters answer a reference to the temporary.
        ShapeWriter::StyleChange change = s.styleChange();
        change.moveTo(points[0].x, points[0].y);
        if (k == 0) {
            change.line(line);
            if (fill)
                change.fill0(fill);
        } else if (fill && k == 1) {
            change.fill0(0);
        }
        change.end();
        int32_t x = points[0].x, y = points[0].y;
        for (size_t i = 1; i < points.size(); ++i) {
            const PathPoint& p = points[i];
            if (p.curve && i + 1 < points.size()) {
                const PathPoint& q = points[i + 1];
                s.curveTo(p.x - x, p.y - y, q.x - p.x, q.y - p.y);
                x = q.x, y = q.y;
                ++i;
            } else {
                s.lineTo(p.x - x, p.y - y);
                x = p.x, y = p.y;
            }
            b[0] = std::min(b[0], p.x), b[1] = std::max(b[1], p.x), b[2] = std::min(b[2], p.y),
            b[3] = std::max(b[3], p.y);
        }
    }
    s.endShape();
    const int32_t bounds[4] = {b[0] - 600, b[1] + 600, b[2] - 600, b[3] + 600};
    return tag(tags::kDefineShape4, defineShape4Body(id, bounds, bounds, 0, s));
}

Bytes strokeShape(uint16_t id, uint16_t width, uint32_t argb, uint16_t flags, uint16_t miter,
                  const std::vector<PathPoint>& points, uint32_t fillArgb = 0)
{
    LineStyle style = LineStyle::plain(width, argb);
    style.flags = flags;
    style.miter = miter;
    return strokePaths(id, style, {points}, fillArgb);
}

// Characters 1..count placed at depths 1..count on a grid (columns wide,
// from origin twips by stepX and stepY), one frame a ratio: in frame f
// character i shows ratios[(f + i) % n], so each meets every ratio.
void showAtRatios(Movie& m, int count, int columns, int32_t origin, int32_t stepX, int32_t stepY,
                  const std::vector<int>& ratios)
{
    const int n = int(ratios.size());
    for (int f = 0; f < n; ++f) {
        for (int i = 0; i < count; ++i)
            m.swf.raw(place(uint16_t(i + 1), f == 0 ? i + 1 : -1,
                            Matrix::translate(origin + (i % columns) * stepX, origin + (i / columns) * stepY), nullptr,
                            "", ratios[size_t((f + i) % n)]));
        m.showFrame();
    }
}

} // namespace

int main(int argc, char** argv)
{
    return contentMovie::run(argc, argv, {
        {"GpuGlyphs", [](Movie& m) {
             m.tag(75, glyphFont(1));
             m.swf.raw(rectangle(2, 11000, 4000, 0xfff4f0e4));
             m.swf.raw(rectangle(3, 5500, 4000, 0xff203040));
             const std::vector<std::pair<std::string, uint32_t>> two = {{"AOBCOAB", 0xff202020},
                                                                        {"BOCA", 0xffc03020}};
             m.tag(33, staticText(10, 480, two));                                      // 24 px
             m.tag(33, staticText(11, 180, {{"AOBCOABCAOB", 0xff104080}}));           // 9 px
             m.tag(33, staticText(12, 720, {{"OAB", 0xfff0e0a0}}));                    // 36 px, light
             m.tag(33, staticText(13, 16000, {{"A", 0xff308030}}));                    // 800 px: a picture
             m.tag(33, staticText(14, 6000, {{"O", 0xc0a04000}}));                     // 300 px
             // Advanced anti-aliasing: drawn through the distance field.
             m.tag(33, staticText(15, 480, {{"BOCAOB", 0xff803020}}));
             {
                 ByteWriter csm;
                 csm.u16(15).u8(0x48).u32(0).u32(0).u8(0); // advanced, pixel grid fit
                 m.tag(74, csm.take());
             }
             m.tag(37, editText(20, 4000, 400, 0xff602080, "ABOCAB OCA"));
             m.tag(37, editText(21, 3600, 320, 0xff000000, "OBACOBA"));
             m.script();
             m.swf.raw(place(1, 2, Matrix{}));
             m.swf.raw(place(2, 3, Matrix::translate(5500, 0)));
             CxForm tinted;
             tinted.hasMult = tinted.hasAdd = true;
             tinted.rMul = 128, tinted.gMul = 300, tinted.bMul = 200, tinted.aMul = 200;
             tinted.rAdd = 40, tinted.gAdd = -20, tinted.bAdd = 10;
             CxForm lifted = tinted;
             lifted.aAdd = -40; // not a pure alpha scale
             CxForm raised;
             raised.hasMult = raised.hasAdd = true;
             raised.rMul = raised.gMul = raised.bMul = 256, raised.aMul = 100;
             raised.aAdd = 70;
             for (int f = 0; f < 8; ++f) {
                 const bool first = f == 0;
                 auto at = [&](uint16_t depth, int id, const Matrix& mat, const CxForm* cx = nullptr) {
                     m.swf.raw(place(depth, first ? id : -1, mat, cx));
                 };
                 // Moving by parts of a pixel.
                 at(3, 10, Matrix::translate(300 + f * 7, 300 + f * 3));
                 at(4, 11, Matrix::translate(300, 1500));
                 at(5, 10, Matrix::translate(300, 1900), &tinted);
                 at(6, 10, Matrix::translate(300, 3000), &lifted);
                 // Turned a little more every frame, and stretched.
                 at(7, 10, turned(20 + f * 7, 1, 1, 6400, 600));
                 at(8, 10, turned(0, 1.7, 0.8, 6000, 2400));
                 at(9, 12, Matrix::translate(6200, 3400));
                 at(10, 13, Matrix::translate(8200, -6000));
                 at(14, 14, Matrix::translate(3600 + f * 5, 1500));
                 // Text fields upright, under a colour transform, turned,
                 // stretched.
                 at(11, 20, Matrix::translate(300, 5200));
                 at(12, 20, Matrix::translate(300, 6000), &tinted);
                 at(13, 21, turned(-15 - f * 4, 1, 1, 6200, 5600));
                 at(15, 21, turned(0, 1.6, 0.9, 5400, 7200 + f * 3));
                 // Under a transform that adds to alpha: the glyphs' colour
                 // is lifted, nothing else of the text.
                 at(16, 10, Matrix::translate(4000, 3000), &raised);
                 at(17, 21, Matrix::translate(300, 6800), &raised);
                 // Through the distance field, still and moving by parts
                 // of a pixel.
                 at(18, 15, Matrix::translate(6000, 4300));
                 at(19, 15, Matrix::translate(6000 + f * 7, 4900 + f * 3));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuStrokes", [](Movie& m) {
             // Cap codes 0 round, 1 none, 2 square; joins 0 round, 1 bevel,
             // 2 miter.
             auto style = [](int startCap, int join, int endCap) {
                 return uint16_t(startCap << 6 | join << 4 | endCap << 8);
             };
             const std::vector<PathPoint> zigzag = {{0, 0}, {800, 1200}, {1600, 100}, {2000, 1300}, {3200, 1100},
                                                    {2600, 0}};
             const std::vector<PathPoint> star = {{1000, 0}, {1250, 700}, {2000, 750}, {1400, 1200}, {1650, 1950},
                                                  {1000, 1500}, {350, 1950}, {600, 1200}, {0, 750}, {750, 700},
                                                  {1000, 0}};
             const std::vector<PathPoint> wave = {{0, 600}, {500, -400, true}, {1000, 600}, {1500, 1600, true},
                                                  {2000, 600}, {2600, -200, true}, {2400, 900}};
             const std::vector<PathPoint> ring = {{1000, 0}, {1700, 0, true}, {1700, 700}, {1700, 1400, true},
                                                  {1000, 1400}, {300, 1400, true}, {300, 700}, {300, 0, true},
                                                  {1000, 0}};
             const std::vector<PathPoint> hairpin = {{0, 0}, {1800, 0}, {2400, 500, true}, {1800, 1000},
                                                     {0, 1000}};
             const std::vector<PathPoint> back = {{0, 400}, {1600, 400}, {600, 400}, {600, 1400}};
             m.swf.raw(strokeShape(1, 200, 0xff2040a0, style(0, 0, 0), 0, zigzag));
             m.swf.raw(strokeShape(2, 240, 0xffa03020, style(2, 2, 2), 0x300, zigzag));
             m.swf.raw(strokeShape(3, 160, 0xff208040, style(1, 1, 1), 0, zigzag));
             m.swf.raw(strokeShape(4, 120, 0xff603090, style(0, 2, 0), 0xa00, star, 0xfff0d070));
             m.swf.raw(strokeShape(5, 280, 0xff106070, style(0, 0, 0), 0, wave));
             m.swf.raw(strokeShape(6, 100, 0xff804010, style(0, 0, 0), 0, ring, 0xff90c0e0));
             m.swf.raw(strokeShape(7, 400, 0xff303030, style(2, 2, 1), 0x100, hairpin));
             m.swf.raw(strokeShape(8, 180, 0xffc06000, style(0, 0, 2), 0, back));
             m.swf.raw(strokeShape(9, 0, 0xff000000, style(0, 0, 0), 0, star));
             m.swf.raw(strokeShape(10, 140, 0xff0060c0, uint16_t(style(1, 2, 1) | 0x6), 0x400, zigzag));
             m.swf.raw(strokeShape(11, 40, 0xff202020, style(0, 0, 0), 0, wave));
             m.script();
             for (int f = 0; f < 6; ++f) {
                 const bool first = f == 0;
                 auto at = [&](uint16_t depth, int id, const Matrix& mat) {
                     m.swf.raw(place(depth, first ? id : -1, mat));
                 };
                 at(1, 1, Matrix::translate(400 + f * 7, 400));
                 at(2, 2, Matrix::translate(4400, 400 + f * 3));
                 at(3, 3, Matrix::translate(8400, 400));
                 at(4, 4, Matrix::translate(400, 2600));
                 at(5, 5, Matrix::translate(3000, 2800 + f * 5));
                 at(6, 6, turned(f * 9, 1, 1, 6600, 2600));
                 at(7, 7, Matrix::translate(8800, 2800));
                 at(8, 8, Matrix::translate(400, 5000));
                 at(9, 9, Matrix::translate(3000, 5000));
                 // Scaled on one axis (a stroke that does not scale keeps its width).
                 at(10, 10, turned(0, 1.3, 0.6, 5600, 5000));
                 at(11, 1, turned(30 + f * 4, 0.8, 1.4, 9800, 5200));
                 at(12, 11, Matrix::translate(400, 6300));
                 at(13, 5, turned(0, 0.5, 0.5, 3400, 6500));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuStrokeEdges", [](Movie& m) {
             auto style = [](int startCap, int join, int endCap) {
                 return uint16_t(startCap << 6 | join << 4 | endCap << 8);
             };
             // Curves whose control point lies far off their chord: the
             // stroker halves them until they are not sharp.
             const std::vector<PathPoint> hook = {{0, 1400}, {600, 1400}, {1500, -1200, true}, {1700, 1400},
                                                  {2400, 1400}};
             const std::vector<PathPoint> drop = {{800, 0}, {2400, 2200, true}, {800, 1600}, {-800, 2200, true},
                                                  {800, 0}};
             const std::vector<PathPoint> spikes = {{0, 1200}, {300, -900, true}, {600, 1200}, {900, -900, true},
                                                    {1200, 1200}, {1500, -900, true}, {1800, 1200}};
             const std::vector<PathPoint> zigzag = {{0, 0}, {800, 1200}, {1600, 100}, {2000, 1300}, {3200, 1100},
                                                    {2600, 0}};
             const std::vector<PathPoint> square = {{0, 0}, {1600, 0}, {1600, 1200}, {0, 1200}, {0, 0}};
             m.swf.raw(strokeShape(1, 240, 0xff2040a0, style(0, 0, 0), 0, hook));
             m.swf.raw(strokeShape(2, 160, 0xffa03020, style(2, 2, 2), 0x300, hook));
             m.swf.raw(strokeShape(3, 200, 0xff208040, style(1, 1, 1), 0, spikes));
             m.swf.raw(strokeShape(4, 140, 0xff603090, style(0, 0, 0), 0, drop, 0xfff0d070));
             m.swf.raw(strokeShape(5, 300, 0x90c06020, style(0, 0, 0), 0, spikes));
             m.swf.raw(strokeShape(6, 200, 0xff106070, style(3, 3, 3), 0, zigzag));
             m.swf.raw(strokeShape(7, 200, 0xff804010, style(0, 3, 2), 0, zigzag));
             m.swf.raw(strokeShape(8, 240, 0xff303030, style(3, 0, 1), 0, zigzag));
             m.swf.raw(strokeShape(9, 160, 0xffc06000, style(0, 3, 0), 0, square, 0xff90c0e0));
             m.script();
             for (int f = 0; f < 4; ++f) {
                 const bool first = f == 0;
                 auto at = [&](uint16_t depth, int id, const Matrix& mat) {
                     m.swf.raw(place(depth, first ? id : -1, mat));
                 };
                 at(1, 1, Matrix::translate(400 + f * 7, 600));
                 at(2, 2, Matrix::translate(3400, 600 + f * 3));
                 at(3, 3, turned(f * 9, 1, 1, 6400, 900));
                 at(4, 4, Matrix::translate(9000, 600));
                 at(5, 5, Matrix::translate(400, 3400));
                 at(6, 6, Matrix::translate(3000, 3400 + f * 5));
                 at(7, 7, turned(20 + f * 6, 0.9, 0.9, 7000, 3000));
                 at(8, 8, Matrix::translate(400, 5600));
                 at(9, 9, turned(f * 7, 1, 1, 4400, 5800));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuThinStrokes", [](Movie& m) {
             auto lineStyle = [](uint16_t width, uint32_t argb, uint16_t flags) {
                 LineStyle l = LineStyle::plain(width, argb);
                 l.flags = flags;
                 return l;
             };
             // Spokes at many angles (apart), a wave of curves, a star crossing itself.
             std::vector<std::vector<PathPoint>> spokes;
             for (int i = 0; i < 12; ++i) {
                 const double a = i * 3.14159265358979 / 12;
                 const double c = std::cos(a), sn = std::sin(a);
                 spokes.push_back({{int32_t(std::lround(500 * c)), int32_t(std::lround(500 * sn))},
                                   {int32_t(std::lround(1400 * c)), int32_t(std::lround(1400 * sn))}});
             }
             const std::vector<PathPoint> wave = {{0, 600}, {500, -400, true}, {1000, 600}, {1500, 1600, true},
                                                  {2000, 600}, {2600, -200, true}, {2400, 900}};
             const std::vector<PathPoint> star = {{1000, 0}, {1600, 1900}, {0, 700}, {2000, 700}, {400, 1900},
                                                  {1000, 0}};
             m.swf.raw(strokePaths(1, lineStyle(20, 0xff2040a0, 0), spokes));
             m.swf.raw(strokePaths(2, lineStyle(40, 0xffa03020, 0), spokes));
             m.swf.raw(strokePaths(3, lineStyle(60, 0xff208040, 0), spokes));
             m.swf.raw(strokePaths(4, lineStyle(20, 0xff603090, 0), {wave}));
             m.swf.raw(strokePaths(5, lineStyle(30, 0xff106070, 0), {wave}));
             m.swf.raw(strokePaths(6, lineStyle(40, 0x90c06020, 0), {star}));
             LineStyle graded = lineStyle(40, 0, 0x08);
             graded.fill = FillStyle::linear(Matrix::scale(0x1000, 0x1000, 1000, 1000),
                                             {{0, 0xff2050c0}, {255, 0xffc02060}});
             m.swf.raw(strokePaths(7, graded, {wave}));
             m.swf.raw(strokePaths(8, lineStyle(30, 0xff303030, 0x1), spokes));
             m.script();
             for (int f = 0; f < 4; ++f) {
                 const bool first = f == 0;
                 auto at = [&](uint16_t depth, int id, const Matrix& mat) {
                     m.swf.raw(place(depth, first ? id : -1, mat));
                 };
                 at(1, 1, Matrix::translate(1000 + f * 7, 600));
                 at(2, 2, Matrix::translate(3400, 600 + f * 3));
                 at(3, 3, turned(f * 9, 1, 1, 6000, 600));
                 at(4, 4, Matrix::translate(8000, 600));
                 at(5, 5, turned(15, 1.2, 0.8, 400, 3000));
                 at(6, 6, Matrix::translate(3400 + f * 5, 3000));
                 at(7, 7, Matrix::translate(6200, 3000));
                 at(8, 8, Matrix::translate(1000 + f * 3, 5600));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuStrokeFills", [](Movie& m) {
             // Strokes that blend, and strokes filled with gradients and
             // bitmaps: a translucent zigzag whose round joins overlap its
             // segments, a path crossing itself, two crossing paths of one
             // line style, an opaque stroke made translucent by its colour
             // transform, linear and radial (translucent) gradient
             // strokes, a bitmap stroke; then strokes inside a mask, in a
             // multiply group and in a translucent layer (set by the
             // script), a hinted stroke and a hairline.
             auto style = [](int startCap, int join, int endCap) {
                 return uint16_t(startCap << 6 | join << 4 | endCap << 8);
             };
             auto lineStyle = [](uint16_t width, uint32_t argb, uint16_t flags, uint16_t miter = 0x300) {
                 LineStyle l = LineStyle::plain(width, argb);
                 l.flags = flags;
                 l.miter = miter;
                 return l;
             };
             auto filled = [&](uint16_t width, uint16_t flags, const FillStyle& f) {
                 LineStyle l = lineStyle(width, 0, uint16_t(flags | 0x08), 0x400);
                 l.fill = f;
                 return l;
             };
             const std::vector<PathPoint> zigzag = {{0, 0}, {800, 1200}, {1600, 100}, {2000, 1300}, {3200, 1100},
                                                    {2600, 0}};
             const std::vector<PathPoint> eight = {{0, 0}, {1800, 1400}, {1800, 0}, {0, 1400}, {0, 0}};
             const std::vector<PathPoint> across = {{0, 700}, {1000, -300, true}, {2000, 700}, {2600, 1200}};
             const std::vector<PathPoint> down = {{900, -200}, {1300, 600}, {700, 1500}};
             const std::vector<PathPoint> star = {{1000, 0}, {1250, 700}, {2000, 750}, {1400, 1200}, {1650, 1950},
                                                  {1000, 1500}, {350, 1950}, {600, 1200}, {0, 750}, {750, 700},
                                                  {1000, 0}};
             const std::vector<PathPoint> wave = {{0, 600}, {500, -400, true}, {1000, 600}, {1500, 1600, true},
                                                  {2000, 600}, {2600, -200, true}, {2400, 900}};
             std::vector<uint32_t> checker(64);
             for (int i = 0; i < 64; ++i)
                 checker[size_t(i)] = ((i % 8) / 2 + (i / 8) / 2) % 2 ? 0xff2060c0u : 0xfff0d040u;
             m.tag(36, lossless32WithId(20, 8, 8, checker));
             m.swf.raw(strokePaths(1, lineStyle(400, 0x80c03020, style(0, 0, 0)), {zigzag}));
             m.swf.raw(strokePaths(2, lineStyle(300, 0x9020a040, style(2, 2, 2), 0x400), {eight}));
             m.swf.raw(strokePaths(3, lineStyle(260, 0x702040c0, style(0, 1, 0)), {across, down}));
             m.swf.raw(strokePaths(4, lineStyle(240, 0xff804010, style(0, 0, 0)), {wave}));
             m.swf.raw(strokePaths(5, filled(220, style(1, 2, 1),
                                             FillStyle::linear(Matrix::scale(0x1000, 0x1000, 1000, 1000),
                                                               {{0, 0xff2050c0}, {128, 0xfff0c040}, {255, 0xffc02060}})),
                                   {star}));
             m.swf.raw(strokePaths(6, filled(320, style(0, 0, 0),
                                             FillStyle::radial(Matrix::scale(0x1400, 0x1400, 1200, 600),
                                                               {{0, 0xe0ff4000}, {255, 0x600040ff}})),
                                   {wave}));
             m.swf.raw(strokePaths(7, filled(300, style(2, 1, 2), FillStyle::bitmap(20, Matrix::scale(0x280000, 0x280000, 0, 0))),
                                   {zigzag}));
             m.swf.raw(rectangle(8, 3600, 2000, 0xffd0e0c0));
             // A hinted stroke (its curves moved to the pixel grid) and a
             // translucent hairline (a stroke of one pixel).
             m.swf.raw(strokePaths(9, lineStyle(60, 0xff3050a0, uint16_t(style(0, 1, 0) | 0x1)), {zigzag}));
             m.swf.raw(strokePaths(10, lineStyle(0, 0x90a02060, style(0, 0, 0)), {star}));
             m.script();
             CxForm half;
             half.hasMult = true;
             half.rMul = half.gMul = half.bMul = 256;
             half.aMul = 128;
             for (int f = 0; f < 6; ++f) {
                 const bool first = f == 0;
                 auto at = [&](uint16_t depth, int id, const Matrix& mat, const CxForm* cx = nullptr,
                               const std::string& name = "") {
                     m.swf.raw(place(depth, first ? id : -1, mat, cx, first ? name : ""));
                 };
                 at(1, 1, Matrix::translate(400 + f * 7, 400));
                 at(2, 2, Matrix::translate(4400, 400 + f * 3));
                 at(3, 3, turned(f * 9, 1, 1, 7400, 700));
                 at(4, 4, Matrix::translate(400, 2600), &half);
                 at(5, 5, Matrix::translate(3400, 2500));
                 at(6, 6, turned(0, 1.2, 0.8, 6600, 2800 + f * 5));
                 at(7, 7, Matrix::translate(9400, 2600));
                 // Inside a mask, over a fill in a multiply group, in a
                 // translucent layer.
                 at(8, 8, Matrix::translate(300, 4900));
                 at(9, 1, Matrix::translate(500, 5200 + f * 4), nullptr, "masked");
                 at(10, 8, Matrix::translate(900, 5300), nullptr, "mask");
                 at(11, 8, Matrix::translate(4300, 4900));
                 at(12, 5, Matrix::translate(4500, 5000), nullptr, "multiplied");
                 at(13, 2, turned(20, 1, 1, 8800, 4900), nullptr, "layered");
                 at(14, 9, turned(0, 0.5, 0.5, 7400 + f * 3, 6700));
                 at(15, 10, turned(0, 0.8, 0.8, 9200, 6400 + f * 2));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuLossless15", [](Movie& m) {
             // 32 blocks of 8 x 8 pixels a row, one row per channel: block v
             // of a row holds level v of that channel alone.
             std::vector<uint16_t> levels(256 * 24);
             for (int y = 0; y < 24; ++y)
                 for (int x = 0; x < 256; ++x)
                     levels[size_t(y) * 256 + size_t(x)] = uint16_t((x / 8) << (10 - 5 * (y / 8)));
             m.tag(20, lossless15(30, 256, 24, levels));
             // A rectangle of the bitmap at 1:1, smoothed and clipped.
             ShapeWriter sw(3);
             const int fill = sw.addFill(FillStyle::bitmap(30, Matrix::scale(20 << 16, 20 << 16, 0, 0), 0x41));
             sw.startRecords();
             sw.styleChange().moveTo(0, 0).fill1(fill).end();
             sw.lineTo(256 * 20, 0).lineTo(0, 24 * 20).lineTo(-256 * 20, 0).lineTo(0, -24 * 20);
             sw.endShape();
             int32_t bounds[4] = {0, 256 * 20, 0, 24 * 20};
             m.tag(tags::kDefineShape3, defineShapeBody(31, bounds, sw));
             m.script();
             m.swf.raw(place(1, 31, Matrix::scale(0x8000, 0x8000, 400, 400), nullptr, "flat"));
             m.swf.raw(place(2, 31, Matrix::scale(0x8000, 0x8000, 400, 1200), nullptr, "plane"));
             m.showFrame();
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"GpuLosslessOverAlpha", [](Movie& m) {
             // Blocks of 8 x 8 pixels of a DefineBitsLossless2 image, some
             // with a colour channel above their alpha (words not valid as
             // premultiplied colours), one valid translucent and one opaque.
             const uint32_t blocks[6] = {0x80f0c000, 0x407f1041, 0x00ff40ff, 0x10203040, 0x80402010, 0xff20c040};
             std::vector<uint32_t> argb(48 * 8);
             for (size_t i = 0; i < argb.size(); ++i)
                 argb[i] = blocks[(i % 48) / 8];
             m.tag(36, lossless32WithId(50, 48, 8, argb));
             // Drawn at 1:1 unsmoothed and three times the size smoothed,
             // over a mid grey.
             m.swf.raw(rectangle(1, 200 * 20, 120 * 20, 0xff808080));
             bitmapRectangle(m, 2, 50, 48, 8, 1, 0x43);
             bitmapRectangle(m, 3, 50, 48, 8, 3, 0x41);
             m.script();
             m.swf.raw(place(1, 1, Matrix::translate(0, 0)));
             m.swf.raw(place(2, 2, Matrix::translate(400, 400)));
             m.swf.raw(place(3, 3, Matrix::translate(400, 1200)));
             m.showFrame();
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"GpuLosslessOpaqueAndMapped", [](Movie& m) {
             // A DefineBitsLossless 32-bit image (its first byte reserved:
             // drawn opaque whatever it holds) and a DefineBitsLossless2
             // colour-mapped one whose table holds entries with colour above
             // their alpha, and an index past the table; 8 x 8 blocks each.
             const uint32_t opaque[3] = {0x00f0c010, 0x80f0c000, 0xff204060};
             std::vector<uint32_t> argb(24 * 8);
             for (size_t i = 0; i < argb.size(); ++i)
                 argb[i] = opaque[(i % 24) / 8];
             m.tag(20, lossless32WithId(50, 24, 8, argb));
             // Table (red, green, blue, alpha) then rows of indices 0, 1, 2, 5.
             std::vector<uint8_t> raw = {0xff, 0x40, 0xff, 0x00, 0xf0, 0xc0, 0x00, 0x80, 0x20, 0x40, 0x60, 0xff};
             for (int y = 0; y < 8; ++y)
                 for (int x = 0; x < 32; ++x)
                     raw.push_back(uint8_t(x / 8 == 3 ? 5 : x / 8));
             uLongf n = compressBound(uLong(raw.size()));
             std::vector<uint8_t> z(n);
             compress(z.data(), &n, raw.data(), uLong(raw.size()));
             std::vector<uint8_t> mapped(8 + size_t(n));
             const uint8_t head[8] = {51, 0, 3, 32, 0, 8, 0, 2};
             std::copy(head, head + 8, mapped.begin());
             std::copy(z.begin(), z.begin() + long(n), mapped.begin() + 8);
             m.tag(36, mapped);
             m.swf.raw(rectangle(1, 200 * 20, 120 * 20, 0xff808080));
             bitmapRectangle(m, 2, 50, 24, 8, 1, 0x43);
             bitmapRectangle(m, 3, 51, 32, 8, 1, 0x43);
             m.script();
             m.swf.raw(place(1, 1, Matrix::translate(0, 0)));
             m.swf.raw(place(2, 2, Matrix::translate(400, 400)));
             m.swf.raw(place(3, 3, Matrix::translate(400, 1200)));
             m.showFrame();
             m.showFrame();
             m.showFrame();
             return m.swf.build();
         }},
        {"GpuLosslessBitmapData", [](Movie& m) {
             // Library bitmaps as BitmapData: a DefineBitsLossless2 row with
             // colour above alpha and a DefineBitsLossless one whose reserved
             // byte is 0.
             m.tag(36, lossless32WithId(60, 4, 1, {0x80f0c000, 0x00ff40ff, 0x407f1041, 0xff20c040}));
             m.tag(20, lossless32WithId(61, 2, 1, {0x00f0c010, 0x80204060}));
             m.script({{60, "LosslessAboveAlpha"}, {61, "LosslessReserved"}});
             m.showFrame();
             return m.swf.build();
         }},
        {"GpuGradientShapes", [](Movie& m) {
             m.swf.raw(gradientSquare(1, 1, 2, 0));    // repeating radial
             m.swf.raw(gradientSquare(2, 1, 1, 20));   // reflected radial
             m.swf.raw(gradientSquare(3, 0, 2, 35));   // turned repeating linear
             m.swf.raw(gradientSquare(4, 2, 1, -50));  // reflected focal
             m.script();
             // Whole pixels (20 twips) a frame, a different way each.
             const int dx[4] = {1, 0, 1, -2}, dy[4] = {0, 1, -1, 1};
             for (int f = 0; f < 6; ++f) {
                 for (int i = 0; i < 4; ++i)
                     m.swf.raw(place(uint16_t(i + 1), f == 0 ? i + 1 : -1,
                                     Matrix::translate(800 + (i % 3) * 3600 + dx[i] * 20 * f,
                                                       800 + (i / 3) * 3600 + dy[i] * 20 * f)));
                 m.showFrame();
             }
             return m.swf.build();
         }},
        {"GpuMorphFills", [](Movie& m) {
             // A bitmap of 16 x 16 pixels in four colours with a checker inside.
             std::vector<uint32_t> argb(256);
             for (int y = 0; y < 16; ++y)
                 for (int x = 0; x < 16; ++x)
                     argb[size_t(y) * 16 + size_t(x)] =
                         ((x ^ y) & 2) ? 0xffffffff : (x < 8 ? (y < 8 ? 0xffe03020 : 0xff20a040) : (y < 8 ? 0xff2040e0 : 0x80786000));
             m.tag(36, lossless32WithId(40, 16, 16, argb));
             const std::vector<GradientRecord> a = {{0, 0xffff0000}, {90, 0xff00ff00}, {255, 0xff0000ff}};
             const std::vector<GradientRecord> b = {{30, 0x40ffff00}, {200, 0xffff00ff}, {230, 0xff00ffff}};
             auto with = [](FillStyle f, uint8_t interpolation) {
                 f.interpolation = interpolation;
                 return f;
             };
             const int32_t side = 1600;
             // Radial, reflected, in linear RGB, its square shrunk and turned.
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(1, {with(FillStyle::radial(Matrix::scale(0x0c00, 0x0c00, 800, 800), a, 1), 1),
                                         with(FillStyle::radial(turned(40, 0.03, 0.015, 900, 700), b, 1), 1)},
                                     side)));
             // Focal, repeated, the focal point moving from behind the
             // centre to the edge (kept within 250/256 of the radius).
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(2, {FillStyle::focal(Matrix::scale(0x0a00, 0x0800, 800, 800), a, -200, 2),
                                         FillStyle::focal(turned(-30, 0.035, 0.02, 700, 900), b, 256, 2)},
                                     side)));
             // Linear, padded, a sheared square becoming a huge one.
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(3, {FillStyle::linear(Matrix::general(0x0800, 0x0400, -0x0600, 0x0900, 800, 800), a),
                                         FillStyle::linear(Matrix::scale(0x1000000, 0x0200, 800, 800), b)},
                                     side)));
             // Bitmaps: repeated and smoothed, clipped and nearest, their
             // matrices turning and growing.
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(4, {FillStyle::bitmap(40, Matrix::scale(20 << 16, 20 << 16, 0, 0), 0x40),
                                         FillStyle::bitmap(40, turned(35, 45, 30, 300, 200), 0x40)},
                                     side)));
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(5, {FillStyle::bitmap(40, Matrix::scale(50 << 16, 50 << 16, 0, 0), 0x43),
                                         FillStyle::bitmap(40, turned(-20, 130, 70, -200, 100), 0x43)},
                                     side)));
             // A colour from translucent to opaque.
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(6, {FillStyle::solid(0x30ff0000), FillStyle::solid(0xff0040ff)}, side)));
             m.script();
             showAtRatios(m, 6, 3, 600, 2600, 2600, {0, 9000, 32768, 50001, 65535, 9000});
             return m.swf.build();
         }},
        {"GpuMorphFocalSpreads", [](Movie& m) {
             // Focal morph gradients of every spread code (00 pad, 01
             // reflect, 10 repeat, 11), one in linear RGB and one whose focal
             // point starts past the radius, at ratios 0, 0.3 and 1.
             const std::vector<GradientRecord> a = {{0, 0xffff0000}, {120, 0xff00ff00}, {255, 0x800000ff}};
             const std::vector<GradientRecord> b = {{40, 0xffffff00}, {160, 0xffff00ff}, {220, 0xff00ffff}};
             auto with = [](FillStyle f, uint8_t interpolation) {
                 f.interpolation = interpolation;
                 return f;
             };
             const int32_t side = 1600;
             for (uint8_t spread = 0; spread < 4; ++spread)
                 m.swf.raw(tag(tags::kDefineMorphShape2,
                               morphFill(uint16_t(spread + 1),
                                         {FillStyle::focal(Matrix::scale(0x0500, 0x0400, 800, 800), a, 180, spread),
                                          FillStyle::focal(turned(25, 0.02, 0.015, 700, 900), b, -120, spread)},
                                         side)));
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(5, {with(FillStyle::focal(Matrix::scale(0x0600, 0x0600, 800, 800), a, -60, 1), 1),
                                         with(FillStyle::focal(Matrix::scale(0x0400, 0x0700, 900, 700), b, 200, 1), 1)},
                                     side)));
             m.swf.raw(tag(tags::kDefineMorphShape2,
                           morphFill(6, {FillStyle::focal(Matrix::scale(0x0500, 0x0500, 800, 800), a, 0x0300, 2),
                                         FillStyle::focal(Matrix::scale(0x0500, 0x0500, 800, 800), b, -0x0100, 2)},
                                     side)));
             m.script();
             showAtRatios(m, 6, 3, 600, 2600, 2600, {0, 19661, 65535});
             return m.swf.build();
         }},
        {"GpuMorphStrokes", [](Movie& m) {
             // Morph strokes: plain ones thickening and thinning to 0 (a
             // hairline), extended ones with square and no caps and a miter
             // join, one filled with a gradient; straight start edges paired
             // with curved end edges and the other way round, and moves the
             // end outline makes where the start one makes none (a second
             // subpath opened by both at different places).
             auto outline = [](ShapeWriter& s, int fill, int line, int32_t x, int32_t y, int32_t side, bool curved) {
                 ShapeWriter::StyleChange c = s.styleChange();
                 c.moveTo(x, y);
                 if (fill)
                     c.fill0(fill);
                 if (line)
                     c.line(line);
                 c.end();
                 if (curved)
                     s.curveTo(side / 2, -side / 3, side / 2, side / 3);
                 else
                     s.lineTo(side, 0);
                 s.lineTo(0, side);
                 if (curved)
                     s.lineTo(-side, 0);
                 else
                     s.curveTo(-side / 2, side / 4, -side / 2, -side / 4);
                 s.lineTo(0, -side);
             };
             const int32_t b[4] = {-300, 2600, -800, 2200}; // both outlines and their widest strokes
             struct Case {
                 int version;
                 MorphLineStyle line;
                 bool fill;
             };
             const FillStyle ramp = FillStyle::linear(Matrix::scale(0x0800, 0x0800, 1000, 1000),
                                                      {{0, 0xffe02020}, {255, 0xff2020e0}});
             const FillStyle ramp2 = FillStyle::linear(Matrix::general(0x0400, 0x0600, -0x0600, 0x0400, 1200, 900),
                                                       {{60, 0xff20e020}, {200, 0xfff0f000}});
             LineStyle square = LineStyle::plain(60, 0xff204080), squareEnd = LineStyle::plain(260, 0xffc08020);
             square.flags = squareEnd.flags = (2 << 6) | (2 << 4) | (1 << 8); // square start, miter, no end cap
             square.miter = squareEnd.miter = 0x0180;
             LineStyle filled = LineStyle::plain(200, 0), filledEnd = LineStyle::plain(80, 0);
             filled.flags = filledEnd.flags = 0x08 | (1 << 4); // a fill, bevel joins
             filled.fill = ramp;
             filledEnd.fill = ramp2;
             const Case cases[] = {
                 {1, {LineStyle::plain(20, 0xff000000), LineStyle::plain(240, 0x80ff0080)}, true},
                 {1, {LineStyle::plain(160, 0xff008040), LineStyle::plain(0, 0xff008040)}, false},
                 {2, {square, squareEnd}, false},
                 {2, {filled, filledEnd}, true},
             };
             uint16_t id = 1;
             for (const Case& c : cases) {
                 MorphShapeWriter morph(c.version);
                 const int fill =
                     c.fill ? morph.addFill({FillStyle::solid(0xffa0c0e0), FillStyle::solid(0x60e0a040)}) : 0;
                 const int line = morph.addLine(c.line);
                 ShapeWriter start(0), end(0);
                 start.startRecordsWithoutStyles(morph.fillBits(), morph.lineBits());
                 end.startRecordsWithoutStyles(0, 0);
                 outline(start, fill, line, 0, 0, 1600, false);
                 outline(end, 0, 0, 300, -200, 2000, true);
                 // The second subpath: both move, to different places.
                 outline(start, 0, 0, 600, 600, 400, true);
                 outline(end, 0, 0, 200, 900, 900, false);
                 start.endShape();
                 end.endShape();
                 m.swf.raw(tag(c.version == 1 ? tags::kDefineMorphShape : tags::kDefineMorphShape2,
                               morph.body(id++, b, b, start, end)));
             }
             m.script();
             showAtRatios(m, 4, 2, 700, 3600, 3400, {0, 65535, 12345, 40000, 30000, 65535});
             return m.swf.build();
         }},
        {"GpuMorph", [](Movie& m) {
             m.tag(tags::kDefineMorphShape, morphShape(1));
             m.script();
             // Ratios 0, 1/4, 1/2, 3/4 and 1, then each again (drawn from
             // what was kept), two instances at the same ratio, and one
             // moved.
             const int ratios[] = {0, 16384, 32768, 49152, 65535, 65535, 32768, 0};
             for (int f = 0; f < 8; ++f) {
                 const bool first = f == 0;
                 m.swf.raw(place(1, first ? 1 : -1, Matrix::translate(600, 600), nullptr, "", ratios[f]));
                 m.swf.raw(place(2, first ? 1 : -1, turned(25, 0.9, 0.9, 5600, 1200), nullptr, "", ratios[f]));
                 m.swf.raw(place(3, first ? 1 : -1, Matrix::translate(1000 + f * 130, 4200), nullptr, "",
                                 ratios[7 - f]));
                 m.showFrame();
             }
             return m.swf.build();
         }},
    });
}
