// The pixels of a paint do not depend on the path that paints them: the
// aligned fast path gives what the general path gives, and any split into
// bands on pool workers gives what one band gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "CountingExecutor.h"
#include "RasterTestCanvas.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/LayerStack.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

Polygon rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

std::vector<uint32_t> checker(int w, int h) {
    std::vector<uint32_t> p;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.push_back((x + y) & 1 ? 0xFF2060E0u : 0x80804000u);
    return p;
}

// Every fill kind, transparency, a blend layer and cleared rectangles. With
// aligned, every shape is a rectangle on the pixel grid; otherwise the
// rectangles are joined by a circle, a star and shapes off the grid.
struct Scene {
    TestPixels bitmap{5, 4, checker(5, 4)};
    LayerStack layers;

    void add(Canvas& cv, bool aligned) {
        uint8_t bg[3] = {30, 60, 90};
        SRECT cleared{150, 170, 20, 60};
        cv.raster.addBackground(bg, 0, &cleared, 1);
        const double o = aligned ? 0 : 0.37;
        cv.add({rect(4, 4, 120 + o, 70)}, cv.solid(200, 40, 40, 255));
        cv.add({rect(60, 30 + o, 190, 110)}, cv.solid(40, 200, 90, 140));
        cv.add({rect(10, 80, 100, 150 - o)},
               gradientColour(cv, 0x10, 4, 0, gradientStops({{0, 0xFF0000FFu}, {255, 0xFFFFFF00u}}), 10, 0, 40));
        cv.add({rect(110, 120, 230, 170 + o)},
               gradientColour(cv, 0x13, 0, 90, gradientStops({{0, 0xFFFFFFFFu}, {128, 0x80FF0000u}, {255, 0xFF000000u}}),
                              170, 145, 40));
        cv.add({rect(130 + o, 10, 250, 100)}, bitmapColour(cv, bitmap, 0x40, 7.5, 130, 10));
        cv.add({rect(200, 60, 240 + o, 150)}, bitmapColour(cv, bitmap, 0x43, 3, 205, 70));
        int saved = layers.depth;
        layers.push(3);
        for (int i = 0; i < 2; ++i) {
            RColor* c = cv.solid(250, 220 - 100 * i, 60, 200);
            cv.raster.addShape(cv.edges({rect(30 + 40 * i, 50, 110 + 40 * i, 130 + o)}, c, 1), c, nullptr, &layers);
        }
        layers.truncate(saved);
        if (!aligned) {
            cv.add({circle(128, 90, 60)}, cv.solid(90, 90, 250, 120), 2);
            cv.add({regularStar(200, 120, 50, 7, 3)}, cv.solid(250, 250, 250, 180), 1);
        }
    }
};

std::vector<uint32_t> paint(int aa, bool aligned, bool sliver, int* alignedRows = nullptr) {
    Scene scene; // outlives the canvas's colours, which use its bitmap
    Canvas cv(256, 180, aa);
    scene.add(cv, aligned);
    // A thin slanted shape through every row keeps the general path on.
    if (sliver) cv.add({{{252.2, 0}, {253.1, 0}, {255.3, 180}, {254.4, 180}}}, cv.solid(0, 0, 0, 255));
    cv.raster.paintToSurface();
    if (alignedRows) *alignedRows = cv.raster.alignedRowCount;
    return cv.pixels;
}

} // namespace

TEST(PaintPaths, AlignedRowsMatchTheGeneralPath) {
    for (int aa : {2, 4}) {
        SCOPED_TRACE(aa);
        int fast = 0, general = 0;
        std::vector<uint32_t> a = paint(aa, true, false, &fast);
        std::vector<uint32_t> b = paint(aa, true, true, &general);
        EXPECT_GT(fast, 150);
        EXPECT_EQ(general, 0);
        int differing = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 250; ++x) differing += a[size_t(y) * 256 + x] != b[size_t(y) * 256 + x];
        EXPECT_EQ(differing, 0);
    }
}

TEST(PaintPaths, PixelsDoNotDependOnBandsOrWorkers) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    for (int aa : {1, 4, 16}) {
        for (bool aligned : {true, false}) {
            SCOPED_TRACE(testing::Message() << "aa " << aa << (aligned ? " aligned" : " general"));
            const std::vector<uint32_t> reference = paint(aa, aligned, false);
            for (int workers : {2, 3, 5, 9}) {
                BackgroundThreadManager pool(workers);
                for (int assumed : {2, 4, 16}) {
                    Scene scene;
                    Canvas cv(256, 180, aa);
                    cv.raster.setProcessorCount(assumed);
                    CountingExecutor executor(pool);
                    cv.raster.setBandExecutor(&executor);
                    scene.add(cv, aligned);
                    cv.raster.paintToSurface();
                    int differing = 0, firstRow = -1;
                    for (size_t i = 0; i < reference.size(); ++i)
                        if (cv.pixels[i] != reference[i] && !differing++) firstRow = int(i / 256);
                    EXPECT_EQ(differing, 0) << workers << " workers, " << assumed << " assumed; first row " << firstRow;
                    if (workers > 2 && assumed > 2) {
                        EXPECT_GT(executor.posted, 0);
                    }
                }
            }
        }
    }
}

namespace {

// A clip of two overlapping rectangles filed as two drawings of one clip
// colour with the non-zero rule, a clipped and an unclipped rectangle, all on
// the pixel grid; clipRect limits the paint as a partial redraw does.
std::vector<uint32_t> paintClipped(int aa, bool sliver, const SRECT* clipRect, int* alignedRows = nullptr) {
    Canvas cv(240, 160, aa);
    cv.raster.attach(&cv.surface, clipRect, aa);
    cv.raster.reset();
    uint8_t bg[3] = {30, 60, 90};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    RColor* clip = cv.newColour();
    clip->setKind(RColor::kClip);
    cv.raster.addShape(cv.edges({rect(20, 10, 120, 90)}, clip, 2), clip, RColor::clipEnd());
    cv.raster.addShape(cv.edges({rect(60, 40, 200, 150), rect(150, 0, 170, 160)}, clip, 2), nullptr, RColor::clipEnd());
    RColor* inside = cv.solid(220, 40, 40, 255);
    cv.raster.addShape(cv.edges({rect(0, 0, 240, 160)}, inside, 1), inside, clip);
    cv.add({rect(100, 100, 230, 130)}, cv.solid(40, 200, 90, 160));
    if (sliver) cv.add({{{232.2, 0}, {233.1, 0}, {235.3, 160}, {234.4, 160}}}, cv.solid(0, 0, 0, 255));
    cv.raster.paintToSurface();
    if (alignedRows) *alignedRows = cv.raster.alignedRowCount;
    return cv.pixels;
}

} // namespace

TEST(PaintPaths, OverlappingClipDrawingsWindTogetherOnEveryPath) {
    for (int aa : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << "aa " << aa);
        int fastRows = 0;
        const std::vector<uint32_t> full = paintClipped(aa, false, nullptr, &fastRows);
        const std::vector<uint32_t> general = paintClipped(aa, true, nullptr);
        if (aa > 1) {
            EXPECT_GT(fastRows, 100);
        }
        // The overlaps of the clip's drawings are inside it.
        const uint32_t red = full[size_t(20) * 240 + 30];
        EXPECT_EQ(Canvas::ch(red, 16), 220);
        for (auto [x, y] : {std::pair{80, 60}, std::pair{160, 50}, std::pair{160, 140}, std::pair{110, 45}})
            EXPECT_EQ(full[size_t(y) * 240 + x], red) << x << "," << y;
        EXPECT_EQ(Canvas::ch(full[size_t(5) * 240 + 5], 16), 90); // outside: the background
        // Partial paints give the full paint's pixels inside their rectangle,
        // also where the clip's edges start above it.
        const SRECT rects[] = {{0, 240, 0, 160}, {10, 190, 45, 120}, {55, 175, 12, 41}, {0, 240, 95, 100}, {150, 171, 1, 159}};
        for (const SRECT& r : rects) {
            SCOPED_TRACE(testing::Message() << "rect " << r.xmin << "," << r.ymin << " " << r.xmax << "," << r.ymax);
            const std::vector<uint32_t> part = paintClipped(aa, false, &r);
            int differing = 0, first = -1;
            for (int y = r.ymin; y < r.ymax; ++y)
                for (int x = r.xmin; x < std::min(r.xmax, 230); ++x) {
                    size_t i = size_t(y) * 240 + x;
                    if (part[i] != full[i] && !differing++) first = int(i);
                    if (general[i] != full[i] && !differing++) first = int(i);
                }
            EXPECT_EQ(differing, 0) << "first at " << first % 240 << "," << first / 240;
        }
    }
}

namespace {

// Random scenes: polygons of every fill kind over a background, some tall
// and thin, some crowding a few rows, on canvases of random height, so that
// the rows' work differs widely between the participants' regions.
void addRandomScene(Canvas& cv, TestPixels& bitmap, std::mt19937& rng) {
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
    uint8_t bg[3] = {uint8_t(pick(256)), uint8_t(pick(256)), uint8_t(pick(256))};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    const double w = cv.width, h = cv.height;
    const int shapes = 3 + pick(12);
    for (int s = 0; s < shapes; ++s) {
        Polygon p;
        const double cx = uni(-10, w + 10), cy = uni(-10, h + 10);
        const double rx = uni(2, w / 2), ry = pick(4) == 0 ? uni(0.3, 3) : uni(2, h / 1.5);
        const int corners = 3 + pick(9);
        for (int i = 0; i < corners; ++i) p.push_back({cx + uni(-rx, rx), cy + uni(-ry, ry)});
        RColor* c = nullptr;
        switch (pick(5)) {
        case 0: c = cv.solid(pick(256), pick(256), pick(256), 255); break;
        case 1: c = cv.solid(pick(256), pick(256), pick(256), 1 + pick(254)); break;
        case 2:
            c = gradientColour(cv, 0x10, 4 * pick(3), 0, gradientStops({{0, 0xFF0000FFu}, {255, 0x80FFFF00u}}), cx, cy,
                               uni(10, 200));
            break;
        case 3:
            c = gradientColour(cv, pick(2) ? 0x12 : 0x13, 4 * pick(3), int16_t(pick(200)),
                               gradientStops({{0, 0xFFFFFFFFu}, {128, 0x80FF0000u}, {255, 0xFF000000u}}), cx, cy,
                               uni(10, 150));
            break;
        default: c = bitmapColour(cv, bitmap, 0x40 + pick(4), uni(0.5, 9), cx, cy); break;
        }
        cv.add({p}, c, uint8_t(1 + pick(2)));
    }
}

// Runs each band on a thread of its own; the bands named in `late` start
// only once the caller has taken every chunk, so the others take their
// regions, and one named in `slow` starts after a pause, in the middle of
// the others' work.
class StaggeredExecutor : public RBandExecutor {
public:
    StaggeredExecutor(int workers, uint32_t late, uint32_t slow) : workers_(workers), late_(late), slow_(slow) {}
    int acquireWorkers(int max) override { return std::min(workers_, max); }
    void post(int i, RRasterizer* band) override {
        threads_.emplace_back([this, i, band] {
            if (late_ >> i & 1) {
                while (!released_.load()) std::this_thread::yield();
            } else if (slow_ >> i & 1) {
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            band->paintBand();
        });
    }
    void wait(int i) override {
        released_.store(true);
        threads_[size_t(i)].join();
        if (size_t(i) + 1 == threads_.size()) threads_.clear(), released_.store(false);
    }

private:
    int workers_;
    uint32_t late_, slow_;
    std::vector<std::thread> threads_;
    std::atomic<bool> released_{false};
};

} // namespace

TEST(PaintPaths, RandomScenesPaintTheSamePixelsInBandsAsOnOneThread) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    BackgroundThreadManager pool(8);
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        std::mt19937 rng(seed);
        const int aa = std::array<int, 4>{1, 2, 4, 16}[seed % 4];
        const int height = 60 + int(rng() % 400);
        auto render = [&](RBandExecutor* executor, int assumed) {
            TestPixels bitmap{5, 4, checker(5, 4)};
            std::mt19937 sceneRng(seed * 7919u);
            Canvas cv(200, height, aa);
            cv.raster.setProcessorCount(assumed);
            if (executor) cv.raster.setBandExecutor(executor);
            addRandomScene(cv, bitmap, sceneRng);
            cv.raster.paintToSurface();
            return cv.pixels;
        };
        const std::vector<uint32_t> reference = render(nullptr, 1);
        auto check = [&](const std::vector<uint32_t>& got, const char* how) {
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < got.size(); ++i)
                if (got[i] != reference[i] && !differing++) first = i;
            EXPECT_EQ(differing, 0u) << "seed " << seed << ", aa " << aa << ", " << how << "; first row " << first / 200;
        };
        CountingExecutor onPool(pool);
        check(render(&onPool, 2), "pool workers");
        EXPECT_GT(onPool.posted, 0) << "seed " << seed;
        // Workers 0 and 2 late (their regions go to the others), worker 4 slow.
        StaggeredExecutor staggered(1 + int(seed % 7), 0x5u, 0x10u);
        check(render(&staggered, 2), "staggered workers");
    }
}

namespace {
// Runs the bands named in `run` on threads of their own; the others never
// start, as a pool worker's band taken back once the caller has painted
// every chunk.
class SomeBandsExecutor : public RBandExecutor {
public:
    SomeBandsExecutor(int workers, uint32_t run) : workers_(workers), run_(run) {}
    int acquireWorkers(int max) override { return std::min(workers_, max); }
    void post(int i, RRasterizer* band) override {
        if (run_ >> i & 1) threads_[size_t(i)] = std::thread([band] { band->paintBand(); });
    }
    void wait(int i) override {
        released_ = true;
        if (threads_[size_t(i)].joinable()) threads_[size_t(i)].join();
    }
    bool released_ = false;

private:
    int workers_;
    uint32_t run_;
    std::thread threads_[RRasterizer::kMaxBands];
};
} // namespace

// One rasteriser painting frame after frame, over targets of other heights
// and widths, with bands that start in one frame and are never started in the
// next: a band readies itself for each paint it takes part in, so what an
// earlier frame left in it never shows, and buckets emptied after a taller
// target hold nothing of it.
TEST(PaintPaths, ReusedBandsPaintEveryFrameAsOneThreadWhicheverStarted) {
    struct Frame {
        int width, height;
        int workers;
        uint32_t run;
    };
    const Frame frames[] = {{200, 420, 5, 0x1fu}, {200, 90, 3, 0x2u}, {160, 300, 7, 0x55u},
                            {200, 420, 7, 0x0u},  {90, 200, 2, 0x3u}, {200, 420, 4, 0xau}};
    for (int aa : {2, 4, 16}) {
        std::vector<uint32_t> pixels;
        Canvas cv(1, 1, aa);
        TestPixels bitmap{5, 4, checker(5, 4)};
        for (size_t f = 0; f < std::size(frames); ++f) {
            const Frame& fr = frames[f];
            const uint32_t seed = uint32_t(aa * 100 + int(f));
            auto reference = [&] {
                TestPixels own{5, 4, checker(5, 4)};
                std::mt19937 rng(seed);
                Canvas one(fr.width, fr.height, aa);
                one.raster.setProcessorCount(1);
                addRandomScene(one, own, rng);
                one.raster.paintToSurface();
                return one.pixels;
            }();
            cv.pixels.assign(size_t(fr.width) * size_t(fr.height), 0);
            cv.width = fr.width;
            cv.height = fr.height;
            cv.surface.pixels = reinterpret_cast<uint8_t*>(cv.pixels.data());
            cv.surface.rowBytes = fr.width * 4;
            cv.surface.width = fr.width;
            cv.surface.height = fr.height;
            cv.raster.attach(&cv.surface, nullptr, aa);
            cv.raster.reset();
            cv.raster.setProcessorCount(2);
            SomeBandsExecutor executor(fr.workers, fr.run);
            cv.raster.setBandExecutor(&executor);
            std::mt19937 rng(seed);
            addRandomScene(cv, bitmap, rng);
            cv.raster.paintToSurface();
            EXPECT_TRUE(executor.released_) << "aa " << aa << ", frame " << f << ": not banded";
            size_t differing = 0;
            for (size_t i = 0; i < reference.size(); ++i) differing += cv.pixels[i] != reference[i];
            EXPECT_EQ(differing, 0u) << "aa " << aa << ", frame " << f;
        }
    }
}

// Every kind of target a chunk boundary can cut, at every factor: 32-bit
// premultiplied and opaque, 16-bit, bottom-up rows, and a clip that starts
// and ends off the pixel rows of a region. The bands take the same pixels as
// one thread, also when some workers start late and others take their rows.
namespace {
struct BandTarget {
    int32_t format;
    bool bottomUp;
    bool clipped;
};

void bandsPaintAsOneThread(const std::vector<BandTarget>& targets) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    BackgroundThreadManager pool(8);
    uint32_t seed = 100;
    for (int aa : {1, 2, 4, 8, 16})
        for (const BandTarget& t : targets) {
            ++seed;
            const int width = 150, height = 203 + int(seed % 5) * 17;
            auto render = [&](RBandExecutor* executor, int assumed) {
                TestPixels bitmap{5, 4, checker(5, 4)};
                std::mt19937 sceneRng(seed * 7919u);
                Canvas cv(width, height, aa, 0x80402010u);
                cv.surface.format = t.format;
                cv.surface.bottomUp = t.bottomUp;
                cv.surface.rowBytes = t.format == 0 ? width * 2 : width * 4;
                const SRECT clip{7, width - 3, 13, height - 29};
                cv.raster.attach(&cv.surface, t.clipped ? &clip : nullptr, aa);
                cv.raster.reset();
                cv.raster.setProcessorCount(assumed);
                if (executor) cv.raster.setBandExecutor(executor);
                addRandomScene(cv, bitmap, sceneRng);
                cv.raster.paintToSurface();
                return cv.pixels;
            };
            const std::vector<uint32_t> reference = render(nullptr, 1);
            auto check = [&](const std::vector<uint32_t>& got, const char* how) {
                size_t differing = 0, first = 0;
                for (size_t i = 0; i < got.size(); ++i)
                    if (got[i] != reference[i] && !differing++) first = i;
                EXPECT_EQ(differing, 0u) << "aa " << aa << ", format " << t.format << (t.bottomUp ? " bottom-up" : "")
                                         << (t.clipped ? " clipped" : "") << ", " << how << "; first word " << first;
            };
            CountingExecutor onPool(pool);
            check(render(&onPool, 2), "pool workers");
            EXPECT_GT(onPool.posted, 0) << "aa " << aa << " format " << t.format;
            StaggeredExecutor staggered(1 + int(seed % 7), 0x5u, 0x10u);
            check(render(&staggered, 2), "staggered workers");
        }
}
} // namespace

TEST(PaintPaths, BandsPaintTheSamePixelsOnEveryTargetKindAndFactor) {
    bandsPaintAsOneThread({{2, false, false}, {2, true, false}, {1, false, true}, {2, true, true}, {1, true, false}});
}

// 16-bit targets, bottom-up and clipped: spans dither by their length and
// partly covered pixels are written apart, so a chunk that starts its edge
// list afresh (edges of equal x in another order) must still split the row
// into the same spans and runs as one thread.
TEST(PaintPaths, BandsPaintTheSamePixelsOn16BitTargets) {
    bandsPaintAsOneThread({{2, false, false}, {2, true, false}, {1, false, true}, {0, false, false}, {0, true, true}});
}

// Two parts of one transparent fill that meet along a slanted edge paint
// the pixels of the whole outline on a 16-bit target, whichever part's edge
// the walk meets first at their common crossings: the colour leaving and
// coming back at one x splits no span (a span's length picks its dither)
// and no run (a pixel covered by two runs is resolved on its own).
TEST(PaintPaths, AFillLeavingAndComingBackAtOneXPaintsAsOneSpanOn16BitTargets) {
    const Polygon left{{4, 0}, {24, 0}, {30.5, 20}, {4, 20}}, right{{24, 0}, {44, 0}, {44, 20}, {30.5, 20}};
    const Polygon whole{{4, 0}, {44, 0}, {44, 20}, {4, 20}};
    for (int aa : {1, 2, 4, 8, 16})
        for (uint8_t rule : {uint8_t(1), uint8_t(2)}) {
            auto render = [&](const std::vector<Polygon>& parts) {
                Canvas cv(48, 20, aa);
                cv.surface.format = 0;
                cv.surface.rowBytes = 48 * 2;
                cv.raster.attach(&cv.surface, nullptr, aa);
                cv.raster.reset();
                cv.add(parts, cv.solid(180, 90, 40, 128), rule);
                cv.raster.paintToSurface();
                return cv.pixels;
            };
            const std::vector<uint32_t> reference = render({whole});
            for (bool leftFirst : {true, false}) {
                const std::vector<uint32_t> got = render(leftFirst ? std::vector<Polygon>{left, right}
                                                                   : std::vector<Polygon>{right, left});
                int differing = 0, first = -1;
                for (size_t i = 0; i < got.size(); ++i)
                    if (got[i] != reference[i] && !differing++) first = int(i);
                EXPECT_EQ(differing, 0) << "aa " << aa << ", rule " << int(rule) << (leftFirst ? ", left" : ", right")
                                        << " part first; first word " << first;
            }
        }
}

// The rows with edges that a banded paint (and the opaque-solid test) take
// from the bits kept as edges are added are the ones a look at every bucket
// finds: edges starting on word boundaries of the bits, above the target, on
// its last row, and after a reset that empties the buckets.
TEST(PaintPaths, FilledBucketBitsListTheBucketsThatHoldEdges) {
    Canvas cv(40, 130, 4);
    const int32_t rows = 130 * 4 + 1;
    auto same = [&](const char* when) {
        for (auto [from, to] : std::vector<std::pair<int32_t, int32_t>>{
                 {0, rows}, {-5, rows + 9}, {63, 64}, {64, 128}, {1, 63}, {127, 129}, {200, 201}, {300, 300}, {517, rows}})
            EXPECT_EQ(cv.raster.filledBucketsForTest(from, to, false), cv.raster.filledBucketsForTest(from, to, true))
                << when << ": [" << from << ", " << to << ")";
    };
    same("no edges");
    EXPECT_TRUE(cv.raster.filledBucketsForTest(0, rows, false).empty());
    // Corners at supersampled rows 63, 64, 127, 128 and 129 (a quarter pixel
    // is one row at factor 4), above the target and on its last rows.
    cv.add({{{2, 15.75}, {30, 16}, {20, 31.75}, {5, 32}}}, cv.solid(1, 2, 3, 255));
    cv.add({{{1, -20}, {38, -3}, {20, 129.5}}}, cv.solid(4, 5, 6, 128));
    cv.add({{{3, 129.75}, {9, 129.75}, {9, 130}, {3, 130}}}, cv.solid(7, 8, 9, 255));
    std::mt19937 rng(17);
    for (int i = 0; i < 30; ++i) {
        auto at = [&] { return std::uniform_real_distribution<double>(-10, 140)(rng); };
        cv.add({{{at() / 4, at()}, {at() / 4, at()}, {at() / 4, at()}}}, cv.solid(10, 20, 30, 255));
    }
    same("shapes added");
    EXPECT_GT(cv.raster.filledBucketsForTest(0, rows, true).size(), 20u);
    cv.raster.reset();
    same("after a reset");
    EXPECT_TRUE(cv.raster.filledBucketsForTest(0, rows, false).empty());
    cv.add({{{2, 40}, {30, 40.25}, {20, 70}}}, cv.solid(1, 2, 3, 255));
    same("a shape after the reset");
}

// A rasteriser attached to another target without the reset that should
// follow. A target with more supersampled rows than the buckets hold (taller,
// or a higher factor) takes no edges until a reset sizes them: the paint
// writes nothing, in the target or around it, and after the reset the same
// rasteriser paints as a new one. A target the buckets cover paints as a new
// rasteriser at once. Edges filed for the first target and never painted
// (left in buckets past the new target's) are dropped by the reset.
TEST(PaintPaths, APaintAfterAttachWithoutResetStaysInsideTheBucketsAndTheTarget) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    BackgroundThreadManager pool(8);
    struct Target {
        int width, height, aa;
        bool clipped;
    };
    struct Case {
        Target first, second;
        bool filedBefore; // shapes added for the first target, not painted
    };
    const Case cases[] = {
        {{200, 60, 4, false}, {200, 300, 4, false}, false},  // taller
        {{200, 60, 1, false}, {150, 120, 16, false}, true},  // more rows through the factor
        {{160, 90, 8, false}, {200, 91, 8, false}, true},    // one pixel row more
        {{120, 400, 2, false}, {200, 90, 8, false}, false},  // covered: 721 of 801 rows
        {{200, 300, 16, false}, {200, 300, 2, true}, false}, // covered, a lower factor
        {{200, 300, 4, true}, {200, 300, 4, false}, false},  // the clip had made the buckets shorter
    };
    constexpr uint32_t kFill = 0x80402010u, kMargin = 0xDEADBEEFu;
    constexpr int kMarginRows = 3;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(testing::Message() << "case " << k);
        auto clipOf = [](const Target& t) { return SRECT{5, t.width - 7, 9, t.height - 11}; };
        auto rowsOf = [&](const Target& t) {
            const SRECT clip = clipOf(t);
            return t.clipped ? (clip.ymax - clip.ymin) * t.aa + 1 : t.height * t.aa + 1;
        };
        // The canvas is made unclipped, then attached to the first target.
        const Target whole{c.first.width, c.first.height, c.first.aa, false};
        const bool covered = rowsOf(c.second) <= std::max(rowsOf(c.first), rowsOf(whole));
        const uint32_t seed = 900 + uint32_t(k);
        const Target& t = c.second;
        const SRECT clip2 = clipOf(t);
        auto reference = [&] {
            TestPixels own{5, 4, checker(5, 4)};
            std::mt19937 rng(seed);
            Canvas one(t.width, t.height, t.aa, kFill);
            one.raster.attach(&one.surface, t.clipped ? &clip2 : nullptr, t.aa);
            one.raster.reset();
            one.raster.setProcessorCount(1);
            addRandomScene(one, own, rng);
            one.raster.paintToSurface();
            return one.pixels;
        }();

        // The first target, painted once in bands, then given shapes it never paints.
        TestPixels bitmap{5, 4, checker(5, 4)};
        Canvas cv(c.first.width, c.first.height, c.first.aa, kFill);
        const SRECT clip1 = clipOf(c.first);
        cv.raster.attach(&cv.surface, c.first.clipped ? &clip1 : nullptr, c.first.aa);
        cv.raster.reset();
        cv.raster.setProcessorCount(2);
        CountingExecutor executor(pool);
        cv.raster.setBandExecutor(&executor);
        std::mt19937 firstRng(seed + 50);
        addRandomScene(cv, bitmap, firstRng);
        cv.raster.paintToSurface();
        if (c.filedBefore) {
            cv.add({rect(0, 0, c.first.width, c.first.height)}, cv.solid(255, 0, 0, 255));
            cv.add({rect(3, c.first.height - 9.5, c.first.width - 3, c.first.height)}, cv.solid(0, 255, 0, 255));
        }

        // The second target inside a buffer whose rows above and below must stay as they are.
        std::vector<uint32_t> buffer(size_t(t.width) * size_t(t.height + 2 * kMarginRows), kMargin);
        uint32_t* target = buffer.data() + size_t(t.width) * kMarginRows;
        std::fill(target, target + size_t(t.width) * t.height, kFill);
        RSurface surface;
        surface.pixels = reinterpret_cast<uint8_t*>(target);
        surface.rowBytes = t.width * 4;
        surface.width = t.width;
        surface.height = t.height;
        surface.format = 2;
        auto marginsKept = [&] {
            size_t changed = 0;
            for (size_t i = 0; i < size_t(t.width) * kMarginRows; ++i)
                changed += (buffer[i] != kMargin) + (buffer[buffer.size() - 1 - i] != kMargin);
            return changed;
        };
        auto differing = [&] {
            size_t n = 0;
            for (size_t i = 0; i < reference.size(); ++i) n += target[i] != reference[i];
            return n;
        };
        auto paintScene = [&] {
            cv.width = t.width;
            cv.height = t.height;
            std::mt19937 rng(seed);
            addRandomScene(cv, bitmap, rng);
            cv.raster.paintToSurface();
        };
        cv.raster.attach(&surface, t.clipped ? &clip2 : nullptr, t.aa);
        paintScene();
        EXPECT_EQ(marginsKept(), 0u) << "written around the target";
        if (covered) {
            EXPECT_EQ(differing(), 0u) << "covered target";
        } else {
            size_t written = 0;
            for (size_t i = 0; i < reference.size(); ++i) written += target[i] != kFill;
            EXPECT_EQ(written, 0u) << "taller target painted before its reset";
            cv.raster.reset();
            paintScene();
            EXPECT_EQ(marginsKept(), 0u) << "written around the target after the reset";
            EXPECT_EQ(differing(), 0u) << "after the reset";
        }
        EXPECT_GT(executor.posted, 0) << "never banded";
    }
}

// One rasteriser painting frame after frame at another factor, size, pixel
// format and row order each time, some frames clipped, some with only a few
// shapes that lie outside the clip, one with nothing to paint, each split
// over bands of which some never start, some start late and the others take
// their rows: every frame gives the pixels a new rasteriser paints on one
// thread.
TEST(PaintPaths, ARasteriserReusedAcrossFactorsAndTargetsPaintsEveryFrameAsANewOne) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    enum Scene { kRandom, kOutsideClip, kNothing };
    enum Bands { kSome, kStaggered, kPool };
    struct Frame {
        int width, height, aa, format;
        bool bottomUp, clipped;
        Scene scene;
        Bands bands;
        int workers;
        uint32_t run; // kSome: the bands that start
    };
    const Frame frames[] = {
        {200, 330, 16, 2, false, false, kRandom, kSome, 5, 0x15u},
        {180, 260, 1, 1, true, true, kRandom, kStaggered, 6, 0},
        {200, 300, 8, 0, false, true, kRandom, kSome, 7, 0x0u},
        {120, 500, 2, 2, true, false, kRandom, kPool, 0, 0},
        {200, 300, 4, 0, true, true, kOutsideClip, kSome, 3, 0x7u},
        {200, 420, 16, 1, false, true, kRandom, kStaggered, 4, 0},
        {200, 420, 16, 2, false, false, kNothing, kSome, 4, 0xfu},
        {90, 200, 1, 2, false, false, kRandom, kSome, 2, 0x2u},
        {200, 330, 4, 2, false, true, kRandom, kPool, 0, 0},
        {160, 260, 8, 2, true, false, kRandom, kSome, 6, 0x2au},
    };
    BackgroundThreadManager pool(8);
    TestPixels bitmap{5, 4, checker(5, 4)};
    Canvas cv(1, 1, 4);
    for (size_t f = 0; f < std::size(frames); ++f) {
        const Frame& fr = frames[f];
        SCOPED_TRACE(testing::Message() << "frame " << f << ", aa " << fr.aa << ", format " << fr.format);
        const SRECT clip{9, fr.width - 13, 17, fr.height - 23};
        auto target = [&](Canvas& c) {
            c.width = fr.width;
            c.height = fr.height;
            c.pixels.assign(size_t(fr.width) * size_t(fr.height), 0x80402010u);
            c.surface.pixels = reinterpret_cast<uint8_t*>(c.pixels.data());
            c.surface.rowBytes = fr.format == 0 ? fr.width * 2 : fr.width * 4;
            c.surface.width = fr.width;
            c.surface.height = fr.height;
            c.surface.format = fr.format;
            c.surface.bottomUp = fr.bottomUp;
            c.raster.attach(&c.surface, fr.clipped ? &clip : nullptr, fr.aa);
            c.raster.reset();
        };
        auto scene = [&](Canvas& c, TestPixels& bm) {
            std::mt19937 rng(uint32_t(7000 + f));
            if (fr.scene == kRandom) {
                addRandomScene(c, bm, rng);
            } else if (fr.scene == kOutsideClip) {
                // Beside, above and below the clip, and one shape inside it.
                uint8_t bg[3] = {70, 80, 90};
                c.raster.addBackground(bg, 2, nullptr, 0);
                c.add({rect(0, 30, clip.xmin, fr.height - 30)}, c.solid(200, 10, 10, 255));
                c.add({rect(clip.xmax + 0.5, 0, fr.width, fr.height)}, c.solid(10, 200, 10, 160));
                c.add({rect(20, 0, 150, clip.ymin - 0.25)}, bitmapColour(c, bm, 0x41, 4, 20, 0));
                c.add({rect(15, clip.ymax + 0.75, 170, fr.height)}, c.solid(10, 10, 200, 255));
                c.add({circle(100, 150, 40)}, c.solid(240, 200, 20, 200));
            }
        };
        Canvas one(1, 1, fr.aa);
        TestPixels own{5, 4, checker(5, 4)};
        target(one);
        one.raster.setProcessorCount(1);
        scene(one, own);
        one.raster.paintToSurface();

        target(cv);
        cv.raster.setProcessorCount(2);
        SomeBandsExecutor some(fr.workers, fr.run);
        StaggeredExecutor staggered(fr.workers, 0x5u, 0x2u);
        CountingExecutor onPool(pool);
        cv.raster.setBandExecutor(fr.bands == kSome ? static_cast<RBandExecutor*>(&some)
                                  : fr.bands == kStaggered ? static_cast<RBandExecutor*>(&staggered)
                                                           : &onPool);
        scene(cv, bitmap);
        cv.raster.paintToSurface();
        if (fr.scene != kNothing && fr.bands == kSome) {
            EXPECT_TRUE(some.released_) << "not banded";
        }
        if (fr.bands == kPool) {
            EXPECT_GT(onPool.posted, 0) << "not banded";
        }
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < one.pixels.size(); ++i)
            if (cv.pixels[i] != one.pixels[i] && !differing++) first = i;
        EXPECT_EQ(differing, 0u) << "first word " << first;
    }
}

// The claims of a region, by one participant or several at once, hand out
// each of its rows once, in chunks that start on pixel rows, are whole
// pixel rows but where the region ends, and shrink as the rows run out: no
// chunk is shorter than the least unless fewer rows were left.
TEST(PaintPaths, RegionClaimsHandOutEveryRowOnceInShrinkingPixelRowChunks) {
    struct Case {
        int32_t from, to, factor, least;
        int claimers;
    };
    const Case cases[] = {{0, 4320, 4, 16, 1},  {12, 4332, 4, 16, 8}, {3, 1003, 16, 64, 1}, {40, 41, 1, 4, 3},
                          {100, 100, 2, 8, 2},  {0, 1067, 1, 4, 5},   {8, 8 + 16 * 7 + 5, 16, 64, 4}};
    for (const Case& c : cases) {
        RRasterizer::ChunkRegion region;
        region.next.store(c.from);
        region.end = c.to;
        std::vector<std::vector<std::pair<int32_t, int32_t>>> got(size_t(c.claimers));
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < c.claimers; ++t)
            threads.emplace_back([&, t] {
                while (!go.load()) std::this_thread::yield();
                int32_t from, to;
                while (region.claim(c.factor, c.least, from, to)) got[size_t(t)].push_back({from, to});
            });
        go.store(true);
        for (std::thread& t : threads) t.join();
        std::vector<std::pair<int32_t, int32_t>> all;
        for (const auto& mine : got) {
            all.insert(all.end(), mine.begin(), mine.end());
            if (c.claimers == 1)
                for (size_t i = 1; i < mine.size(); ++i)
                    EXPECT_LE(mine[i].second - mine[i].first, mine[i - 1].second - mine[i - 1].first)
                        << "rows " << c.from << ".." << c.to << ": chunk " << i << " grew";
        }
        std::sort(all.begin(), all.end());
        int32_t at = c.from;
        for (const auto& [from, to] : all) {
            EXPECT_EQ(from, at) << "rows " << c.from << ".." << c.to << ": a gap or an overlap";
            EXPECT_GT(to, from);
            EXPECT_EQ((from - c.from) % c.factor, 0) << "chunk at " << from << " starts inside a pixel row";
            if (to != c.to) {
                EXPECT_EQ((to - from) % c.factor, 0) << "chunk at " << from << " ends inside a pixel row";
                EXPECT_GE(to - from, c.least) << "chunk at " << from;
            }
            at = to;
        }
        EXPECT_EQ(at, std::max(c.from, c.to)) << "rows " << c.from << ".." << c.to << " not all handed out";
        EXPECT_EQ(region.left(), 0) << "rows " << c.from << ".." << c.to;
        // The first chunk of a region is at most a quarter of it (or the least).
        if (c.claimers == 1 && !all.empty()) {
            const int32_t first = got[0][0].second - got[0][0].first;
            EXPECT_LE(first, std::max(c.least, (c.to - c.from) / 4 + c.factor)) << "rows " << c.from << ".." << c.to;
        }
    }
}
