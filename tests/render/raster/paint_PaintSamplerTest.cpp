// The profiler hears of a paint on the thread that paints for the caller:
// the rows begin and end there, once a pixel row in between, and never on a
// worker's band.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct CountingSampler final : RPaintSampler {
    std::mutex lock;
    std::thread::id caller = std::this_thread::get_id();
    int entered = 0, left = 0, rows = 0, depth = 0, deepest = 0, elsewhere = 0, rowsOutside = 0;
    void note() {
        if (std::this_thread::get_id() != caller) ++elsewhere;
    }
    void enter() override {
        std::lock_guard<std::mutex> g(lock);
        note();
        ++entered;
        deepest = std::max(deepest, ++depth);
    }
    void row() override {
        std::lock_guard<std::mutex> g(lock);
        note();
        ++rows;
        if (depth != 1) ++rowsOutside;
    }
    void leave() override {
        std::lock_guard<std::mutex> g(lock);
        note();
        ++left;
        --depth;
    }
};

void fileScene(Canvas& cv) {
    uint8_t bg[3] = {250, 250, 250};
    cv.raster.addBackground(bg, 0, nullptr, 0);
    cv.add({circle(100.3, 60.6, 55.2)}, cv.solid(20, 200, 40, 160));
    cv.add({regularStar(60, 50, 40, 7, 3)}, cv.solid(200, 20, 40, 255), 1);
}

} // namespace

TEST(PaintSampler, TickedOncePerPixelRowOnTheCallingThreadOnly) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    for (int aa : {1, 4, 16}) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        {
            // One thread: every pixel row of the clip (the background spans it).
            Canvas cv(200, 120, aa);
            CountingSampler s;
            cv.raster.paintSampler = &s;
            fileScene(cv);
            cv.raster.paintToSurface();
            EXPECT_EQ(s.entered, 1);
            EXPECT_EQ(s.left, 1);
            EXPECT_EQ(s.rows, 120);
            EXPECT_EQ(s.rowsOutside, 0);
            EXPECT_EQ(s.elsewhere, 0);
        }
        {
            // Bands on workers: only the calling thread's share is heard of.
            BackgroundThreadManager pool(4);
            CountingExecutor executor(pool);
            Canvas cv(200, 120, aa);
            cv.raster.setProcessorCount(2);
            cv.raster.setBandExecutor(&executor);
            CountingSampler s;
            cv.raster.paintSampler = &s;
            fileScene(cv);
            cv.raster.paintToSurface();
            EXPECT_GT(executor.posted, 0);
            EXPECT_EQ(s.elsewhere, 0);
            // Once, around the whole paint, even when the workers took every
            // chunk of rows before the calling thread came to them.
            EXPECT_EQ(s.entered, 1);
            EXPECT_EQ(s.left, 1);
            EXPECT_EQ(s.deepest, 1);
            EXPECT_EQ(s.rowsOutside, 0);
            EXPECT_LE(s.rows, 120);
        }
        {
            // Nobody to tell: the paint is the same.
            Canvas told(200, 120, aa), untold(200, 120, aa);
            CountingSampler s;
            told.raster.paintSampler = &s;
            fileScene(told);
            fileScene(untold);
            told.raster.paintToSurface();
            untold.raster.paintToSurface();
            EXPECT_EQ(told.pixels, untold.pixels);
        }
    }
}
