// A stage of 1,000 shapes that all move every frame, drawn at 1920 x 1080:
// the frame time of the render calculation and update (whole-stage dirty
// region), and how it scales with the worker bands of the rasteriser. Also
// one shape of 1,000 moving, where the dirty region is small, and one of
// them turning in 3D (its projected area redrawn each frame). The same
// stage in render mode gpu on the host's EGL device (llvmpipe without a
// GPU): the shapes come from the GPU renderer's shape cache, moved. And
// both again with one shape in ten a clip layer over the four above it and
// one in ten blended (multiply or screen): masks and blend layers; and with
// every shape opaque (drawn without blending on the GPU); and one shape of
// 1,000 moving in gpu mode, where only the changed part is drawn again; and
// in gpu mode the masked and blended stage under a timeline cached as a
// bitmap, drawn into the surface's texture again each frame, its bounds
// moving or (the shapes at its sides still) kept (the GL objects
// and bytes a frame allocates are counted: the render device's target pool
// lends the surface's framebuffer, its blend layers and read-back copies).
// Also 100 opaque shapes of 2,500 corners moving in both modes: on the GPU
// their kept meshes are drawn from GL buffers of their own. And every shape
// cached as a bitmap of its own, moved by whole pixels, in both modes: the
// pictures kept are drawn at the new places.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sys/resource.h>
#include <cstdio>
#include <memory>
#include <random>
#include <unistd.h>

#include "gc/GCHeap.h"
#include "platform/base/PlatformProcess.h"
#include "platform/qel/app/EGLDevice.h"
#include "player/View.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"
#include "render/gpu/GPUStagePass.h"
#include "player/CorePlayer.h"
#include "player/kit/CpuWorkerPool.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderUpdate.h"
#include "player/movie/SObject.h"
#include "render/raster/PoolBandExecutor.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/ProcessHeap.h"
#include "tests/support/SwfWriter.h"

using namespace coreplayer;

namespace {

// The monotonic clock in ms.
double wallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// User and system CPU of all the process's threads so far, in ms.
double processCpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec)) /
           1e3;
}

constexpr int kWidth = 1920, kHeight = 1080, kShapes = 1000;

using Heap = qeltest::ProcessHeap;

// stroked: outlined by a line 60 twips wide of a colour of its own.
std::vector<uint8_t> shape(uint16_t id, int sides, uint32_t argb, bool stroked = false)
{
    qeltest::ShapeWriter w(3);
    int fill = w.addFill(qeltest::FillStyle::solid(argb));
    const int line = stroked ? w.addLine(qeltest::LineStyle::plain(60, argb ^ 0x00ffffffu)) : 0;
    w.startRecords();
    const double r = 900; // twips
    int32_t x = int32_t(r), y = 0;
    auto change = w.styleChange();
    change.moveTo(x, y).fill0(fill);
    if (line)
        change.line(line);
    change.end();
    for (int i = 1; i <= sides; ++i) {
        double a = 6.283185307 * i / sides;
        int32_t nx = int32_t(std::lround(r * std::cos(a))), ny = int32_t(std::lround(r * std::sin(a)));
        w.lineTo(nx - x, ny - y);
        x = nx, y = ny;
    }
    w.endShape();
    int32_t bounds[4] = {-900, 900, -900, 900};
    return qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(id, bounds, w));
}

// opaque: every shape opaque (else every other one translucent).
// sides: the first shape's corners (the others one more each); shapes: how
// many are placed.
std::string writeMovie(bool opaque, int sides = 3, int shapes = kShapes, bool stroked = false)
{
    qeltest::SwfMovie m(10, kWidth * 20, kHeight * 20, 60 << 8);
    for (int i = 0; i < 8; ++i) {
        uint32_t alpha = i % 2 || opaque ? 0xff000000u : 0xa0000000u;
        m.raw(shape(uint16_t(1 + i), sides + i, alpha | (0x305070u * uint32_t(i + 1) & 0xffffff), stroked));
    }
    std::mt19937 rng(7);
    for (int i = 0; i < shapes; ++i) {
        qeltest::Matrix mat = qeltest::Matrix::translate(int32_t(rng() % (kWidth * 20)), int32_t(rng() % (kHeight * 20)));
        qeltest::PlaceObject2 p;
        p.depth = uint16_t(1 + i);
        p.characterId = 1 + i % 8;
        p.matrix = &mat;
        m.tag(qeltest::tags::kPlaceObject2, qeltest::placeObject2Body(p));
    }
    m.showFrame();
    return qeltest::writeTempMovie(m.build(), "qel-bench-render");
}

// The first of the shapes: they are on the root movie's timeline.
SObject* firstShape(DisplayList& list)
{
    SObject* first = list.getRoot()->firstChild;
    if (first && first->firstChild)
        first = first->firstChild;
    return first;
}

// inside: the shapes within 2000 twips of the stage's sides stay, so the
// bounds of them all stay too. whole: moved by whole pixels (up to two).
void moveShapes(DisplayList& list, int frame, int every, bool inside = false, bool whole = false)
{
    int i = 0;
    for (SObject* o = firstShape(list); o; o = o->nextSibling, ++i) {
        if (i % every) continue;
        MATRIX m = o->matrix;
        if (inside && (m.tx < 2000 || m.ty < 2000 || m.tx > kWidth * 20 - 2000 || m.ty > kHeight * 20 - 2000))
            continue;
        if (whole) {
            m.tx += 20 * int32_t(std::lround(2 * std::sin(frame * 0.1 + i)));
            m.ty += 20 * int32_t(std::lround(2 * std::cos(frame * 0.13 + i)));
        } else {
            m.tx += int32_t(20 * std::sin(frame * 0.1 + i));
            m.ty += int32_t(20 * std::cos(frame * 0.13 + i));
        }
        o->setMatrix(m);
        o->markChanged(SObject::kChangePosition);
    }
}

// Turns the first shape about the y axis, pushed back in z.
void turnCard(DisplayList& list, int frame)
{
    SObject* o = firstShape(list);
    double a = frame * 0.05, c = std::cos(a), s = std::sin(a);
    Matrix4x4 m;
    Matrix4x4::setIdentity(m);
    m.m[0][0] = float(3 * c), m.m[0][2] = float(-3 * s);
    m.m[1][1] = 3;
    m.m[2][0] = float(s), m.m[2][2] = float(c);
    m.m[3][0] = kWidth * 10, m.m[3][1] = kHeight * 10, m.m[3][2] = 200 * 20;
    o->set3DMatrix(m);
}

// One shape in ten becomes a clip layer over the four depths above it, and
// one in ten others is blended, multiply and screen in turn.
void maskAndBlend(DisplayList& list)
{
    int i = 0;
    for (SObject* o = firstShape(list); o; o = o->nextSibling, ++i) {
        if (i % 10 == 0)
            o->setClipDepth(uint16_t(o->depth + 4));
        else if (i % 10 == 7)
            o->setBlendMode(i % 20 == 7 ? 3 : 4);
        o->markChanged(SObject::kChangePosition);
    }
}

// The moving shapes' movie in a player on a virtual clock, its stage laid
// out at the benchmark's size (no player when the movie does not load).
struct LoadedStage {
    VirtualClock clock;
    std::unique_ptr<CorePlayer> player;
    DisplayList* list = nullptr;

    explicit LoadedStage(benchmark::State& state, bool opaque = false, int sides = 3, int shapes = kShapes,
                         bool stroked = false)
    {
        std::string path = writeMovie(opaque, sides, shapes, stroked);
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
    }
};

// Every shape cached as a bitmap of its own.
void cacheShapes(DisplayList& list)
{
    for (SObject* o = firstShape(list); o; o = o->nextSibling) {
        auto* surface = new RasterTarget(&list, list.getAntialiasFactor());
        o->setCacheSurface(surface);
        surface->release();
        surface->mode |= 0x02;
        o->markChanged(SObject::kChangeGeneral);
    }
}

// threads: the calling thread plus threads - 1 pool workers; every: one
// shape in every moves (0: one turns in 3D).
// sides, shapes: as writeMovie. cachedWhole: every shape cached as a bitmap
// and moved by whole pixels.
void run(benchmark::State& state, int threads, int every, bool masked = false, bool opaque = false, int sides = 3,
         int shapes = kShapes, bool cachedWhole = false)
{
    Heap heap;
    LoadedStage stage(state, opaque, sides, shapes);
    if (!stage.player)
        return;
    DisplayList& list = *stage.list;
    if (masked)
        maskAndBlend(list);
    if (cachedWhole)
        cacheShapes(list);
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    SurfacePixels target{pixels.data(), kWidth, kHeight, kWidth * 4};
    BackgroundThreadManager pool(threads);
    PoolBandExecutor executor(pool);
    StageRenderer renderer;
    renderer.setProcessors(threads);
    RBandExecutor* bands = threads > 1 ? &executor : nullptr;
    renderer.render(list, target, bands);
    int frame = 0;
    for (auto _ : state) {
        if (every)
            moveShapes(list, ++frame, every, false, cachedWhole);
        else
            turnCard(list, ++frame);
        renderer.render(list, target, bands);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["shapes"] = shapes;
}

// GL objects made and storage bytes allocated while armed.
bool g_glArmed = false;
double g_glObjects = 0, g_glBytes = 0;
GLApi g_realGL;
void GL_APIENTRY benchGenTextures(GLsizei n, GLuint* names)
{
    g_glObjects += g_glArmed ? n : 0;
    g_realGL.GenTextures(n, names);
}
void GL_APIENTRY benchGenFramebuffers(GLsizei n, GLuint* names)
{
    g_glObjects += g_glArmed ? n : 0;
    g_realGL.GenFramebuffers(n, names);
}
void GL_APIENTRY benchGenRenderbuffers(GLsizei n, GLuint* names)
{
    g_glObjects += g_glArmed ? n : 0;
    g_realGL.GenRenderbuffers(n, names);
}
void GL_APIENTRY benchTexImage2D(GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border,
                                 GLenum format, GLenum type, const void* pixels)
{
    g_glBytes += g_glArmed ? double(w) * h * 4 : 0;
    g_realGL.TexImage2D(target, level, internal, w, h, border, format, type, pixels);
}
void GL_APIENTRY benchRenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h)
{
    g_glBytes += g_glArmed ? double(w) * h * 4 : 0;
    g_realGL.RenderbufferStorage(target, format, w, h);
}
void GL_APIENTRY benchRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h)
{
    g_glBytes += g_glArmed ? double(w) * h * 4 * samples : 0;
    g_realGL.RenderbufferStorageMultisample(target, samples, format, w, h);
}
void countGLAllocations(const GLApi& table)
{
    auto& gl = const_cast<GLApi&>(table);
    // The device's table may be one a process: counted once.
    if (gl.GenTextures == &benchGenTextures)
        return;
    g_realGL = gl;
    gl.GenTextures = &benchGenTextures;
    gl.GenFramebuffers = &benchGenFramebuffers;
    gl.GenRenderbuffers = &benchGenRenderbuffers;
    gl.TexImage2D = &benchTexImage2D;
    gl.RenderbufferStorage = &benchRenderbufferStorage;
    if (gl.RenderbufferStorageMultisample)
        gl.RenderbufferStorageMultisample = &benchRenderbufferStorageMultisample;
}

// The timeline holding the shapes cached as a bitmap.
void cacheTimeline(DisplayList& list)
{
    SObject* timeline = list.getRoot()->firstChild;
    if (!timeline)
        return;
    auto* surface = new RasterTarget(&list, list.getAntialiasFactor());
    timeline->setCacheSurface(surface);
    surface->release();
    surface->mode |= 0x02;
    timeline->markChanged(SObject::kChangeGeneral);
}

// All shapes move; the frame is drawn by the GPU renderer into a GPU
// display's window and finished (glFinish), so the GL work counts.
// every: one shape in every moves; the stage's dirty set is then kept as the
// view keeps it, so that a frame draws only what changed.
// cached: the timeline is cached as a bitmap (2: with its bounds kept, the
// shapes at its sides still; 3: every shape cached instead, moved by whole
// pixels).
// shown: the window is read back after each frame, as the host's window
// shows a frame drawn in gpu mode.
void gpuRun(benchmark::State& state, bool masked, bool opaque = false, int every = 1, int cached = 0, int sides = 3,
            int shapes = kShapes, bool stroked = false, bool shown = false)
{
    Heap heap;
    LoadedStage stage(state, opaque, sides, shapes, stroked);
    if (!stage.player)
        return;
    CorePlayer& player = *stage.player;
    DisplayList& list = *stage.list;
    if (masked)
        maskAndBlend(list);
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
    if (cached == 3)
        cacheShapes(list);
    else if (cached)
        cacheTimeline(list);
    View view(player, list);
    GLGPUDisplay display(view, kWidth, kHeight, std::move(device));
    countGLAllocations(display.gl());
    GPUStagePass pass;
    if (!display.initialise() || !pass.drawStageInto(list, display)) {
        state.SkipWithError("the GPU display cannot draw the stage");
        return;
    }
    int frame = 0;
    StageRenderer changes;
    if (every > 1) {
        changes.calculate(list, kWidth, kHeight);
        list.stageSurface().clearDirty();
    }
    const GPUStageStatistics start = pass.statistics();
    const double cpuStart = processCpuMs();
    g_glObjects = g_glBytes = 0;
    g_glArmed = true;
    std::vector<uint32_t> window;
    // The frame's wall time on the calling thread (the stage drawn and the
    // GL calls issued), and then waiting for the GL to finish it.
    double issueMs = 0, waitMs = 0;
    for (auto _ : state) {
        const double t0 = wallMs();
        moveShapes(list, ++frame, every, cached == 2, cached == 3);
        if (every > 1)
            changes.calculate(list, kWidth, kHeight);
        if (!pass.drawStageInto(list, display)) {
            state.SkipWithError("a frame was declined");
            break;
        }
        if (every > 1)
            list.stageSurface().clearDirty();
        if (shown && !display.readWindow(window)) {
            state.SkipWithError("the window cannot be read back");
            break;
        }
        const double t1 = wallMs();
        display.gl().Finish();
        issueMs += t1 - t0;
        waitMs += wallMs() - t1;
    }
    g_glArmed = false;
    state.counters["shapes"] = shapes;
    state.counters["samples"] = pass.device() ? pass.device()->supersample() : 0;
    state.counters["multisample"] = pass.device() ? pass.device()->multisample() : 0;
    // Clears of the depth buffer in the last frame (stroke layers draw
    // below the depths of the frames before: it is cleared when they run
    // out, not each frame).
    state.counters["depthClears"] = pass.device() ? pass.device()->depthClears() : 0;
    // The shapes' area over the stage's, overlaps counted (the layers of
    // colour a stage pixel gets on average, before clipping to the stage):
    // the fragments a frame shades and blends at every sample. Drawing
    // the opaque shapes first, front to back through the depth test, and
    // the translucent ones over them where nothing nearer is (so that
    // hidden ones are neither shaded nor written) was measured at this
    // coverage (2.4, half the shapes translucent) over llvmpipe: 6 to 13 %
    // more CPU a frame for this stage, 25 to 38 % more with every shape
    // opaque (the depth buffer not cleared each frame, its depths going
    // on from frame to frame; with a clear each frame, 8 to 21 %): each
    // sample's depth read (and write) costs about what the colour reads
    // and writes it saves. By the bytes a sample moves it would pay only
    // from about 4 layers a pixel.
    double area = 0;
    for (int i = 0; i < shapes; ++i) {
        const int n = sides + i % 8;
        area += 0.5 * n * 45.0 * 45.0 * std::sin(6.283185307 / n); // a radius of 900 twips
    }
    state.counters["coverage"] = area / (double(kWidth) * kHeight);
    // The CPU of every thread of the process a frame, the GL's own included
    // (llvmpipe draws on threads of its own): less moved by the machine's
    // load than the frame's wall time.
    state.counters["processCpuMs"] = (processCpuMs() - cpuStart) / double(frame > 0 ? frame : 1);
    state.counters["issueMs"] = issueMs / double(frame > 0 ? frame : 1);
    state.counters["waitMs"] = waitMs / double(frame > 0 ? frame : 1);
    // Per frame: drawings tessellated, and shapes drawn from the shape cache.
    const double frames = frame > 0 ? frame : 1;
    state.counters["tessellated"] = double(pass.statistics().tessellations - start.tessellations) / frames;
    state.counters["kept"] = double(pass.statistics().keptDraws - start.keptDraws) / frames;
    state.counters["masks"] = double(pass.statistics().masks - start.masks) / frames;
    state.counters["layers"] = double(pass.statistics().layers - start.layers) / frames;
    state.counters["direct"] = double(pass.statistics().directBlends - start.directBlends) / frames;
    state.counters["partial"] = double(pass.statistics().partialFrames - start.partialFrames) / frames;
    // Frames that put only their dirty rectangle into the window.
    state.counters["partialWindow"] = pass.device() ? double(pass.device()->partialWindowFrames()) / frames : 0;
    state.counters["surfaces"] = double(pass.statistics().surfacesDrawn - start.surfacesDrawn) / frames;
    state.counters["surfacesKept"] = double(pass.statistics().surfacesKept - start.surfacesKept) / frames;
    // GL objects and storage (MB) allocated a frame, and the process's
    // peak resident memory (MB; llvmpipe's GL storage is the process's).
    state.counters["glObjects"] = g_glObjects / frames;
    state.counters["glAllocMB"] = g_glBytes / frames / (1 << 20);
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peakRssMB"] = double(u.ru_maxrss) / 1024;
}

void BM_AllShapesMoveGPU(benchmark::State& state) { gpuRun(state, false); }
void BM_AllShapesMoveShownGPU(benchmark::State& state) { gpuRun(state, false, false, 1, 0, 3, kShapes, false, true); }
void BM_MaskedShapesMoveGPU(benchmark::State& state) { gpuRun(state, true); }
void BM_MaskedShapesMove(benchmark::State& state) { run(state, 1, 1, true); }
void BM_OpaqueShapesMoveGPU(benchmark::State& state) { gpuRun(state, false, true); }
void BM_CachedMaskedShapesMoveGPU(benchmark::State& state) { gpuRun(state, true, false, 1, 1); }
void BM_CachedMaskedShapesMoveInsideGPU(benchmark::State& state) { gpuRun(state, true, false, 1, 2); }
// Every shape cached as a bitmap, moved by whole pixels: drawn from the
// pictures kept, none rendered again.
void BM_CachedShapesMoveWholePixels(benchmark::State& state) { run(state, 1, 1, false, false, 3, kShapes, true); }
void BM_CachedShapesMoveWholePixelsGPU(benchmark::State& state) { gpuRun(state, false, false, 1, 3); }
void BM_OpaqueShapesMove(benchmark::State& state) { run(state, 1, 1, false, true); }

void BM_AllShapesMove(benchmark::State& state) { run(state, int(state.range(0)), 1); }
void BM_OneShapeMoves(benchmark::State& state) { run(state, 1, kShapes); }
void BM_OneShapeMovesGPU(benchmark::State& state) { gpuRun(state, false, false, kShapes); }
void BM_OneCardTurns3D(benchmark::State& state) { run(state, 1, 0); }
// 100 opaque shapes of 2,500 to 2,507 corners each, all moving: kept meshes
// large enough to be drawn from GL buffers of their own.
constexpr int kDetailedSides = 2500, kDetailedShapes = 100;
void BM_DetailedShapesMove(benchmark::State& state)
{
    run(state, 4, 1, false, true, kDetailedSides, kDetailedShapes);
}
void BM_DetailedShapesMoveGPU(benchmark::State& state)
{
    gpuRun(state, false, true, 1, 0, kDetailedSides, kDetailedShapes);
}
// The 1,000 shapes, every one outlined by a stroke: kept strokes drawn moved.
void BM_StrokedShapesMoveGPU(benchmark::State& state) { gpuRun(state, false, false, 1, 0, 3, kShapes, true); }

} // namespace

// The threads of the runtime's default cpu mode too: one a processor (the
// player's processor count).
BENCHMARK(BM_AllShapesMove)
    ->ArgName("threads")
    ->Apply([](benchmark::internal::Benchmark* b) {
        const int processors = int(getProcessorCount());
        for (int threads : {1, 2, 4, 8})
            b->Arg(threads);
        if (processors > 2 && processors != 4 && processors != 8)
            b->Arg(processors);
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AllShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AllShapesMoveShownGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskedShapesMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskedShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedMaskedShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedMaskedShapesMoveInsideGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedShapesMoveWholePixels)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CachedShapesMoveWholePixelsGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpaqueShapesMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpaqueShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneShapeMoves)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneShapeMovesGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneCardTurns3D)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetailedShapesMove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetailedShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StrokedShapesMoveGPU)->Unit(benchmark::kMillisecond)->UseRealTime();
