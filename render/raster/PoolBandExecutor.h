#pragma once
// Runs the paint driver's row bands on the CPU worker pool.
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/RRasterizer.h"

namespace coreplayer {

class PoolBandExecutor : public RBandExecutor {
public:
    explicit PoolBandExecutor(BackgroundThreadManager& pool) : pool_(pool) {}

    int acquireWorkers(int max) override;
    // Notes the band; the workers are handed theirs together by startPosted.
    void post(int worker, RRasterizer* band) override;
    // Hands every noted band to its worker at once and wakes the parked
    // workers in one call.
    void startPosted() override;
    // The first wait of a paint waits for (or takes back) every claimed
    // worker at once and releases them all; the waits after it find nothing
    // left to do.
    void wait(int worker) override;

private:
    // The record each claimed worker runs: one band's rows.
    struct BandTask final : WorkerTask {
        RRasterizer* band = nullptr;
        void run() override { band->paintBand(); }
    };

    BackgroundThreadManager& pool_;
    WorkerThread* workers_[RRasterizer::kMaxBands] = {};
    BandTask tasks_[RRasterizer::kMaxBands];
    // The claimed workers still held; the bands noted and not handed over
    // yet, and those handed over (a bit per worker).
    int claimed_ = 0;
    uint32_t noted_ = 0, handed_ = 0;
};

} // namespace coreplayer
