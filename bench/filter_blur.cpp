// The blur filter over a full-HD cached picture: quality 3, blur size 8
// (the reach of a radius-8 blur), on one thread and split over the worker
// pool, beside its scalar lanes, its four-line vector form and its plain
// (padded copy) form; and a drop shadow on the same picture. On a machine
// shared with other work, compare figures of one run, and take the best of
// several runs: the bands wait for cores the other processes hold.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "gc/GCHeap.h"
#include "platform/base/VectorKernels.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"

using namespace coreplayer;

namespace {

struct Picture {
    std::vector<uint32_t> px;
    FilterSurface s;
    Picture(int w, int h) : px(static_cast<size_t>(w) * h)
    {
        s.pixels = px.data();
        s.width = w;
        s.height = h;
        s.rowBytes = w * 4;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                bool in = std::hypot(x - w / 2.0, y - h / 2.0) < h * 0.4 || (x / 64 + y / 64) % 3 == 0;
                uint32_t a = in ? 255 : 0;
                px[static_cast<size_t>(y) * w + x] = in ? (a << 24 | (x & 0xff) << 16 | (y & 0xff) << 8 | 0x40) : 0;
            }
    }
};

BackgroundThreadManager* pool(int workers)
{
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    static std::unique_ptr<BackgroundThreadManager> pools[17];
    if (!pools[workers])
        pools[workers] = std::make_unique<BackgroundThreadManager>(workers);
    return pools[workers].get();
}

void run(benchmark::State& state, BitmapFilter& f)
{
    static Picture src(1920, 1080);
    FilterEnv env;
    int workers = static_cast<int>(state.range(0));
    if (workers > 1)
        env.pool = pool(workers);
    SRECT q{0, 1920, 0, 1080};
    SRECT o = f.growBounds(q, q, 1, FilterScale{});
    std::vector<uint32_t> out(static_cast<size_t>(rectWidth(o)) * rectHeight(o));
    FilterSurface dst;
    dst.pixels = out.data();
    dst.width = rectWidth(o);
    dst.height = rectHeight(o);
    dst.rowBytes = dst.width * 4;
    f.apply(src.s, q, dst, o, q, FilterScale{}, env); // warm up the scratch buffers and the pool
    for (auto _ : state) {
        f.apply(src.s, q, dst, o, q, FilterScale{}, env);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}

void BM_BlurQuality3Size8(benchmark::State& state)
{
    BlurFilter f;
    f.blurX = f.blurY = 8;
    f.quality = 3;
    run(state, f);
}
BENCHMARK(BM_BlurQuality3Size8)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Quality 3, size 8 with one of the reference forms switched off.
void blurSize8With(benchmark::State& state, void (*form)(bool))
{
    form(false);
    BlurFilter f;
    f.blurX = f.blurY = 8;
    f.quality = 3;
    run(state, f);
    form(true);
}

// The same blur through the scalar lanes that the vector lines stand for.
void BM_BlurQuality3Size8Scalar(benchmark::State& state) { blurSize8With(state, setBlurVectorLines); }
BENCHMARK(BM_BlurQuality3Size8Scalar)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blur through the four-line vector form that the eight-line one
// (AVX2) stands for.
void BM_BlurQuality3Size8FourLines(benchmark::State& state) { blurSize8With(state, setBlurWideLines); }
BENCHMARK(BM_BlurQuality3Size8FourLines)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same blur through the padded copy and the copy out that the fused
// form stands for (the figure before it).
void BM_BlurQuality3Size8Plain(benchmark::State& state) { blurSize8With(state, setBlurFusedApply); }
BENCHMARK(BM_BlurQuality3Size8Plain)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The passes of the same blur (three each way, reach 8) through the block
// blur-pass kernel alone, one line per call: no padding, no transposition,
// no edge handling, so a floor for what a blur built on it would cost.
void BM_BlurPassKernelSixPasses(benchmark::State& state)
{
    static Picture src(1920, 1080);
    constexpr size_t d = 8, w = 1920, h = 1080;
    std::vector<uint32_t> line(w + 2 * d), out(w * h);
    for (auto _ : state) {
        for (int pass = 0; pass < 6; ++pass) {
            const size_t lines = pass < 3 ? h : w, length = pass < 3 ? w : h;
            for (size_t y = 0; y < lines; ++y) {
                std::copy(src.px.begin() + static_cast<std::ptrdiff_t>((y % h) * w),
                          src.px.begin() + static_cast<std::ptrdiff_t>((y % h) * w + std::min(length, w)), line.begin());
                BlurPassJob job{line.data(), out.data() + (y % h) * w, 128, 128, 4, length + 2 * d, d,
                                uint32_t((1u << 24) / 17), 8, {0, 0, 0, 0}};
                boxBlurPassVector(job);
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_BlurPassKernelSixPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DropShadowQuality3(benchmark::State& state)
{
    DropShadowFilter f;
    f.blurX = f.blurY = 8;
    f.quality = 3;
    run(state, f);
}
BENCHMARK(BM_DropShadowQuality3)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
