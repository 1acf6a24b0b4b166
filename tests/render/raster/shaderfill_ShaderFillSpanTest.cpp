// Shader fills: the span's split into four-lane blocks and a remainder, the
// coordinates it hands the shader, the colour table, and whole fills
// painted by the rasteriser (one thread and banded) with the interpreter
// running a coordinate shader, against a float reference of that shader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/bitmap/ShaderFillRunner.h"
#include "render/raster/ShaderFillSpan.h"

using namespace coreplayer;
using namespace coreplayer::shaderop;

namespace {

// Records the blocks it is asked for and writes each lane's index.
class RecordingShader : public RFillShader {
public:
    struct Block {
        float x, y, stepX, stepY;
        int32_t columns, lanes;
    };
    void runBlock(float x, float y, float stepX, float stepY, int32_t columns, int32_t lanes,
                  WideColor* dst) const override
    {
        blocks.push_back(Block{x, y, stepX, stepY, columns, lanes});
        for (int32_t i = 0; i < columns; ++i)
            dst[i] = WideColor{uint16_t(i), 0, 0, 255};
    }
    mutable std::vector<Block> blocks;
};

MATRIX fixedMatrix(double a, double b, double c, double d, double tx, double ty)
{
    auto f = [](double v) { return int32_t(std::lround(v * 65536)); };
    return MATRIX{f(a), f(b), f(c), f(d), f(tx), f(ty), 2};
}

TEST(ShaderFillSpan, SplitsIntoFourLaneBlocksAndARemainder)
{
    struct Case {
        int32_t first, end;
        std::vector<std::pair<int32_t, int32_t>> blocks; // columns, lanes
    };
    const Case cases[] = {
        {10, 17, {{4, 4}, {3, 3}}},
        {0, 3, {{3, 3}}},
        {5, 13, {{8, 4}}},
        {2, 3, {{1, 1}}},
        {4, 4, {}},
    };
    for (const Case& c : cases) {
        RShaderFill fill;
        auto shader = std::make_shared<RecordingShader>();
        fill.shader = shader;
        // Two shader pixels a device pixel across, rows half a pixel down.
        fill.matrix = fixedMatrix(2, 0.25, 0, 0.5, 3, 1);
        std::vector<WideColor> out(size_t(std::max(c.end - c.first, 1)), WideColor{9, 9, 9, 9});
        EXPECT_EQ(ShaderFill::span(fill, 6, c.first, c.end, out.data()), 0);
        ASSERT_EQ(shader->blocks.size(), c.blocks.size()) << c.first << ".." << c.end;
        int32_t at = c.first;
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            const RecordingShader::Block& b = shader->blocks[i];
            EXPECT_EQ(b.columns, c.blocks[i].first);
            EXPECT_EQ(b.lanes, c.blocks[i].second);
            // The shader point of the block's first pixel, plus half a shader pixel.
            EXPECT_NEAR(b.x, 2 * at + 0 * 6 + 3 + 0.5, 1e-3) << at;
            EXPECT_NEAR(b.y, 0.25 * at + 0.5 * 6 + 1 + 0.5, 1e-3) << at;
            EXPECT_FLOAT_EQ(b.stepX, 2);
            EXPECT_FLOAT_EQ(b.stepY, 0.25);
            at += b.columns;
        }
    }
}

TEST(ShaderFillSpan, WithoutAShaderWritesNothingAndStillAppliesTheColourTable)
{
    RShaderFill fill;
    ColorTransform ct;
    ColorTransform::setIdentity(ct);
    ct.flags = 1;
    ct.rMul = 0; // red goes away
    ct.rAdd = 0;
    fill.table = std::make_unique<ColourTable>();
    fill.table->build(ct, 17, true);
    std::vector<WideColor> px(5, WideColor{10, 20, 200, 255});
    EXPECT_EQ(ShaderFill::span(fill, 0, 0, 5, px.data()), 1);
    for (const WideColor& p : px) {
        EXPECT_EQ(p.red, 0);
        EXPECT_EQ(p.green, 20);
        EXPECT_EQ(p.blue, 10);
    }
    auto shader = std::make_shared<RecordingShader>();
    fill.shader = shader;
    EXPECT_EQ(ShaderFill::span(fill, 0, 0, 5, px.data()), 1);
    EXPECT_EQ(px[3].blue, 3) << "the shader wrote, then the table applied";
    EXPECT_EQ(px[3].red, 0);
}

// A shader of its output coordinates: red x / 64, green y / 64, blue 0.5,
// alpha `alpha`.
std::shared_ptr<const ShaderProgram> coordinateShader(float alpha)
{
    std::vector<ShaderRecord> code;
    auto rec = [&](uint8_t op, int32_t d = 0, int32_t w2 = 0, int32_t w3 = 0, int32_t w4 = 0, uint8_t b2 = 0) {
        code.push_back(ShaderRecord{op, 0, b2, 0, d, w2, w3, w4});
    };
    auto constF = [&](int32_t d, float v) {
        int32_t b;
        std::memcpy(&b, &v, 4);
        rec(kConst, d, 0, 0, b);
    };
    code.push_back(ShaderRecord{kHeader});
    // Constants are loaded once per context, so none is written over.
    rec(kCoordX, 4);
    rec(kCoordY, 5);
    constF(6, 1.0f / 64);
    constF(7, 0.5f);
    constF(3, alpha);
    rec(kMul, 8, 4, 6);
    rec(kMul, 9, 5, 6);
    // Premultiplied output: the colour channels scaled by alpha.
    rec(kMul, 0, 8, 3);
    rec(kMul, 1, 9, 3);
    rec(kMul, 2, 7, 3);
    rec(kStore, 0, 0, 0, 0, 0xF);
    rec(kEndPass);
    code[0].w1 = int32_t(code.size());
    code[0].w3 = 15;
    std::string error;
    auto p = ShaderProgram::load(code.data(), code.size(), &error);
    EXPECT_TRUE(p) << error;
    return p;
}

int channel(double v) { return int(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); }

struct Mapping {
    const char* name;
    double a, b, c, d, tx, ty;
};

// A 96 x 142 rectangle filled by the shader under each mapping, over white,
// at one and at several bands, each pixel within 1 of the float shader.
TEST(ShaderFillSpan, FillsPaintTheShaderAtEachPixel)
{
    const Mapping mappings[] = {
        {"identity", 1, 0, 0, 1, 0, 0},
        {"scaled and moved", 0.5, 0, 0, 0.75, 7.25, -3.5},
        {"rotated", 0.8, 0.6, -0.6, 0.8, 20, -10},
    };
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    BackgroundThreadManager pool(3);
    for (const Mapping& m : mappings)
        for (float alpha : {1.0f, 0.5f})
            for (int processors : {1, 4}) {
                SCOPED_TRACE(testing::Message() << m.name << " alpha " << alpha << " processors " << processors);
                auto program = coordinateShader(alpha);
                ASSERT_TRUE(program);
                ShaderContext setup(program);
                auto runner = std::make_shared<ShaderFillRunner>(setup);
                rastertest::Canvas cv(128, 160, 4, 0xFFFFFFFFu);
                cv.raster.setProcessorCount(processors);
                rastertest::CountingExecutor executor(pool);
                if (processors > 1)
                    cv.raster.setBandExecutor(&executor);
                RColor* c = cv.newColour();
                setShaderFill(c, runner, fixedMatrix(m.a, m.b, m.c, m.d, m.tx, m.ty));
                c->buildCache();
                cv.add({{{10, 8}, {106, 8}, {106, 150}, {10, 150}}}, c);
                cv.raster.paintToSurface();
                int bad = 0;
                for (int y = 0; y < 160; ++y)
                    for (int x = 0; x < 128; ++x) {
                        uint32_t got = cv.at(x, y);
                        uint32_t want = 0xFFFFFFFFu;
                        if (x >= 10 && x < 106 && y >= 8 && y < 150) {
                            double sx = m.a * x + m.c * y + m.tx + 0.5, sy = m.b * x + m.d * y + m.ty + 0.5;
                            double r = std::clamp(sx / 64, 0.0, 1.0) * alpha, g = std::clamp(sy / 64, 0.0, 1.0) * alpha;
                            double b = 0.5 * alpha, white = 1 - alpha;
                            want = 0xFF000000u | uint32_t(channel(r + white)) << 16 | uint32_t(channel(g + white)) << 8 |
                                   uint32_t(channel(b + white));
                        }
                        bool near = true;
                        for (int s = 0; s < 32; s += 8)
                            near = near && std::abs(int(got >> s & 255) - int(want >> s & 255)) <= 1;
                        if (!near && ++bad <= 4)
                            ADD_FAILURE() << x << "," << y << " " << std::hex << got << " want " << want;
                    }
                EXPECT_EQ(bad, 0);
                if (processors > 1) {
                    EXPECT_GT(executor.posted, 0) << "the paint was split into bands";
                }
            }
}

} // namespace
