// Per-frame geometry paths: point and rectangle mapping, matrix products in
// both arithmetic forms, fixed-point trigonometry and curve bounds.
#include <benchmark/benchmark.h>

#include "player/kit/NumericHelpers.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/Curve.h"
#include "render/raster/Matrix.h"

using namespace coreplayer;

namespace {

MATRIX rotated()
{
    MATRIX m;
    // The angle is 30 in 16.16 fixed point. It is off the axes, so scale and skew terms are all
    // non-zero and no mapping is a plain translation.
    MATRIX::setRotation(30 * 65536, m);
    m.tx = 1000;
    m.ty = -500;
    return m;
}

void BM_TransformPointFixed(benchmark::State& state)
{
    const MATRIX m = rotated();
    SPOINT p{123, 456};
    for (auto _ : state) {
        // Each result is the next input, which chains the calls. The masks bring both coordinates
        // back to 0..65535, so repeated mapping cannot run away; -1 becomes 65535.
        MATRIX::transformPoint(m, p, p);
        p.x &= 0xffff;
        p.y &= 0xffff;
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(BM_TransformPointFixed);

void BM_TransformRectRotated(benchmark::State& state)
{
    const MATRIX m = rotated();
    const SRECT r{-200, 300, -100, 400};
    SRECT out;
    for (auto _ : state) {
        MATRIX::transformRect(m, r, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TransformRectRotated);

void BM_Concat(benchmark::State& state)
{
    // The choice of arithmetic is static state shared by all matrices, so it is put back to false
    // after the loop; otherwise later benchmarks would run in the wrong form.
    MATRIX::setVectorConcat(state.range(0) != 0);
    MATRIX a = rotated(), b = rotated(), out;
    for (auto _ : state) {
        MATRIX::concat(a, b, out);
        benchmark::DoNotOptimize(out);
    }
    MATRIX::setVectorConcat(false);
}
BENCHMARK(BM_Concat)->Arg(0)->Arg(1);

void BM_InvertFixed(benchmark::State& state)
{
    const MATRIX m = rotated();
    MATRIX out;
    for (auto _ : state) {
        MATRIX::invert(m, out, false);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_InvertFixed);

void BM_SinAtan2(benchmark::State& state)
{
    int32_t a = 0;
    for (auto _ : state) {
        a += 12345;
        benchmark::DoNotOptimize(sinDegrees16(a));
        // The mask keeps the first argument within 0..4095 while the second stays 1000.
        benchmark::DoNotOptimize(atan2Degrees16(a & 0xfff, 1000));
    }
}
BENCHMARK(BM_SinAtan2);

void BM_CurveTightBounds(benchmark::State& state)
{
    SCURVE c;
    // The y values go 0, 2000, 0, so the extreme lies inside the curve and the end points alone
    // cannot give the bounds.
    SCURVE::set(c, SPOINT{0, 0}, SPOINT{1000, 2000}, SPOINT{2000, 0});
    SRECT out;
    for (auto _ : state) {
        SCURVE::tightBounds(out, c);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CurveTightBounds);

void BM_Premultiply(benchmark::State& state)
{
    uint32_t c = 0x80FF8040u;
    for (auto _ : state) {
        // The OR makes the colour opaque again before each call, and the added one per byte stops
        // repeated scaling from fading it to zero.
        c = premultiplyARGB(c | 0xFF000000u, 0x80) + 0x01010101u;
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_Premultiply);

} // namespace
