/*
 * Checks that shape and morph records become the right list of raster edges, by writing small
 * shapes in memory, parsing them and running the edge builder on the result. Drawn and Morph hold
 * the parser, allocator, drawing and options of one build; a test adjusts parser flags or options
 * first, then builds, then reads the edge list. Fills are judged by replaying that list as a
 * scanline would: crossingX finds where an edge meets a row, coverage gathers toggles and winding
 * per colour, and inside and expectClosedOnRows read the gathered state. Edges come from the
 * fixture's allocator and go back to it before it is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>
#include <vector>

#include "player/movie/ShapeEdges.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"

using namespace coreplayer;
using qeltest::FillStyle;
using qeltest::LineStyle;
using qeltest::ParsedShape;
using qeltest::ShapeWriter;

namespace {

// x where a y-monotonic edge crosses the row py (py strictly inside it).
double crossingX(const REdge& e, double py) {
    // The division needs y2 > y1, which the row test in coverage guarantees before it calls here.
    if (e.isLine) return e.x1 + double(e.x2 - e.x1) * (py - e.y1) / double(e.y2 - e.y1);
    // Coefficients of a*t*t + b*t + c = 0, the curve's y(t) set equal to py. With y1 0, cy 0, y2
    // 100 and py 25 they are 100, 0 and -25, giving t = 0.5.
    double a = double(e.y1) - 2.0 * e.cy + e.y2, b = 2.0 * (e.cy - e.y1), c = e.y1 - py;
    double t;
    // A control point midway in y makes y(t) linear, and the quadratic formula would divide by
    // almost zero. With y1 0, cy 50, y2 100 and py 25, t is 25 / 100.
    if (std::fabs(a) < 1e-9) {
        t = -c / b;
    } else {
        // Near a curve's extremum, rounding can push the discriminant just below zero; the clamp
        // keeps sqrt from returning NaN.
        double root = std::sqrt(std::max(0.0, b * b - 4 * a * c));
        t = (-b + root) / (2 * a);
        // A root outside 0..1 lies on the parabola beyond the segment, so the other one is taken.
        // The small tolerance keeps a root that rounding has moved just past an end.
        if (t < -1e-9 || t > 1 + 1e-9) t = (-b - root) / (2 * a);
    }
    double u = 1 - t;
    return u * u * e.x1 + 2 * t * u * e.cx + t * t * e.x2;
}

// Per colour: the state the rasteriser reaches left of x (all crossings
// below x on the row py), by each edge's fill rule.
std::map<const RColor*, int> coverage(const REdge* edges, double px, double py) {
    std::map<const RColor*, int> state;
    for (const REdge* e = edges; e; e = e->next) {
        // The row range is half open, so where one edge ends at y 50 and the next starts there,
        // row 50 counts only the second. Counting both would toggle the colour twice and open a
        // false gap.
        if (!(e->y1 <= py && py < e->y2) || crossingX(*e, py) >= px) continue;
        switch (e->fillRule) {
        // Winding sums signed directions, and any non-zero total means inside; rule 1 below keeps
        // only the parity of the crossings.
        case 2: state[e->colour1] += e->direction; break;
        case 1: state[e->colour1] ^= 1; break;
        // An edge between two fills leaves one and enters the other, so both toggle. If both
        // pointers name the same colour the toggles cancel.
        default:
            state[e->colour1] ^= 1;
            state[e->colour2] ^= 1;
            break;
        }
    }
    return state;
}

bool inside(const REdge* edges, const RColor* colour, double px, double py) {
    auto s = coverage(edges, px, py);
    // A colour with no crossing to the left has no entry in the map, which counts as outside.
    auto it = s.find(colour);
    return it != s.end() && it->second != 0;
}

// Every colour's outline is closed: across a whole row its toggles pair up and
// its winding returns to zero.
void expectClosedOnRows(const REdge* edges, double y0, double y1, double step) {
    for (double y = y0; y < y1; y += step) {
        // An x far to the right of the shapes takes in all crossings of the row. A row that meets
        // no edge yields an empty map and passes.
        auto s = coverage(edges, 1e12, y);
        for (auto& [colour, v] : s) EXPECT_EQ(v, 0) << "row " << y;
    }
}

// A control point whose y lies between the ends keeps the curve from turning back in y, so a row
// meets it once and crossingX has a single answer. Curves must also span at most 256 rows;
// straight edges have no such limit here.
void expectMonotonic(const REdge* edges) {
    for (const REdge* e = edges; e; e = e->next) {
        EXPECT_LE(e->y1, e->y2);
        if (!e->isLine) {
            EXPECT_GE(e->cy, e->y1);
            EXPECT_LE(e->cy, e->y2);
            EXPECT_LE(e->y2 - e->y1, 256);
        }
    }
}

size_t countEdges(const REdge* edges) {
    size_t n = 0;
    for (; edges; edges = edges->next) ++n;
    return n;
}

// Counts what the edge builder sends to a stroke sink. The curve counter exists from the start, so
// addCurve works even without a beginStroke, and since beginStroke adds no counter, curves[0]
// totals the curves of all strokes.
class StrokeRecorder : public ShapeStrokeSink {
public:
    void beginStroke(const LineStyleEntry& style) override { widths.push_back(style.width); }
    void addCurve(const SCURVE&) override { ++curves.back(); }
    void endStroke() override { ++ended; }
    std::vector<uint16_t> widths;
    std::vector<int> curves{0};
    int ended = 0;
};

// Parser and edge builder set up for one shape. The default matrix is the identity, as 0x10000
// stands for 1.0, so expected coordinates equal the written ones.
struct Drawn {
    Drawn(const std::vector<uint8_t>& bytes, int version, const MATRIX& m = qeltest::fixedMatrix(0x10000, 0x10000))
        : p(bytes, version, m) {
        options.allocator = &allocator;
    }
    // The destructor body runs before the members are destroyed, so the allocator is still alive
    // when it takes the edges back.
    ~Drawn() { drawing.release(allocator); }
    bool build(bool readStyles = true, bool strokesOff = false) {
        return buildShapeEdges(p.parser, drawing, options, readStyles, strokesOff);
    }
    ParsedShape p;
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    ShapeEdgeOptions options;
};

std::vector<uint8_t> square(int version, int32_t size, bool withLine = false) {
    ShapeWriter w(version);
    int fill = w.addFill(FillStyle::solid(0xFFFF0000));
    int lineStyle = withLine ? w.addLine(LineStyle::plain(40, 0xFF000000)) : 0;
    w.startRecords();
    // The record is kept in a variable so that the line style can be added conditionally before
    // end() closes it; the edges may only follow after that.
    auto sc = w.styleChange();
    sc.moveTo(0, 0).fill1(fill);
    if (withLine) sc.line(lineStyle);
    sc.end();
    w.lineTo(size, 0).lineTo(0, size).lineTo(-size, 0).lineTo(0, -size).endShape();
    return w.data();
}

} // namespace

TEST(ShapeEdges, SquareGivesAClosedSingleFillOutline) {
    Drawn d(square(3, 200), 3);
    ASSERT_TRUE(d.build());
    EXPECT_EQ(countEdges(d.drawing.edges), 2u); // horizontal sides add no edge
    RColor* red = d.p.parser.fillStyle(1);
    ASSERT_NE(red, nullptr);
    for (const REdge* e = d.drawing.edges; e; e = e->next) {
        EXPECT_EQ(e->fillRule, 1);
        EXPECT_EQ(e->colour1, red);
        EXPECT_EQ(e->colour2, nullptr);
    }
    // The outline goes down at x 200 and up at x 0, so the two edges must carry opposite
    // directions.
    EXPECT_NE(d.drawing.edges->direction, d.drawing.edges->next->direction);
    EXPECT_TRUE(inside(d.drawing.edges, red, 100, 100.5));
    EXPECT_FALSE(inside(d.drawing.edges, red, 300, 100.5));
    EXPECT_FALSE(inside(d.drawing.edges, red, 100, 250.5));
    // Rows run from -10.5 to 206.5, so they also pass above and below the square, where no edge
    // may be active.
    expectClosedOnRows(d.drawing.edges, -10.5, 210, 7);
    // The colours belong to the drawing, not to the parser.
    EXPECT_EQ(d.drawing.colours, red);
    EXPECT_EQ(d.p.parser.ownColours, nullptr);
}

TEST(ShapeEdges, CurvedOutlineMatchesItsCircle) {
    // Eight quadratic arcs around a circle of radius 1000 twips, drawn at a
    // fifth of its size (twips to device units at factor 4).
    ShapeWriter w(2);
    int fill = w.addFill(FillStyle::solid(0xFF0000FF));
    w.startRecords();
    const double r = 1000;
    std::vector<SPOINT> pts;
    for (int i = 0; i <= 8; ++i) {
        double a = i * std::numbers::pi / 4;
        // Point 8 rounds to the same integers as point 0, so the outline closes exactly.
        pts.push_back({int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))});
    }
    w.styleChange().moveTo(pts[0].x, pts[0].y).fill0(fill).end();
    for (int i = 0; i < 8; ++i) {
        // The control point sits where the tangents at both arc ends meet, at r / cos(22.5
        // degrees), about 1082 for r 1000.
        double a = (i + 0.5) * std::numbers::pi / 4, cr = r / std::cos(std::numbers::pi / 8);
        SPOINT c{int32_t(std::lround(cr * std::cos(a))), int32_t(std::lround(cr * std::sin(a)))};
        // Deltas are taken between points that are already rounded, so rounding errors do not add
        // up around the circle.
        w.curveTo(c.x - pts[i].x, c.y - pts[i].y, pts[i + 1].x - c.x, pts[i + 1].y - c.y);
    }
    w.endShape();
    Drawn d(w.data(), 2, qeltest::fixedMatrix(0x3333, 0x3333, 400, 400));
    ASSERT_TRUE(d.build());
    RColor* blue = d.p.parser.fillStyle(1);
    expectMonotonic(d.drawing.edges);
    expectClosedOnRows(d.drawing.edges, 190.5, 610, 3);
    for (double y = 210.5; y < 600; y += 23) {
        for (double x = 210.5; x < 600; x += 23) {
            // The circle lands at centre (400, 400) with radius 200. Points between 190 and 210
            // from the centre go untested, since rounding and the arcs' deviation from a true
            // circle could decide them either way.
            double dist = std::hypot(x - 400, y - 400);
            if (dist < 190) {
                EXPECT_TRUE(inside(d.drawing.edges, blue, x, y)) << x << "," << y;
            } else if (dist > 210) {
                EXPECT_FALSE(inside(d.drawing.edges, blue, x, y)) << x << "," << y;
            }
        }
    }
}

TEST(ShapeEdges, SharedEdgeCarriesBothFills) {
    ShapeWriter w(3);
    int a = w.addFill(FillStyle::solid(0xFF00FF00));
    int b = w.addFill(FillStyle::solid(0xFF0000FF));
    w.startRecords();
    // The shared side runs down x 100 with green as fill0 and blue as fill1. The green square's
    // other sides and then the blue one's follow, each with one fill.
    w.styleChange().moveTo(100, 0).fill0(a).fill1(b).end();
    w.lineTo(0, 100);
    w.styleChange().moveTo(100, 100).fill0(0).fill1(a).end();
    w.lineTo(-100, 0).lineTo(0, -100).lineTo(100, 0);
    // No moveTo here: the pen is still at (100, 0), where the green outline ended, and the blue
    // outline goes on from there.
    w.styleChange().fill1(b).end();
    w.lineTo(100, 0).lineTo(0, 100).lineTo(-100, 0);
    w.endShape();
    Drawn d(w.data(), 3);
    ASSERT_TRUE(d.build());
    RColor* green = d.p.parser.fillStyle(a);
    RColor* blueC = d.p.parser.fillStyle(b);
    int twoSided = 0;
    for (const REdge* e = d.drawing.edges; e; e = e->next) {
        if (e->fillRule == 0) {
            ++twoSided;
            EXPECT_EQ(e->colour1, green);
            EXPECT_EQ(e->colour2, blueC);
            EXPECT_EQ(e->x1, 100);
        }
    }
    EXPECT_EQ(twoSided, 1);
    EXPECT_TRUE(inside(d.drawing.edges, green, 50, 50.5));
    EXPECT_FALSE(inside(d.drawing.edges, blueC, 50, 50.5));
    // At x 150 the row has crossed x 0, which toggles green, and x 100, which toggles both. Green
    // is back to 0 and blue is 1.
    EXPECT_TRUE(inside(d.drawing.edges, blueC, 150, 50.5));
    EXPECT_FALSE(inside(d.drawing.edges, green, 150, 50.5));
    expectClosedOnRows(d.drawing.edges, 0.5, 100, 9);
}

TEST(ShapeEdges, FillRuleBySidesAndWindingFlag) {
    struct Case {
        bool winding;
        bool sameFills;
        uint8_t rule;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 0}}) {
        ShapeWriter w(4);
        int f = w.addFill(FillStyle::solid(0xFFFF0000));
        w.startRecords();
        auto sc = w.styleChange();
        sc.moveTo(0, 0).fill1(f);
        if (c.sameFills) sc.fill0(f);
        sc.end();
        w.lineTo(100, 0).lineTo(0, 100).lineTo(-100, 0).lineTo(0, -100).endShape();
        Drawn d(w.data(), 4);
        // The flag has to be set before the build, which picks each edge's fill rule.
        d.p.parser.windingRule = c.winding;
        ASSERT_TRUE(d.build());
        ASSERT_EQ(countEdges(d.drawing.edges), 2u);
        for (const REdge* e = d.drawing.edges; e; e = e->next) EXPECT_EQ(e->fillRule, c.rule);
        RColor* red = d.p.parser.fillStyle(f);
        // Both fills the same: each crossing toggles the colour twice.
        EXPECT_EQ(inside(d.drawing.edges, red, 50, 50.5), !c.sameFills);
        if (c.winding) {
            auto s = coverage(d.drawing.edges, 50, 50.5);
            // Only the side at x 0 lies left of x 50, so the winding is one step; its sign depends
            // on the drawing direction and is left open.
            EXPECT_EQ(std::abs(s[red]), 1);
        }
    }
}

TEST(ShapeEdges, StrokesFollowLineStyles) {
    {
        Drawn d(square(3, 100, true), 3);
        StrokeRecorder strokes;
        d.options.strokes = &strokes;
        ASSERT_TRUE(d.build());
        ASSERT_EQ(strokes.widths.size(), 1u);
        EXPECT_EQ(strokes.widths[0], 40);
        EXPECT_EQ(strokes.curves[0], 4); // horizontal sides are stroked too
        EXPECT_EQ(strokes.ended, 1);
    }
    {
        Drawn d(square(3, 100, true), 3);
        StrokeRecorder strokes;
        d.options.strokes = &strokes;
        // Turning strokes off must leave the fill edges as they were, hence the same count of two.
        ASSERT_TRUE(d.build(true, true)); // a mask: no strokes
        EXPECT_TRUE(strokes.widths.empty());
        EXPECT_EQ(countEdges(d.drawing.edges), 2u);
    }
}

TEST(ShapeEdges, ClipLayerUsesOneClipColourAndNoStrokes) {
    ShapeWriter w(3);
    int f1 = w.addFill(FillStyle::solid(0xFFFF0000));
    int f2 = w.addFill(FillStyle::solid(0xFF00FF00));
    int l = w.addLine(LineStyle::plain(20, 0xFF000000));
    w.startRecords();
    // The two vertical sides use different fills, so finding one shared colour on both proves that
    // the clip colour replaces the shape's own.
    w.styleChange().moveTo(0, 0).fill1(f1).line(l).end();
    w.lineTo(0, 100).lineTo(100, 0);
    w.styleChange().fill1(f2).end();
    w.lineTo(0, -100).lineTo(-100, 0).endShape();
    Drawn d(w.data(), 3);
    StrokeRecorder strokes;
    d.options.strokes = &strokes;
    d.options.clipLayer = true;
    ASSERT_TRUE(d.build());
    EXPECT_TRUE(strokes.widths.empty());
    // The null check lets an empty edge list fail the assertion below instead of crashing the
    // test.
    const RColor* clip = d.drawing.edges ? d.drawing.edges->colour1 : nullptr;
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, RColor::kClip);
    for (const REdge* e = d.drawing.edges; e; e = e->next) EXPECT_EQ(e->colour1, clip);
}

TEST(ShapeEdges, RecordsWithoutStyleArrays) {
    // Glyph-style data: index widths, then records selecting fill 1.
    ShapeWriter w(0);
    w.startRecordsWithoutStyles(1, 0);
    w.styleChange().moveTo(0, 0).fill1(1).end();
    w.lineTo(0, 50).lineTo(50, 0).lineTo(0, -50).lineTo(-50, 0).endShape();
    Drawn d(w.data(), 3);
    d.p.parser.tolerant = true; // no styles: fill 1 resets to none
    // The build must succeed with an empty edge list: dropping the unknown fill is not a parse
    // error.
    ASSERT_TRUE(d.build(false));
    EXPECT_EQ(countEdges(d.drawing.edges), 0u);
    EXPECT_FALSE(d.p.parser.reader.error());
}

TEST(ShapeEdges, MovieFixtureRoundTrip) {
    // A whole movie from the writer: find the DefineShape3 tag and draw it.
    ShapeWriter shape(3);
    int fill = shape.addFill(FillStyle::solid(0xFF336699));
    shape.startRecords();
    shape.styleChange().moveTo(20, 20).fill1(fill).end();
    shape.lineTo(400, 0).curveTo(100, 100, -100, 100).lineTo(-400, 0).lineTo(0, -200).endShape();
    qeltest::SwfMovie movie(10);
    movie.tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, {0, 520, 0, 240}, shape), true);
    qeltest::PlaceObject2 place;
    place.characterId = 1;
    movie.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(place));
    movie.showFrame();
    std::vector<uint8_t> swf = movie.build();

    SWFStream s;
    // Reading starts after the 8-byte file header. The frame rectangle comes next, then 4 bytes of
    // frame rate and frame count, and then the first tag.
    s.attach(swf.data(), 8, int32_t(swf.size()));
    SRECT frame;
    s.readRect(frame);
    s.skipBytes(4);
    int code = s.readTagHeader(int32_t(swf.size()));
    ASSERT_EQ(code, qeltest::tags::kDefineShape3);
    EXPECT_EQ(s.readU16(), 1);
    SRECT bounds;
    s.readRect(bounds);
    EXPECT_EQ(bounds.xmax, 520);
    // With the character id and bounds consumed, the rest of the tag is the style arrays and
    // records that the parser expects.
    ParsedShape p(std::vector<uint8_t>(swf.begin() + s.position(), swf.begin() + s.end()), 3);
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    ShapeEdgeOptions options;
    options.allocator = &allocator;
    ASSERT_TRUE(buildShapeEdges(p.parser, drawing, options, true, false));
    RColor* c = p.parser.fillStyle(1);
    EXPECT_EQ(c->colour.red, 0x33);
    expectMonotonic(drawing.edges);
    expectClosedOnRows(drawing.edges, 10.5, 230, 5);
    EXPECT_TRUE(inside(drawing.edges, c, 300, 120.5));
    EXPECT_TRUE(inside(drawing.edges, c, 450, 120.5)); // inside the curved end (x 470 there)
    EXPECT_FALSE(inside(drawing.edges, c, 490, 120.5));
    EXPECT_FALSE(inside(drawing.edges, c, 10, 120.5));
    // Released by hand, as no fixture does it here, and before the count that shows no edge has
    // leaked.
    drawing.release(allocator);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

namespace {

// A morph shape: styles, start square and end square moved by (dx, 0).
struct Morph {
    Morph(const std::vector<uint8_t>& bytes, int32_t ratio) : p(bytes, 3) {
        p.parser.morphRatio = ratio;
        options.allocator = &allocator;
        options.contentVersion = 13;
    }
    ~Morph() { drawing.release(allocator); }
    bool build() { return buildMorphEdges(p.parser, drawing, options); }
    // Sorted, so that tests do not depend on the order of the edge list. For the upright squares
    // used here, x1 is the x of a whole side.
    std::vector<int32_t> xs() const {
        std::vector<int32_t> v;
        for (const REdge* e = drawing.edges; e; e = e->next) v.push_back(e->x1);
        std::sort(v.begin(), v.end());
        return v;
    }
    ParsedShape p;
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    ShapeEdgeOptions options;
};

std::vector<uint8_t> movingSquare(int32_t dx, uint16_t startWidth = 20, uint16_t endWidth = 20,
                                  bool sameFills = false) {
    qeltest::MorphShapeWriter m(1);
    int f = m.addFill({FillStyle::solid(0xFFFF0000), FillStyle::solid(0xFF0000FF)});
    int l = m.addLine({LineStyle::plain(startWidth, 0xFF000000), LineStyle::plain(endWidth, 0xFF000000)});
    // Both outlines have the same edges in the same order, so they pair up one to one. Only the
    // start shape selects styles; the end shape just moves to its own origin.
    auto draw = [&](ShapeWriter& w, int32_t x, bool styles) {
        w.startRecordsWithoutStyles(m.fillBits(), m.lineBits());
        auto sc = w.styleChange();
        sc.moveTo(x, 0);
        if (styles) {
            sc.fill1(f).line(l);
            if (sameFills) sc.fill0(f);
        }
        sc.end();
        w.lineTo(100, 0).lineTo(0, 100).lineTo(-100, 0).lineTo(0, -100).endShape();
    };
    ShapeWriter s(0), e(0);
    draw(s, 0, true);
    draw(e, dx, false);
    return m.morphData(s, e);
}

} // namespace

TEST(MorphEdges, CoordinatesInterpolateByRatio) {
    struct Case {
        int32_t ratio;
        std::vector<int32_t> xs;
    };
    // The end square is shifted by 3. Halfway the shift is about 1.5 and must round to 2, not be
    // cut to 1; ratio 65535 falls just short of 3 and must still reach it.
    for (const Case& c : {Case{0, {0, 100}}, Case{32768, {2, 102}}, Case{65535, {3, 103}}}) {
        Morph m(movingSquare(3), c.ratio);
        ASSERT_TRUE(m.build());
        EXPECT_EQ(m.xs(), c.xs) << "ratio " << c.ratio;
        RColor* fill = m.p.parser.fillStyle(1);
        expectClosedOnRows(m.drawing.edges, 0.5, 100, 11);
        EXPECT_TRUE(inside(m.drawing.edges, fill, 50, 50.5));
    }
}

TEST(MorphEdges, EndShapeMayBreakItsOutlineElsewhere) {
    qeltest::MorphShapeWriter mw(1);
    int f = mw.addFill({FillStyle::solid(0xFFFF0000), FillStyle::solid(0xFFFF0000)});
    ShapeWriter s(0), e(0);
    s.startRecordsWithoutStyles(mw.fillBits(), 0);
    s.styleChange().moveTo(0, 0).fill1(f).end();
    s.lineTo(100, 0).lineTo(0, 100).endShape();
    e.startRecordsWithoutStyles(0, 0);
    e.styleChange().moveTo(0, 0).end();
    e.lineTo(100, 0);
    // Without this move the second end edge would start at (100, 0), and the vertical edge would
    // begin at y 0 instead of 50.
    e.styleChange().moveTo(100, 50).end(); // places the next end edge
    e.lineTo(0, 50).endShape();
    Morph m(mw.morphData(s, e), 65535);
    ASSERT_TRUE(m.build());
    ASSERT_EQ(countEdges(m.drawing.edges), 1u); // the vertical one
    EXPECT_EQ(m.drawing.edges->x1, 100);
    EXPECT_EQ(m.drawing.edges->y1, 50);
    EXPECT_EQ(m.drawing.edges->y2, 100);
}

// Here fill0 and fill1 are the same style, yet the edges must be one-sided with rule 1. In a plain
// shape the same selection gives rule 0, where the double toggle leaves the inside unfilled.
TEST(MorphEdges, EqualFillsUseOneColour) {
    Morph m(movingSquare(0, 20, 20, true), 0);
    ASSERT_TRUE(m.build());
    ASSERT_EQ(countEdges(m.drawing.edges), 2u);
    for (const REdge* e = m.drawing.edges; e; e = e->next) {
        EXPECT_EQ(e->fillRule, 1);
        EXPECT_EQ(e->colour2, nullptr);
    }
}

TEST(MorphEdges, StrokeOfZeroWidthIsNotDrawn) {
    // The width is the same at both ends of the morph, so it stays 0 or 20 whatever the ratio.
    for (uint16_t width : {uint16_t(0), uint16_t(20)}) {
        Morph m(movingSquare(0, width, width), 0);
        StrokeRecorder strokes;
        m.options.strokes = &strokes;
        ASSERT_TRUE(m.build());
        EXPECT_EQ(strokes.widths.size(), width ? 1u : 0u);
    }
}

TEST(MorphEdges, ClipLayerAndBadOffset) {
    {
        Morph m(movingSquare(5), 100);
        m.options.clipLayer = true;
        ASSERT_TRUE(m.build());
        ASSERT_NE(m.drawing.edges, nullptr);
        EXPECT_EQ(m.drawing.edges->colour1->kind, RColor::kClip);
    }
    std::vector<uint8_t> bad = movingSquare(3);
    // Byte 3 is the top byte of the little-endian offset, so the value becomes at least
    // 0x40000000. The build must fail, report invalid content once and leave no edges.
    bad[3] = 0x40; // offset far beyond the data
    Morph m(bad, 0);
    EXPECT_FALSE(m.build());
    EXPECT_EQ(m.p.host.contentInvalid, 1);
    EXPECT_EQ(m.drawing.edges, nullptr);
}

TEST(ShapeEdges, AddCurveEdgeOrientsSegments) {
    REdgeAllocator allocator;
    REdge* edges = nullptr;
    RColor colour;
    // The segment runs upwards, from y 100 to y 0. Edges are stored top to bottom, so the ends are
    // swapped and direction -1 records the original sense.
    addCurveEdge({0, 100}, {10, 0}, &colour, 1, false, &edges, nullptr, &allocator);
    ASSERT_NE(edges, nullptr);
    EXPECT_EQ(edges->x1, 10);
    EXPECT_EQ(edges->y1, 0);
    EXPECT_EQ(edges->y2, 100);
    EXPECT_EQ(edges->direction, -1);
    EXPECT_EQ(edges->isLine, 1);
    EXPECT_EQ(edges->colour1, &colour);
    addCurveEdge({0, 5}, {50, 5}, &colour, 1, false, &edges, nullptr, &allocator);
    EXPECT_EQ(countEdges(edges), 1u); // horizontal: dropped
    addCurveEdge({0, 5}, {50, 5}, &colour, 1, true, &edges, nullptr, &allocator);
    EXPECT_EQ(countEdges(edges), 2u); // unless the target asks for it
    StrokeRecorder strokes;
    // Given a stroke sink, the segment goes there and not into the edge list, so the list stays at
    // two edges.
    addCurveEdge({0, 0}, {0, 9}, &colour, 1, false, &edges, &strokes, &allocator);
    EXPECT_EQ(countEdges(edges), 2u);
    EXPECT_EQ(strokes.curves[0], 1);
    allocator.freeList(edges);
    EXPECT_EQ(allocator.liveCount(), 0u);
}
