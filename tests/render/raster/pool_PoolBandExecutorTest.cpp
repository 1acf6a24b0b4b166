#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"

using namespace coreplayer;

namespace {

// A star and a circle over each other, painted with whatever bands the pool
// gives the executor.
std::vector<uint32_t> paint(RBandExecutor* executor, int processors, int* bands = nullptr) {
    rastertest::Canvas canvas(300, 200, 4, 0xFF101010u);
    canvas.raster.setProcessorCount(processors);
    rastertest::CountingExecutor* counting = nullptr;
    if (executor) {
        counting = static_cast<rastertest::CountingExecutor*>(executor);
        counting->posted = 0;
        canvas.raster.setBandExecutor(executor);
    }
    canvas.add({rastertest::regularStar(150, 100, 95, 7, 3)}, canvas.solid(220, 120, 40, 255), 2);
    canvas.add({rastertest::circle(140, 90, 60)}, canvas.solid(30, 90, 200, 170));
    canvas.raster.paintToSurface();
    if (bands) *bands = counting ? counting->posted : 0;
    return canvas.pixels;
}

// A task another caller holds its worker with until told to end.
struct Hold final : WorkerTask {
    std::atomic<bool> end{false};
    std::atomic<int> runs{0};
    void run() override {
        runs.fetch_add(1);
        while (!end.load()) {
        }
    }
};

} // namespace

// The executor hands every band over at once and joins its workers at once:
// the pixels are those of one thread, every worker it claimed is claimable
// again after each paint (back to back, or with another caller holding some
// workers all through the paint), and the other caller's workers are left
// alone: they stay claimed through the paints, and their tasks end when
// that caller joins them.
TEST(PoolBandExecutor, PaintsReleaseEveryClaimedWorkerAndLeaveOtherCallersWorkersAlone) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    const std::vector<uint32_t> reference = paint(nullptr, 1);
    struct Case {
        int processors, heldByOther;
    };
    for (Case c : {Case{2, 0}, Case{4, 0}, Case{8, 0}, Case{8, 3}, Case{16, 6}}) {
        BackgroundThreadManager pool(c.processors);
        rastertest::CountingExecutor executor(pool);
        Hold holds[BackgroundThreadManager::kMaxWorkers];
        WorkerThread* held[BackgroundThreadManager::kMaxWorkers];
        void* data[BackgroundThreadManager::kMaxWorkers];
        const int other = pool.acquire(c.heldByOther, held, false);
        ASSERT_EQ(other, c.heldByOther);
        for (int i = 0; i < other; ++i) data[i] = &holds[i];
        pool.post(held, other, WorkerThread::kPaintBand, data);
        for (int frame = 0; frame < 6; ++frame) {
            int bands = 0;
            EXPECT_EQ(paint(&executor, 8, &bands), reference) << c.processors << " workers, frame " << frame;
            // Every worker but the pool's last one and the other caller's.
            EXPECT_EQ(bands, c.processors - 1 - other) << c.processors << " workers, frame " << frame;
            EXPECT_EQ(pool.acquire(16, nullptr, true), c.processors - other) << c.processors << " workers, frame " << frame;
        }
        for (int i = 0; i < other; ++i) holds[i].end.store(true);
        const uint32_t back = pool.withdrawOrWait(held, other);
        for (int i = 0; i < other; ++i) EXPECT_EQ(holds[i].runs.load(), (back >> i & 1u) ? 0 : 1) << i;
        EXPECT_EQ(pool.acquire(16, nullptr, true), c.processors);
    }
}
