// The replay of recorded drawing into the shape builder: the pieces it
// makes, their fill descriptors and line styles (values from the records'
// arithmetic), and the filled area of each piece against the outlines.
#include <gtest/gtest.h>

#include <cmath>

#include "render/gpu/GPUDrawingReplay.h"
#include "render/raster/GraphicsCommands.h"

using namespace coreplayer;

namespace {

// The area (twips²) the triangles of a piece's region for fill index cover.
double filledArea(GPUShape& shape, int fill)
{
    bool rebuilt = false;
    EXPECT_TRUE(shape.prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt));
    double area = 0;
    const std::vector<float>& P = shape.positions();
    for (const auto& region : shape.regions()) {
        if (region->fillStyle() != fill)
            continue;
        const std::vector<uint32_t>& I = region->indices();
        for (size_t i = 0; i + 2 < I.size(); i += 3) {
            const float* a = &P[2 * I[i]];
            const float* b = &P[2 * I[i + 1]];
            const float* c = &P[2 * I[i + 2]];
            area += std::fabs((double(b[0]) - a[0]) * (double(c[1]) - a[1]) - (double(c[0]) - a[0]) * (double(b[1]) - a[1])) / 2;
        }
    }
    return area;
}

const GPUColorFill* colour(const GPUFill* f) { return f && f->kind == GPUFill::kColor ? static_cast<const GPUColorFill*>(f) : nullptr; }

TEST(GPUDrawingReplayTest, FillsLinesAndTheirDescriptors)
{
    GraphicsCommands g;
    // A fill left open is closed to its start: a right triangle of
    // 2000 × 1000 twips, alpha 30 % (76.5 units of 255 → 76).
    g.beginFill(nullptr, 0x123456, 30, false);
    g.moveTo(nullptr, 0, 0);
    g.lineTo(nullptr, 2000, 0);
    g.lineTo(nullptr, 2000, 1000);
    // A second fill in the same piece: a square of 500 past it.
    g.beginFill(nullptr, 0xABCDEF, 100, false);
    g.moveTo(nullptr, 3000, 0);
    g.lineTo(nullptr, 3500, 0);
    g.lineTo(nullptr, 3500, 500);
    g.lineTo(nullptr, 3000, 500);
    g.endFill(nullptr);
    GPUDrawingReplayOptions o;
    auto group = replayDrawingToGPU(g, o);
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pieces.size(), 1u);
    GPUShape& s = *group->pieces[0];
    ASSERT_TRUE(colour(s.fillStyle(1)));
    EXPECT_EQ(colour(s.fillStyle(1))->colour, 0x4C123456u);
    ASSERT_TRUE(colour(s.fillStyle(2)));
    EXPECT_EQ(colour(s.fillStyle(2))->colour, 0xFFABCDEFu);
    EXPECT_NEAR(filledArea(s, 1), 1000000.0, 1.0);
    EXPECT_NEAR(filledArea(s, 2), 250000.0, 1.0);

    // A line style makes its stroke descriptor; one with the no-line byte
    // ends it and starts none.
    GraphicsCommands lines;
    lines.lineStyle(nullptr, 3, 0xFF0000, 50, false, uint16_t(0x20 | 0x80 | 0x100 | 0x04), 0x0300);
    lines.moveTo(nullptr, 0, 0);
    lines.lineTo(nullptr, 1000, 0);
    lines.lineStyle(nullptr, 1, 0, 100, true, 0, 0);
    lines.moveTo(nullptr, 0, 500);
    lines.lineTo(nullptr, 1000, 500);
    auto stroked = replayDrawingToGPU(lines, o);
    ASSERT_TRUE(stroked);
    ASSERT_FALSE(stroked->pieces.empty());
    const GPUShape& l = *stroked->pieces[0];
    const GPULineStyle* style = l.lineStyle(1);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->width, 60.0f);
    EXPECT_EQ(style->join, GPULineStyle::kMiterJoin);
    EXPECT_FLOAT_EQ(style->miterLimit, 3.0f);
    EXPECT_EQ(style->startCap, GPULineStyle::kSquareCap);
    EXPECT_EQ(style->endCap, GPULineStyle::kNoCap);
    EXPECT_EQ(style->scaleFlags, 4);
    EXPECT_EQ(colour(style->fill.get())->colour, 0x7FFF0000u);
    size_t strokes = 0;
    for (int i = 1; i <= 4; ++i)
        strokes += l.strokeEdges(i).size();
    EXPECT_EQ(strokes, 1u); // the second line has no style
}

TEST(GPUDrawingReplayTest, GradientsAndShaders)
{
    GraphicsCommands g;
    const uint32_t colours[2] = {0xFF0000, 0x0000FF};
    const float alphas[2] = {100, 50};
    const uint32_t ratios[2] = {0, 255};
    MATRIX m{0x10000, 0, 0, 0x10000, 0, 0, 0};
    const struct {
        int type;
        uint32_t flags;
        int32_t kind, spread;
        float focal;
    } cases[] = {
        {1, 0, GPUGradientFill::kLinear, 0, 0},
        {0, 0, GPUGradientFill::kRadial, 0, 0},
        {0, 0x800, GPUGradientFill::kFocal, 2, 0},          // reflect
        {1, 0x1000, GPUGradientFill::kLinear, 1, 0},        // repeat
        {0, 0x080, GPUGradientFill::kFocal, 0, 0.5f},       // focal bits 128
        {0, 0x1c0, GPUGradientFill::kFocal, 0, -0.25f},     // -64 sign-extended from nine bits
        {0, 0x0ff, GPUGradientFill::kFocal, 0, GPUGradientFill::kMaxFocal},       // 255 / 256 is past the limit
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(g.beginGradientFill(nullptr, c.type, 2, colours, alphas, ratios, m, false, c.flags, false));
        g.moveTo(nullptr, 0, 0);
        g.lineTo(nullptr, 100, 0);
        g.lineTo(nullptr, 100, 100);
    }
    g.append(nullptr, GraphicsCommands::kShaderFill);
    g.moveTo(nullptr, 0, 0);
    g.lineTo(nullptr, 100, 0);
    g.lineTo(nullptr, 100, 100);
    g.endFill(nullptr);
    auto group = replayDrawingToGPU(g, GPUDrawingReplayOptions{});
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pieces.size(), 1u);
    const GPUShape& s = *group->pieces[0];
    int index = 1;
    for (const auto& c : cases) {
        const GPUFill* f = s.fillStyle(index);
        ASSERT_TRUE(f && f->kind == GPUFill::kGradient) << index;
        const auto* gradient = static_cast<const GPUGradientFill*>(f);
        EXPECT_EQ(gradient->type, c.kind) << index;
        EXPECT_EQ(gradient->spread, c.spread) << index;
        EXPECT_FLOAT_EQ(gradient->focal, c.focal) << index;
        ASSERT_EQ(gradient->count, 2) << index;
        EXPECT_EQ(gradient->colours[1], 0x7F0000FFu) << index;
        ++index;
    }
    // A shader fill: opaque cyan.
    ASSERT_TRUE(colour(s.fillStyle(index)));
    EXPECT_EQ(colour(s.fillStyle(index))->colour, 0xFF00FFFFu);
}

TEST(GPUDrawingReplayTest, BatchesMakePiecesOfTheirOwn)
{
    GraphicsCommands g;
    g.beginFill(nullptr, 0xFF0000, 100, false);
    // Two squares of 1000 (50 px) in one path, the second inside the first
    // and wound alike: even-odd leaves a hole, non-zero fills it.
    const int32_t commands[] = {1, 2, 2, 2, 2, 1, 2, 2, 2, 2};
    const double data[] = {0, 0, 50, 0, 50, 50, 0, 50, 0, 0, 10, 10, 30, 10, 30, 30, 10, 30, 10, 10};
    g.drawPath(nullptr, commands, 10, data, 20, 1);
    g.drawPath(nullptr, commands, 10, data, 20, 2);
    // Two triangles of 1000 × 1000 twips sharing an edge.
    const double vertices[] = {0, 0, 50, 0, 50, 50, 0, 50};
    const int32_t indices[] = {0, 1, 2, 0, 2, 3};
    g.drawTriangles(nullptr, vertices, 8, indices, 6, nullptr, 0, 0);
    g.endFill(nullptr);
    auto group = replayDrawingToGPU(g, GPUDrawingReplayOptions{});
    ASSERT_TRUE(group);
    std::vector<double> areas;
    for (auto& piece : group->pieces) {
        double a = 0;
        for (int i = 1; i <= piece->fillCount() + 8; ++i)
            a += filledArea(*piece, i);
        if (a > 0)
            areas.push_back(a);
    }
    ASSERT_EQ(areas.size(), 3u);
    EXPECT_NEAR(areas[0], 1000.0 * 1000 - 400.0 * 400, 1.0);
    EXPECT_NEAR(areas[1], 1000.0 * 1000, 1.0);
    EXPECT_NEAR(areas[2], 1000.0 * 1000, 1.0);

    // Two batches of the same winding, one right after the other, share a
    // piece: the second's squares 2000 twips on are in the first's region.
    GraphicsCommands twice;
    twice.beginFill(nullptr, 0xFF0000, 100, false);
    const double moved[] = {100, 0, 150, 0, 150, 50, 100, 50, 100, 0, 110, 10, 130, 10, 130, 30, 110, 30, 110, 10};
    twice.drawPath(nullptr, commands, 10, data, 20, 1);
    twice.drawPath(nullptr, commands, 10, moved, 20, 1);
    twice.endFill(nullptr);
    auto one = replayDrawingToGPU(twice, GPUDrawingReplayOptions{});
    ASSERT_TRUE(one);
    size_t drawn = 0;
    for (auto& piece : one->pieces)
        if (!piece->isEmpty()) {
            ++drawn;
            EXPECT_NEAR(filledArea(*piece, 1) + filledArea(*piece, 2), 2 * (1000.0 * 1000 - 400.0 * 400), 1.0);
        }
    EXPECT_EQ(drawn, 1u);
}

// One tessellation stays bounded: a stroke-only subpath begun once more
// than 512 were counted since the piece began starts a new piece (the move
// that starts it is not counted), as does a fill once more than 511 fill
// changes were counted; nothing is lost (each subpath or fill is in one
// piece).
TEST(GPUDrawingReplayTest, LongRunsAreCutIntoPieces)
{
    struct Case {
        const char* what;
        bool fills;
        int count;
        std::vector<size_t> perPiece;
    } cases[] = {
        {"513 stroked subpaths", false, 513, {513}},
        {"514 stroked subpaths", false, 514, {513, 1}},
        {"1,100 stroked subpaths", false, 1100, {513, 514, 73}},
        {"513 fills", true, 513, {513}},
        {"514 fills", true, 514, {513, 1}},
        {"1,100 fills", true, 1100, {513, 513, 74}},
    };
    for (const Case& c : cases) {
        GraphicsCommands g;
        if (!c.fills)
            g.lineStyle(nullptr, 1, 0xFF0000, 100, false, 0, 0);
        for (int i = 0; i < c.count; ++i) {
            const int32_t x = (i % 40) * 30, y = (i / 40) * 30;
            if (c.fills)
                g.beginFill(nullptr, 0x102030 + uint32_t(i), 100, false);
            g.moveTo(nullptr, x, y);
            g.lineTo(nullptr, x + 20, y);
            if (c.fills) {
                g.lineTo(nullptr, x + 20, y + 20);
                g.lineTo(nullptr, x, y + 20);
            }
        }
        g.endFill(nullptr);
        auto group = replayDrawingToGPU(g, GPUDrawingReplayOptions{});
        ASSERT_TRUE(group) << c.what;
        std::vector<size_t> perPiece;
        for (auto& piece : group->pieces) {
            size_t n = 0;
            if (c.fills) {
                bool rebuilt = false;
                EXPECT_TRUE(piece->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt));
                for (const auto& region : piece->regions())
                    n += !region->indices().empty();
            } else {
                for (int i = 1; i <= 2 * c.count + 2; ++i)
                    n += piece->strokeEdges(i).size();
            }
            if (n)
                perPiece.push_back(n);
        }
        EXPECT_EQ(perPiece, c.perPiece) << c.what;
    }
}

TEST(GPUDrawingReplayTest, PathBatchesCloseWithoutStrokingTheClosingSide)
{
    // Three sides of a square of 1000 twips, filled and stroked: the fill
    // is closed by a fourth side that is not stroked. Then a lone segment
    // (a move, one line, a move) is stroked and opens no fill.
    GraphicsCommands g;
    g.beginFill(nullptr, 0x00FF00, 100, false);
    g.lineStyle(nullptr, 2, 0, 100, false, 0, 0);
    const int32_t commands[] = {1, 2, 2, 2, 1, 2, 1};
    const double data[] = {0, 0, 50, 0, 50, 50, 0, 50, 100, 0, 150, 0, 100, 0};
    g.drawPath(nullptr, commands, 7, data, 14, 1);
    g.endFill(nullptr);
    auto group = replayDrawingToGPU(g, GPUDrawingReplayOptions{});
    ASSERT_TRUE(group);
    double area = 0;
    size_t stroked = 0;
    for (auto& piece : group->pieces) {
        for (int i = 1; i <= piece->fillCount() + 8; ++i)
            area += filledArea(*piece, i);
        for (int i = 1; i <= 8; ++i)
            stroked += piece->strokeEdges(i).size();
    }
    EXPECT_NEAR(area, 1000.0 * 1000, 1.0);
    EXPECT_EQ(stroked, 3u + 1u);
}

TEST(GPUDrawingReplayTest, CubicsBecomeQuadraticsNearTheCurve)
{
    // A cubic arch closed by its chord. Its controls at the chord's thirds
    // make x linear in t, so the area is the chord times the mean of the
    // control heights (each Bernstein term integrates to a quarter).
    GraphicsCommands g;
    g.beginFill(nullptr, 0, 100, false);
    g.moveTo(nullptr, 0, 0);
    g.cubicCurveTo(nullptr, 1000, 2000, 2000, 2000, 3000, 0);
    g.endFill(nullptr);
    auto group = replayDrawingToGPU(g, GPUDrawingReplayOptions{});
    ASSERT_TRUE(group);
    ASSERT_EQ(group->pieces.size(), 1u);
    const double exact = 3000.0 * (0 + 2000 + 2000 + 0) / 4;
    // Flattened within half a pixel (10 twips) along a 3000-twip chord.
    EXPECT_NEAR(filledArea(*group->pieces[0], 1), exact, 3000 * 10.0);
    EXPECT_GT(group->pieces[0]->edges().size(), 2u);
}

TEST(GPUDrawingReplayTest, OldContentPassesPathCubicsOver)
{
    // moveTo, cubicTo, lineTo, lineTo over (0,0) (50,0) (50,50) (0,50)
    // (0,50) (0,50) pixels. Below SWF 13 the cubic reads no points: the
    // lines go to (1000,0) and (1000,1000) twips and the fill is the
    // triangle, 500000 twips². From 13 the cubic x = 3000 t (1 - t),
    // y = 1000 (3t² - 2t³) closed along x = 0 encloses the integral of
    // x dy, 18e6 / 30 = 600000 twips².
    const int32_t commands[] = {1, 6, 2, 2};
    const double data[] = {0, 0, 50, 0, 50, 50, 0, 50, 0, 50, 0, 50};
    // A stroked moveTo, cubicTo, lineTo, cubicTo, lineTo: below 13 two
    // lines (the cubics' points are read by the lines).
    const int32_t strokeCommands[] = {1, 6, 2, 6, 2};
    const double strokeData[] = {0, 0, 50, 20, 0, 40, 50, 60, 0, 80, 30, 0, 30, 20, 30, 40, 30, 60};
    const struct {
        int version;
        double area;
    } cases[] = {{9, 500000}, {12, 500000}, {13, 600000}, {17, 600000}};
    for (const auto& c : cases) {
        GPUDrawingReplayOptions o;
        o.version = c.version;
        GraphicsCommands g;
        g.beginFill(nullptr, 0xFF0000, 100, false);
        g.drawPath(nullptr, commands, 4, data, 12, 1);
        g.endFill(nullptr);
        auto group = replayDrawingToGPU(g, o);
        ASSERT_TRUE(group);
        double area = 0;
        for (auto& piece : group->pieces)
            for (int i = 1; i <= piece->fillCount() + 8; ++i)
                area += filledArea(*piece, i);
        EXPECT_NEAR(area, c.area, 2500 * 10.0) << c.version;

        GraphicsCommands lines;
        lines.lineStyle(nullptr, 6, 0x0000FF, 100, false, 0, 0);
        lines.drawPath(nullptr, strokeCommands, 5, strokeData, 18, 1);
        auto stroked = replayDrawingToGPU(lines, o);
        ASSERT_TRUE(stroked);
        size_t strokeEdges = 0;
        for (auto& piece : stroked->pieces)
            for (int i = 1; i <= 8; ++i)
                strokeEdges += piece->strokeEdges(i).size();
        if (c.version < 13)
            EXPECT_EQ(strokeEdges, 2u) << c.version;
        else
            EXPECT_GT(strokeEdges, 2u) << c.version;
    }
}

} // namespace
