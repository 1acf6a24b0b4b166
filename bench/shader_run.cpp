// The shader interpreter's throughput in pixels per second: a kernel that
// samples its input (nearest and bilinear) and mixes it with a parameter,
// over a 512 x 512 BGRA image, four lanes a pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/bitmap/ShaderByteCode.h"
#include "render/bitmap/ShaderInterpreter.h"
#include "tests/support/ShaderAssembler.h"

using namespace coreplayer;

namespace {

// Assembles a small kernel from text, translates it once and then times only shadeRows over the
// whole image. The two benchmarks differ only in the sampling instruction, so the gap between
// their figures is the cost of the filter.
void shade(benchmark::State& state, const char* sampleOp)
{
    const int W = 512, H = 512;
    // With `tint` at its declared default, the two multiplications scale the colour channels by
    // 0.5, 0.25 and 0.125 and leave the fourth alone.
    std::string listing = std::string("version 1\nparam in float2 f0.xy _OutCoord\nparam out float4 f3 dst\n"
                                      "texture 0 4 src\nparam in float4 f4 tint\n"
                                      "pmeta float4 defaultValue 1 0.5 0.25 1\n") +
                          sampleOp + " f1, f0.xy, t0\nload f2.x, 0.5\nmul f1, f4\nmul f1.xyz, f2.xxx\nmov f3, f1\n";
    std::vector<uint8_t> bytes = qeltest::assembleShader(listing);
    ShaderByteCode code;
    ShaderTranslation t;
    if (!code.read(bytes.data(), bytes.size(), nullptr) || !translateShader(code, {}, t, nullptr)) {
        state.SkipWithError("the kernel did not translate");
        return;
    }
    std::vector<uint32_t> src(size_t(W) * H), dst(size_t(W) * H);
    // Scatters colours without a random generator and keeps alpha opaque: i = 1 gives 0xFF9E3779.
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    ShaderContext ctx(t.program);
    ShaderImage out;
    out.width = W;
    out.height = H;
    out.rowBytes = W * 4;
    out.pixels = reinterpret_cast<uint8_t*>(dst.data());
    // The copy takes over size and row length; only the pixels differ, so the kernel never reads
    // its own output.
    ShaderImage in = out;
    in.pixels = reinterpret_cast<uint8_t*>(src.data());
    ctx.setImage(0, out);
    ctx.setImage(1, in);
    for (auto _ : state) {
        shadeRows(ctx, 0, H);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}

void BM_ShaderNearest(benchmark::State& state) { shade(state, "sample"); }
void BM_ShaderBilinear(benchmark::State& state) { shade(state, "samplel"); }

} // namespace

BENCHMARK(BM_ShaderNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderBilinear)->Unit(benchmark::kMillisecond);
