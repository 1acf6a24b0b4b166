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

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/gpu/EdgeSweep.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPUShape.h"
#include "tests/render/gpu/GpuMovieShapes.h"
#include "tests/render/gpu/GpuRingShape.h"
#include "tests/render/gpu/GpuShapeRecords.h"

using namespace coreplayer;

namespace {

using gputest::ShapeData;
using gputest::shapesOfMovie;

const std::vector<ShapeData>& shapeSet(int which)
{
    static const std::vector<ShapeData> sample = shapesOfMovie(QEL_BENCH_SAMPLES "/shapes.swf");
    static const std::vector<ShapeData> generated = {gputest::ringShape()};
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

// The process's workers, as the player makes them (they enter the heap).
BackgroundThreadManager* workerPool()
{
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    static BackgroundThreadManager pool;
    return &pool;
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

// The tessellation alone, of edges built once: the band sweep, with
// `regionSweep` the fill-region sweep (regions, monotone chains, then
// triangles in pixels, batched), with `eventSweep` the band sweep's work
// done by events (with `pooled` in strips on the CPU workers, as the stage
// pass does, the strips reported); "pieces" counts its bands, trapezoids or
// events.
enum class Sweep { band, region, event, pooled };
void tessellateEdges(benchmark::State& state, Sweep sweep)
{
    const std::vector<ShapeData>& shapes = shapeSet(int(state.range(0)));
    RRasterizer rasterizer(4);
    REdgeAllocator allocator;
    std::vector<ShapeDrawing> drawings(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
        build(shapes[i], allocator, rasterizer, drawings[i]);
    TessellationLimits limits;
    limits.regionSweep = sweep == Sweep::region;
    limits.eventSweep = sweep == Sweep::event || sweep == Sweep::pooled;
    EdgeTessellator t(limits);
    if (sweep == Sweep::pooled)
        t.setWorkers(workerPool());
    int64_t strips = 0;
    std::vector<GPUFillMesh> meshes;
    int64_t triangles = 0, pieces = 0, bytes = 0;
    // A checksum of the first pass's meshes (vertices' bits and indices, in
    // order): two builds of the sweep that differ in speed only show the same.
    uint64_t checksum = 1469598103934665603ull;
    bool first = true;
    for (auto _ : state) {
        for (const ShapeDrawing& d : drawings) {
            t.tessellate(d.edges, 4.0, meshes);
            pieces += int64_t(t.bands());
            strips += int64_t(t.strips());
            for (const GPUFillMesh& m : meshes) {
                triangles += int64_t(m.indices.size() / 3);
                bytes += int64_t(m.vertices.size() * sizeof(float) + m.indices.size() * sizeof(uint16_t));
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
    // The meshes' vertex and index bytes (what a draw uploads).
    state.counters["bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
    state.counters[sweep == Sweep::region ? "trapezoids" : sweep == Sweep::band ? "bands" : "events"] = benchmark::Counter(double(pieces) / double(state.iterations()));
    if (sweep == Sweep::pooled)
        state.counters["strips"] = benchmark::Counter(double(strips) / double(state.iterations()));
}

void BM_GPUTessellation(benchmark::State& state) { tessellateEdges(state, Sweep::band); }
BENCHMARK(BM_GPUTessellation)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GPURegionSweep(benchmark::State& state) { tessellateEdges(state, Sweep::region); }
BENCHMARK(BM_GPURegionSweep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GPUEventSweep(benchmark::State& state) { tessellateEdges(state, Sweep::event); }
BENCHMARK(BM_GPUEventSweep)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_GPUEventSweepPooled(benchmark::State& state) { tessellateEdges(state, Sweep::pooled); }
BENCHMARK(BM_GPUEventSweepPooled)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The event sweep's order of segment ends: the order keys of the large
// generated shape's edge ends and curve middles (in pixels, as the sweep
// sees them), sorted.
void BM_SweepKeySort(benchmark::State& state)
{
    const ShapeData& shape = shapeSet(1)[0];
    RRasterizer rasterizer(4);
    REdgeAllocator allocator;
    ShapeDrawing drawing;
    build(shape, allocator, rasterizer, drawing);
    std::vector<EdgeSweep::Keyed> keys, items, scratch;
    for (const REdge* e = drawing.edges; e; e = e->next) {
        for (double y : {e->y1 / 4.0, e->y2 / 4.0, (e->y1 + 2.0 * e->cy + e->y2) / 16.0})
            keys.push_back({EdgeSweep::orderKey(y), uint32_t(keys.size())});
    }
    drawing.release(allocator);
    for (auto _ : state) {
        items = keys;
        EdgeSweep::sortKeyed(items, scratch);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}
BENCHMARK(BM_SweepKeySort)->Unit(benchmark::kMicrosecond);

// The shape builder straight from the shape records (twips), its vertices
// made for a draw at the stage's scale: what a shape definition costs once.
// Second argument: 0 the builder's fill sweep, 1 the band sweep from its
// edges, 2 the band sweep leaving out what opaque colours hide.
void BM_GPUShapeBuilder(benchmark::State& state)
{
    const std::vector<ShapeData>& shapes = shapeSet(int(state.range(0)));
    const bool band = state.range(1) > 0, hide = state.range(1) > 1;
    int64_t triangles = 0, trapezoids = 0, bytes = 0;
    for (auto _ : state)
        for (const ShapeData& s : shapes) {
            std::vector<gputest::BuiltPiece> pieces;
            gputest::buildShapePieces(s, pieces, band, hide);
            for (gputest::BuiltPiece& p : pieces) {
                bool rebuilt = false;
                p.shape->prepare(GPUShape::toleranceFor(1, 0, 0, 1, 20), rebuilt);
                bytes += int64_t(p.shape->memorySize());
                for (const auto& r : p.shape->regions()) {
                    triangles += int64_t(r->indices().size() / 3);
                    trapezoids += int64_t(r->trapezoids().size());
                }
            }
        }
    state.SetItemsProcessed(state.iterations() * int64_t(shapes.size()));
    state.counters["triangles"] = benchmark::Counter(double(triangles) / double(state.iterations()));
    state.counters["trapezoids"] = benchmark::Counter(double(trapezoids) / double(state.iterations()));
    // What the shapes keep (their own count of it).
    state.counters["bytes"] = benchmark::Counter(double(bytes) / double(state.iterations()));
}
BENCHMARK(BM_GPUShapeBuilder)->ArgsProduct({{0, 1, 2}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

} // namespace
