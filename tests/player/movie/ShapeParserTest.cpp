/*
 * Builds SWF shape bytes by hand, runs them through ShapeParser and checks the styles, edges and
 * error states that come out. Typically a ShapeWriter collects fills and lines, its bytes go into
 * a Parsed fixture, and readStyles fills the arrays that fillStyle and lineStyleEntry look up.
 * Host and parser settings have to be in place before readStyles, because colours, widths and
 * mappings are worked out during that call. Record tests then call nextRecord, which yields one
 * style change, edge or end at a time. Morph tests pair start and end styles and call
 * readMorphStyles with a byte limit.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/movie/ShapeParser.h"
#include "render/raster/RRasterizer.h"
#include "tests/support/SwfWriter.h"
#include "tests/support/TestShapeHost.h"

using namespace coreplayer;
using qeltest::FillStyle;
using qeltest::LineStyle;
using qeltest::ShapeWriter;

namespace {

using Parsed = qeltest::ParsedShape;
using qeltest::fixedMatrix;

// Closes the style arrays with an empty record list: one byte of index bit widths, then one byte
// holding the end record. BadAndTruncatedStyles relies on exactly these two trailing bytes.
std::vector<uint8_t> stylesOnly(ShapeWriter& w) {
    w.startRecords();
    w.endShape();
    return w.data();
}

} // namespace

// Solid colours are stored premultiplied by alpha, and blendMode turns to 1 as soon as the alpha
// is below 255. Version 1 shapes carry no alpha, so 0x80FF0000 comes back there as opaque red.
TEST(ShapeParserStyles, SolidFillsAndTheColourRule) {
    struct Case {
        int version;
        uint32_t argb;
        // Listed as blue, green, red, alpha: 0xFF102030 becomes {0x30, 0x20, 0x10, 255}.
        WideColor expected;
        uint8_t blendMode;
    };
    const Case cases[] = {
        {1, 0x80FF0000, {0, 0, 255, 255}, 0},     // RGB shapes ignore alpha
        {3, 0xFF102030, {0x30, 0x20, 0x10, 255}, 0},
        {3, 0x80FF0000, {0, 0, 128, 128}, 1},     // 255 x 129 >> 8
        {3, 0x00FFFFFF, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        ShapeWriter w(c.version);
        w.addFill(FillStyle::solid(c.argb));
        Parsed p(stylesOnly(w), c.version);
        ASSERT_TRUE(p.parser.readStyles());
        ASSERT_EQ(p.parser.fillCount, 1);
        RColor* col = p.parser.fillStyle(1);
        ASSERT_NE(col, nullptr);
        EXPECT_EQ(col->kind, RColor::kSolid);
        EXPECT_EQ(col->colour.red, c.expected.red);
        EXPECT_EQ(col->colour.green, c.expected.green);
        EXPECT_EQ(col->colour.blue, c.expected.blue);
        EXPECT_EQ(col->colour.alpha, c.expected.alpha);
        EXPECT_EQ(col->blendMode, c.blendMode);
        EXPECT_EQ(col->order, 1);
        // Index 0 means no fill, so valid indices, like the order values, start at 1.
        EXPECT_EQ(p.parser.fillStyle(0), nullptr);
    }
}

TEST(ShapeParserStyles, ColourTransformAppliesToSolidsAndGradients) {
    ShapeWriter w(3);
    w.addFill(FillStyle::solid(0xFF808080));
    w.addFill(FillStyle::linear({}, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
    Parsed p(stylesOnly(w), 3);
    // The transform has to be complete, updateFlags included, before readStyles, which bakes it
    // into the stored colours.
    p.parser.colorTransform.aMul = 128;
    p.parser.colorTransform.rAdd = 16;
    p.parser.colorTransform.updateFlags();
    ASSERT_TRUE(p.parser.readStyles());
    RColor* solid = p.parser.fillStyle(1);
    EXPECT_EQ(solid->colour.alpha, 127); // 255 x 128 >> 8
    // The add comes before the premultiplication: 128 + 16 = 144, then 144 x (127 + 1) >> 8 = 72.
    EXPECT_EQ(solid->colour.red, (144 * 128) >> 8);
    EXPECT_EQ(solid->blendMode, 1);
    RColor* grad = p.parser.fillStyle(2);
    EXPECT_EQ(grad->blendMode, 1); // alpha multiplier below 256
    // Gradient stops take the transform but are not premultiplied: red is 0 + 16 = 0x10 beside
    // alpha 0x7F, where a premultiplied stop would hold 8.
    EXPECT_EQ(grad->gradientFill()->gradient.stopColours[0], 0x7F100000u);
}

TEST(ShapeParserStyles, GradientKinds) {
    qeltest::Matrix gm = qeltest::Matrix::scale(0x8000, 0x8000, 400, 0);
    struct Case {
        FillStyle style;
        int32_t type;
        // Interpolation sits in the low bits and the spread mode starts at bit 2: interpolation 1
        // gives 0x01, spread 1 gives 0x04, spread 2 gives 0x08.
        uint8_t flags;
        int16_t focal;
        // Becomes 1 if a stop is not opaque, as in the radial case whose first stop has alpha
        // 0x80.
        uint8_t blendMode;
        // Negative because the mapping is the inverse of the fill matrix. 400 twips / 4 = 100
        // device pixels, x 8 units = 800, then x 256 = 204800 or x 255 = 204000.
        int32_t mappingTx;
    };
    FillStyle interp = FillStyle::linear(gm, {{0, 0xFF0000FF}, {128, 0xFF00FF00}, {255, 0xFFFF0000}});
    interp.interpolation = 1;
    const Case cases[] = {
        {FillStyle::linear(gm, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}), 0x10, 0x00, 0, 0, -204800},
        {interp, 0x10, 0x01, 0, 0, -204800},
        {FillStyle::radial(gm, {{0, 0x80000000}, {255, 0xFFFFFFFF}}), 0x12, 0x00, 0, 1, -204800},
        // A radial gradient that does not pad is kept as a focal one.
        {FillStyle::radial(gm, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 1), 0x13, 0x04, 0, 0, -204000},
        {FillStyle::focal(gm, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, -0x80, 2), 0x13, 0x08, -0x80, 0, -204000},
    };
    for (const Case& c : cases) {
        ShapeWriter w(4);
        w.addFill(c.style);
        Parsed p(stylesOnly(w), 4);
        ASSERT_TRUE(p.parser.readStyles());
        RColor* col = p.parser.fillStyle(1);
        ASSERT_EQ(col->kind, RColor::kGradient);
        const RGradientFill* g = col->gradientFill();
        EXPECT_EQ(g->type, c.type);
        EXPECT_EQ(g->flags, c.flags);
        EXPECT_EQ(g->focalPoint, c.focal);
        EXPECT_EQ(col->blendMode, c.blendMode);
        EXPECT_EQ(col->colour.red, 255); // gradients keep opaque red as their solid
        EXPECT_EQ(g->gradient.stopCount, c.style.gradient.size());
        EXPECT_EQ(g->gradient.stopRatios[1], c.style.gradient[1].ratio);
        EXPECT_EQ(g->gradient.stopColours[1], c.style.gradient[1].argb);
        EXPECT_EQ(g->matrix.a, 0x8000);
        EXPECT_EQ(g->matrix.tx, 400);
        // Device pixels (twips / 4) to the gradient square: 8 gradient units
        // per pixel, translation scaled by 256 (255 when the gradient does not pad).
        EXPECT_EQ(g->deviceToGradient.a, 8 << 16);
        EXPECT_EQ(g->deviceToGradient.tx, c.mappingTx);
        EXPECT_EQ(g->deviceToGradient.mode, 2u);
    }
}

// A fill whose bitmap is missing or has no pixels does not fail the parse: readStyles still
// returns true and the fill becomes opaque red.
TEST(ShapeParserStyles, BitmapFills) {
    qeltest::TestBitmap opaque, withAlpha(true), empty(false, false);
    // 20 twips per bitmap pixel in 16.16 fixed point, shifted by 100 twips. That shift is 100 / 4
    // = 25 device pixels, or 25 / 5 = 5 bitmap pixels, the -5 x 65536 expected below.
    qeltest::Matrix bm = qeltest::Matrix::scale(20 << 16, 20 << 16, 100, 0);
    struct Case {
        const char* what;
        uint8_t type;
        uint16_t id;
        bool forceSmoothing;
        uint8_t kind;
        // Forced smoothing clears bit 1 and leaves the clipping bit alone, so 0x43 becomes 0x41.
        // The 0 in the solid rows is not compared, since the loop continues before that check.
        int16_t fillType;
        uint8_t blendMode;
    };
    const Case cases[] = {
        {"repeating, smoothed", 0x40, 1, false, RColor::kBitmap, 0x40, 0},
        {"clipped, not smoothed", 0x43, 1, false, RColor::kBitmap, 0x43, 0},
        {"smoothing forced", 0x43, 1, true, RColor::kBitmap, 0x41, 0},
        {"bitmap with alpha", 0x41, 2, false, RColor::kBitmap, 0x41, 1},
        {"bitmap without pixels", 0x40, 3, false, RColor::kSolid, 0, 0},
        {"id of a sound", 0x40, 9, false, RColor::kSolid, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeWriter w(3);
        w.addFill(FillStyle::bitmap(c.id, bm, c.type));
        Parsed p(stylesOnly(w), 3);
        // Bitmaps are looked up while the fills are read, so the map is filled before readStyles.
        // Id 9 is left out on purpose and finds nothing.
        p.host.bitmaps = {{1, &opaque}, {2, &withAlpha}, {3, &empty}};
        p.parser.forceSmoothing = c.forceSmoothing;
        ASSERT_TRUE(p.parser.readStyles());
        RColor* col = p.parser.fillStyle(1);
        EXPECT_EQ(col->kind, c.kind);
        EXPECT_EQ(col->blendMode, c.blendMode);
        if (c.kind == RColor::kSolid) {
            EXPECT_EQ(col->colour.red, 255); // missing bitmaps draw opaque red
            EXPECT_EQ(col->colour.alpha, 255);
            EXPECT_EQ(col->colour.green, 0);
            continue;
        }
        const RBitmapFill* f = col->bitmapFill();
        EXPECT_EQ(f->fillType, c.fillType);
        EXPECT_EQ(f->matrix.a, 20 << 16);
        // One bitmap pixel is 20 twips, 5 device pixels at factor 4.
        EXPECT_EQ(f->deviceToBitmap.a, 13107);
        // 65536 / 5 = 13107.2, with the fraction dropped.
        EXPECT_EQ(f->deviceToBitmap.d, 13107);
        EXPECT_EQ(f->deviceToBitmap.tx, -5 * 65536);
        EXPECT_EQ(f->deviceToBitmap.mode, 2u);
    }
    // Three cases draw with this bitmap, and each parse has to prepare it at least once.
    EXPECT_GE(opaque.prepared, 3);
}

// The bitmap is present here, so the abort flag alone makes the read fail. A bitmap that is merely
// missing would still let readStyles succeed.
TEST(ShapeParserStyles, AbortedPlayerFailsABitmapFill) {
    qeltest::TestBitmap bmp;
    ShapeWriter w(3);
    w.addFill(FillStyle::bitmap(1, {}, 0x40));
    Parsed p(stylesOnly(w), 3);
    p.host.bitmaps[1] = &bmp;
    p.host.isAborted = true;
    EXPECT_FALSE(p.parser.readStyles());
}

// The device mapping is set up only when a rasteriser is attached. Without one the gradient is
// still parsed, but its mapping stays at mode 0 instead of the 2 seen in GradientKinds.
TEST(ShapeParserStyles, WithoutRasteriserFillsAreNotPrepared) {
    ShapeWriter w(3);
    w.addFill(FillStyle::linear(qeltest::Matrix::scale(0x8000, 0x8000), {{0, 0xFF000000}}));
    Parsed p(stylesOnly(w), 3);
    p.parser.rasterizer = nullptr;
    ASSERT_TRUE(p.parser.readStyles());
    EXPECT_EQ(p.parser.fillStyle(1)->gradientFill()->deviceToGradient.mode, 0u);
}

TEST(ShapeParserStyles, StyleCountsAndArrays) {
    {
        ShapeWriter w(3);
        for (int i = 0; i < 3; ++i) w.addFill(FillStyle::solid(0xFF000000u | uint32_t(i)));
        // Three fills would fit the single count byte; forcing the long form tests the escape
        // separately from a large count.
        w.setExtendedFillCount(true); // 0xFF, then the count 3
        Parsed p(stylesOnly(w), 3);
        ASSERT_TRUE(p.parser.readStyles());
        EXPECT_EQ(p.parser.fillCount, 3);
        EXPECT_EQ(p.parser.fillStyle(3)->colour.blue, 2);
    }
    {
        ShapeWriter w(3);
        // The index runs past one byte: fill 300 is built from 299 = 0x12B, which leaves 0x2B = 43
        // in blue and carries 1 into green.
        for (int i = 0; i < 300; ++i) w.addFill(FillStyle::solid(0xFF000000u | uint32_t(i)));
        for (int i = 0; i < 128; ++i) w.addLine(LineStyle::plain(20, 0xFF000000u | uint32_t(i)));
        Parsed p(stylesOnly(w), 3);
        ASSERT_TRUE(p.parser.readStyles());
        EXPECT_EQ(p.parser.fillCount, 300);
        EXPECT_EQ(p.parser.lineCount, 128);
        EXPECT_EQ(p.parser.fillStyle(300)->colour.blue, 299 & 0xFF);
        EXPECT_EQ(p.parser.lineStyleEntry(128).colour->colour.blue, 127);
        EXPECT_EQ(p.parser.lineStyleEntry(128).width, 20);
        // Lines continue the numbering of the fills, so the last line has order 428 and no line
        // shares a value with a fill.
        EXPECT_EQ(p.parser.lineStyleEntry(128).colour->order, 300 + 128);
        // The widths must hold the highest one-based index: 300 fits in 9 bits (up to 511), while
        // 128 needs 8 because 7 bits end at 127.
        EXPECT_EQ(p.parser.fillBits, 9);
        EXPECT_EQ(p.parser.lineBits, 8);
    }
}

TEST(ShapeParserStyles, LineStyles) {
    struct Case {
        const char* what;
        int version;
        LineStyle style;
        // Under the 2 by 3 scale, width 20 becomes sqrt(40 x 40 + 60 x 60) / sqrt(2) = 50.99,
        // rounded to 51, and width 40 becomes 102. With only the horizontal scale switched off it
        // is 20 x 3 = 60.
        uint16_t width;
        // In 8.8 fixed point: 0x300 is the 3.0 that styles without a miter factor of their own
        // receive.
        uint16_t miter;
        uint8_t kind;
    };
    LineStyle miter = LineStyle::plain(40, 0xFF00FF00);
    // 0x20 selects a miter join, which brings its own factor. 0x0080 is 0.5, below the minimum, so
    // it comes back as 0x100.
    miter.flags = 0x20;
    miter.miter = 0x0080;
    LineStyle noScale = LineStyle::plain(20, 0xFF00FF00);
    // 0x06 sets both no-scale bits; 0x04 alone, used for the next style, stops only the horizontal
    // scaling.
    noScale.flags = 0x06;
    LineStyle noH = LineStyle::plain(20, 0xFF00FF00);
    noH.flags = 0x04;
    LineStyle filled = LineStyle::plain(20, 0);
    filled.flags = 0x08;
    filled.fill = FillStyle::linear({}, {{0, 0xFF000000}});
    const Case cases[] = {
        // |(40, 60)| / sqrt(2)
        {"LINESTYLE scaled by the matrix", 3, LineStyle::plain(20, 0xFF0000FF), 51, 0x300, RColor::kSolid},
        {"miter factor raised to 1.0", 4, miter, 102, 0x100, RColor::kSolid},
        {"both no-scale flags: width x factor / 20", 4, noScale, 4, 0x300, RColor::kSolid},
        {"no horizontal scale follows the vertical", 4, noH, 60, 0x300, RColor::kSolid},
        {"line with a fill style", 4, filled, 51, 0x300, RColor::kGradient},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShapeWriter w(c.version);
        w.addLine(c.style);
        Parsed p(stylesOnly(w), c.version, fixedMatrix(0x20000, 0x30000));
        ASSERT_TRUE(p.parser.readStyles());
        const LineStyleEntry& e = p.parser.lineStyleEntry(1);
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.miterLimit, c.miter);
        EXPECT_EQ(e.flags, c.style.flags);
        ASSERT_NE(e.colour, nullptr);
        EXPECT_EQ(e.colour->kind, c.kind);
    }
    // With the identity a no-scale line of 20 twips is 4 units at factor 4.
    ShapeWriter w(4);
    w.addLine(noScale);
    Parsed p(stylesOnly(w), 4);
    ASSERT_TRUE(p.parser.readStyles());
    // The same 4 as under the 2 by 3 matrix, so the matrix has no part in a no-scale width.
    EXPECT_EQ(p.parser.lineStyleEntry(1).width, 4);
}

TEST(ShapeParserStyles, FlagByteLineStyles) {
    // Mode 1 reads one flag byte and copies the start cap into the end cap.
    std::vector<uint8_t> v = {0, 1, 20, 0, 0x40, 0x11, 0x22, 0x33, 0xFF, 0x01};
    // The bytes are no fills, one line, width 20, the flag byte, an RGBA colour and the index bit
    // widths.
    Parsed p(v, 4);
    p.parser.lineStyleMode = 1;
    ASSERT_TRUE(p.parser.readStyles());
    // The start cap lies in bits 6 and 7 and the end cap in bits 8 and 9, so copying 0x40 up adds
    // 0x100.
    EXPECT_EQ(p.parser.lineStyleEntry(1).flags, 0x140);
    EXPECT_EQ(p.parser.lineStyleEntry(1).colour->colour.red, 0x11);
}

TEST(ShapeParserStyles, BadAndTruncatedStyles) {
    {
        std::vector<uint8_t> v = {1, 0x05, 0, 0}; // fill type outside every set
        Parsed p(v, 3);
        EXPECT_FALSE(p.parser.readStyles());
        EXPECT_TRUE(p.parser.reader.error());
    }
    ShapeWriter w(3);
    w.addFill(FillStyle::linear(qeltest::Matrix::scale(0x8000, 0x8000, 99, 99), {{0, 0xFF000000}, {9, 0xFF00FF00}}));
    w.addLine(LineStyle::plain(20, 0xFF000000));
    std::vector<uint8_t> full = stylesOnly(w);
    // Every cut inside the style arrays fails (the last two bytes are bit fields).
    for (size_t n = 0; n + 2 < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
        Parsed p(cut, 3);
        EXPECT_FALSE(p.parser.readStyles()) << "cut at " << n;
    }
}

TEST(ShapeParserStyles, StartBeyondTheDataMarksContentInvalid) {
    std::vector<uint8_t> v = {0, 0};
    qeltest::TestShapeHost host;
    MATRIX m = fixedMatrix(0x10000, 0x10000);
    // Start 5 lies past end 2. The constructor itself tells the host and sets the reader error,
    // before anything is read.
    ShapeParser parser(&host, v.data(), 5, 2, m);
    EXPECT_EQ(host.contentInvalid, 1);
    EXPECT_TRUE(parser.reader.error());
}

TEST(ShapeParserRecords, EdgesInDeviceCoordinates) {
    ShapeWriter w(3);
    int fill = w.addFill(FillStyle::solid(0xFFFF0000));
    w.startRecords();
    w.styleChange().moveTo(0, 0).fill1(fill).end();
    // Each delta is relative to the point before it, and the curve's anchor delta starts from its
    // control. With scale 2 the curve goes from (24, 6) by (20, 0) to the control (44, 6), then by
    // (0, 20) to the anchor (44, 26). The offset of 10 enters only once, through the starting
    // point.
    w.lineTo(3, 5).lineTo(0, -7).lineTo(4, 0).curveTo(10, 0, 0, 10);
    w.endShape();
    Parsed p(w.data(), 3, fixedMatrix(0x20000, 0x20000, 10, 10));
    ASSERT_TRUE(p.parser.readStyles());
    SCURVE c;
    // A style change returns a mask of the parts it set.
    EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kMoveTo | ShapeParser::kFill1);
    EXPECT_EQ(p.parser.fillStyle1, 1);
    struct Edge {
        SPOINT a1, ctrl, a2;
        uint8_t line;
    };
    const Edge expected[] = {
        {{10, 10}, {13, 15}, {16, 20}, 1}, // control at the midpoint of the transformed anchors
        {{16, 20}, {16, 13}, {16, 6}, 1},
        {{16, 6}, {20, 6}, {24, 6}, 1},
        {{24, 6}, {44, 6}, {44, 26}, 0},
    };
    for (const Edge& e : expected) {
        // Edges return 0, which tells them apart from style changes and from the end.
        ASSERT_EQ(p.parser.nextRecord(c), 0);
        EXPECT_EQ(c.anchor1.x, e.a1.x);
        EXPECT_EQ(c.anchor1.y, e.a1.y);
        EXPECT_EQ(c.control.x, e.ctrl.x);
        EXPECT_EQ(c.control.y, e.ctrl.y);
        EXPECT_EQ(c.anchor2.x, e.a2.x);
        EXPECT_EQ(c.anchor2.y, e.a2.y);
        EXPECT_EQ(c.isLine, e.line);
    }
    EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kEndOfShape);
    EXPECT_FALSE(p.parser.reader.error());
    // Past its data the reader only gives zero bits: end records forever.
    EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kEndOfShape);
}

TEST(ShapeParserRecords, StyleIndicesOutOfRange) {
    for (bool tolerant : {false, true}) {
        ShapeWriter w(3);
        for (int i = 0; i < 4; ++i) w.addFill(FillStyle::solid(0xFF000000));
        w.startRecords();
        w.styleChange().fill0(2).end();
        w.styleChange().fill0(5).end(); // 3 bits hold 5, but only four styles exist
        w.endShape();
        Parsed p(w.data(), 3);
        p.parser.tolerant = tolerant;
        ASSERT_TRUE(p.parser.readStyles());
        SCURVE c;
        // Takes the valid change first, so the 0 expected after the second one is a real reset and
        // not a leftover initial value.
        p.parser.nextRecord(c);
        EXPECT_EQ(p.parser.fillStyle0, 2);
        // In both modes the change is still reported and the index drops to 0. The tolerant flag
        // decides only whether the reader error is raised as well.
        EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kFill0);
        EXPECT_EQ(p.parser.fillStyle0, 0);
        EXPECT_EQ(p.parser.reader.error(), !tolerant);
    }
}

TEST(ShapeParserRecords, NewStylesReplaceTheArraysAndAdvanceTheOrder) {
    ShapeWriter w(3);
    w.addFill(FillStyle::solid(0xFF000001));
    w.addLine(LineStyle::plain(20, 0xFF000002));
    w.startRecords();
    w.styleChange()
        .newStyles({FillStyle::solid(0xFF000003), FillStyle::solid(0xFF000004)}, {})
        .end()
        .styleChange()
        .fill0(2)
        .end();
    w.endShape();
    Parsed p(w.data(), 3);
    ASSERT_TRUE(p.parser.readStyles());
    SCURVE c;
    EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kNewStyles);
    // Counts the colours of the replaced arrays, 1 fill + 1 line = 2. New orders build on it, so
    // the second new fill gets 2 + 2 = 4 and the order keeps rising across style blocks.
    EXPECT_EQ(p.parser.colourBase, 2);
    EXPECT_EQ(p.parser.fillCount, 2);
    EXPECT_EQ(p.parser.lineCount, 0);
    // Index 2 does not fit the single bit that one old fill needed, so this record reads correctly
    // only if the new bit widths took over along with the new arrays.
    EXPECT_EQ(p.parser.nextRecord(c), ShapeParser::kFill0);
    EXPECT_EQ(p.parser.fillStyle(2)->colour.blue, 4);
    EXPECT_EQ(p.parser.fillStyle(2)->order, 4);
    EXPECT_FALSE(p.parser.reader.error());
}

namespace {

// Morph style data as the parser reads it: [offset][styles][start][end].
struct MorphStyles {
    // The parser starts at byte 4, behind the offset field, and may run to the end of the data.
    // The tests pass the tighter limit to readMorphStyles themselves.
    MorphStyles(const qeltest::MorphShapeWriter& m, int32_t ratio, int contentVersion = 10, int morphVersion = 1)
        : data(build(m)), host(contentVersion), rasterizer(4),
          parser(&host, data.data(), 4, int32_t(data.size()), fixedMatrix(0x10000, 0x10000)) {
        parser.rasterizer = &rasterizer;
        parser.rgba = true;
        parser.morphRatio = ratio;
        // Version 2 morphs carry line styles with flags (mode 2), version 1 morphs the plain ones
        // (mode 0).
        parser.lineStyleMode = morphVersion >= 2 ? 2 : 0;
        // The offset counts from the end of its own field, hence the 4, and leads to the end
        // edges. Only its low 16 bits are read, which suits test data below 64 KB.
        limit = 4 + int32_t(data[0] | data[1] << 8);
    }
    static std::vector<uint8_t> build(const qeltest::MorphShapeWriter& m) {
        // Only the start edges carry real index bit widths. The end edges select no styles, so
        // theirs are 0, and both lists hold nothing but an end record.
        ShapeWriter s(0), e(0);
        s.startRecordsWithoutStyles(m.fillBits(), m.lineBits()).endShape();
        e.startRecordsWithoutStyles(0, 0).endShape();
        return m.morphData(s, e);
    }
    // Declared ahead of the parser, as is the host, because the parser's constructor receives the
    // addresses of both.
    std::vector<uint8_t> data;
    qeltest::TestShapeHost host;
    RRasterizer rasterizer;
    ShapeParser parser;
    int32_t limit;
};

} // namespace

TEST(ShapeParserMorph, StylesInterpolateByRatio) {
    qeltest::MorphShapeWriter m(1);
    m.addFill({FillStyle::solid(0xFF000000), FillStyle::solid(0xFFFFFFFF)});
    m.addFill({FillStyle::linear({}, {{0, 0xFF000000}, {100, 0xFF0000FF}}),
               FillStyle::linear(qeltest::Matrix::translate(1000, 0), {{255, 0x80000000}, {200, 0xFFFF00FF}})});
    m.addLine({LineStyle::plain(20, 0xFF000000), LineStyle::plain(40, 0xFF0000FF)});
    struct Case {
        // Runs from 0, the start style, to 65535, the end style. At 32768 the grey is 127.5
        // rounded to 128, the translation 500, and the width halfway from 20 to 40 is 30.
        int32_t ratio;
        uint16_t grey;
        uint8_t stopRatio;
        int32_t tx;
        uint16_t width;
    };
    const Case cases[] = {{0, 0, 0, 0, 20}, {32768, 128, 128, 500, 30}, {65535, 255, 255, 1000, 40}};
    for (const Case& c : cases) {
        MorphStyles s(m, c.ratio);
        ASSERT_TRUE(s.parser.readMorphStyles(s.limit));
        RColor* solid = s.parser.fillStyle(1);
        EXPECT_EQ(solid->colour.red, c.grey);
        EXPECT_EQ(solid->colour.blue, c.grey);
        RColor* grad = s.parser.fillStyle(2);
        EXPECT_EQ(grad->gradientFill()->gradient.stopRatios[0], c.stopRatio);
        EXPECT_EQ(grad->gradientFill()->matrix.tx, c.tx);
        // Both ends are looked at, not the mixed colour: at ratio 0 the start stops are fully
        // opaque, yet the fill is marked for blending.
        EXPECT_EQ(grad->blendMode, 1); // one end is transparent
        EXPECT_EQ(s.parser.lineStyleEntry(1).width, c.width);
    }
}

TEST(ShapeParserMorph, BitmapMatrixInterpolatesFromVersion8) {
    qeltest::TestBitmap bmp;
    qeltest::MorphShapeWriter m(1);
    m.addFill({FillStyle::bitmap(1, qeltest::Matrix::translate(0, 0)),
               FillStyle::bitmap(1, qeltest::Matrix::translate(1000, 2000))});
    for (int version : {7, 8}) {
        MorphStyles s(m, 32768, version);
        s.host.bitmaps[1] = &bmp;
        ASSERT_TRUE(s.parser.readMorphStyles(s.limit));
        const RBitmapFill* f = s.parser.fillStyle(1)->bitmapFill();
        ASSERT_NE(f, nullptr);
        // Version 7 keeps the start matrix even at the halfway ratio; from version 8 on the result
        // is half of (1000, 2000).
        EXPECT_EQ(f->matrix.tx, version >= 8 ? 500 : 0);
        EXPECT_EQ(f->matrix.ty, version >= 8 ? 1000 : 0);
    }
}

TEST(ShapeParserMorph, LineStyle2AndNoScaleWidths) {
    qeltest::MorphShapeWriter m(2);
    LineStyle a = LineStyle::plain(20, 0xFF000000);
    a.flags = 0x06;
    m.addLine({a, a});
    LineStyle b = LineStyle::plain(10, 0);
    b.flags = 0x08 | 0x20;
    b.miter = 0x200;
    b.fill = FillStyle::solid(0xFF00FF00);
    LineStyle be = b;
    be.width = 30;
    be.fill = FillStyle::solid(0xFF0000FF);
    m.addLine({b, be});
    MorphStyles s(m, 32768, 10, 2);
    ASSERT_TRUE(s.parser.readMorphStyles(s.limit));
    // Morphs use their own divisor for no-scale widths: the same line in a plain shape gives 20 x
    // 4 / 20 = 4.
    EXPECT_EQ(s.parser.lineStyleEntry(1).width, 5); // 20 x 4 / 16
    const LineStyleEntry& e = s.parser.lineStyleEntry(2);
    EXPECT_EQ(e.miterLimit, 0x200);
    // Halfway between 10 and 30. The solid fill inside the line style is mixed the same way, green
    // falling from 255 to 128 and blue rising from 0 to 128.
    EXPECT_EQ(e.width, 20);
    EXPECT_EQ(e.colour->colour.green, 128);
    EXPECT_EQ(e.colour->colour.blue, 128);
}

TEST(ShapeParserMorph, StylesNeverReachTheEndEdges) {
    qeltest::MorphShapeWriter m(1);
    m.addFill({FillStyle::solid(0xFF000000), FillStyle::solid(0xFFFFFFFF)});
    m.addFill({FillStyle::solid(0xFF000000), FillStyle::solid(0xFFFFFFFF)});
    MorphStyles s(m, 0);
    // The second style would start at the limit (the end edges).
    EXPECT_FALSE(s.parser.readMorphStyles(s.limit - 12));
    EXPECT_TRUE(s.parser.reader.error());
}
