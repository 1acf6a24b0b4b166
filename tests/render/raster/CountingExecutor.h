#pragma once
// A band executor on a worker pool that counts the bands it hands out, so
// that tests know the split happened.
#include "render/raster/PoolBandExecutor.h"

namespace rastertest {

struct CountingExecutor : coreplayer::PoolBandExecutor {
    using PoolBandExecutor::PoolBandExecutor;
    int posted = 0;
    void post(int worker, coreplayer::RRasterizer* band) override {
        ++posted;
        PoolBandExecutor::post(worker, band);
    }
};

} // namespace rastertest
