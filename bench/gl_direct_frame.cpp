// Direct-mode frames at the tablet's 2048x1536 on the host's EGL device
// (llvmpipe without a GPU): the whole stage through the display (the rows go
// up into the stage texture, the texture is drawn, the frame ends), a frame
// with a tenth of the stage dirty (both also through the window's offscreen
// target, copied to the window at frame end), and the plain upload of one whole picture
// as a texture and its draw that the display's full frame is measured
// against. Each iteration ends with glFinish so the GL work is counted.
#include "platform/qel/app/EGLDevice.h"
#include "player/CorePlayer.h"
#include "player/View.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDisplay.h"

#include "gc/GCHeap.h"
#include "tests/support/SwfWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace coreplayer;

namespace {

constexpr int32_t kW = 2048, kH = 1536;

struct Heap {
    Heap() {
        QzGC::GCHeapConfig c;
        c.initialSize = 64;
        c.heapLimit = QzGC::GCHeapConfig::kNoLimit;
        QzGC::GCHeap::init(c);
    }
    ~Heap() { QzGC::GCHeap::destroy(); }
};

struct Stage {
    Heap heap;
    std::string path;
    std::unique_ptr<CorePlayer> player;
    std::unique_ptr<View> view;
    Stage() {
        qeltest::SwfMovie m(10, kW * 20, kH * 20, 24 << 8);
        m.showFrame();
        std::vector<uint8_t> bytes = m.build();
        path = "/tmp/qel-bench-gl-" + std::to_string(getpid()) + ".swf";
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        player = std::make_unique<CorePlayer>(PlayerSettings{});
        if (player->loadRootMovie(path).ok) view = std::make_unique<View>(*player, *player->mainDisplayList());
    }
    ~Stage() {
        view.reset();
        player.reset();
        std::remove(path.c_str());
    }
};

std::unique_ptr<GLDirectDisplay> display(Stage& stage, benchmark::State& state, bool offscreen = false) {
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    std::string error;
    auto device = qelapp::EGLDevice::create(error);
    if (!device || !stage.view) {
        state.SkipWithError(("no GL device: " + error).c_str());
        return nullptr;
    }
    device->setWantsOffscreenTarget(offscreen);
    auto d = std::make_unique<GLDirectDisplay>(*stage.view, kW, kH, std::move(device));
    if (!d->initialise()) {
        state.SkipWithError("the display cannot be set up");
        return nullptr;
    }
    SurfacePixels* s = d->stageSurface();
    for (int32_t y = 0; y < kH; y++)
        for (int32_t x = 0; x < kW; x++) s->at(x, y) = 0xFF000000u | uint32_t(x * 7 + y * 13);
    return d;
}

// Arguments: the dirty part in per cent of the stage's rows (100: whole);
// 1 to draw through the window's offscreen target.
void BM_DirectFrame(benchmark::State& state) {
    Stage stage;
    auto d = display(stage, state, state.range(1) != 0);
    if (!d) return;
    const int32_t rows = int32_t(kH * state.range(0) / 100);
    const SRECT dirty{0, kW, (kH - rows) / 2, (kH - rows) / 2 + rows};
    for (auto _ : state) {
        d->surfaceDrawn(&dirty, 1);
        d->presentFrame(0);
        d->gl().Finish();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * rows * 4);
}
BENCHMARK(BM_DirectFrame)->Args({100, 0})->Args({10, 0})->Args({100, 1})->Args({10, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// The plain upload: the whole picture as a new texture image, drawn once.
void BM_WholePictureUpload(benchmark::State& state) {
    Stage stage;
    auto d = display(stage, state);
    if (!d) return;
    const GLApi& gl = d->gl();
    const SurfacePixels* s = d->stageSurface();
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    const float proj[4] = {2.0f / kW, -2.0f / kH, -1, 1};
    const float v[16] = {0, 0, 0, 0, kW, 0, 1, 0, 0, kH, 0, 1, kW, kH, 1, 1};
    for (auto _ : state) {
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, s->pixels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        d->quadBlitter()->draw(proj, v, nullptr, false, GLQuadBlitter::kBGRA);
        gl.Finish();
    }
    gl.DeleteTextures(1, &texture);
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_WholePictureUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// A new 512x512 picture every frame, as a movie making a new BitmapData a
// frame gives: its pixels allocated and filled, uploaded as a new texture,
// drawn, and the texture and pixels dropped. "rss_mb" is the process's peak
// resident memory at the end: dropped texture stores must go back to the
// system.
void BM_TextureChurn(benchmark::State& state) {
    Stage stage;
    auto d = display(stage, state);
    if (!d) return;
    const GLApi& gl = d->gl();
    constexpr int32_t kSide = 512;
    const float proj[4] = {2.0f / kW, -2.0f / kH, -1, 1};
    const float v[16] = {0, 0, 0, 0, kSide, 0, 1, 0, 0, kSide, 0, 1, kSide, kSide, 1, 1};
    uint32_t frame = 0;
    for (auto _ : state) {
        std::vector<uint32_t> pixels(size_t(kSide) * kSide, 0xFF000000u | (++frame * 0x010203u));
        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        d->quadBlitter()->draw(proj, v, nullptr, false, GLQuadBlitter::kBGRA);
        gl.Finish();
        gl.DeleteTextures(1, &texture);
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["rss_mb"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(BM_TextureChurn)->Iterations(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
