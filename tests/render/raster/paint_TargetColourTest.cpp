// A target colour stands for pixels already in the target (an opaque
// picture copied there): what is filed under it stays hidden, and what is
// filed over it composes with it sample by sample, so the paint gives the
// pixels it gives with an opaque fill of those pixels in its place, on
// every path (aliased, aligned, general, high quality) and in any band split.
#include <gtest/gtest.h>

#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

constexpr int kWidth = 200, kHeight = 120;
// The picture: a pixel-aligned rectangle of two opaque colours in stripes.
constexpr int kX0 = 30, kX1 = 130, kY0 = 20, kY1 = 90;
uint32_t pictureAt(int x, int y) { return ((x + y / 3) & 4) ? 0xFF3161C1u : 0xFFE0C080u; }

// under: filed before the picture; over: filed after it.
void fileUnder(Canvas& cv) {
    uint8_t bg[3] = {250, 250, 250};
    cv.raster.addBackground(bg, 0, nullptr, 0);
    cv.add({rect(10.3, 10.6, 90.2, 70.7)}, cv.solid(20, 200, 40, 160));
}

void fileOver(Canvas& cv) {
    cv.add({circle(80.4, 55.2, 38.7)}, cv.solid(255, 0, 0, 255));
    cv.add({rect(100.25, 5.5, 170.75, 100.25)}, cv.solid(40, 60, 240, 120));
    cv.add({regularStar(120, 85, 30, 5, 2)}, cv.solid(250, 250, 40, 200), 1);
}

// The picture filed as opaque pixel-sized solid rectangles, one per run of
// one colour in a row (the plain form of the picture).
void filePicture(Canvas& cv) {
    for (int y = kY0; y < kY1; ++y)
        for (int x = kX0; x < kX1;) {
            const uint32_t c = pictureAt(x, y);
            int e = x;
            while (e < kX1 && pictureAt(e, y) == c) ++e;
            cv.add({rect(x, y, e, y + 1)}, cv.solid(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255), 255));
            x = e;
        }
}

// The picture copied into the target and filed as a target colour.
void copyPicture(Canvas& cv) {
    for (int y = kY0; y < kY1; ++y)
        for (int x = kX0; x < kX1; ++x) cv.pixels[size_t(y) * kWidth + x] = pictureAt(x, y);
    RColor* shown = cv.newColour();
    shown->setKind(RColor::kTarget);
    shown->buildCache();
    cv.add({rect(kX0, kY0, kX1, kY1)}, shown);
}

int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int* first) {
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !n++) *first = int(i);
    return n;
}

} // namespace

TEST(TargetColour, PaintsAsAnOpaqueFillOfThePixelsItStandsFor) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    for (int aa : {1, 2, 4, 8, 16}) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        Canvas plain(kWidth, kHeight, aa);
        fileUnder(plain);
        filePicture(plain);
        fileOver(plain);
        plain.raster.paintToSurface();
        // Inside the picture, under the opaque red circle's middle and
        // outside everything over it.
        EXPECT_EQ(plain.at(80, 55) & 0xFFFFFFu, 0xFF0000u);
        EXPECT_EQ(plain.at(32, 88), pictureAt(32, 88));
        for (int workers : {0, 3}) {
            SCOPED_TRACE(testing::Message() << workers << " workers");
            std::unique_ptr<BackgroundThreadManager> pool;
            std::unique_ptr<CountingExecutor> executor;
            Canvas copied(kWidth, kHeight, aa);
            if (workers) {
                pool = std::make_unique<BackgroundThreadManager>(workers);
                executor = std::make_unique<CountingExecutor>(*pool);
                copied.raster.setProcessorCount(4);
                copied.raster.setBandExecutor(executor.get());
            }
            fileUnder(copied);
            copyPicture(copied);
            fileOver(copied);
            copied.raster.paintToSurface();
            int first = -1;
            EXPECT_EQ(differing(plain.pixels, copied.pixels, &first), 0)
                << "first at (" << first % kWidth << ", " << first / kWidth << "): " << std::hex
                << (first >= 0 ? copied.pixels[size_t(first)] : 0) << " for "
                << (first >= 0 ? plain.pixels[size_t(first)] : 0);
            if (workers) {
                EXPECT_GT(executor->posted, 0);
            }
        }
    }
}
