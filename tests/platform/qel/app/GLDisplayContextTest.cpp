// The GPU display context over EGL without a window: made at the stage's
// size, drawn into, resized and destroyed, and refused for sizes it cannot
// hold. The frame buffer is read back, so a wrong size or colour order shows.
#include "platform/qel/app/GLDisplayContext.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using qelapp::GLDisplayContext;

TEST(GLDisplayContext, DrawsIntoAFrameBufferOfTheStagesSizeAndFollowsAResize) {
    std::string error;
    auto context = GLDisplayContext::create(64, 48, error);
    ASSERT_NE(context, nullptr) << error;
    EXPECT_FALSE(context->rendererName().empty());
    EXPECT_EQ(context->width(), 64);
    EXPECT_EQ(context->height(), 48);
    context->clear(0xFF3366CC);
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(context->readPixels(pixels));
    ASSERT_EQ(pixels.size(), 64u * 48u);
    EXPECT_EQ(pixels.front(), 0xFF3366CCu);
    EXPECT_EQ(pixels.back(), 0xFF3366CCu);

    ASSERT_TRUE(context->resize(20, 10));
    context->clear(0xFF102030);
    ASSERT_TRUE(context->readPixels(pixels));
    ASSERT_EQ(pixels.size(), 200u);
    EXPECT_EQ(pixels[199], 0xFF102030u);
    // A size the frame buffer cannot take leaves the old one.
    EXPECT_FALSE(context->resize(1 << 20, 10));
    EXPECT_EQ(context->width(), 20);
}

TEST(GLDisplayContext, TwoContextsLiveSideBySideAndGoInAnyOrder) {
    std::string error;
    auto a = GLDisplayContext::create(8, 8, error);
    ASSERT_NE(a, nullptr) << error;
    auto b = GLDisplayContext::create(16, 4, error);
    ASSERT_NE(b, nullptr) << error;
    a->clear(0xFFFF0000);
    b->clear(0xFF00FF00);
    std::vector<uint32_t> pa, pb;
    ASSERT_TRUE(a->readPixels(pa));
    a.reset();
    ASSERT_TRUE(b->readPixels(pb));
    EXPECT_EQ(pa[0], 0xFFFF0000u);
    EXPECT_EQ(pb[0], 0xFF00FF00u);
    EXPECT_EQ(pb.size(), 64u);
}

TEST(GLDisplayContext, RefusesSizesItCannotHold) {
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 5}, {100000, 10}}) {
        std::string error;
        EXPECT_EQ(GLDisplayContext::create(w, h, error), nullptr) << w << "x" << h;
        EXPECT_FALSE(error.empty());
    }
}

} // namespace

namespace {

TEST(GLDisplayContext, APictureDrawnThroughTheContextReadsBackExactly) {
    std::string error;
    auto context = GLDisplayContext::create(16, 16, error);
    ASSERT_NE(context, nullptr) << error;
    // Odd sizes, every channel value, opaque and translucent pixels; the
    // frame buffer takes the picture's size, twice over.
    for (auto [w, h] : {std::pair{37, 23}, std::pair{5, 64}}) {
        std::vector<uint32_t> picture(size_t(w) * size_t(h));
        uint32_t seed = 0x9E3779B9u;
        for (uint32_t& p : picture) {
            seed = seed * 1664525u + 1013904223u;
            p = seed;
        }
        picture[0] = 0xFFFF0000u; // top left red
        picture.back() = 0xFF0000FFu; // bottom right blue
        ASSERT_TRUE(context->drawPicture(picture.data(), w, h));
        EXPECT_EQ(context->width(), w);
        EXPECT_EQ(context->height(), h);
        std::vector<uint32_t> back;
        ASSERT_TRUE(context->readPixels(back));
        ASSERT_EQ(back.size(), picture.size());
        size_t differ = 0;
        for (size_t i = 0; i < picture.size(); ++i) differ += back[i] != picture[i];
        EXPECT_EQ(differ, 0u) << w << "x" << h << " first " << std::hex << back[0] << " last " << back.back();
    }
    EXPECT_FALSE(context->drawPicture(nullptr, 4, 4));
}

} // namespace
