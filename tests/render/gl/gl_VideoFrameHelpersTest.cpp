// What the renderer asks of a video source and of a compressed frame: the
// source's current frame and its size (none while its luma plane is gone),
// and whether a frame of a codec can start decoding, worked out by hand
// from the bytes of each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/gl/GLQuadBlitter.h"

using namespace coreplayer;

TEST(VideoFrameHelpers, TheCurrentFrameIsAPictureWhoseLumaHoldsData)
{
    const uint8_t y[21] = {}, c[8] = {};
    const int16_t terms[5 * 256] = {};
    uint32_t pixels[21] = {};
    const RenderVideoPicture withPlanes(SurfacePixels{pixels, 7, 3, 28},
                                        RenderVideoPlanes{y, c, c, nullptr, 7, 4, 0, terms});
    RenderVideoPlanes noLuma{nullptr, c, c, nullptr, 7, 4, 0, terms};
    const RenderVideoPicture refused(SurfacePixels{pixels, 7, 3, 28}, noLuma);
    const RenderVideoPicture bare(SurfacePixels{pixels, 7, 3, 28}, RenderVideoPlanes{});
    struct Case {
        const char* what;
        const RenderVideoPicture* source;
        const RenderVideoPicture* frame;
        int32_t w, h;
    };
    const Case cases[] = {
        {"no source", nullptr, nullptr, 0, 0},
        {"a picture with its planes", &withPlanes, &withPlanes, 7, 3},
        {"a picture whose luma went", &refused, nullptr, 0, 0},
        {"a picture of pixels only", &bare, nullptr, 0, 0},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(videoCurrentFrame(k.source), k.frame) << k.what;
        EXPECT_EQ(videoFrameWidth(k.source), k.w) << k.what;
        EXPECT_EQ(videoFrameHeight(k.source), k.h) << k.what;
    }
}

TEST(VideoFrameHelpers, DecodableFramesByCodec)
{
    struct Case {
        const char* what;
        int32_t codec;
        std::vector<uint8_t> data;
        bool want;
    };
    const Case cases[] = {
        {"VP6: empty", 4, {}, false},
        {"VP6: top bit clear", 4, {0x7f, 0x80}, true},
        {"VP6: zero byte", 4, {0x00}, true},
        {"VP6: top bit set", 4, {0x80, 0x00}, false},
        {"Sorenson: four bytes", 2, {0, 0, 0, 0}, false},
        {"Sorenson: fourth byte below 32, zero and 31 from byte 3", 2, {0x12, 0xff, 0xff, 0x00, 0x1f}, true},
        {"Sorenson: fourth byte below 32, then 32", 2, {0x12, 0x00, 0x00, 0x00, 0x20}, false},
        {"Sorenson: fourth byte below 32 but not zero", 2, {0x12, 0x00, 0x00, 0x05, 0x00}, false},
        {"Sorenson: fourth byte 001xxxxx, zero and 16 from byte 5", 2, {0x12, 0xff, 0xff, 0x21, 0xff, 0x00, 0x10}, true},
        {"Sorenson: fourth byte 001xxxxx, then 32", 2, {0x12, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x20}, false},
        {"Sorenson: fourth byte 001xxxxx, the byte after the zero missing", 2, {0x12, 0x00, 0x00, 0x21, 0xff, 0x00},
         false},
        {"Sorenson: other fourth byte, zero and 31 from byte 1", 2, {0x12, 0x00, 0x1f, 0x84, 0xff}, true},
        {"Sorenson: other fourth byte, then 128", 2, {0x12, 0x00, 0x80, 0x84, 0x00}, false},
        {"Sorenson: other fourth byte, not zero", 2, {0x12, 0x01, 0x00, 0xff, 0x00}, false},
        {"screen video: anything", 3, {0xff}, true},
        {"VP6 with alpha: empty", 5, {}, true},
        {"H.264: anything", 7, {0x80}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDecodableVideoFrame(c.codec, c.data.empty() ? nullptr : c.data.data(), c.data.size()), c.want)
            << c.what;
    EXPECT_FALSE(isDecodableVideoFrame(2, nullptr, 10)) << "no data";
    EXPECT_FALSE(isDecodableVideoFrame(4, nullptr, 10)) << "no data";
}
