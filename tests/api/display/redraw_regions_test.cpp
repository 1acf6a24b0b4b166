// The redraw-region outlines in the host program's pictures, and the one
// compatibility query `watson` answers, by the content's SWF version.
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/PNGDecoder.h"
#include "tests/api/display/bridge_harness.h"
#include "tests/api/display/host_run.h"

#include <cstdlib>

namespace bridgeTest {
namespace {

coreplayer::ImagePixels decodePicture(const std::string& png) {
    coreplayer::PNGDecoder d(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    coreplayer::ImagePixels pixels;
    if (!d.readHeader() || !d.decode(pixels))
        pixels = coreplayer::ImagePixels();
    return pixels;
}

// The stage after `frames` frames of RedrawRegions, drawn only at the start
// and at the end: the end's redraw is where the box was and where it is.
coreplayer::ImagePixels runFrames(int frames, std::string& out) {
    std::string pattern = std::string(BRIDGE_MOVIES) + "/run-RedrawRegions-XXXXXX";
    std::string dir = mkdtemp(pattern.data()) ? pattern : std::string();
    if (dir.empty())
        return {};
    std::string command = "cd '" + dir + "' && '" + QEL_PATH + "' --headless --frames " + std::to_string(frames) +
                          " --log-dir logs --png stage.png --trace '" + BRIDGE_MOVIES +
                          "/RedrawRegions.swf' > out.txt 2> err.txt";
    int rc = std::system(command.c_str());
    EXPECT_EQ(rc, 0) << readWholeFile(dir + "/err.txt");
    out = readWholeFile(dir + "/out.txt");
    coreplayer::ImagePixels pixels = decodePicture(readWholeFile(dir + "/stage.png"));
    (void)std::system(("rm -rf '" + dir + "'").c_str());
    return pixels;
}

TEST(RedrawRegionsTest, OutlinesFollowTheRedrawnRegionsAndLeaveWhenSwitchedOff) {
    const uint32_t green = 0xFF00FF00u, red = 0xFFFF0000u;
    struct Case {
        int frames;
        bool outlined;
    } cases[] = {{4, true}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        std::string out;
        coreplayer::ImagePixels p = runFrames(c.frames, out);
        ASSERT_GT(p.width, 345);
        ASSERT_GT(p.height, 145);
        // The root movie is SWF 13 and runs at its level (4), where the
        // switch is off.
        EXPECT_EQ(out, "watson false false\n");
        auto at = [&](int x, int y) { return p.argb[size_t(y) * size_t(p.width) + size_t(x)]; };
        // The box where it moved to, drawn whole under any outline.
        EXPECT_EQ(at(320, 120), red);
        EXPECT_EQ(at(120, 120), 0xFFFFFFFFu);
        int outlined = 0, astray = 0;
        for (int y = 0; y < p.height; y++)
            for (int x = 0; x < p.width; x++)
                if (at(x, y) == green) {
                    outlined++;
                    // Only around the old and the new place of the box.
                    if (x < 90 || x > 350 || y < 90 || y > 150)
                        astray++;
                }
        EXPECT_EQ(outlined > 0, c.outlined) << outlined;
        EXPECT_EQ(astray, 0);
    }
}

// The switch 3109405 is on from level 5 (SWF 14); the root movie runs at the
// level of its SWF version, as a loaded movie does (the content test
// utils/ScriptLevels). No other number is one the query answers for.
using WatsonTest = BridgeFixture;

TEST_F(WatsonTest, AnswersByTheContentsVersion) {
    struct Case {
        int swfVersion;
        const char* expected;
    } cases[] = {{9, "watson false false"}, {13, "watson false false"}, {14, "watson true false"},
                 {30, "watson true false"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.swfVersion);
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.swfVersion = c.swfVersion; });
        loadMovie("RedrawRegions");
        frames(1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.expected);
    }
}

} // namespace
} // namespace bridgeTest
