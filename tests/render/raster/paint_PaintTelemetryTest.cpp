// Each paint is measured as one ".rend.paintbits" span on the thread that
// paints for the caller, banded or not; a paint with nothing to paint writes
// none, and a session that does not run is neither written to nor asked for
// its clock.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/TelemetrySpan.h"
#include "player/kit/CpuWorkerPool.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct SpanLog final : TelemetryConnection {
    std::mutex lock;
    std::thread::id caller = std::this_thread::get_id();
    bool connected = true;
    mutable int clockReads = 0;
    std::vector<std::string> spans;
    int elsewhere = 0;
    bool isConnected() const override { return connected; }
    int64_t nowMicros() const override { return ++clockReads; }
    void writeSpan(const char* name, int64_t start, bool forced) override {
        std::lock_guard<std::mutex> g(lock);
        if (std::this_thread::get_id() != caller) ++elsewhere;
        spans.push_back(std::string(name) + (start > 0 && !forced ? "" : " (bad start)"));
    }
    void writeSpanValue(const char*, int64_t, bool, int32_t) override { spans.push_back("value"); }
    void writeSpanText(const char*, int64_t, bool, const char*) override { spans.push_back("text"); }
    void writeMetric(const char*, int64_t) override {}
    void writeMetricText(const char*, const char*) override {}
};

void fileScene(Canvas& cv) {
    cv.add({circle(100.3, 60.6, 55.2)}, cv.solid(20, 200, 40, 160));
    cv.add({regularStar(60, 50, 40, 7, 3)}, cv.solid(200, 20, 40, 255), 1);
}

} // namespace

TEST(PaintTelemetry, OneSpanAPaintOnTheCallingThread) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    const std::vector<std::string> one{".rend.paintbits"};
    for (int aa : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        {
            Canvas cv(200, 120, aa);
            SpanLog log;
            cv.raster.telemetry = &log;
            fileScene(cv);
            cv.raster.paintToSurface();
            EXPECT_EQ(log.spans, one);
            // Painted again with nothing collected: no paint, no span.
            cv.raster.paintToSurface();
            EXPECT_EQ(log.spans, one);
            EXPECT_EQ(log.elsewhere, 0);
        }
        {
            // Bands on workers: still one span, the caller's.
            BackgroundThreadManager pool(4);
            CountingExecutor executor(pool);
            Canvas cv(200, 120, aa);
            cv.raster.setProcessorCount(2);
            cv.raster.setBandExecutor(&executor);
            SpanLog log;
            cv.raster.telemetry = &log;
            fileScene(cv);
            cv.raster.paintToSurface();
            EXPECT_GT(executor.posted, 0);
            EXPECT_EQ(log.spans, one);
            EXPECT_EQ(log.elsewhere, 0);
        }
        {
            // A session that does not run: the same pixels as without one,
            // its clock never read.
            Canvas off(200, 120, aa), none(200, 120, aa);
            SpanLog log;
            log.connected = false;
            off.raster.telemetry = &log;
            fileScene(off);
            fileScene(none);
            off.raster.paintToSurface();
            none.raster.paintToSurface();
            EXPECT_TRUE(log.spans.empty());
            EXPECT_EQ(log.clockReads, 0);
            EXPECT_EQ(off.pixels, none.pixels);
        }
    }
}
