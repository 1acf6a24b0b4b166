// The shader classes through a compiled movie (movies/ShaderClasses.as):
// the byte code's properties, ShaderJob's errors and runs into each target.
#include "api/display/ShaderGlue.h"
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/api/display/loader_host.h"

namespace bridgeTest {
namespace {

using ShaderClassesTest = BridgeFixture;

TEST_F(ShaderClassesTest, PropertiesErrorsAndRuns) {
    startCore();
    loadMovie("ShaderClasses");
    frames(3);
    // The pixels: an opaque (255, 128, 64) input times the default tint
    // (1, 0.5, 0.25, 1) is (255, 64, 16); the half-transparent white pixel
    // gives premultiplied (128, 64, 32, 128), read back unpremultiplied. The
    // asynchronous run used the tint at its start, and the cancelled job's
    // target keeps its pixel.
    EXPECT_EQ(joined(),
              "-- classes\n"
              "full fast matrix3x3 bool4 complete\n"
              "full null\n"
              "precision FAST: ArgumentError 2004\n"
              "fast\n"
              "data of null: TypeError 2007\n"
              "byteCode null: TypeError 2007\n"
              "unreadable true undefined\n"
              "input string: ArgumentError 2004\n"
              "input vector true\n"
              "-- data\n"
              "Tint QEL 2\n"
              "float4 0 1,0.5,0.25,1 min 0,0,0,0 default 1,0.5,0.25,1\n"
              "int 1 3 3\n"
              "src 0 4 null 0\n"
              "hidden undefined undefined\n"
              "-- errors\n"
              "no shader: TypeError 2007\n"
              "no data: ArgumentError 2171\n"
              "no target: TypeError 2007\n"
              "string target: ArgumentError 2004\n"
              "width 0: ArgumentError 2004\n"
              "width 9000: Error 1000\n"
              "input missing: ArgumentError 2164\n"
              "input short: ArgumentError 2165\n"
              "input size: ArgumentError 2166\n"
              "second start: ArgumentError 2172\n"
              "unreadable: ArgumentError 2171\n"
              "-- synchronous\n"
              "bitmap ffff4010 80ff7f40 progress 1\n"
              "tall ffff4010 ffff4010 ffff4010\n"
              "bytes 32 0 1.000,0.251,0.063,1.000,1.000,0.251,0.063,1.000\n"
              "vector 4 1 1\n"
              "float input 0.000,1.000,0.500,1.000,0.000,1.000,0.500,1.000\n"
              "-- asynchronous\n"
              "started 0 0 cancelled target 111e2d4b\n"
              "complete complete false true null null true\n"
              "target ffff4010 progress 1\n"
              "cancelled 111e2d4b progress 1\n");
}

TEST(ShaderJobBands, CoverTheHeightExactly) {
    struct Case {
        int32_t workers, height;
        std::vector<std::pair<int32_t, int32_t>> bands;
    };
    const Case cases[] = {
        {3, 10, {{0, 3}, {3, 6}, {6, 10}}},
        {1, 7, {{0, 7}}},
        {4, 2, {{0, 0}, {0, 1}, {1, 1}, {1, 2}}},
    };
    for (const Case& c : cases)
        for (int32_t i = 0; i < c.workers; ++i) {
            int32_t first = -1, end = -1;
            coreplayer::shaderJobBand(i, c.workers, c.height, first, end);
            EXPECT_EQ(first, c.bands[size_t(i)].first) << c.workers << " " << c.height << " band " << i;
            EXPECT_EQ(end, c.bands[size_t(i)].second) << c.workers << " " << c.height << " band " << i;
        }
}

// `filters = [new ShaderFilter(shader)]` draws through the shader: the host
// program's picture of the stage shows the bitmap with red and blue swapped.
TEST(ShaderStageTest, ShaderFilterDrawsOnTheStage) {
    loaderTest::ScratchFolder dir;
    loaderTest::writeFile(dir.file("shader.swf"), loaderTest::readFile(std::string(BRIDGE_MOVIES) + "/ShaderStage.swf"));
    loaderTest::HostRun run = loaderTest::runHost(dir, "--seconds 1 --trace --png out.png shader.swf");
    ASSERT_EQ(run.rc, 0) << run.err;
    ASSERT_EQ(run.out, "drawn 1 true\n") << run.err;
    std::string png = loaderTest::readFile(dir.file("out.png"));
    coreplayer::ImagePixels stage;
    coreplayer::PNGDecoder decoder(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(decoder.readHeader() && decoder.decode(stage)) << run.err;
    auto at = [&](int x, int y) { return stage.argb[size_t(y) * size_t(stage.width) + size_t(x)] | 0xFF000000u; };
    const uint32_t background = at(0, 0);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 20; ++x) {
            uint32_t want = background;
            if (y >= 10 && y < 14 && x >= 10 && x < 14)
                want = 0xFF4080C0u; // 0xC08040 with red and blue swapped
            else if (y >= 10 && y < 14 && x >= 14 && x < 18)
                want = 0xFFA06020u; // 0x2060A0
            EXPECT_EQ(at(x, y), want) << x << "," << y;
        }
}

} // namespace
} // namespace bridgeTest
