// BitmapData's applyFilter against the filter kernels run directly on plain
// buffers: the output must be the kernel's, placed at the destination point,
// with nothing written outside the filter's output rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/PixelFilters.h"

using namespace coreplayer;

namespace {

using Bitmap = std::unique_ptr<BitmapDataImpl, void (*)(BitmapDataImpl*)>;
Bitmap make(int w, int h, bool transparent, uint32_t fill = 0) {
    return Bitmap(new BitmapDataImpl(w, h, transparent, fill), [](BitmapDataImpl* b) { b->release(); });
}

Bitmap pattern(int w, int h) {
    Bitmap b = make(w, h, true);
    uint32_t s = 7;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            s = s * 1664525u + 1013904223u;
            b->setPixel32(x, y, (x + y) % 3 == 0 ? 0 : s | 0x20000000u);
        }
    return b;
}

FilterSurface view(const BitmapDataImpl& b) {
    SurfacePixels p = b.surface();
    return FilterSurface{p.pixels, p.width, p.height, p.rowBytes, FilterSurface::kFormatPremultiplied};
}

std::unique_ptr<BitmapFilter> blur(double x, double y, int q) {
    auto f = std::make_unique<BlurFilter>();
    f->blurX = x;
    f->blurY = y;
    f->quality = q;
    return f;
}

std::unique_ptr<BitmapFilter> channelSwap() {
    auto f = std::make_unique<ColorMatrixFilter>();
    const float m[20] = {0, 0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0};
    std::copy(m, m + 20, f->matrix);
    f->prepare();
    return f;
}

// The whole source through the kernel (as a display object's filters run),
// compared with applyFilter at a point: pixel for pixel inside the output,
// the background untouched outside it.
TEST(BitmapDataApplyFilter, MatchesTheKernelAtThePoint) {
    struct Case {
        const char* name;
        std::unique_ptr<BitmapFilter> filter;
        int px, py;
    };
    Case cases[] = {
        {"blur", blur(6, 3, 2), 9, 7},
        {"blur at the edge", blur(4, 4, 1), -3, 0},
        {"colour matrix", channelSwap(), 4, 5},
    };
    const uint32_t background = 0xff123456u;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap src = pattern(14, 11);
        FilterList list;
        list.append(c.filter->clone());
        FilterBuffer ref;
        int32_t ox = 0, oy = 0;
        ASSERT_TRUE(list.render(view(*src), ref, ox, oy, FilterScale{}, FilterEnv{}));

        Bitmap dst = make(40, 30, true, background);
        SRECT changed;
        ASSERT_EQ(dst->applyFilter(*src, src->bounds(), c.px, c.py, *c.filter, FilterEnv{}, changed),
                  BitmapDataImpl::FilterResult::kOk);
        const int32_t x0 = c.px - ox, y0 = c.py - oy;
        SRECT expect{std::max(x0, 0), std::min(x0 + ref.surface.width, 40), std::max(y0, 0),
                     std::min(y0 + ref.surface.height, 30)};
        EXPECT_EQ(changed.xmin, expect.xmin);
        EXPECT_EQ(changed.xmax, expect.xmax);
        EXPECT_EQ(changed.ymin, expect.ymin);
        EXPECT_EQ(changed.ymax, expect.ymax);
        int wrong = 0;
        for (int y = 0; y < 30; y++)
            for (int x = 0; x < 40; x++) {
                bool inside = x >= x0 && x < x0 + ref.surface.width && y >= y0 && y < y0 + ref.surface.height;
                uint32_t want = inside ? ref.surface.at(x - x0, y - y0) : background;
                wrong += dst->row(y)[x] != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// A source rect inside the bitmap, applied directly by the matrix kernel
// (which has no margin) at the same point; and the same filter run from a
// bitmap onto itself at an overlapping point reads the source as it was.
TEST(BitmapDataApplyFilter, SubRectanglesAndTheBitmapItself) {
    auto f = channelSwap();
    Bitmap src = pattern(16, 12);
    const SRECT sr{3, 11, 2, 9};
    Bitmap direct = make(16, 12, true, 0xff000000u);
    ASSERT_TRUE(f->apply(view(*src), sr, view(*direct), SRECT{5, 13, 4, 11}, src->bounds(), FilterScale{}, FilterEnv{}));

    Bitmap viaApply = make(16, 12, true, 0xff000000u);
    SRECT changed;
    ASSERT_EQ(viaApply->applyFilter(*src, sr, 5, 4, *f, FilterEnv{}, changed), BitmapDataImpl::FilterResult::kOk);
    EXPECT_EQ(std::vector<uint32_t>(direct->row(0), direct->row(0) + 16 * 12),
              std::vector<uint32_t>(viaApply->row(0), viaApply->row(0) + 16 * 12));

    // Onto itself, shifted by (2, 1) so every written row overlaps a read one.
    Bitmap self = pattern(16, 12);
    Bitmap copy = pattern(16, 12);
    Bitmap expected = pattern(16, 12);
    ASSERT_EQ(expected->applyFilter(*copy, sr, sr.xmin + 2, sr.ymin + 1, *f, FilterEnv{}, changed),
              BitmapDataImpl::FilterResult::kOk);
    ASSERT_EQ(self->applyFilter(*self, sr, sr.xmin + 2, sr.ymin + 1, *f, FilterEnv{}, changed),
              BitmapDataImpl::FilterResult::kOk);
    EXPECT_EQ(std::vector<uint32_t>(expected->row(0), expected->row(0) + 16 * 12),
              std::vector<uint32_t>(self->row(0), self->row(0) + 16 * 12));
}

// The output must be a size a bitmap of the content may have; rectangles at
// the integer limits neither overflow nor write anything.
TEST(BitmapDataApplyFilter, OutputSizeRuleAndExtremeRectangles) {
    Bitmap wide = make(8190, 1, true, 0xffffffffu);
    Bitmap dst = make(4, 4, true, 0);
    auto f = blur(32, 0, 1);
    struct Case {
        int version;
        SRECT rect;
        int32_t px;
        BitmapDataImpl::FilterResult result;
    };
    const Case cases[] = {
        {10, SRECT{0, 8190, 0, 1}, 0, BitmapDataImpl::FilterResult::kSizeRefused},
        // Allowed as a bitmap, but beyond what the blur makes for its
        // working buffer: the filter cannot run.
        {13, SRECT{0, 8190, 0, 1}, 0, BitmapDataImpl::FilterResult::kFailed},
        {10, SRECT{0, 100, 0, 1}, 0, BitmapDataImpl::FilterResult::kOk},
        {13, SRECT{INT32_MIN, INT32_MAX, 0, 1}, INT32_MAX, BitmapDataImpl::FilterResult::kSizeRefused},
        {13, SRECT{INT32_MAX - 5, INT32_MAX, 0, 1}, INT32_MIN, BitmapDataImpl::FilterResult::kOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " " << c.rect.xmin << " " << c.rect.xmax);
        FilterEnv env;
        env.swfVersion = c.version;
        SRECT changed;
        EXPECT_EQ(dst->applyFilter(*wide, c.rect, c.px, 0, *f, env, changed), c.result);
    }
    SRECT out = BitmapDataImpl::filterOutputRect(*f, wide->bounds(), SRECT{10, 20, 0, 1});
    EXPECT_LT(out.xmin, 10);
    EXPECT_GT(out.xmax, 20);
}

} // namespace
