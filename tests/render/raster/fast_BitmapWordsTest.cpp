// The word path of 32-bit bitmap fills (nearest and bilinear) gives the
// pixels of the wide samplers: repeated and clamped fills, scaled, rotated and offset, of
// bitmaps with and without alpha, on both 32-bit target formats.
#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/BitmapFillProcs.h"
#include "tests/render/raster/RasterTestCanvas.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

std::vector<uint32_t> pattern(int w, int h, bool alpha)
{
    std::vector<uint32_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = alpha ? uint32_t(40 + (x * 37 + y * 11) % 216) : 255;
            uint32_t r = (x * 53) % 256 * a / 255, g = (y * 29) % 256 * a / 255, b = ((x ^ y) * 17) % 256 * a / 255;
            // Bytes above alpha in a bitmap without alpha show how such a
            // bitmap is forced opaque.
            p[size_t(y) * w + x] = (alpha ? a : uint32_t(x * 9) & 255) << 24 | r << 16 | g << 8 | b;
        }
    return p;
}

std::vector<uint32_t> paint(int format, bool alpha, int type, double scale, double angle, bool direct)
{
    setBitmapDirectWords(direct);
    TestPixels bitmap(13, 7, pattern(13, 7, alpha), SamplerBitmap::kArgb, alpha);
    Canvas cv(97, 61, 4, 0xff204060u);
    cv.surface.format = format;
    cv.raster.attach(&cv.surface, nullptr, 4);
    cv.raster.reset();
    RColor* c = cv.newColour();
    c->setKind(RColor::kBitmap);
    RBitmapFill* f = c->bitmapFill();
    f->bitmap = &bitmap;
    f->fillType = int16_t(type);
    ColorTransform::setIdentity(f->colorTransform);
    double ca = std::cos(angle) / scale, sa = std::sin(angle) / scale;
    f->deviceToBitmap = MATRIX{int32_t(std::lround(ca * 65536)), int32_t(std::lround(sa * 65536)),
                               int32_t(std::lround(-sa * 65536)), int32_t(std::lround(ca * 65536)),
                               int32_t(std::lround(-3.3 * 65536)), int32_t(std::lround(5.1 * 65536)), 2};
    c->blendMode = alpha ? 1 : 0;
    c->buildCache();
    cv.add({{{2.5, 1.25}, {95, 3}, {90, 58.5}, {4, 60}}}, c);
    cv.raster.paintToSurface();
    setBitmapDirectWords(true);
    return cv.pixels;
}

TEST(FastBitmapWords, WordCopyMatchesTheWideSamplers)
{
    for (int format : {1, 2})
        for (bool alpha : {false, true})
            for (int type : {0x40, 0x41, 0x42, 0x43})
                for (double scale : {1.0, 1.7, 3.0})
                    for (double angle : {0.0, 0.3}) {
                        auto fast = paint(format, alpha, type, scale, angle, true);
                        auto plain = paint(format, alpha, type, scale, angle, false);
                        ASSERT_EQ(fast, plain) << "format " << format << " alpha " << alpha << " type " << type
                                               << " scale " << scale << " angle " << angle;
                    }
}

} // namespace
