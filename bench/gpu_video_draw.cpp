// Video pictures drawn by the GPU render device on the host's EGL device
// (llvmpipe without a GPU): a frame of one picture of 320 x 180 scaled up 3
// times, and of four pictures of 640 x 360 at 1.5 times one over the other, each
// smoothed and not, every frame a new picture (its planes uploaded and
// drawn), and the same picture drawn again; smoothed pictures through their
// frames converted into RGBA textures and (Planes) straight from the planes,
// the plain path the conversion is checked against. The frame ends with glFinish,
// so the time is the GPU's work too. MESA_GLES_VERSION_OVERRIDE picks the
// context's version (2.0 when unset).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/codecs/YuvToRgb.h"
#include "platform/qel/app/EGLDevice.h"
#include "player/movie/RenderPass.h"
#include "render/gl/GLApi.h"
#include "render/gpu/EdgeTessellator.h"
#include "render/gpu/GPURenderDevice.h"
#include "tests/render/gpu/GpuTestEdges.h"

using namespace coreplayer;

namespace {

// Both the texture allocated below and beginFrame take this size, so the device's frame matches
// the framebuffer it ends in.
constexpr int32_t kWindowW = 1280, kWindowH = 720;

// One stream's picture: planes that change with each version.
struct Stream {
    // The chroma planes are half size, rounded up so that an odd width or height keeps its last
    // column or row: 320 gives a cStride of 160, 321 gives 161. The members' order matters, as cb
    // is sized from cStride and cr from cb.
    int32_t w, h, yStride, cStride;
    std::vector<uint8_t> y, cb, cr;
    std::vector<uint32_t> pixels;
    Stream(int32_t width, int32_t height)
        : w(width), h(height), yStride(width), cStride((width + 1) / 2), y(size_t(width) * height),
          cb(size_t(cStride) * ((height + 1) / 2)), cr(cb.size()), pixels(size_t(width) * height)
    {
        fill(0);
    }
    // Sums are cut to their low byte, so the planes wrap instead of clamping: x 10, row 2, seed 2
    // gives 10 + 6 + 10 = 26. Seeds that differ by 256 give the same planes.
    void fill(uint64_t seed)
    {
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x)
                y[size_t(r) * yStride + x] = uint8_t(x + r * 3 + int32_t(seed) * 5);
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = uint8_t(i * 13 + seed * 3);
            cr[i] = uint8_t(i * 5 + 200 - seed);
        }
    }
};

// `scale` is window pixels per picture pixel; `count` pictures are stacked at the same origin.
struct Scene {
    int32_t count, w, h;
    double scale;
};

// Each iteration builds the pictures, their edges and meshes anew, so that CPU work is timed with
// the drawing. With `newPictures` false the version stays 1, and every frame presents the same ids
// and versions.
void draw(benchmark::State& state, Scene scene, bool smooth, bool newPictures, bool converted = true)
{
    // Set before the device is created, since Mesa reads it when it makes a context. It stays set
    // for the benchmarks that run later in the process.
    if (!std::getenv("MESA_GLES_VERSION_OVERRIDE"))
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    std::string error;
    auto egl = qelapp::EGLDevice::create(error);
    if (!egl) {
        state.SkipWithError(("no EGL device: " + error).c_str());
        return;
    }
    const GLApi& gl = egl->gl();
    GLuint texture = 0, window = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWindowW, kWindowH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &window);
    gl.BindFramebuffer(GL_FRAMEBUFFER, window);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    {
        // This block ends the render device's life before the framebuffer and texture are deleted,
        // while the EGL device still exists.
        const YuvToRgbTable table(0, false);
        std::vector<std::unique_ptr<Stream>> streams;
        // The views made in each frame hold raw pointers into these streams, so the streams must
        // outlive the frame loop.
        for (int32_t i = 0; i < scene.count; ++i)
            streams.push_back(std::make_unique<Stream>(scene.w, scene.h));
        GPURenderDevice device(gl, nullptr);
        device.setConvertSmoothedVideo(converted);
        uint64_t version = 1;
        int64_t frames = 0;
        for (auto _ : state) {
            if (newPictures) {
                ++version;
                // Filling the planes stands in for a decoder and is kept out of the time.
                state.PauseTiming();
                for (auto& s : streams)
                    s->fill(version);
                state.ResumeTiming();
            }
            // Declared before the edges, whose fills point at these pictures, so the edges are
            // destroyed first.
            std::vector<std::unique_ptr<RenderVideoPicture>> pictures;
            gputest::EdgeSet edges;
            for (int32_t i = 0; i < scene.count; ++i) {
                Stream& s = *streams[size_t(i)];
                // The ids 100, 101 and so on keep the streams apart; the version tells one
                // stream's pictures from each other.
                RenderVideoPlanes view{s.y.data(), s.cb.data(), s.cr.data(), nullptr, s.yStride, s.cStride, 0,
                                       table.terms(), uint64_t(100 + i), version};
                // It captures nothing: the stream comes through `pixelSource`, and the table is
                // built again with the same arguments as the outer one. The returned pixels belong
                // to the stream and are overwritten by its next conversion.
                view.makePixels = [](const void* source) {
                    Stream& st = *static_cast<Stream*>(const_cast<void*>(source));
                    const YuvToRgbTable t(0, false);
                    const YuvPlanes p{st.y.data(), st.cb.data(), st.cr.data(), nullptr, st.yStride, st.cStride, 0};
                    convertYuvPicture(t, p, st.w, st.h, st.pixels.data(), st.w);
                    return static_cast<const uint32_t*>(st.pixels.data());
                };
                view.pixelSource = &s;
                pictures.push_back(
                    std::make_unique<RenderVideoPicture>(SurfacePixels{nullptr, s.w, s.h, s.w * 4}, view));
                RColor* colour = edges.colour(i + 1);
                colour->setKind(RColor::kBitmap);
                RBitmapFill* f = colour->bitmapFill();
                f->bitmap = pictures.back().get();
                // 0x41 when smoothed, 0x43 when not.
                f->fillType = int16_t(0x41 | (smooth ? 0 : 2));
                ColorTransform::setIdentity(f->colorTransform);
                const int32_t dw = int32_t(s.w * scene.scale), dh = int32_t(s.h * scene.scale);
                // The inverse scale in 16.16 fixed point, rounded down: 3.0 gives 21845, so device
                // x 960 maps to about 319.995, just inside a picture 320 wide.
                const int32_t inverse = int32_t(65536 / scene.scale);
                f->deviceToBitmap = MATRIX{inverse, 0, 0, inverse, 0, 0, 2};
                colour->blendMode = 1;
                edges.polygon({{0, 0}, {dw, 0}, {dw, dh}, {0, dh}}, colour, 1);
            }
            std::vector<GPUFillMesh> meshes;
            EdgeTessellator t;
            // A failure leaves the loop by `break`, not `return`, so the GL objects are still
            // deleted below.
            if (!t.tessellate(edges.head(), 1.0, meshes)) {
                state.SkipWithError("the pictures were not tessellated");
                break;
            }
            if (!device.beginFrame(kWindowW, kWindowH, 1, 0x202020)) {
                state.SkipWithError("no frame");
                break;
            }
            for (const GPUFillMesh& m : meshes)
                device.drawMesh(m);
            device.endFrame(window);
            gl.Finish();
            ++frames;
        }
        // A plain total of finished frames, not a rate.
        state.counters["frames"] = double(frames);
    }
    gl.DeleteFramebuffers(1, &window);
    gl.DeleteTextures(1, &texture);
}

// Both scenes draw 960 x 540 pictures, which fit the window; the second covers that area four
// times.
const Scene kOneUp{1, 320, 180, 3.0};
const Scene kFour{4, 640, 360, 1.5};

void BM_OneVideoUp3Smoothed(benchmark::State& s) { draw(s, kOneUp, true, true); }
void BM_OneVideoUp3Nearest(benchmark::State& s) { draw(s, kOneUp, false, true); }
void BM_OneVideoUp3SmoothedSamePicture(benchmark::State& s) { draw(s, kOneUp, true, false); }
// Differs from BM_OneVideoUp3Smoothed in the last argument alone, so the two times compare the
// conversion with drawing from the planes.
void BM_OneVideoUp3SmoothedPlanes(benchmark::State& s) { draw(s, kOneUp, true, true, false); }
void BM_FourVideosSmoothed(benchmark::State& s) { draw(s, kFour, true, true); }
void BM_FourVideosSmoothedPlanes(benchmark::State& s) { draw(s, kFour, true, true, false); }
void BM_FourVideosNearest(benchmark::State& s) { draw(s, kFour, false, true); }
void BM_FourVideosSmoothedSamePicture(benchmark::State& s) { draw(s, kFour, true, false); }

// Real time is used because CPU time of the calling thread would miss work done on a GPU or on
// llvmpipe's own threads.
BENCHMARK(BM_OneVideoUp3Smoothed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneVideoUp3Nearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneVideoUp3SmoothedSamePicture)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneVideoUp3SmoothedPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourVideosSmoothed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourVideosSmoothedPlanes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourVideosNearest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FourVideosSmoothedSamePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
