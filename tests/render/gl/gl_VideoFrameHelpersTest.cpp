// What the renderer asks of a video source and of a compressed frame: the
// source's current frame and its size (none while its luma plane is gone),
// and whether a frame of a codec can start decoding, worked out by hand
// from the bytes of each case.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/gl/GLQuadBlitter.h"
#include "tests/support/FlvVideoTags.h"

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
        // Sorenson pictures by hand: 00 00 8x starts the picture (start code,
        // version in the low bits of the third byte and the next), then the
        // temporal reference, the size code, the picture type, a deblocking
        // bit, the quantiser (8 here) and a 0 bit ending the extra bytes.
        {"Sorenson: 176 x 144 intra (size 3, type 00)", 2, {0x00, 0x00, 0x84, 0x01, 0x84, 0x00}, true},
        {"Sorenson: 176 x 144 inter (type 01)", 2, {0x00, 0x00, 0x84, 0x01, 0xA4, 0x00}, false},
        {"Sorenson: 176 x 144 disposable inter (type 10)", 2, {0x00, 0x00, 0x84, 0x01, 0xC4, 0x00}, false},
        {"Sorenson: version 0 intra", 2, {0x00, 0x00, 0x80, 0x01, 0x84, 0x00}, true},
        {"Sorenson: version 2", 2, {0x00, 0x00, 0x88, 0x01, 0x84, 0x00}, false},
        {"Sorenson: start code 0", 2, {0x00, 0x00, 0x04, 0x01, 0x84, 0x00}, false},
        {"Sorenson: size code 7", 2, {0x00, 0x00, 0x84, 0x03, 0x84, 0x00}, false},
        {"Sorenson: quantiser 0", 2, {0x00, 0x00, 0x84, 0x01, 0x80, 0x00}, false},
        {"Sorenson: one extra byte, then its end", 2, {0x00, 0x00, 0x84, 0x01, 0x84, 0x7F, 0xC0}, true},
        {"Sorenson: one extra byte, its end cut off", 2, {0x00, 0x00, 0x84, 0x01, 0x84, 0x7F}, false},
        {"Sorenson: 8-bit size 0 x 48", 2, {0x00, 0x00, 0x84, 0x00, 0x00, 0x18, 0x04, 0x00}, false},
        {"Sorenson: 8-bit size 64 x 48 intra", 2, {0x00, 0x00, 0x84, 0x00, 0x20, 0x18, 0x04, 0x00}, true},
        {"Sorenson: the type bits cut off", 2, {0x00, 0x00, 0x84, 0x00, 0x20, 0x18}, false},
        {"Sorenson: the quantiser cut off", 2, {0x00, 0x00, 0x84, 0x00, 0x20, 0x18, 0x04}, false},
        {"Sorenson: the FLV frame byte left in front", 2, {0x12, 0x00, 0x00, 0x84, 0x01, 0x84, 0x00}, false},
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

// Frames that ffmpeg's FLV encoder wrote (testsrc, -c:v flv, a key frame
// every second frame) at the three kinds of picture size: 64 x 48 (8-bit
// size fields), 400 x 16 (16-bit), 176 x 144 (a size code of its own). The
// frame byte of each tag says key (1) or inter (2); the picture alone must
// agree. A key picture cut before the end of its header (17 + 5 + 8 + 3
// bits, the size fields, then 2 + 1 + 5 and the 0 bit ending the extra
// bytes, which these frames have none of) or with its start code or version
// damaged is not decodable.
TEST(VideoFrameHelpers, RealSorensonFramesAreDecodableExactlyWhenKeyFrames)
{
    struct File {
        const char* name;
        unsigned sizeBits;
    } files[] = {{"sorenson-64x48.flv", 16}, {"sorenson-400x16.flv", 32}, {"sorenson-176x144.flv", 0}};
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const std::vector<qeltest::FlvVideoTag> tags = qeltest::flvVideoTags(std::string(QEL_GL_TEST_DATA) + "/" + f.name);
        ASSERT_GE(tags.size(), 3u);
        int keys = 0, inters = 0;
        for (const qeltest::FlvVideoTag& t : tags) {
            ASSERT_TRUE(t.frameType == 1 || t.frameType == 2);
            (t.frameType == 1 ? keys : inters)++;
            EXPECT_EQ(isDecodableVideoFrame(2, t.payload.data(), t.payload.size()), t.frameType == 1);
        }
        EXPECT_GT(keys, 0);
        EXPECT_GT(inters, 0);
        const std::vector<uint8_t>& key = tags[0].payload;
        ASSERT_EQ(tags[0].frameType, 1);
        const size_t need = (17 + 5 + 8 + 3 + f.sizeBits + 2 + 1 + 5 + 1 + 7) / 8;
        for (size_t n = 0; n <= need; ++n)
            EXPECT_EQ(isDecodableVideoFrame(2, key.data(), n), n == need) << n << " bytes";
        std::vector<uint8_t> bad = key;
        bad[1] ^= 0x10; // inside the start code
        EXPECT_FALSE(isDecodableVideoFrame(2, bad.data(), bad.size()));
        bad = key;
        bad[2] |= 0x08; // version 3
        EXPECT_FALSE(isDecodableVideoFrame(2, bad.data(), bad.size()));
    }
}
