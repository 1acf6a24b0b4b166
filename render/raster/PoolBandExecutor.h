#pragma once
// Runs the paint driver's row bands on the CPU worker pool.
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/RRasterizer.h"

namespace coreplayer {

class PoolBandExecutor : public RBandExecutor {
public:
    explicit PoolBandExecutor(BackgroundThreadManager& pool) : pool_(pool) {}

    int acquireWorkers(int max) override;
    void post(int worker, RRasterizer* band) override;
    void wait(int worker) override;
    // Parked workers are woken together, in one call, once all are posted.
    void startPosted() override;

private:
    // The record each claimed worker runs: one band's rows.
    struct BandTask final : WorkerTask {
        RRasterizer* band = nullptr;
        void run() override { band->paintBand(); }
    };

    BackgroundThreadManager& pool_;
    WorkerThread* workers_[RRasterizer::kMaxBands] = {};
    BandTask tasks_[RRasterizer::kMaxBands];
    int claimed_ = 0;
    uint32_t toWake_ = 0;
};

} // namespace coreplayer
