// The segment rows of opaque solid fills give the pixels of the coverage-run
// rows: random polygons of opaque colours by both fill rules, every factor,
// both 32-bit formats, with and without a background, painted over existing
// pixels, split into bands, on targets down to one pixel, and long edges
// across the whole target with corners on and off the pixel and sample grid,
// fills bounded by curves, and rows with edges between many pairs of colours;
// scenes with a transparent colour keep to the run rows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "tests/render/raster/RasterTestCanvas.h"
#include "tests/render/raster/ThirdPartyBytes.h"

using namespace coreplayer;
using namespace rastertest;

namespace {

struct Case {
    int width, height, aa, format;
    bool background;
    uint32_t seed;
    bool longEdges = false; // also quadrilaterals across the whole target
    const std::vector<uint8_t>* bytes = nullptr; // vertices from these bytes, not the generator
    bool plainWalks = false; // every sub-row stepped on its own
    int translucent = 0;     // of the first paint's shapes, up to this many are transparent (all when as many)
    int shapeCount = 0;      // the first paint's shapes (0: 1 to 6)
};

class ThreadBands : public RBandExecutor {
public:
    explicit ThreadBands(int n) : threads_(size_t(n)) {}
    int acquireWorkers(int max) override { return std::min(max, int(threads_.size())); }
    void post(int i, RRasterizer* band) override { threads_[size_t(i)] = std::thread([band] { band->paintBand(); }); }
    void wait(int i) override { threads_[size_t(i)].join(); }

private:
    std::vector<std::thread> threads_;
};

// Two paints: a scene (over a background or the canvas' pixels), then more
// shapes over its result. transparent: one colour of the second paint is not opaque.
std::vector<uint32_t> paint(const Case& k, bool segments, int bands, bool transparent = false, int* segmentRows = nullptr,
                            int* wholeRowSteps = nullptr, int* firstSegmentRows = nullptr) {
    setSolidSegmentRows(segments);
    Canvas cv(k.width, k.height, k.aa, 0x80306090u);
    cv.surface.format = k.format;
    cv.raster.attach(&cv.surface, nullptr, k.aa);
    cv.raster.reset();
    cv.raster.plainWalks = k.plainWalks;
    ThreadBands exec(bands);
    if (bands) {
        cv.raster.setBandExecutor(&exec);
        cv.raster.setProcessorCount(1);
    }
    std::mt19937 rng(k.seed);
    size_t next = 0;
    auto coord = [&](double limit) {
        if (k.bytes && !k.bytes->empty()) {
            // Two bytes of the data, spread over the target and a margin.
            const auto& b = *k.bytes;
            uint32_t v = uint32_t(b[next % b.size()]) | uint32_t(b[(next + 1) % b.size()]) << 8;
            next += 2;
            return -3 + (limit + 6) * v / 65535.0;
        }
        return std::uniform_real_distribution<double>(-3, limit + 3)(rng);
    };
    int transparentLeft = k.translucent;
    auto shapes = [&](int count, bool lastTransparent) {
        for (int i = 0; i < count; ++i) {
            std::vector<Polygon> polys;
            int contours = 1 + int(rng() % 3);
            for (int c = 0; c < contours; ++c) {
                Polygon p;
                if (k.longEdges && rng() % 2 == 0) {
                    // Long, nearly straight-down edges: rows whose sub-rows all
                    // cross the same colours. Corners on whole pixels, on sample
                    // rows or anywhere.
                    int snap = int(rng() % 3);
                    auto at = [&](double lo, double hi) {
                        double v = std::uniform_real_distribution<double>(lo, hi)(rng);
                        return snap == 0 ? std::round(v) : snap == 1 ? std::round(v * k.aa) / k.aa : v;
                    };
                    double w = k.width, h = k.height;
                    p = {{at(-3, w * 0.3), at(-3, h * 0.2)}, {at(w * 0.7, w + 3), at(-3, h * 0.3)},
                         {at(w * 0.6, w + 3), at(h * 0.7, h + 3)}, {at(-3, w * 0.4), at(h * 0.8, h + 3)}};
                } else if (rng() % 4 == 0) {
                    // Pixel-aligned rectangles reach the aligned rows too.
                    double x0 = double(rng() % (k.width + 1)), y0 = double(rng() % (k.height + 1));
                    double x1 = x0 + 1 + double(rng() % (k.width + 1)), y1 = y0 + 1 + double(rng() % (k.height + 1));
                    p = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
                } else {
                    int n = 3 + int(rng() % 10);
                    for (int v = 0; v < n; ++v) p.push_back({coord(k.width), coord(k.height)});
                }
                polys.push_back(p);
            }
            int alpha = lastTransparent && i == count - 1 ? 128 : 255;
            if (transparentLeft > 0 && (k.translucent >= count || rng() % 2 == 0)) {
                --transparentLeft;
                alpha = int(rng() % 255); // 0 (invisible) .. 254
            }
            RColor* c = cv.solid(int(rng() % 256), int(rng() % 256), int(rng() % 256), alpha);
            cv.add(polys, c, uint8_t(1 + rng() % 2));
        }
    };
    if (k.background) {
        uint8_t bg[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        cv.raster.addBackground(bg, 2, nullptr, 0);
    }
    shapes(k.shapeCount ? k.shapeCount : 1 + int(rng() % 6), false);
    cv.raster.paintToSurface();
    if (firstSegmentRows) *firstSegmentRows = cv.raster.segmentRowCount;
    transparentLeft = 0;
    shapes(1 + int(rng() % 4), transparent);
    cv.raster.paintToSurface();
    if (segmentRows) *segmentRows = cv.raster.segmentRowCount;
    if (wholeRowSteps) *wholeRowSteps = cv.raster.wholeRowStepCount;
    setSolidSegmentRows(true);
    return cv.pixels;
}

TEST(FastSolidSegments, SegmentRowsMatchTheRunRows) {
    std::vector<Case> cases;
    uint32_t seed = 1;
    for (int aa : {2, 4, 8, 16})
        for (int format : {1, 2})
            for (bool background : {false, true})
                for (auto [w, h] : {std::pair{1, 1}, {1, 9}, {9, 1}, {37, 23}, {128, 64}, {201, 97}})
                    cases.push_back({w, h, aa, format, background, seed++});
    int segmentRows = 0;
    paint(Case{201, 97, 4, 1, true, 7}, true, 0, false, &segmentRows);
    EXPECT_GT(segmentRows, 0);
    for (const Case& k : cases)
        for (int bands : {0, 3}) {
            auto plain = paint(k, false, bands);
            ASSERT_EQ(paint(k, true, bands), plain) << k.width << "x" << k.height << " aa " << k.aa << " format "
                                                    << k.format << " background " << k.background << " seed " << k.seed
                                                    << " bands " << bands;
        }
}

TEST(FastSolidSegments, LongEdgesMatchTheRunRows) {
    // Most rows of such scenes are painted from the boundaries of one flush
    // list; rows where boundaries crowd into shared pixels are not.
    uint32_t seed = 300;
    for (int aa : {2, 4, 8, 16})
        for (int format : {1, 2})
            for (bool background : {false, true})
                for (auto [w, h] : {std::pair{40, 90}, {211, 150}, {300, 31}})
                    for (int bands : {0, 3}) {
                        Case k{w, h, aa, format, background, seed++, true};
                        ASSERT_EQ(paint(k, true, bands), paint(k, false, bands))
                            << w << "x" << h << " aa " << aa << " format " << format << " background " << background
                            << " seed " << k.seed << " bands " << bands;
                    }
}

TEST(FastSolidSegments, WholeRowSteppingMatchesSubRowStepping) {
    // Rows whose straight edges are stepped over all their sub-rows at once
    // against every sub-row stepped on its own: long edges (most rows of one
    // flush list), edges that start, end or cross inside a pixel row, and
    // random polygons, every factor, both formats, with and without bands.
    uint32_t seed = 900;
    int whole = 0;
    for (int aa : {2, 4, 8, 16})
        for (int format : {1, 2})
            for (bool longEdges : {true, false})
                for (auto [w, h] : {std::pair{3, 40}, {97, 61}, {211, 150}})
                    for (int bands : {0, 3}) {
                        Case k{w, h, aa, format, seed % 2 == 0, seed, longEdges};
                        ++seed;
                        int steps = 0;
                        const auto fast = paint(k, true, bands, false, nullptr, bands ? nullptr : &steps);
                        whole += steps;
                        k.plainWalks = true;
                        int plainSteps = 0;
                        ASSERT_EQ(fast, paint(k, true, bands, false, nullptr, bands ? nullptr : &plainSteps))
                            << w << "x" << h << " aa " << aa << " format " << format << " long " << longEdges << " seed "
                            << k.seed << " bands " << bands;
                        EXPECT_EQ(plainSteps, 0);
                    }
    EXPECT_GT(whole, 0);
}

TEST(FastSolidSegments, ThirdPartyBytesAsPolygons) {
    // The corpus movies' bytes as polygon vertices.
    const auto movies = thirdPartyMovies();
    if (movies.empty()) GTEST_SKIP() << "no third-party corpus beside the checkout";
    uint32_t seed = 700;
    for (size_t m = 0; m < movies.size(); ++m)
        for (int aa : {4, 16})
            for (bool background : {false, true}) {
                Case k{157, 89, aa, 2, background, seed++};
                k.bytes = &movies[m];
                ASSERT_EQ(paint(k, true, 0), paint(k, false, 0)) << "movie " << m << " aa " << aa << " background " << background;
            }
}

TEST(FastSolidSegments, TransparentColoursOverTheBackgroundMatchTheRunRows) {
    // Transparent solids (alpha 0 to 254) among opaque ones over the opaque
    // background: each stack is shown as its composition over its first
    // opaque colour. Without the background, or with more transparent
    // colours than a stack may fold, the scene keeps to the run rows.
    struct Scene {
        bool background;
        int translucent, shapeCount;
        int segments; // the first paint goes through segment rows: 1 yes, 0 no, -1 by what reaches the buckets
    };
    const Scene scenes[] = {{true, 3, 6, 1}, {true, 8, 12, 1}, {false, 6, 6, 0}, {true, 12, 12, -1}};
    uint32_t seed = 1300;
    for (const Scene& sc : scenes)
        for (int aa : {2, 4, 8, 16})
            for (int format : {1, 2})
                for (bool longEdges : {false, true})
                    for (auto [w, h] : {std::pair{1, 1}, {37, 23}, {211, 150}})
                        for (int bands : {0, 3}) {
                            Case k{w, h, aa, format, sc.background, seed++, longEdges};
                            k.translucent = sc.translucent;
                            k.shapeCount = sc.shapeCount;
                            int segmentRows = 0;
                            const auto fast = paint(k, true, bands, false, nullptr, nullptr, bands ? nullptr : &segmentRows);
                            ASSERT_EQ(fast, paint(k, false, bands))
                                << w << "x" << h << " aa " << aa << " format " << format << " long " << longEdges
                                << " background " << sc.background << " translucent " << sc.translucent << " seed "
                                << k.seed << " bands " << bands;
                            if (!bands && w > 1 && sc.segments >= 0) {
                                EXPECT_EQ(segmentRows > 0, sc.segments == 1) << "seed " << k.seed;
                            }
                        }
}

TEST(FastSolidSegments, TransparentColoursKeepToTheRunRows) {
    for (uint32_t seed = 100; seed < 120; ++seed) {
        Case k{83, 41, 4, 2, seed % 2 == 0, seed};
        ASSERT_EQ(paint(k, true, 0, true), paint(k, false, 0, true)) << "seed " << seed;
    }
}

// A canvas of the given 32-bit format, painted in bands by threads when bands > 0.
void prepare(Canvas& cv, int format, ThreadBands& exec, int bands) {
    cv.surface.format = format;
    cv.raster.attach(&cv.surface, nullptr, cv.raster.aaFactor);
    cv.raster.reset();
    if (bands) {
        cv.raster.setBandExecutor(&exec);
        cv.raster.setProcessorCount(1);
    }
}

// Leaning stripes of many opaque colours side by side, so one row has
// boundaries between more pairs of colours than the paint keeps the edge
// pixels of; then the same colour records, recoloured, over the result.
std::vector<uint32_t> stripes(int aa, int format, int bands, int count, bool segments, int* wholeRowSteps) {
    setSolidSegmentRows(segments);
    const int w = 8 * count + 20, h = 67;
    Canvas cv(w, h, aa, 0x80306090u);
    ThreadBands exec(bands);
    prepare(cv, format, exec, bands);
    std::mt19937 rng(uint32_t(aa * 100 + format * 10 + count));
    std::vector<RColor*> colours;
    for (int i = 0; i < count; ++i) colours.push_back(cv.solid(int(rng() % 256), int(rng() % 256), int(rng() % 256), 255));
    auto scene = [&](double lean) {
        for (int i = 0; i < count; ++i) {
            // Stripes 8 pixels apart, some 9 wide (overlapping the next), at
            // sample and off-sample corners.
            const double x0 = 3 + 8 * i + (rng() % 3) * 0.37, width = 7.5 + (rng() % 2) * 1.6;
            cv.add({{{x0, -1.3}, {x0 + width, -1.3}, {x0 + width + lean, h + 1.7}, {x0 + lean, h + 1.7}}}, colours[size_t(i)]);
        }
    };
    uint8_t bg[3] = {250, 240, 230};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    scene(5.3);
    cv.raster.paintToSurface();
    for (RColor* c : colours) {
        c->setSolid(nullptr, int(rng() % 256), int(rng() % 256), int(rng() % 256), 255);
        c->buildCache();
    }
    scene(-3.1);
    cv.raster.paintToSurface();
    if (wholeRowSteps) *wholeRowSteps = cv.raster.wholeRowStepCount;
    setSolidSegmentRows(true);
    return cv.pixels;
}

TEST(FastSolidSegments, EdgePixelsOfManyColourPairsAndRecolouredFills) {
    for (int count : {3, 40})
        for (int aa : {2, 4, 8})
            for (int format : {1, 2})
                for (int bands : {0, 3}) {
                    int whole = 0;
                    const auto fast = stripes(aa, format, bands, count, true, bands ? nullptr : &whole);
                    ASSERT_EQ(fast, stripes(aa, format, bands, count, false, nullptr))
                        << count << " colours aa " << aa << " format " << format << " bands " << bands;
                    if (!bands) {
                        EXPECT_GT(whole, 0) << count << " colours aa " << aa;
                    }
                }
}

// Lenses bounded by two quadratic curves each, of random opaque colours,
// overlapping over a background: rows whose sub-rows replay one flush list
// while the curves' crossings move by forward differences.
std::vector<uint32_t> lenses(int aa, int format, int bands, uint32_t seed, bool segments, int* segmentRows) {
    setSolidSegmentRows(segments);
    const int w = 131, h = 90;
    Canvas cv(w, h, aa, 0x80306090u);
    ThreadBands exec(bands);
    prepare(cv, format, exec, bands);
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    uint8_t bg[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    cv.raster.addBackground(bg, 2, nullptr, 0);
    auto curve = [&](REdge* next, RColor* c, double x1, double y1, double cx, double x2, double y2) {
        cv.store.push_back(std::make_unique<REdge>());
        REdge* e = cv.store.back().get();
        e->x1 = int32_t(std::lround(x1 * aa)), e->y1 = int32_t(std::lround(y1 * aa));
        e->x2 = int32_t(std::lround(x2 * aa)), e->y2 = int32_t(std::lround(y2 * aa));
        e->cx = int32_t(std::lround(cx * aa)), e->cy = (e->y1 + e->y2) / 2; // monotonic in y
        e->isLine = 0;
        e->fillRule = 1;
        e->colour1 = c;
        e->next = next;
        return e;
    };
    for (int i = 0; i < 12; ++i) {
        // At most 30 pixels tall, so that no curve is taller than the
        // forward differences step at factor 8.
        const double y0 = uniform(-4, h - 2), y1 = y0 + uniform(2, 30);
        const double xl = uniform(-4, w), xr = xl + uniform(1, 50), bulge = uniform(-25, 25);
        RColor* c = cv.solid(int(rng() % 256), int(rng() % 256), int(rng() % 256), 255);
        REdge* left = curve(nullptr, c, xl, y0, xl - bulge, xl + uniform(-6, 6), y1);
        REdge* right = curve(left, c, xr, y0, xr + bulge, xr + uniform(-6, 6), y1);
        cv.raster.addShape(right, c, nullptr);
    }
    cv.raster.paintToSurface();
    if (segmentRows) *segmentRows = cv.raster.segmentRowCount;
    setSolidSegmentRows(true);
    return cv.pixels;
}

TEST(FastSolidSegments, CurvedFillsMatchTheRunRows) {
    uint32_t seed = 1700;
    int segmentRows = 0;
    for (int aa : {2, 4, 8})
        for (int format : {1, 2})
            for (int bands : {0, 3})
                for (int scene = 0; scene < 4; ++scene, ++seed) {
                    int rows = 0;
                    const auto fast = lenses(aa, format, bands, seed, true, bands ? nullptr : &rows);
                    segmentRows += rows;
                    ASSERT_EQ(fast, lenses(aa, format, bands, seed, false, nullptr))
                        << "aa " << aa << " format " << format << " bands " << bands << " seed " << seed;
                }
    EXPECT_GT(segmentRows, 0);
}

} // namespace

namespace {

// Busy scenes: dozens of opaque fills (more colours than the paint keeps
// edge pixels of) of every kind at once: small and large polygons, slivers
// nearly level and nearly upright, shapes meeting at one corner pixel,
// edges far past every side of the target (up to 2^24 samples away),
// curves short and tall (taller than a curve edge may be: drawn as lines);
// a second paint over the first.
std::vector<uint32_t> busy(int w, int h, int aa, int format, int bands, uint32_t seed, bool segments, int* segmentRows) {
    setSolidSegmentRows(segments);
    Canvas cv(w, h, aa, 0x80306090u);
    ThreadBands exec(bands);
    prepare(cv, format, exec, bands);
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto x = [&] { return uniform(-3, w + 3); };
    auto y = [&] { return uniform(-3, h + 3); };
    const double far = double(1 << 24) / aa;
    auto curve = [&](REdge* next, RColor* c, double x1, double y1, double cx, double x2, double y2) {
        cv.store.push_back(std::make_unique<REdge>());
        REdge* e = cv.store.back().get();
        e->x1 = int32_t(std::lround(x1 * aa)), e->y1 = int32_t(std::lround(y1 * aa));
        e->x2 = int32_t(std::lround(x2 * aa)), e->y2 = int32_t(std::lround(y2 * aa));
        e->cx = int32_t(std::lround(cx * aa)), e->cy = (e->y1 + e->y2) / 2;
        e->isLine = 0;
        e->fillRule = 1;
        e->colour1 = c;
        e->next = next;
        return e;
    };
    uint8_t bg[3] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
    if (rng() % 2)
        cv.raster.addBackground(bg, 2, nullptr, 0);
    auto scene = [&](int count) {
        for (int i = 0; i < count; ++i) {
            RColor* c = cv.solid(int(rng() % 256), int(rng() % 256), int(rng() % 256), 255);
            const uint8_t rule = uint8_t(1 + rng() % 2);
            const double px = std::floor(x()), py = std::floor(y());
            switch (rng() % 8) {
            case 0: { // small
                const double cx = x(), cy = y();
                cv.add({{{cx, cy}, {cx + uniform(0.1, 3), cy + uniform(-1, 1)}, {cx + uniform(-1, 2), cy + uniform(0.1, 3)}}}, c, rule);
                break;
            }
            case 1: // nearly level sliver across the target
                cv.add({{{-5, py}, {w + 5.0, py + uniform(0.05, 2)}, {w + 5.0, py + uniform(2, 4)}, {-5, py + uniform(0.1, 1)}}}, c, rule);
                break;
            case 2: // nearly upright sliver
                cv.add({{{px, -5}, {px + uniform(0.1, 2), -5}, {px + uniform(0.1, 3), h + 5.0}, {px + uniform(-1, 0.5), h + 5.0}}}, c, rule);
                break;
            case 3: // two triangles meeting at one corner pixel
                cv.add({{{px, py}, {px - uniform(1, 9), py - uniform(1, 9)}, {px + uniform(1, 9), py - uniform(1, 9)}},
                        {{px, py}, {px + uniform(1, 9), py + uniform(1, 9)}, {px - uniform(1, 9), py + uniform(1, 9)}}},
                       c, rule);
                break;
            case 4: { // far past the sides
                const double s = rng() % 2 ? far : 40.0;
                cv.add({{{-s, uniform(-s, h + s)}, {w + s, uniform(-s, h + s)}, {x(), h + s}, {x(), -s}}}, c, rule);
                break;
            }
            case 5: { // a lens of two curves, short or tall
                const double y0 = y(), y1 = y0 + (rng() % 3 ? uniform(1, 30) : uniform(30, 3.0 * h));
                const double xl = x(), xr = xl + uniform(1, 60), bulge = uniform(-40, 40);
                REdge* left = curve(nullptr, c, xl, y0, xl - bulge, xl + uniform(-6, 6), y1);
                REdge* right = curve(left, c, xr, y0, xr + bulge, xr + uniform(-6, 6), y1);
                cv.raster.addShape(right, c, nullptr);
                break;
            }
            case 6: { // pixel-aligned rectangle
                const double x1 = px + 1 + double(rng() % (w + 1)), y1 = py + 1 + double(rng() % (h + 1));
                cv.add({{{px, py}, {x1, py}, {x1, y1}, {px, y1}}}, c, rule);
                break;
            }
            default: { // large random polygon
                Polygon p;
                for (int v = 3 + int(rng() % 12); v > 0; --v)
                    p.push_back({x(), y()});
                cv.add({p}, c, rule);
                break;
            }
            }
        }
    };
    scene(20 + int(rng() % 40));
    cv.raster.paintToSurface();
    scene(5 + int(rng() % 20));
    cv.raster.paintToSurface();
    if (segmentRows)
        *segmentRows = cv.raster.segmentRowCount;
    setSolidSegmentRows(true);
    return cv.pixels;
}

TEST(FastSolidSegments, BusyScenesMatchTheRunRows) {
    uint32_t seed = 5000;
    int segmentRows = 0;
    for (int aa : {1, 2, 4, 8, 16})
        for (int format : {1, 2})
            for (int bands : {0, 3, 8})
                for (auto [w, h] : {std::pair{64, 48}, {257, 131}})
                    for (int scene = 0; scene < 3; ++scene, ++seed) {
                        int rows = 0;
                        const auto fast = busy(w, h, aa, format, bands, seed, true, bands ? nullptr : &rows);
                        segmentRows += rows;
                        ASSERT_EQ(fast, busy(w, h, aa, format, bands, seed, false, nullptr))
                            << w << "x" << h << " aa " << aa << " format " << format << " bands " << bands << " seed " << seed;
                    }
    EXPECT_GT(segmentRows, 0);
}

} // namespace
