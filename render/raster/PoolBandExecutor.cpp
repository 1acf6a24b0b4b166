#include "render/raster/PoolBandExecutor.h"

#include <algorithm>

namespace coreplayer {

static_assert(RRasterizer::kMaxBands <= 32, "a worker's band is one bit of a word");

int PoolBandExecutor::acquireWorkers(int max) {
    max = std::clamp(max, 0, RRasterizer::kMaxBands);
    claimed_ = max > 0 ? pool_.acquire(max, workers_, false) : 0;
    noted_ = handed_ = 0;
    return claimed_;
}

void PoolBandExecutor::post(int worker, RRasterizer* band) {
    // A worker is handed one band a paint: a second post to it before the
    // join would find it still running the first.
    if (worker < 0 || worker >= claimed_ || ((noted_ | handed_) >> worker & 1u)) return;
    tasks_[worker].band = band;
    noted_ |= 1u << worker;
}

void PoolBandExecutor::startPosted() {
    if (!noted_) return;
    WorkerThread* workers[RRasterizer::kMaxBands];
    void* data[RRasterizer::kMaxBands];
    int n = 0;
    for (uint32_t left = noted_; left; left &= left - 1) {
        const int i = __builtin_ctz(left);
        workers[n] = workers_[i];
        data[n] = &tasks_[i];
        ++n;
    }
    handed_ |= noted_;
    noted_ = 0;
    pool_.post(workers, n, WorkerThread::kPaintBand, data);
}

void PoolBandExecutor::wait(int worker) {
    if (worker < 0 || worker >= claimed_) return;
    startPosted();
    // A band takes its rows from the paint's chunk counters, which the
    // caller has emptied by now: a worker that has not started its band
    // would find nothing, and is not waited for. The workers claimed but
    // never posted have nothing to finish and are released with the rest.
    pool_.withdrawOrWait(workers_, claimed_);
    claimed_ = 0;
    handed_ = 0;
}

} // namespace coreplayer
