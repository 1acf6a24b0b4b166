#include "render/raster/PoolBandExecutor.h"

#include <algorithm>

namespace coreplayer {

int PoolBandExecutor::acquireWorkers(int max) {
    max = std::clamp(max, 0, RRasterizer::kMaxBands);
    claimed_ = max > 0 ? pool_.acquire(max, workers_, false) : 0;
    toWake_ = 0;
    return claimed_;
}

void PoolBandExecutor::post(int worker, RRasterizer* band) {
    if (worker < 0 || worker >= claimed_) return;
    tasks_[worker].band = band;
    toWake_ |= workers_[worker]->postQuietly(WorkerThread::kPaintBand, &tasks_[worker]);
}

void PoolBandExecutor::startPosted() {
    pool_.wake(toWake_);
    toWake_ = 0;
}

void PoolBandExecutor::wait(int worker) {
    if (worker < 0 || worker >= claimed_) return;
    startPosted();
    // A band takes its rows from the paint's chunk counters, which the
    // caller has emptied by now: a worker that has not started its band
    // would find nothing, and is not waited for.
    workers_[worker]->withdrawOrWait();
}

} // namespace coreplayer
