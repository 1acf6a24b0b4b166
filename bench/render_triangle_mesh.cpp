// One drawTriangles mesh of 70,000 vertices (a bent grid of 280 x 249
// cells, 139,440 triangles, an unsmoothed 64 x 64 bitmap mapped by (u, v))
// moved every frame on a 1024 x 768 stage: the software renderer with one
// thread and with its worker bands, and render mode gpu on the host's EGL
// device (llvmpipe without a GPU), where the mesh is built once and drawn
// with one call a frame. The GPU frame is finished (glFinish), so the GL
// work counts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/qel/app/EGLDevice.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "player/kit/CpuWorkerPool.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUStagePass.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/PoolBandExecutor.h"
#include "tests/render/gpu/PatternBitmap.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;

namespace {

// User and system CPU of all the process's threads so far, in ms.
double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) /
           1e3;
}

constexpr int kWidth = 1024, kHeight = 768, kCellsX = 280, kCellsY = 249;

// A movie of one empty shape, whose graphics the benchmark draws.
std::string writeMovie()
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 60 << 8);
    qeltest::ShapeWriter w(3);
    w.startRecords();
    w.endShape();
    int32_t bounds[4] = {0, 20, 0, 20};
    m.raw(qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(1, bounds, w)));
    qeltest::Matrix mat = qeltest::Matrix::translate(1000, 1000);
    qeltest::PlaceObject2 p;
    p.depth = 1;
    p.characterId = 1;
    p.matrix = &mat;
    m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-bench-mesh");
}

struct MeshStage {
    VirtualClock clock;
    std::unique_ptr<CorePlayer> player;
    DisplayList* list = nullptr;
    SObject* shape = nullptr;
    int32_t vertices = 0;

    explicit MeshStage(benchmark::State& state)
    {
        const std::string path = writeMovie();
        PlayerSettings s;
        s.clock = &clock;
        player = std::make_unique<CorePlayer>(s);
        const bool loaded = player->loadRootMovie(path).ok;
        std::remove(path.c_str());
        if (!loaded) {
            state.SkipWithError("cannot load the movie");
            player.reset();
            return;
        }
        player->layoutStageView(kWidth, kHeight);
        list = player->mainDisplayList();
        shape = list->getRoot()->firstChild;
        if (shape && shape->firstChild)
            shape = shape->firstChild;
        if (!shape) {
            state.SkipWithError("no shape");
            player.reset();
            return;
        }
        std::vector<double> v, uv;
        std::vector<int32_t> idx;
        for (int j = 0; j <= kCellsY; ++j)
            for (int i = 0; i <= kCellsX; ++i) {
                const double x = i * 900.0 / kCellsX, y = j * 700.0 / kCellsY;
                v.push_back(x + 12 * std::sin(y * 0.03));
                v.push_back(y + 12 * std::cos(x * 0.03));
                uv.push_back(double(i) / kCellsX * 4);
                uv.push_back(double(j) / kCellsY * 4);
            }
        for (int j = 0; j < kCellsY; ++j)
            for (int i = 0; i < kCellsX; ++i) {
                const int32_t a = j * (kCellsX + 1) + i;
                idx.insert(idx.end(), {a, a + 1, a + kCellsX + 2, a, a + kCellsX + 2, a + kCellsX + 1});
            }
        vertices = int32_t(v.size() / 2);
        SObjectGraphicsOwner owner(shape);
        GraphicsCommands* g = shape->getGraphics();
        g->bitmapFill(&owner, std::make_shared<gputest::PatternBitmap>(64, 0x30), MATRIX{MATRIX::kFixedOne, 0, 0, MATRIX::kFixedOne, 0, 0, 0},
                      false, false, false);
        g->drawTriangles(&owner, v.data(), int32_t(v.size()), idx.data(), int32_t(idx.size()), uv.data(),
                         int32_t(uv.size()), 0.0f);
        g->endFill(&owner);
        shape->markChanged(SObject::kChangeGeneral);
    }

    void move(int frame)
    {
        MATRIX m = shape->matrix;
        m.tx = 1000 + int32_t(200 * std::sin(frame * 0.1));
        m.ty = 1000 + int32_t(200 * std::cos(frame * 0.13));
        shape->setMatrix(m);
        shape->markChanged(SObject::kChangePosition);
    }
};

void cpuRun(benchmark::State& state, int threads)
{
    qeltest::ProcessHeap heap;
    MeshStage stage(state);
    if (!stage.player)
        return;
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    SurfacePixels target{pixels.data(), kWidth, kHeight, kWidth * 4};
    BackgroundThreadManager pool(threads);
    PoolBandExecutor executor(pool);
    StageRenderer renderer;
    renderer.setProcessors(threads);
    RBandExecutor* bands = threads > 1 ? &executor : nullptr;
    renderer.render(*stage.list, target, bands);
    int frame = 0;
    for (auto _ : state) {
        stage.move(++frame);
        renderer.render(*stage.list, target, bands);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["vertices"] = stage.vertices;
}

void gpuRun(benchmark::State& state)
{
    qeltest::ProcessHeap heap;
    MeshStage stage(state);
    if (!stage.player)
        return;
    // The context's OpenGL ES version: QEL_BENCH_GLES, else 3.0, where the
    // stage is multisampled (2.0: drawn at twice the size and filtered down).
    // The GL reads it once a process.
    const char* gles = std::getenv("QEL_BENCH_GLES");
    setenv("MESA_GLES_VERSION_OVERRIDE", gles && *gles ? gles : "3.0", 1);
    std::string error;
    auto device = qelapp::EGLDevice::create(error);
    if (!device) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return;
    }
    View view(*stage.player, *stage.list);
    GLGPUDisplay display(view, kWidth, kHeight, std::move(device));
    GPUStagePass pass;
    if (!display.initialise() || !pass.drawStageInto(*stage.list, display)) {
        state.SkipWithError("the GPU display cannot draw the stage");
        return;
    }
    const GPUStageStatistics start = pass.statistics();
    int frame = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        stage.move(++frame);
        if (!pass.drawStageInto(*stage.list, display)) {
            state.SkipWithError("a frame was declined");
            break;
        }
        display.gl().Finish();
    }
    const double frames = frame > 0 ? frame : 1;
    state.counters["vertices"] = stage.vertices;
    state.counters["samples"] = pass.device() ? pass.device()->supersample() : 0;
    state.counters["multisample"] = pass.device() ? pass.device()->multisample() : 0;
    // The CPU of every thread of the process a frame, the GL's own included
    // (llvmpipe draws on threads of its own): less moved by the machine's
    // load than the frame's wall time.
    state.counters["processCpuMs"] = (processCpuMs() - cpuStart) / frames;
    state.counters["meshDraws"] = double(pass.statistics().meshDraws - start.meshDraws) / frames;
    state.counters["meshesBuilt"] = double(pass.statistics().meshesBuilt - start.meshesBuilt);
    state.counters["tessellated"] = double(pass.statistics().tessellations - start.tessellations) / frames;
}

void BM_MeshMoves(benchmark::State& state) { cpuRun(state, int(state.range(0))); }
void BM_MeshMovesGPU(benchmark::State& state) { gpuRun(state); }

} // namespace

BENCHMARK(BM_MeshMoves)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshMovesGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
