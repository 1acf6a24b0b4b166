// The shape record reader: style arrays into fill descriptors and line
// styles (values from the record layouts), records into the shape builder,
// one piece a style group, and what bad or short data gives.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "render/gl/GPULock.h"
#include "render/gpu/GPUShapeReader.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;
using qeltest::FillStyle;
using qeltest::LineStyle;
using qeltest::ShapeWriter;

namespace {

class FakeTexture final : public GPUTextureSource {
public:
    bool bind(int32_t, int32_t) override { return true; }
    void unbind(int32_t) override {}
    void releaseUnlessKept(bool) override {}
    int32_t textureWidth() const override { return 8; }
    int32_t textureHeight() const override { return 8; }
    int32_t textureFlags() const override { return 4; }
};

std::unique_ptr<GPUShapeGroup> read(ShapeWriter& w, int version, GPUShapeReadOptions o = {})
{
    o.version = version;
    const std::vector<uint8_t>& d = w.data();
    return readGPUShape(d.data(), d.size(), o);
}

// A square of side 1000 at (x, y), filled on its right (fill 1) side.
void square(ShapeWriter& w, int32_t x, int32_t y)
{
    w.styleChange().moveTo(x, y).fill1(1).end();
    w.lineTo(1000, 0).lineTo(0, 1000).lineTo(-1000, 0).lineTo(0, -1000);
}

const GPUColorFill* colourFill(const GPUFill* f)
{
    return f && f->kind == GPUFill::kColor ? static_cast<const GPUColorFill*>(f) : nullptr;
}

TEST(GPUShapeReaderTest, StyleGroupsBecomePiecesWithTheirOwnStyles)
{
    ShapeWriter w(3);
    w.addFill(FillStyle::solid(0x80112233));
    w.addLine(LineStyle::plain(40, 0xFF445566));
    w.startRecords();
    square(w, 0, 0);
    w.styleChange().newStyles({FillStyle::solid(0xFF00FF00), FillStyle::solid(0xFF0000FF)}, {}).end();
    square(w, 2000, 0);
    w.endShape();
    auto group = read(w, 3);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pieces.size(), 2u);
    const GPUShape& first = *group->pieces[0];
    const GPUShape& second = *group->pieces[1];
    EXPECT_EQ(first.fillCount(), 1);
    EXPECT_EQ(first.lineCount(), 1);
    EXPECT_EQ(second.fillCount(), 2);
    EXPECT_EQ(second.lineCount(), 0);
    ASSERT_TRUE(colourFill(first.fillStyle(1)));
    EXPECT_EQ(colourFill(first.fillStyle(1))->colour, 0x80112233u);
    EXPECT_TRUE(first.fillStyle(1)->translucent);
    ASSERT_TRUE(first.lineStyle(1));
    EXPECT_EQ(first.lineStyle(1)->width, 40.0f);
    EXPECT_EQ(colourFill(first.lineStyle(1)->fill.get())->colour, 0xFF445566u);
    EXPECT_EQ(colourFill(second.fillStyle(2))->colour, 0xFF0000FFu);
    EXPECT_FALSE(second.fillStyle(3));
    // The second piece starts with no style selected and its own records:
    // the square at 2000 in fill 1 of the new arrays.
    ASSERT_EQ(first.regions().size(), 1u);
    ASSERT_EQ(second.regions().size(), 1u);
    EXPECT_EQ(second.regions()[0]->fillStyle(), 1);
    EXPECT_EQ(second.regions()[0]->trapezoids().size(), 1u);
    EXPECT_EQ(second.regions()[0]->trapezoids()[0].xLeft, 2000);
    EXPECT_EQ(first.edges().size(), 4u); // two vertical, two horizontal
}

TEST(GPUShapeReaderTest, FillDescriptorsFromTheirRecords)
{
    const std::vector<qeltest::GradientRecord> stops{{0, 0xFFFF0000}, {128, 0x8000FF00}, {255, 0xFF0000FF}};
    ShapeWriter w(3);
    w.addFill(FillStyle::linear(qeltest::Matrix::scale(0x8000, 0x8000, 100, 200), stops, 0));
    w.addFill(FillStyle::radial(qeltest::Matrix::identity(), stops, 1));
    w.addFill(FillStyle::focal(qeltest::Matrix::identity(), stops, 0x0080, 2));
    w.addFill(FillStyle::focal(qeltest::Matrix::identity(), stops, 0x0100, 0));
    w.addFill(FillStyle::bitmap(7, qeltest::Matrix::scale(0x140000, 0x140000, 30, 40), 0x40));
    w.addFill(FillStyle::bitmap(7, qeltest::Matrix::identity(), 0x43));
    w.addFill(FillStyle::bitmap(9, qeltest::Matrix::identity(), 0x40));
    w.startRecords();
    square(w, 0, 0);
    w.endShape();
    FakeTexture texture;
    GPUShapeReadOptions o;
    o.bitmap = [&](uint16_t id, bool& hasAlpha) -> GPUTextureSource* {
        hasAlpha = true;
        return id == 7 ? &texture : nullptr;
    };
    auto group = read(w, 3, o);
    ASSERT_TRUE(group);
    const GPUShape& s = *group->pieces.at(0);
    auto gradient = [&](int i) {
        const GPUFill* f = s.fillStyle(i);
        return f && f->kind == GPUFill::kGradient ? static_cast<const GPUGradientFill*>(f) : nullptr;
    };
    // Spread bits 01 reflect (kept as 2), 10 repeat (kept as 1), 00 pad.
    const struct {
        int index, type, spread;
        float focal;
    } gradients[] = {
        {1, GPUGradientFill::kLinear, 0, 0},
        {2, GPUGradientFill::kRadial, 2, 0},
        {3, GPUGradientFill::kFocal, 1, float(128.0 * 256 / 65535)},
        {4, GPUGradientFill::kFocal, 0, GPUGradientFill::kMaxFocal}, // 256 × 256 / 65535 is past the limit
    };
    for (const auto& g : gradients) {
        const GPUGradientFill* f = gradient(g.index);
        ASSERT_TRUE(f) << g.index;
        EXPECT_EQ(f->type, g.type) << g.index;
        EXPECT_EQ(f->spread, g.spread) << g.index;
        EXPECT_FLOAT_EQ(f->focal, g.focal) << g.index;
        ASSERT_EQ(f->count, 3) << g.index;
        EXPECT_EQ(f->ratios[1], 128) << g.index;
        EXPECT_EQ(f->colours[1], 0x8000FF00u) << g.index;
        EXPECT_TRUE(f->translucent) << g.index;
    }
    const GPUFill* b = s.fillStyle(5);
    ASSERT_TRUE(b && b->kind == GPUFill::kBitmap);
    const auto* bitmap = static_cast<const GPUBitmapFill*>(b);
    EXPECT_EQ(bitmap->texture, &texture);
    EXPECT_EQ(bitmap->repeat, 1);
    EXPECT_EQ(bitmap->smooth, 1);
    EXPECT_FLOAT_EQ(bitmap->matrix[0], 20.0f);
    EXPECT_FLOAT_EQ(bitmap->matrix[3], 20.0f);
    EXPECT_TRUE(bitmap->translucent);
    const auto* clipped = static_cast<const GPUBitmapFill*>(s.fillStyle(6));
    ASSERT_EQ(clipped->kind, GPUFill::kBitmap);
    EXPECT_EQ(clipped->repeat, 0);
    EXPECT_EQ(clipped->smooth, 0);
    // A character that is no bitmap: opaque red.
    ASSERT_TRUE(colourFill(s.fillStyle(7)));
    EXPECT_EQ(colourFill(s.fillStyle(7))->colour, 0xFFFF0000u);
    // Smoothing forced by the player.
    o.forceSmoothing = true;
    auto forced = read(w, 3, o);
    EXPECT_EQ(static_cast<const GPUBitmapFill*>(forced->pieces[0]->fillStyle(6))->smooth, 1);
}

TEST(GPUShapeReaderTest, ExtendedLineStyles)
{
    ShapeWriter w(4);
    w.addFill(FillStyle::solid(0xFF000000));
    LineStyle miter = LineStyle::plain(60, 0xC0102030);
    // Square start cap, miter join, no horizontal scaling; round end cap 0 → none (1).
    miter.flags = uint16_t(0x80 | 0x20 | 0x04 | (1 << 8));
    miter.miter = 0x0280;
    LineStyle filled = LineStyle::plain(20, 0);
    filled.flags = uint16_t(0x10 | 0x08 | 0x02); // bevel join, a fill, no vertical scaling
    filled.fill = FillStyle::linear(qeltest::Matrix::identity(), {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 0);
    LineStyle low = LineStyle::plain(20, 0xFF000000);
    low.flags = 0x20;
    low.miter = 0x0080; // a factor below 1 counts as 1
    w.addLine(miter);
    w.addLine(filled);
    w.addLine(low);
    w.startRecords();
    w.styleChange().moveTo(0, 0).line(1).end();
    w.lineTo(500, 0);
    w.endShape();
    auto group = read(w, 4);
    ASSERT_TRUE(group);
    const GPUShape& s = *group->pieces[0];
    const GPULineStyle* a = s.lineStyle(1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 60.0f);
    EXPECT_EQ(a->startCap, GPULineStyle::kSquareCap);
    EXPECT_EQ(a->endCap, GPULineStyle::kNoCap);
    EXPECT_EQ(a->join, GPULineStyle::kMiterJoin);
    EXPECT_FLOAT_EQ(a->miterLimit, 2.5f);
    EXPECT_EQ(a->scaleFlags, 4);
    EXPECT_EQ(colourFill(a->fill.get())->colour, 0xC0102030u);
    const GPULineStyle* b = s.lineStyle(2);
    ASSERT_TRUE(b && b->fill);
    EXPECT_EQ(b->join, GPULineStyle::kBevelJoin);
    EXPECT_EQ(b->scaleFlags, 2);
    EXPECT_EQ(b->fill->kind, GPUFill::kGradient);
    EXPECT_FLOAT_EQ(s.lineStyle(3)->miterLimit, 1.0f);
    // The stroked edge is listed under its style.
    EXPECT_EQ(s.strokeEdges(1).size(), 1u);
    EXPECT_TRUE(s.strokeEdges(2).empty());
}

TEST(GPUShapeReaderTest, RulesShortDataAndBadStyles)
{
    // Two squares overlapping, wound alike: the overlap is filled by the
    // non-zero rule (the winding flag), not by even-odd.
    ShapeWriter w(3);
    w.addFill(FillStyle::solid(0xFF000000));
    w.startRecords();
    square(w, 0, 0);
    w.styleChange().moveTo(500, 300).end();
    w.lineTo(1000, 0).lineTo(0, 1000).lineTo(-1000, 0).lineTo(0, -1000);
    w.endShape();
    auto spans = [](const GPUShape& s) {
        std::string out;
        for (const GPUFillTrapezoid& t : s.regions().at(0)->trapezoids())
            out += std::to_string(t.xLeft) + "-" + std::to_string(t.xRight) + " ";
        return out;
    };
    GPUShapeReadOptions winding;
    winding.fillWinding = true;
    EXPECT_EQ(spans(*read(w, 3)->pieces[0]), "0-500 500-1000 500-1000 1000-1500 ");
    EXPECT_EQ(spans(*read(w, 3, winding)->pieces[0]), "0-500 500-1000 1000-1500 ");

    // Records cut short end the shape where they stop: the edges read so
    // far stay. Styles cut short, or an unknown fill type, give nothing.
    const std::vector<uint8_t>& d = w.data();
    const size_t styles = 1 + 5 + 1 + 1; // counts, the solid fill, index bits
    auto cut = readGPUShape(d.data(), d.size() - 6, GPUShapeReadOptions{3});
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->pieces.size(), 1u);
    EXPECT_GT(cut->pieces[0]->edges().size(), 3u);
    EXPECT_LT(cut->pieces[0]->edges().size(), 8u);
    for (size_t n : {size_t(0), size_t(1), size_t(4), styles - 2})
        EXPECT_FALSE(readGPUShape(d.data(), n, GPUShapeReadOptions{3})) << n << " bytes";
    std::vector<uint8_t> bad = d;
    bad[1] = 0x20; // fill type 0x20
    EXPECT_FALSE(readGPUShape(bad.data(), bad.size(), GPUShapeReadOptions{3}));

    // Index bits of zero: the pen moves, no edge reaches the builder.
    std::vector<uint8_t> none = d;
    none[styles - 1] = 0;
    auto empty = readGPUShape(none.data(), none.size(), GPUShapeReadOptions{3});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->pieces.at(0)->isEmpty());
}

// A count byte of 0xFF takes the 16-bit count that follows; a large count
// with no styles behind it, or a new-styles record with no styles after it,
// gives nothing (the style arrays cannot be read), without a crash or a
// long read.
TEST(GPUShapeReaderTest, ExtendedCountsAndStylesMissing)
{
    const std::vector<uint8_t> two = {
        0xFF, 0x02, 0x00,       // two fills, counted in 16 bits
        0x00, 0x11, 0x22, 0x33, // solid
        0x00, 0x44, 0x55, 0x66, // solid
        0x00,                   // no line styles
        0x20,                   // two fill index bits, no line index bits
        0x00,                   // the end record
    };
    auto group = readGPUShape(two.data(), two.size(), GPUShapeReadOptions{2});
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pieces.size(), 1u);
    const GPUColorFill* first = colourFill(group->pieces[0]->fillStyle(1));
    const GPUColorFill* second = colourFill(group->pieces[0]->fillStyle(2));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->colour, 0xFF112233u);
    EXPECT_EQ(second->colour, 0xFF445566u);
    EXPECT_EQ(group->pieces[0]->fillStyle(3), nullptr);

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"65,535 fills promised, none there", {0xFF, 0xFF, 0xFF}},
        {"65,535 line styles promised, one there", {0x00, 0xFF, 0xFF, 0xFF, 0x14, 0x00, 0x11, 0x22, 0x33}},
        // No styles, one fill index bit; a style change with the
        // new-styles bit (0b010000) as the last record.
        {"new styles announced, none there", {0x00, 0x00, 0x10, 0x40}},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(readGPUShape(c.data.data(), c.data.size(), GPUShapeReadOptions{2})) << c.what;
}

TEST(GPUShapeReaderTest, GlyphRecordsUseTheNonZeroRule)
{
    ShapeWriter w(0);
    w.startRecordsWithoutStyles(1, 0);
    square(w, 0, 0);
    w.styleChange().moveTo(500, 300).end();
    w.lineTo(1000, 0).lineTo(0, 1000).lineTo(-1000, 0).lineTo(0, -1000);
    w.endShape();
    auto glyph = readGPUGlyph(w.data().data(), w.data().size(), false);
    ASSERT_TRUE(glyph);
    ASSERT_EQ(glyph->regions().size(), 1u);
    EXPECT_FALSE(glyph->regions()[0]->evenOdd());
    EXPECT_EQ(glyph->regions()[0]->trapezoids().size(), 3u);
}

} // namespace

namespace {

using qeltest::MorphFillStyle;
using qeltest::MorphLineStyle;
using qeltest::MorphShapeWriter;

struct MorphCorners {
    int32_t x0, y0, x1, y1, cx; // a rectangle whose right side is a curve out to cx
};

// The rectangle's outline: move, top, the curved right side, bottom, left.
void morphOutline(ShapeWriter& w, const MorphCorners& c, bool styles)
{
    auto change = w.styleChange().moveTo(c.x0, c.y0);
    if (styles)
        change.fill1(1).line(1);
    change.end();
    const int32_t cy = (c.y0 + c.y1) / 2;
    w.lineTo(c.x1 - c.x0, 0).curveTo(c.cx - c.x1, cy - c.y0, c.x1 - c.cx, c.y1 - cy).lineTo(c.x0 - c.x1, 0).lineTo(0, c.y0 - c.y1);
    w.endShape();
}

// The edges' end points, in order.
std::vector<std::array<int32_t, 4>> edgeEnds(const GPUShape& s)
{
    std::vector<std::array<int32_t, 4>> out;
    for (const GPUEdge& e : s.edges())
        out.push_back({e.x0, e.y0, e.x1, e.y1});
    return out;
}

std::unique_ptr<GPUShape> outlineShape(const MorphCorners& c)
{
    GPUShapeBuilder b;
    b.begin(1, 1);
    b.setFill1(1, true);
    b.setLineStyle(1);
    b.moveTo(c.x0, c.y0);
    b.lineTo(c.x1, c.y0);
    b.curveTo(c.cx, (c.y0 + c.y1) / 2, c.x1, c.y1);
    b.lineTo(c.x0, c.y1);
    b.lineTo(c.x0, c.y0);
    return b.end();
}

std::vector<uint8_t> morphData(const MorphShapeWriter& m, const MorphCorners& start, const MorphCorners& end)
{
    ShapeWriter s(0), e(0);
    s.startRecordsWithoutStyles(m.fillBits(), m.lineBits());
    morphOutline(s, start, true);
    e.startRecordsWithoutStyles(m.fillBits(), m.lineBits());
    morphOutline(e, end, false);
    return m.morphData(s, e);
}

} // namespace

TEST(GPUShapeReaderTest, MorphsRecordBothOutlinesAndTheirStyles)
{
    const MorphCorners start{0, 0, 400, 400, 600}, end{100, 100, 900, 700, 1100};
    // Each coordinate start + (end - start) × ratio, worked out by hand.
    const struct { float ratio; MorphCorners at; } ratios[] = {
        {0.0f, start}, {1.0f, end}, {0.5f, {50, 50, 650, 550, 850}}, {0.25f, {25, 25, 525, 475, 725}}};
    for (int version : {1, 2}) {
        MorphShapeWriter m(version);
        m.addFill(MorphFillStyle{FillStyle::solid(0xFFFF0000), FillStyle::solid(0x800000FF)});
        LineStyle a = LineStyle::plain(20, 0xFF000000), b = LineStyle::plain(60, 0xFFFFFFFF);
        a.flags = 0x01A0; // square start cap, miter join, no end cap
        a.miter = 0x0300;
        m.addLine(MorphLineStyle{a, b});
        const std::vector<uint8_t> data = morphData(m, start, end);
        GPUShapeBuilder builder;
        GPUMorphRecorder recorder(&builder);
        GPUShapeReadOptions o;
        o.version = version;
        auto morph = readGPUMorph(data.data(), data.size(), recorder, o);
        ASSERT_TRUE(morph) << version;
        EXPECT_FALSE(recorder.recording());
        ASSERT_EQ(morph->fillStyleCount(), 1);
        ASSERT_EQ(morph->lineStyleCount(), 1);
        auto* fill = dynamic_cast<const GPUMorphColorFill*>(morph->fillStyle(1));
        ASSERT_TRUE(fill);
        EXPECT_EQ(fill->start, 0xFFFF0000u);
        EXPECT_EQ(fill->end, 0x800000FFu);
        auto* line = dynamic_cast<const GPUMorphLineStyle*>(morph->lineStyle(1));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->startWidth, 20);
        EXPECT_EQ(line->endWidth, 60);
        // Extended line styles only in version 2.
        EXPECT_EQ(line->startCap, version == 2 ? GPULineStyle::kSquareCap : 0);
        EXPECT_EQ(line->join, version == 2 ? GPULineStyle::kMiterJoin : 0);
        EXPECT_EQ(line->endCap, version == 2 ? GPULineStyle::kNoCap : 0);
        EXPECT_FLOAT_EQ(line->miterLimit, version == 2 ? 3.0f : 4.0f);
        for (const auto& r : ratios) {
            const std::string name = "version " + std::to_string(version) + " ratio " + std::to_string(r.ratio);
            GPUShape* shape = morph->ensureShape(r.ratio);
            ASSERT_TRUE(shape) << name;
            // Straight edges were recorded as curves through their
            // midpoint: the same edges as the outline's lines.
            auto expected = outlineShape(r.at);
            EXPECT_EQ(edgeEnds(*shape), edgeEnds(*expected)) << name;
            ASSERT_EQ(shape->edges().size(), expected->edges().size()) << name;
            for (size_t i = 0; i < shape->edges().size(); ++i)
                EXPECT_EQ(shape->edges()[i].straight(), expected->edges()[i].straight()) << name << " edge " << i;
            EXPECT_EQ(shape->strokeEdges(1).size(), expected->strokeEdges(1).size()) << name;
            EXPECT_EQ(shape->fillStyle(1), fill) << name;
            EXPECT_EQ(fill->colour, morphColour(0xFFFF0000u, 0x800000FFu, morphRatioFixed(r.ratio, true))) << name;
        }
    }
}

TEST(GPUShapeReaderTest, MorphFillsMovesAndBadData)
{
    // Gradient and bitmap fills: their start and end states, the spread
    // from bits 6 and 7; a missing bitmap is red at both ends; before SWF 8
    // a bitmap keeps its start matrix.
    MorphShapeWriter m(1);
    const qeltest::Matrix g0 = qeltest::Matrix::translate(0, 0), g1 = qeltest::Matrix::translate(2000, 0);
    m.addFill(MorphFillStyle{FillStyle::linear(g0, {{0, 0xFF000000}, {255, 0xFFFFFFFF}}, 1),
                             FillStyle::linear(g1, {{64, 0xFFFF0000}, {192, 0x800000FF}}, 1)});
    m.addFill(MorphFillStyle{FillStyle::bitmap(7, g0), FillStyle::bitmap(7, g1)});
    m.addFill(MorphFillStyle{FillStyle::bitmap(8, g0), FillStyle::bitmap(8, g1)});
    ShapeWriter s(0), e(0);
    s.startRecordsWithoutStyles(m.fillBits(), m.lineBits());
    s.styleChange().moveTo(0, 0).fill1(1).end();
    s.lineTo(400, 0).lineTo(0, 400).lineTo(-400, -400).endShape();
    // The end records move where the start's do not (to the pen they have):
    // the outline goes on from both pens.
    e.startRecordsWithoutStyles(m.fillBits(), m.lineBits());
    e.styleChange().moveTo(0, 0).end();
    e.lineTo(800, 0);
    e.styleChange().moveTo(800, 0).end();
    e.lineTo(0, 800).lineTo(-800, -800).endShape();
    const std::vector<uint8_t> data = m.morphData(s, e);

    FakeTexture texture;
    for (int swfVersion : {7, 8}) {
        GPUShapeBuilder builder;
        GPUMorphRecorder recorder(&builder);
        GPUShapeReadOptions o;
        o.swfVersion = swfVersion;
        o.bitmap = [&](uint16_t id, bool& alpha) -> GPUTextureSource* {
            alpha = false;
            return id == 7 ? &texture : nullptr;
        };
        auto morph = readGPUMorph(data.data(), data.size(), recorder, o);
        ASSERT_TRUE(morph);
        auto* gradient = dynamic_cast<const GPUMorphGradientFill*>(morph->fillStyle(1));
        ASSERT_TRUE(gradient);
        EXPECT_EQ(gradient->type, GPUGradientFill::kLinear);
        EXPECT_EQ(gradient->spread, 2); // reflect
        EXPECT_EQ(gradient->morphCount, 2);
        EXPECT_EQ(gradient->endRatios[0], 64);
        EXPECT_EQ(gradient->endColours[1], 0x800000FFu);
        EXPECT_EQ(gradient->end.tx, 2000);
        auto* bitmap = dynamic_cast<const GPUMorphBitmapFill*>(morph->fillStyle(2));
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->texture, &texture);
        EXPECT_EQ(bitmap->end.tx, swfVersion >= 8 ? 2000 : 0) << swfVersion;
        auto* missing = dynamic_cast<const GPUMorphColorFill*>(morph->fillStyle(3));
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->start, 0xFFFF0000u);
        EXPECT_EQ(missing->end, 0xFFFF0000u);

        GPUShape* half = morph->ensureShape(0.5f);
        ASSERT_TRUE(half);
        // The second side starts where both pens are: (600, 0).
        const std::vector<std::array<int32_t, 4>> expected = {{0, 0, 600, 0}, {600, 0, 600, 600}, {0, 0, 600, 600}};
        EXPECT_EQ(edgeEnds(*half), expected);
        EXPECT_EQ(gradient->ratios[0], 32);
        EXPECT_EQ(gradient->ratios[1], 224);
    }

    // An unknown fill type or styles cut short give nothing; records cut
    // short keep the edges read so far.
    GPUShapeBuilder builder;
    GPUMorphRecorder recorder(&builder);
    std::vector<uint8_t> unknown = data;
    unknown[5] = 0x14;
    EXPECT_FALSE(readGPUMorph(unknown.data(), unknown.size(), recorder, {}));
    for (size_t n : {size_t(0), size_t(3), size_t(5), size_t(20)})
        EXPECT_FALSE(readGPUMorph(data.data(), n, recorder, {})) << n << " bytes";
    auto cut = readGPUMorph(data.data(), data.size() - 3, recorder, {});
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->ensureShape(0));
    EXPECT_GE(cut->shape()->edges().size(), 1u);
    EXPECT_LT(cut->shape()->edges().size(), 3u);
    // An end offset past the data: no edges, no fault.
    std::vector<uint8_t> far = data;
    far[3] = 0x7f;
    auto none = readGPUMorph(far.data(), far.size(), recorder, {});
    ASSERT_TRUE(none);
    ASSERT_TRUE(none->ensureShape(0.5f));
    EXPECT_TRUE(none->shape()->isEmpty());
}

TEST(GPUShapeReaderTest, MorphGradientKindsSpreadsInterpolationAndFocalPoints)
{
    // Each row one morph gradient fill: its kind, the spread and
    // interpolation bits of its count byte, and for a focal gradient the
    // start and end focal points (8.8), morphed like the stop ratios and
    // passed on as value x 256 / 65535, within the focal limit.
    const std::vector<qeltest::GradientRecord> a{{0, 0xFFFF0000}, {255, 0xFF0000FF}}, b{{40, 0x80FFFF00}, {200, 0xFF00FFFF}};
    auto focalOf = [](int v) { return std::min(float(double(v) * 256.0 / 65535.0), GPUGradientFill::kMaxFocal); };
    auto with = [](FillStyle f, uint8_t interpolation) {
        f.interpolation = interpolation;
        return f;
    };
    const qeltest::Matrix m0 = qeltest::Matrix::identity(), m1 = qeltest::Matrix::translate(400, 0);
    const MorphCorners start{0, 0, 400, 400, 600}, end{100, 100, 900, 700, 1100};
    const struct {
        const char* name;
        FillStyle start, end;
        int type, spread, interpolation;
        float focal[3]; // at ratios 0, 0.5 and 1
    } rows[] = {
        {"linear, pad, RGB", FillStyle::linear(m0, a), FillStyle::linear(m1, b), GPUGradientFill::kLinear, 0, 0, {0, 0, 0}},
        {"linear, repeat, linear RGB", with(FillStyle::linear(m0, a, 2), 1), with(FillStyle::linear(m1, b, 2), 1),
         GPUGradientFill::kLinear, 1, 1, {0, 0, 0}},
        {"radial, reflect, linear RGB", with(FillStyle::radial(m0, a, 1), 1), with(FillStyle::radial(m1, b, 1), 1),
         GPUGradientFill::kRadial, 2, 1, {0, 0, 0}},
        // -128 to 192: half way -128 + ((320 x 32768 + 0x8000) >> 16) = 32.
        {"focal, pad", FillStyle::focal(m0, a, -128, 0), FillStyle::focal(m1, b, 192, 0), GPUGradientFill::kFocal, 0, 0,
         {focalOf(-128), focalOf(32), focalOf(192)}},
        // Bits 11 for interpolation are not linear RGB; a focal point of 1.0 is past the limit.
        {"focal, repeat, interpolation 3", with(FillStyle::focal(m0, a, 0, 2), 3), with(FillStyle::focal(m1, b, 256, 2), 3),
         GPUGradientFill::kFocal, 1, 0, {0, focalOf(128), GPUGradientFill::kMaxFocal}},
    };
    for (const auto& r : rows) {
        MorphShapeWriter m(2);
        m.addFill(MorphFillStyle{r.start, r.end});
        m.addLine(MorphLineStyle{LineStyle::plain(20, 0xFF000000), LineStyle::plain(40, 0xFFFFFFFF)});
        const std::vector<uint8_t> data = morphData(m, start, end);
        GPUShapeBuilder builder;
        GPUMorphRecorder recorder(&builder);
        GPUShapeReadOptions o;
        o.version = 2;
        auto morph = readGPUMorph(data.data(), data.size(), recorder, o);
        ASSERT_TRUE(morph) << r.name;
        auto* g = dynamic_cast<const GPUMorphGradientFill*>(morph->fillStyle(1));
        ASSERT_TRUE(g) << r.name;
        EXPECT_EQ(g->type, r.type) << r.name;
        EXPECT_EQ(g->spread, r.spread) << r.name;
        EXPECT_EQ(g->interpolation, r.interpolation) << r.name;
        ASSERT_EQ(g->morphCount, 2) << r.name;
        const float ratios[3] = {0, 0.5f, 1};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(morph->ensureShape(ratios[i])) << r.name;
            EXPECT_FLOAT_EQ(g->focal, r.focal[i]) << r.name << " at " << ratios[i];
            EXPECT_EQ(g->ratios[0], i == 0 ? 0 : i == 1 ? 20 : 40) << r.name << " at " << ratios[i];
        }
        // Nothing of the fill is left unread: the line style and the
        // records after it still give the end outline.
        GPUShape* last = morph->ensureShape(1);
        ASSERT_TRUE(last) << r.name;
        EXPECT_EQ(edgeEnds(*last), edgeEnds(*outlineShape(end))) << r.name;
    }
}
