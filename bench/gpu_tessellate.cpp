// Tessellating shapes for the GPU beside the software edge building of the
// same shapes (the goal: within 10 times), through the band sweep, the
// fill-region sweep and the shape builder from the records: the DefineShape
// tags of the sample movie (0), a large generated shape of lines and curves
// with eight fills (1), and the DefineShape tags of the GPU test movies (2),
// edges built at the stage's four units a pixel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPUShape.h"
#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/render/gpu/GpuShapeRecords.h"

using namespace coreplayer;

namespace {

using gputest::ShapeData;
using gputest::shapesOfMovie;

// Outlines of the kind movies hold: 500 closed contours, each a ring of 40
// lines and curves around its own centre (glyph- and blob-like), in eight
// fills that overlap one another.
ShapeData generatedShape()
{
    qeltest::ShapeWriter w(3);
    for (int i = 0; i < 8; ++i)
        w.addFill(qeltest::FillStyle::solid(0xFF000000u | uint32_t(i * 0x1F1F1F)));
    w.startRecords();
    std::mt19937 rng(42);
    std::uniform_int_distribution<int32_t> centre(-4000, 4000), radius(200, 900);
    std::uniform_real_distribution<double> jitter(0.8, 1.2);
    for (int contour = 0; contour < 500; ++contour) {
        const int32_t cx = centre(rng), cy = centre(rng), r = radius(rng);
        int32_t px = cx + r, py = cy;
        w.styleChange().moveTo(px, py).fill1(1 + contour % 8).end();
        for (int i = 1; i <= 40; ++i) {
            const double a = 2 * 3.14159265358979 * i / 40;
            const double k = i == 40 ? 1.0 : jitter(rng);
            const int32_t x = i == 40 ? cx + r : cx + int32_t(r * k * std::cos(a));
            const int32_t y = i == 40 ? cy : cy + int32_t(r * k * std::sin(a));
            if (i % 3 == 0) {
                const int32_t mx = (px + x) / 2 + (x - px) / 4, my = (py + y) / 2 - (y - py) / 4;
                w.curveTo(mx - px, my - py, x - mx, y - my);
            } else {
                w.lineTo(x - px, y - py);
            }
            px = x;
            py = y;
        }
    }
    w.endShape();
    return ShapeData{w.data(), 3};
}

const std::vector<ShapeData>& shapeSet(int which)
{
    static const std::vector<ShapeData> sample = shapesOfMovie(QEL_BENCH_SAMPLES "/shapes.swf");
    static const std::vector<ShapeData> generated = {generatedShape()};
    static const std::vector<ShapeData> tests = [] {
        std::vector<ShapeData> all;
        for (const char* dir : {QEL_BENCH_TESTS "/content/content/gpu", QEL_BENCH_TESTS "/render/gpu"}) {
            std::error_code error;
            std::vector<std::string> movies;
            for (const auto& entry : std::filesystem::directory_iterator(dir, error))
                if (entry.path().extension() == ".swf")
                    movies.push_back(entry.path().string());
            std::sort(movies.begin(), movies.end());
            for (const std::string& movie : movies)
                for (ShapeData& s : shapesOfMovie(movie))
                    all.push_back(std::move(s));
        }
        return all;
    }();
    return which == 0 ? sample : which == 1 ? generated : tests;
}

void build(const ShapeData& s, REdgeAllocator& allocator, RRasterizer& rasterizer, ShapeDrawing& drawing)
{
    gputest::buildShapeEdges(s, allocator, rasterizer, drawing); // twips to units of 4 a pixel
}

void BM_SoftwareEdges(benchmark::State& state)
{
    const std::vector<ShapeData>& shapes = shapeSet(int(state.range(0)));
    RRasterizer rasterizer(4);
    REdgeAllocator allocator;
    for (auto _ : state)
        for (const ShapeData& s : shapes) {
            ShapeDrawing drawing;
            build(s, allocator, rasterizer, drawing);
            benchmark::DoNotOptimize(drawing.edges);
            drawing.release(allocator);
        }
    state.SetItemsProcessed(state.iterations() * int64_t(shapes.size()));
}
BENCHMARK(BM_SoftwareEdges)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The tessellation alone, of edges built once: the band sweep, or with
// `regionSweep` the fill-region sweep (regions, monotone chains, then
// triangles in pixels, batched); "pieces" counts its bands or trapezoids.
void tessellateEdges(benchmark::State& state, bool regionSweep)
{
    const std::vector<ShapeData>& shapes = shapeSet(int(state.range(0)));
    RRasterizer rasterizer(4);
    REdgeAllocator allocator;
    std::vector<ShapeDrawing> drawings(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        build(shapes[i], allocator, rasterizer, drawings[i]);
    TessellationLimits limits;
    limits.regionSweep = regionSweep;
    EdgeTessellator t(limits);
    std::vector<GPUFillMesh> meshes;
    int64_t triangles = 0, pieces = 0;
    // A checksum of the first pass's meshes (vertices' bits and indices, in
    // order): two builds of the sweep that differ in speed only show the same.
    uint64_t checksum = 1469598103934665603ull;
    bool first = true;
    for (auto _ : state) {
        for (const ShapeDrawing& d : drawings) {
            t.tessellate(d.edges, 4.0, meshes);
            pieces += int64_t(t.bands());
            for (const GPUFillMesh& m : meshes) {
                triangles += int64_t(m.indices.size() / 3);
                if (!first)
                    continue;
                auto mix = [&checksum](uint32_t v) { checksum = (checksum ^ v) * 1099511628211ull; };
                for (float v : m.vertices) {
                    uint32_t bits;
                    std::memcpy(&bits, &v, sizeof bits);
                    mix(bits);
                }
                for (uint16_t i : m.indices)
                    mix(i);
                mix(uint32_t(m.batches.size()));
            }
        }
        first = false;
    }
    for (ShapeDrawing& d : drawings)
        d.release(allocator);
    state.SetItemsProcessed(state.iterations() * int64_t(shapes.size()));
    state.counters["triangles"] = benchmark::Counter(double(triangles) / double(state.iterations()));
    state.counters["checksum"] = benchmark::Counter(double(checksum % 1000000007ull));
    state.counters[regionSweep ? "trapezoids" : "bands"] = benchmark::Counter(double(pieces) / double(state.iterations()));
}

void BM_GPUTessellation(benchmark::State& state) { tessellateEdges(state, false); }
BENCHMARK(BM_GPUTessellation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GPURegionSweep(benchmark::State& state) { tessellateEdges(state, true); }
BENCHMARK(BM_GPURegionSweep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The shape builder straight from the shape records (twips), its vertices
// made for a draw at the stage's scale: what a shape definition costs once.
// Second argument: 0 the builder's fill sweep, 1 the band sweep from its
// edges, 2 the band sweep leaving out what opaque colours hide.
void BM_GPUShapeBuilder(benchmark::State& state)
{
    const std::vector<ShapeData>& shapes = shapeSet(int(state.range(0)));
    const bool band = state.range(1) > 0, hide = state.range(1) > 1;
    int64_t triangles = 0, trapezoids = 0;
    for (auto _ : state)
        for (const ShapeData& s : shapes) {
            std::vector<gputest::BuiltPiece> pieces;
            gputest::buildShapePieces(s, pieces, band, hide);
            for (gputest::BuiltPiece& p : pieces) {
                bool rebuilt = false;
                p.shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt);
                for (const auto& r : p.shape->regions()) {
                    triangles += int64_t(r->indices().size() / 3);
                    trapezoids += int64_t(r->trapezoids().size());
                }
            }
        }
    state.SetItemsProcessed(state.iterations() * int64_t(shapes.size()));
    state.counters["triangles"] = benchmark::Counter(double(triangles) / double(state.iterations()));
    state.counters["trapezoids"] = benchmark::Counter(double(trapezoids) / double(state.iterations()));
}
BENCHMARK(BM_GPUShapeBuilder)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

} // namespace
