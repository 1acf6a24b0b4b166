/*
 * Paints one scene of a filled circle and four stroked paths first with a single processor, then
 * through worker pools of several sizes, and requires identical pixels each time. A fresh canvas
 * and executor per paint leave the pool and the processor count as the only inputs that vary.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/LineStroker.h"
#include "render/raster/PoolBandExecutor.h"
#include "render/raster/REdgeAllocator.h"

using namespace coreplayer;

namespace {

using rastertest::CountingExecutor;

// Stroked curves and lines with every join and cap, filled shapes under
// them, painted with the bands the given pool can take.
std::vector<uint32_t> paintScene(BackgroundThreadManager& pool, int processors, int* bands = nullptr) {
    rastertest::Canvas canvas(320, 240, 4, 0xFF202020u);
    canvas.raster.setProcessorCount(processors);
    CountingExecutor executor(pool);
    canvas.raster.setBandExecutor(&executor);
    canvas.add({rastertest::circle(160, 120, 100)}, canvas.solid(40, 90, 200, 255));
    // Declared outside the loop so that the edge lists given to addShape stay valid until
    // paintToSurface has run.
    REdgeAllocator allocator;
    const int flagsByStroke[] = {0x00, 0x10 | 0x40 | 0x100, 0x20 | 0x80 | 0x200, 0x01 | 0x20};
    for (int s = 0; s < 4; ++s) {
        REdge* edges = nullptr;
        CurveEdgeBuilder builder(&allocator, 10, &edges);
        // Alpha climbs with s and peaks at 160 + 30 * 3 = 250; a fifth stroke would pass 255.
        RColor* colour = canvas.solid(200 - 40 * s, 60 * s, 120, 160 + 30 * s);
        LineStroker stroker(&builder, 4, int16_t(flagsByStroke[s]), 768);
        stroker.begin(24 + 16 * s, colour);
        const int32_t o = 100 * s;
        SCURVE c;
        // Each segment starts where the previous one ended, which gives two joins and an open path
        // with two ends to cap.
        SCURVE::set(c, {40 + o, 80}, {400 + o, 40 + 3 * o}, {700 + o, 600});
        stroker.addCurve(c);
        SCURVE::setLine(c, {700 + o, 600}, {200 + o, 880});
        stroker.addCurve(c);
        SCURVE::setLine(c, {200 + o, 880}, {1100 - o, 900});
        stroker.addCurve(c);
        // Finishes the stroke before edges is read below.
        stroker.end();
        canvas.raster.addShape(edges, colour, nullptr);
    }
    canvas.raster.paintToSurface();
    if (bands) *bands = executor.posted;
    return canvas.pixels;
}

} // namespace

// Bands on pool workers touch the same colours at once: their per-band
// instances must be ready before the bands start.
TEST(BandedStrokes, PixelsDoNotDependOnBandsOrWorkers) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    BackgroundThreadManager none(1);
    const std::vector<uint32_t> reference = paintScene(none, 1);
    // Guards against a blank scene, which would match itself whatever the bands did.
    int painted = 0;
    for (uint32_t p : reference) painted += p != 0xFF202020u;
    ASSERT_GT(painted, 10000);
    for (int processors : {2, 3, 4, 7, 16}) {
        BackgroundThreadManager pool(processors);
        for (int assumed : {2, 8}) {
            int bands = 0;
            std::vector<uint32_t> got = paintScene(pool, assumed, &bands);
            int differing = 0, firstRow = -1;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != reference[i]) {
                    // The post-increment makes this true for the first mismatch only; index 645
                    // gives row 2.
                    if (!differing++) firstRow = int(i / 320);
                }
            EXPECT_EQ(differing, 0) << processors << " workers, " << assumed << " processors, first row " << firstRow;
            // The count follows the pool, not the assumed processors: 16 workers post 15 bands
            // even when 2 are assumed.
            EXPECT_EQ(bands, processors - 1); // every worker but the last one painted a band

        }
    }
}
