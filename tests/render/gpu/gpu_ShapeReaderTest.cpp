// The shape record reader: style arrays into fill descriptors and line
// styles (values from the record layouts), records into the shape builder,
// one piece a style group, and what bad or short data gives.
#include <gtest/gtest.h>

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
