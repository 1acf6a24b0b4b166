// Fill rate at 1920 x 1080 of each fill kind, the rasteriser (factor 4, one
// band) beside cairo drawing the same slanted quadrilateral in the same run;
// band scaling of the rasteriser over 1..all cores, and one thread beside
// eight in the same run; allocations per frame after warm-up. The targets
// come from the pixel memory the player's stage and bitmaps come from; cairo
// also on its own surface. What the bare stores of such a target cost (the
// C library's word fill, a string store, streaming stores; heap or pixel
// memory; alone or followed by a read of the whole target) beside them, and
// how those stores scale when split over the pool as the bands are.
#include <benchmark/benchmark.h>

#include "bench/CountingAllocator.h"
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include <emmintrin.h>
#include <time.h>
#include <cwchar>

#include "gc/GCHeap.h"
#include "platform/base/PixelMemory.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/raster/PoolBandExecutor.h"
#include "render/raster/RRasterizer.h"

using namespace coreplayer;

using benchalloc::allocations;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTex = 256;
const double kQuad[4][2] = {{10.3, 3.1}, {1900.7, 40.2}, {1880.2, 1070.6}, {30.9, 1050.4}};
enum Kind { kSolid, kTransparent, kLinear, kRadial, kBitmapNearest, kBitmapSmooth, kBitmapNearestRotated, kBitmapSmoothRotated };
constexpr int kLastKind = kBitmapSmoothRotated;
bool smoothed(Kind k) { return k == kBitmapSmooth || k == kBitmapSmoothRotated; }
bool rotated(Kind k) { return k == kBitmapNearestRotated || k == kBitmapSmoothRotated; }
// The rotated fills: 1.7 device pixels per texel, turned by 30 degrees.
const double kTurn = 30 * 3.14159265358979323846 / 180;
const uint32_t kStopColours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};

std::vector<uint32_t> texture() {
    std::vector<uint32_t> t(size_t(kTex) * kTex);
    for (int y = 0; y < kTex; ++y)
        for (int x = 0; x < kTex; ++x) t[size_t(y) * kTex + x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t(x ^ y);
    return t;
}

class Texture : public RFillBitmap {
public:
    Texture() : pixels_(texture()) {
        bm_.format = SamplerBitmap::kArgb;
        bm_.width = bm_.height = kTex;
        bm_.rowBytes = kTex * 4;
        bm_.pixels = reinterpret_cast<const uint8_t*>(pixels_.data());
    }
    bool hasAlpha() const override { return false; }
    bool canSupplyPixels() const override { return true; }
    const SamplerBitmap* lockPixels() override { return &bm_; }

private:
    std::vector<uint32_t> pixels_;
    SamplerBitmap bm_;
};

// A 1920 x 1080 target of the player's pixel memory, cleared.
PixelMemory target() {
    PixelMemory m;
    if (!m.allocate(size_t(kWidth) * kHeight * 4)) throw std::bad_alloc();
    return m;
}

bool samePicture(const PixelMemory& a, const PixelMemory& b) {
    return std::memcmp(a.data(), b.data(), size_t(kWidth) * kHeight * 4) == 0;
}

struct Ours {
    explicit Ours(Kind kind) : pixels(target()), raster(4), colour(&raster) {
        surface.pixels = pixels.data();
        surface.rowBytes = kWidth * 4;
        surface.width = kWidth;
        surface.height = kHeight;
        surface.format = 1;
        raster.attach(&surface, nullptr, 4);
        raster.reset();
        if (kind == kSolid || kind == kTransparent) {
            colour.setSolid(nullptr, 200, 40, 90, kind == kSolid ? 255 : 128);
        } else if (kind == kLinear || kind == kRadial) {
            colour.setKind(RColor::kGradient);
            RGradientFill* f = colour.gradientFill();
            f->type = kind == kLinear ? 0x10 : 0x12;
            f->gradient.stopCount = 3;
            f->gradient.stopRatios[0] = 0, f->gradient.stopRatios[1] = 128, f->gradient.stopRatios[2] = 255;
            for (int i = 0; i < 3; ++i) f->gradient.stopColours[i] = kStopColours[i];
            MATRIX& m = f->deviceToGradient;
            MATRIX::setIdentity(m, false);
            m.mode = 2;
            // Centred on the target, radius (or half length) 500 pixels.
            m.a = m.d = (kind == kLinear ? (1 << 31) / 1000 : (1 << 30) / 500);
            m.tx = kind == kLinear ? -int32_t((int64_t(960) << 23) / 1000) : -int32_t((int64_t(960) << 22) / 500);
            m.ty = kind == kLinear ? 0 : -int32_t((int64_t(540) << 22) / 500);
        } else {
            colour.setKind(RColor::kBitmap);
            RBitmapFill* f = colour.bitmapFill();
            f->bitmap = &texture;
            f->fillType = smoothed(kind) ? 0x40 : 0x42;
            ColorTransform::setIdentity(f->colorTransform);
            // 1.7 device pixels per texel.
            f->deviceToBitmap = MATRIX{int32_t(65536 / 1.7), 0, 0, int32_t(65536 / 1.7), 0, 0, 2};
            if (rotated(kind)) {
                const int32_t c = int32_t(std::lround(std::cos(kTurn) / 1.7 * 65536)), s = int32_t(std::lround(std::sin(kTurn) / 1.7 * 65536));
                f->deviceToBitmap = MATRIX{c, -s, s, c, 0, 0, 2};
            }
        }
        colour.buildCache();
        for (int i = 0; i < 4; ++i) {
            const double* a = kQuad[i];
            const double* b = kQuad[(i + 1) % 4];
            REdge& e = edges[i];
            e.x1 = int32_t(std::lround(a[0] * 4)), e.y1 = int32_t(std::lround(a[1] * 4));
            e.x2 = int32_t(std::lround(b[0] * 4)), e.y2 = int32_t(std::lround(b[1] * 4));
            if (e.y1 > e.y2) std::swap(e.x1, e.x2), std::swap(e.y1, e.y2);
            e.isLine = 1, e.fillRule = 1, e.colour1 = &colour, e.next = i < 3 ? &edges[i + 1] : nullptr;
        }
    }
    void frame() {
        uint8_t bg[3] = {255, 255, 255};
        raster.addBackground(bg, 2, nullptr, 0);
        raster.addShape(edges, &colour, nullptr);
        raster.paintToSurface();
    }
    PixelMemory pixels;
    RSurface surface;
    RRasterizer raster;
    Texture texture;
    RColor colour;
    REdge edges[4];
};

// Where cairo draws: a heap vector, the player's pixel memory, or a surface
// cairo allocates itself.
enum CairoTarget { kCairoVector, kCairoPixelMemory, kCairoOwn };

struct Cairo {
    explicit Cairo(Kind kind, CairoTarget where = kCairoVector) : tex(texture()) {
        if (where == kCairoOwn) {
            surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
        } else {
            unsigned char* data;
            if (where == kCairoPixelMemory) {
                memory = target();
                data = memory.data();
            } else {
                pixels.assign(size_t(kWidth) * kHeight, 0);
                data = reinterpret_cast<unsigned char*>(pixels.data());
            }
            surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, kWidth, kHeight, kWidth * 4);
        }
        cr = cairo_create(surface);
        if (kind == kSolid || kind == kTransparent) {
            pattern = cairo_pattern_create_rgba(90 / 255.0, 40 / 255.0, 200 / 255.0, kind == kSolid ? 1.0 : 0.5);
        } else if (kind == kLinear || kind == kRadial) {
            pattern = kind == kLinear ? cairo_pattern_create_linear(460, 0, 1460, 0)
                                      : cairo_pattern_create_radial(960, 540, 0, 960, 540, 500);
            const double at[3] = {0, 128 / 255.0, 1};
            for (int i = 0; i < 3; ++i)
                cairo_pattern_add_color_stop_rgb(pattern, at[i], (kStopColours[i] >> 16 & 255) / 255.0,
                                                 (kStopColours[i] >> 8 & 255) / 255.0, (kStopColours[i] & 255) / 255.0);
        } else {
            image = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(tex.data()), CAIRO_FORMAT_ARGB32,
                                                        kTex, kTex, kTex * 4);
            pattern = cairo_pattern_create_for_surface(image);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, 1 / 1.7, 1 / 1.7);
            if (rotated(kind)) cairo_matrix_rotate(&m, -kTurn);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_pattern_set_filter(pattern, smoothed(kind) ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        }
    }
    ~Cairo() {
        cairo_pattern_destroy(pattern);
        if (image) cairo_surface_destroy(image);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void frame() {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, kQuad[0][0], kQuad[0][1]);
        for (int i = 1; i < 4; ++i) cairo_line_to(cr, kQuad[i][0], kQuad[i][1]);
        cairo_close_path(cr);
        cairo_set_source(cr, pattern);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_surface_flush(surface);
    }
    std::vector<uint32_t> pixels, tex;
    PixelMemory memory;
    cairo_surface_t* surface;
    cairo_surface_t* image = nullptr;
    cairo_t* cr;
    cairo_pattern_t* pattern = nullptr;
};

// CPU time of every thread of the process: beside the wall time of a banded
// paint it shows the work the bands add (or the time a loaded machine took
// from them), so scaling can be judged apart from the machine's other load.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

template <typename Painter>
void run(benchmark::State& state, Painter& p) {
    for (int i = 0; i < 3; ++i) p.frame(); // warm up allocators, pools and caches
    long before = allocations.load(), frames = 0;
    double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        p.frame();
        ++frames;
    }
    state.counters["cpu_ms_per_frame"] = (processCpuSeconds() - cpuBefore) * 1e3 / double(frames ? frames : 1);
    state.counters["allocs_per_frame"] = double(allocations.load() - before) / double(frames ? frames : 1);
    state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(frames) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Ours(benchmark::State& state) {
    Ours o(Kind(state.range(0)));
    run(state, o);
}

// The opaque solid fill through the coverage-run rows its segment rows stand for.
void BM_OursRunRows(benchmark::State& state) {
    setSolidSegmentRows(false);
    Ours o(kSolid);
    run(state, o);
    setSolidSegmentRows(true);
}

// The transparent solid fill (over the background) through the coverage-run
// rows, as it was painted before its stacks were shown as segment rows.
void BM_OursTransparentRunRows(benchmark::State& state) {
    setSolidSegmentRows(false);
    Ours o(kTransparent);
    run(state, o);
    setSolidSegmentRows(true);
}

void BM_Cairo(benchmark::State& state) {
    Cairo c(Kind(state.range(0)));
    run(state, c);
}

// Cairo on the player's pixel memory and on a surface of its own making.
void BM_CairoPixelMemory(benchmark::State& state) {
    Cairo c(Kind(state.range(0)), kCairoPixelMemory);
    run(state, c);
}

void BM_CairoOwnSurface(benchmark::State& state) {
    Cairo c(Kind(state.range(0)), kCairoOwn);
    run(state, c);
}

// The bare stores of a frame: every row of the target filled with one word.
// store: 0 the C library's word fill, 1 a string store, 2 streaming (non-
// temporal) 16-byte stores and a fence; memory: 0 heap, 1 pixel memory;
// read: 1 the whole target read after the fill (as the present reads it).
void BM_StoreRows(benchmark::State& state) {
    const int store = int(state.range(0));
    std::vector<uint32_t> heap;
    PixelMemory memory;
    uint32_t* base;
    if (state.range(1)) {
        memory = target();
        base = memory.words();
    } else {
        heap.assign(size_t(kWidth) * kHeight, 0);
        base = heap.data();
    }
    uint32_t word = 0xFFC8285Au;
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* row = base + size_t(y) * kWidth;
            if (store == 0) {
                std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(word), kWidth);
            } else if (store == 1) {
                size_t n = kWidth;
                asm volatile("rep stosl" : "+D"(row), "+c"(n) : "a"(word) : "memory");
            } else {
                int x = 0;
                for (; x < kWidth && (reinterpret_cast<uintptr_t>(row + x) & 15); ++x) row[x] = word;
                const __m128i v = _mm_set1_epi32(int(word));
                for (; x + 4 <= kWidth; x += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(row + x), v);
                for (; x < kWidth; ++x) row[x] = word;
            }
        }
        if (store == 2) _mm_sfence();
        if (state.range(2))
            for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) sum += base[i];
        benchmark::DoNotOptimize(sum);
        benchmark::ClobberMemory();
        word ^= 1;
    }
    state.counters["mapped"] = memory.mapped();
}

// Band scaling: the calling thread plus up to threads - 1 pool workers.
void BM_OursBands(benchmark::State& state) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    int threads = int(state.range(1));
    BackgroundThreadManager pool(threads);
    PoolBandExecutor executor(pool);
    Ours o(Kind(state.range(0)));
    o.raster.setProcessorCount(threads);
    if (threads > 1) o.raster.setBandExecutor(&executor);
    const uint32_t wakeups = pool.wakeups();
    run(state, o);
    // Parked workers woken per frame (the warm-up frames included).
    state.counters["wakeups"] = double(pool.wakeups() - wakeups) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// One thread and `threads` side by side: blocks of frames alternate between
// a frame made by one thread alone and one split over the pool, so that the
// load of a shared machine falls on both alike, while the frames of a block
// follow each other as an animation's do. A block lasts at least kBlockMs
// (and kBlockFrames frames): the first split frames after the single-thread
// block run slower for a few milliseconds while the workers' processors come
// back from idle (up to twice the steady time in the first frame here), and
// blocks of eight frames mixed those with the steady ones. Reports the
// median frame time of each side over all its frames and their ratio, and
// apart from it the ratio for the first split frame of each block (after the
// workers parked); fails with `differs` when samePictures() answers false.
template <class OneFrame, class SplitFrame, class SamePictures>
void bandScaling(benchmark::State& state, BackgroundThreadManager& pool, OneFrame&& oneFrame,
                 SplitFrame&& splitFrame, SamePictures&& samePictures, const char* differs) {
    for (int i = 0; i < 3; ++i) oneFrame(), splitFrame();
    const uint32_t wakeups = pool.wakeups();
    using Clock = std::chrono::steady_clock;
    constexpr int kBlockFrames = 8;
    constexpr double kBlockMs = 20;
    std::vector<double> oneMs, bandedMs, firstBandedMs;
    auto timed = [](auto& frame, std::vector<double>& into, std::vector<double>* first) {
        double spent = 0;
        for (int i = 0; i < kBlockFrames || spent < kBlockMs; ++i) {
            const auto t0 = Clock::now();
            frame();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            into.push_back(ms);
            if (first && i == 0) first->push_back(ms);
            spent += ms;
        }
    };
    for (auto _ : state) {
        timed(oneFrame, oneMs, nullptr);
        timed(splitFrame, bandedMs, &firstBandedMs);
    }
    if (!samePictures()) {
        state.SkipWithError(differs);
        return;
    }
    auto median = [](std::vector<double>& v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    const double a = median(oneMs), b = median(bandedMs), first = median(firstBandedMs);
    state.counters["one_ms"] = a;
    // The split frame's time (eight participants in the benchmarks below).
    state.counters["banded_ms"] = b;
    state.counters["speedup"] = b > 0 ? a / b : 0;
    state.counters["first_speedup"] = first > 0 ? a / first : 0;
    state.counters["frames"] = double(bandedMs.size());
    // Workers found parked at a post, per split frame: about threads - 1
    // over the block's length when only a block's first frame finds them
    // parked (after the single-thread frames), more when they park between
    // the frames of a block.
    state.counters["wakeups"] = double(pool.wakeups() - wakeups) / double(std::max<size_t>(1, bandedMs.size()));
}

void BM_OursBandScaling(benchmark::State& state) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    const int threads = int(state.range(1));
    BackgroundThreadManager pool(threads);
    PoolBandExecutor executor(pool);
    Ours one(Kind(state.range(0))), banded(Kind(state.range(0)));
    one.raster.setProcessorCount(1);
    banded.raster.setProcessorCount(threads);
    banded.raster.setBandExecutor(&executor);
    // Runs of chunks begun and, of those, the runs begun on another's
    // region, per participant and split frame.
    double runs = 0, steals = 0, slots = 0;
    bandScaling(
        state, pool, [&] { one.frame(); },
        [&] {
            banded.frame();
            const RRasterizer::BandCounts c = banded.raster.lastBandCounts();
            runs += c.runs, steals += c.steals, slots += c.participants;
        },
        [&] { return samePicture(one.pixels, banded.pixels); },
        "the banded picture differs from the single-thread one");
    state.counters["runs"] = slots > 0 ? runs / slots : 0;
    state.counters["steals"] = slots > 0 ? steals / slots : 0;
}

// The word fill of rows [from, to) of a target, as a pool task.
struct StoreRegion final : WorkerTask {
    uint32_t* base = nullptr;
    uint32_t word = 0;
    int from = 0, to = 0;
    // 0: the word fill of each row; otherwise that many steps of a
    // register-only generator a row, whose last value goes into the row's
    // first word (arithmetic without memory traffic).
    int steps = 0;
    void run() override {
        for (int y = from; y < to; ++y) {
            uint32_t* row = base + size_t(y) * kWidth;
            if (steps == 0) {
                std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(word), kWidth);
                continue;
            }
            uint64_t x = word ^ (uint64_t(y) << 32 | 1u);
            for (int i = 0; i < steps; ++i) x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            row[0] = uint32_t(x);
        }
    }
};

// The ceiling of the solid fills' band scaling: a frame that only stores,
// the word fill of every row of the target, on one thread beside one split
// as the rasteriser splits its rows and handed off as its bands are (the
// pool's workers claimed, all posted and the parked ones woken in one call,
// the caller filling the last region, then every worker waited for or its
// region taken back and filled by the caller, in one join), timed by the
// same blocks. With a second argument other than 0 the rows do that many
// steps of arithmetic instead (`BM_ArithmeticBandScaling`): what the
// machine's processors give a frame of about the solid fill's length that
// has no memory traffic.
void bandScalingOfRows(benchmark::State& state, int steps) {
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap()) QzGC::GCHeap::init();
    const int threads = int(state.range(0));
    BackgroundThreadManager pool(threads);
    constexpr uint32_t kWord = 0xFFC8285Au;
    PixelMemory one = target(), split = target();
    WorkerThread* workers[RRasterizer::kMaxBands] = {};
    StoreRegion regions[RRasterizer::kBandSlots];
    uint32_t withdrawn = 0;
    size_t splitFrames = 0;
    auto oneFrame = [&] {
        StoreRegion all;
        all.base = one.words(), all.word = kWord, all.from = 0, all.to = kHeight, all.steps = steps;
        all.run();
        benchmark::ClobberMemory();
    };
    auto splitFrame = [&] {
        // At most one worker fewer than the pool has, as a paint claims them.
        const int n = pool.acquire(RRasterizer::kMaxBands, workers, false);
        const int participants = n + 1;
        // Equal regions of whole rows, the remainder to the last.
        for (int r = 0; r < participants; ++r) {
            regions[r].base = split.words(), regions[r].word = kWord, regions[r].steps = steps;
            regions[r].from = kHeight * r / participants;
            regions[r].to = r + 1 == participants ? kHeight : kHeight * (r + 1) / participants;
        }
        void* data[RRasterizer::kMaxBands];
        for (int i = 0; i < n; ++i) data[i] = &regions[i];
        pool.post(workers, n, WorkerThread::kPaintBand, data);
        regions[n].run();
        const uint32_t back = pool.withdrawOrWait(workers, n);
        for (int i = 0; i < n; ++i)
            if (back >> i & 1u) regions[i].run(), ++withdrawn;
        ++splitFrames;
        benchmark::ClobberMemory();
    };
    auto filled = [&] {
        const uint32_t* w = split.words();
        for (size_t i = 0; i < size_t(kWidth) * kHeight && steps == 0; ++i)
            if (w[i] != kWord) return false;
        return samePicture(one, split);
    };
    bandScaling(state, pool, oneFrame, splitFrame, filled, "a row of the split frame was not filled");
    // Regions taken back from a worker that had not started and filled by
    // the caller, per split frame.
    state.counters["withdrawn"] = double(withdrawn) / double(std::max<size_t>(1, splitFrames));
}

void BM_StoreBandScaling(benchmark::State& state) { bandScalingOfRows(state, 0); }
void BM_ArithmeticBandScaling(benchmark::State& state) { bandScalingOfRows(state, int(state.range(1))); }

void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("kind");
    for (int k = kSolid; k <= kLastKind; ++k) b->Arg(k);
}

void bands(benchmark::internal::Benchmark* b) {
    b->ArgNames({"kind", "threads"});
    int cores = std::max(1, int(std::thread::hardware_concurrency()));
    for (int k : {int(kSolid), int(kLinear), int(kBitmapSmooth)})
        for (int t = 1; t <= cores; t *= 2) b->Args({k, t});
}

} // namespace

// kind: 0 solid, 1 transparent solid, 2 linear gradient, 3 radial gradient,
// 4 bitmap nearest (repeat), 5 bitmap smoothed (repeat), 6 bitmap nearest
// turned by 30 degrees (repeat), 7 bitmap smoothed turned by 30 degrees
// (repeat).
BENCHMARK(BM_Ours)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRunRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursTransparentRunRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoPixelMemory)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoOwnSurface)->Apply(kinds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreRows)
    ->ArgNames({"store", "memory", "read"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursBands)->Apply(bands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OursBandScaling)
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->ArgNames({"kind", "threads"});
        for (int k = kSolid; k <= kLastKind; ++k) b->Args({k, 8});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_StoreBandScaling)->ArgName("threads")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
// About the one-thread length of the solid fills' frame (0.25 ms here).
BENCHMARK(BM_ArithmeticBandScaling)->ArgNames({"threads", "steps"})->Args({8, 120})->Unit(benchmark::kMillisecond)->UseRealTime();
