// Pictures (pixel buffers such as bitmaps and cached surfaces) filed into a
// paint under colour transforms, against a float reference of the transform
// and source-over composition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/movie/RenderPass.h"
#include "render/raster/ColorTransform.h"

using namespace coreplayer;

TEST(PicturePaint, ColourTransformOfAPictureOverAnOpaqueTarget) {
    // An opaque red and a half transparent green picture; the target black.
    struct Case {
        uint32_t pixel; // premultiplied
        int16_t aMul, aAdd, rMul, rAdd;
    } cases[] = {
        {0xFFFF0000u, 128, 0, 256, 0}, {0xFFFF0000u, 64, 0, 256, 0},  {0xFFFF0000u, 128, 0, 128, 0},
        {0xFFFF0000u, 256, -128, 256, 0}, {0xFFFF0000u, 128, 0, 256, -100}, {0x80008000u, 128, 0, 256, 0},
        {0xFFFF0000u, 256, 0, 256, 0},
    };
    for (const Case& k : cases)
        for (int aa : {1, 4})
            for (bool smooth : {false, true}) {
                SCOPED_TRACE(testing::Message() << std::hex << k.pixel << std::dec << " aMul " << k.aMul << " aAdd " << k.aAdd
                                                << " rMul " << k.rMul << " rAdd " << k.rAdd << " aa " << aa << " smooth " << smooth);
                std::vector<uint32_t> src(4 * 4, k.pixel), dst(16 * 16, 0xFF000000u);
                SurfacePixels target{dst.data(), 16, 16, 16 * 4};
                {
                    RenderPaint paint(target, aa, nullptr);
                    ColorTransform ct;
                    ColorTransform::setIdentity(ct);
                    ct.aMul = k.aMul, ct.aAdd = k.aAdd, ct.rMul = k.rMul, ct.rAdd = k.rAdd;
                    ct.updateFlags();
                    // Each picture pixel covers 2 by 2 target pixels from (4, 4).
                    MATRIX m{2 * aa * MATRIX::kFixedOne, 0, 0, 2 * aa * MATRIX::kFixedOne, 4 * aa, 4 * aa, 0};
                    paint.filePicture(SurfacePixels{src.data(), 4, 4, 16}, m, smooth, ct);
                    paint.finish(nullptr);
                }
                // The reference: unpremultiply, transform, source-over black.
                double a = (k.pixel >> 24) & 255;
                auto straight = [&](int shift) { return a ? ((k.pixel >> shift) & 255) * 255.0 / a : 0.0; };
                double na = std::clamp(std::floor(a * k.aMul / 256.0 + k.aAdd), 0.0, 255.0);
                double red = std::clamp(std::floor(straight(16) * k.rMul / 256.0 + k.rAdd), 0.0, 255.0);
                double green = straight(8);
                for (auto [x, y] : {std::pair{6, 6}, std::pair{4, 11}, std::pair{11, 4}}) {
                    uint32_t p = dst[size_t(y) * 16 + x];
                    EXPECT_NEAR((p >> 16) & 255, red * na / 255, 3) << x << "," << y;
                    EXPECT_NEAR((p >> 8) & 255, green * na / 255, 3) << x << "," << y;
                    EXPECT_EQ(p >> 24, 255u);
                }
                EXPECT_EQ(dst[size_t(1) * 16 + 1], 0xFF000000u); // outside the picture
            }
}
