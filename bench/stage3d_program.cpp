// Stage3D on the host's EGL device (llvmpipe without a GPU): a program pair
// of 200 tokens each taken through validation, rewriting and GLSL
// translation (the CPU part of an upload), the whole upload with the GL's
// compile and link, and drawTriangles with unchanged state (the CPU cost of
// one draw, the GL's deferred work included as the driver records it); a
// 512 x 512 frame of 1,000 draws that change program, texture and vertex
// buffer, finished by the GL; the software decoding of a 1024 x 1024 S3TC
// container to pixels; the S3TC encoding of 2048 x 2048 on 8 workers; and a
// 1024 x 768 frame presented to the window's context, read back through
// memory or left on the GPU in a texture of the shared objects.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "platform/qel/app/EGLDevice.h"
#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/gl/GLSLEmitter.h"
#include "render/stage3d/CompressedTextureReader.h"
#include "render/stage3d/Context3DBackend.h"
#include "render/stage3d/S3TCEncoder.h"
#include "render/stage3d/VGALTranslator.h"
#include "tests/render/stage3d/VGALAssembler.h"

using namespace coreplayer;
using namespace vgaltest;

namespace {

// 200 tokens: matrices, arithmetic and a lookup, the kinds content uses.
Program longVertex()
{
    Program p(v::kVertex);
    p.op(v::kM44, dst(v::kTemporary, 0), src(v::kAttribute, 0), src(v::kConstant, 0));
    p.op(v::kMov, dst(v::kTemporary, 1), src(v::kAttribute, 1));
    for (int i = 0; i < 196; i++)
        p.op(i % 3 ? v::kMul : v::kAdd, dst(v::kTemporary, 1), src(v::kTemporary, 1), src(v::kConstant, uint16_t(4 + i % 60)));
    p.op(v::kMov, dst(v::kVarying, 0), src(v::kTemporary, 1));
    p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
    return p;
}

Program longFragment()
{
    Program p(v::kFragment);
    p.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler(0));
    for (int i = 0; i < 198; i++)
        p.op(i % 2 ? v::kMul : v::kAdd, dst(v::kTemporary, 0), src(v::kTemporary, 0), src(v::kConstant, uint16_t(i % 28)));
    p.op(v::kMov, dst(v::kOutput, 0), src(v::kTemporary, 0));
    return p;
}

class Target final : public Stage3DTarget {
public:
    explicit Target(qelapp::EGLDevice& d) : device_(d) {}
    const GLApi& gl() const override { return device_.gl(); }
    void* entryPoint(const char* name) override { return device_.entryPoint(name); }
    bool enter() override { return device_.makeCurrent(); }
    void present(uint32_t, int32_t, int32_t) override {}
    bool stateDisturbed() override { return sharing; }
    bool sharesTexturesWithDisplay() const override { return sharing && device_.sharesWithWindow(); }
    bool sharing = false;

private:
    qelapp::EGLDevice& device_;
};

// The device, its target and an initialised back end, or a skipped benchmark.
struct GLBench {
    std::unique_ptr<qelapp::EGLDevice> dev;
    std::unique_ptr<Target> target;
    std::unique_ptr<Context3DBackend> backend;
    bool open(benchmark::State& state)
    {
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        std::string error;
        dev = qelapp::EGLDevice::create(error);
        if (!dev) {
            state.SkipWithError("no GL device");
            return false;
        }
        target = std::make_unique<Target>(*dev);
        backend = std::make_unique<Context3DBackend>(*target, 0);
        if (!backend->backendInitialise()) {
            state.SkipWithError("no back end");
            return false;
        }
        return true;
    }
};

void Program3DTranslate(benchmark::State& state)
{
    const Program vx = longVertex(), fr = longFragment();
    for (auto _ : state) {
        ShaderErrorReport silent;
        VGALProgramInfo vi, fi;
        bool ok = validateVGAL(vx.data(), vx.size(), false, 1, silent, "vertex") &&
                  validateVGAL(fr.data(), fr.size(), false, 1, silent, "fragment");
        describeVGALProgram(vx.data(), vx.size(), vi);
        describeVGALProgram(fr.data(), fr.size(), fi);
        VGALStageText a, b;
        ok = ok && translateVGALStage(0, vx.data(), vx.size(), vi, nullptr, nullptr, false, a) &&
             translateVGALStage(1, fr.data(), fr.size(), fi, nullptr, nullptr, false, b);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(Program3DTranslate)->Unit(benchmark::kMicrosecond);

void Program3DUpload(benchmark::State& state)
{
    GLBench gl;
    if (!gl.open(state))
        return;
    Context3DBackend& backend = *gl.backend;
    const Program vx = longVertex(), fr = longFragment();
    ProgramResource* program = backend.createProgram(nullptr);
    for (auto _ : state) {
        ShaderErrorReport silent;
        benchmark::DoNotOptimize(program->backendUpload(vx.data(), vx.size(), fr.data(), fr.size(), silent));
    }
    program->release();
}
BENCHMARK(Program3DUpload)->Unit(benchmark::kMillisecond);

void DrawTrianglesUnchanged(benchmark::State& state)
{
    GLBench gl;
    if (!gl.open(state))
        return;
    Context3DBackend& backend = *gl.backend;
    backend.configureBackBuffer(512, 512, 0, false, 1);
    Program vx(v::kVertex), fr(v::kFragment);
    vx.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0));
    vx.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 0));
    fr.op(v::kMov, dst(v::kOutput, 0), src(v::kVarying, 0));
    ProgramResource* program = backend.createProgram(nullptr);
    ShaderErrorReport silent;
    program->backendUpload(vx.data(), vx.size(), fr.data(), fr.size(), silent);
    IndexBufferResource* ib = backend.createIndexBuffer(3, nullptr);
    const uint16_t idx[3] = {0, 1, 2};
    ib->upload(idx, 0, 3);
    VertexBufferResource* vb = backend.createVertexBuffer(3, 4, nullptr);
    const float data[12] = {0, 0, 0, 1, 0.01f, 0, 0, 1, 0, 0.01f, 0, 1};
    vb->upload(data, 0, 3);
    backend.setProgram(program);
    backend.setVertexStream(0, vb, 0, 64, nullptr);
    backend.issueClear(0, 0, 0, 1, 1, 0, 7);
    int drawn = 0;
    bool clean = false;
    for (auto _ : state) {
        if (++drawn == 30000) { // the draw-call budget of a frame
            backend.presentFrame(false, clean, nullptr);
            backend.issueClear(0, 0, 0, 1, 1, 0, 7);
            drawn = 0;
        }
        backend.admitDrawCall();
        benchmark::DoNotOptimize(backend.issueDraw(ib, 0, 1));
    }
    gl.dev->gl().Finish();
    ib->release();
    vb->release();
    program->release();
}
BENCHMARK(DrawTrianglesUnchanged)->Unit(benchmark::kMicrosecond);

// One frame: clear, 1,000 small textured triangles over the 512 x 512 back
// buffer, each draw with another program, texture and vertex buffer than
// the one before, then present and wait for the GL to finish the frame.
void ThousandDrawsAFrame(benchmark::State& state)
{
    GLBench gl;
    if (!gl.open(state))
        return;
    Context3DBackend& backend = *gl.backend;
    backend.configureBackBuffer(512, 512, 0, false, 1);
    ProgramResource* programs[2];
    for (int i = 0; i < 2; i++) {
        Program vx(v::kVertex), fr(v::kFragment);
        vx.op(v::kMov, dst(v::kOutput, 0), src(v::kAttribute, 0));
        vx.op(v::kMov, dst(v::kVarying, 0), src(v::kAttribute, 0));
        fr.op(v::kTex, dst(v::kTemporary, 0), src(v::kVarying, 0), sampler(0));
        fr.op(i ? v::kMul : v::kAdd, dst(v::kOutput, 0), src(v::kTemporary, 0), src(v::kConstant, 0));
        programs[i] = backend.createProgram(nullptr);
        ShaderErrorReport silent;
        programs[i]->backendUpload(vx.data(), vx.size(), fr.data(), fr.size(), silent);
    }
    TextureResource* textures[2];
    std::vector<uint8_t> pixels(64 * 64 * 4);
    for (int i = 0; i < 2; i++) {
        for (size_t p = 0; p < pixels.size(); p++)
            pixels[p] = uint8_t(p * (i + 3));
        textures[i] = backend.createTexture(64, 64, kFormatBGRA, false, 0, nullptr);
        textures[i]->uploadLevel(0, pixels.data(), 64 * 4, 64, 64, 0);
    }
    IndexBufferResource* ib = backend.createIndexBuffer(3, nullptr);
    const uint16_t idx[3] = {0, 1, 2};
    ib->upload(idx, 0, 3);
    VertexBufferResource* buffers[2];
    for (int i = 0; i < 2; i++) {
        const float d = 0.05f * float(i + 1);
        const float data[12] = {-0.5f, -0.5f, 0, 1, -0.5f + d, -0.5f, 0, 1, -0.5f, -0.5f + d, 0, 1};
        buffers[i] = backend.createVertexBuffer(3, 4, nullptr);
        buffers[i]->upload(data, 0, 3);
    }
    const float one[4] = {1, 1, 1, 1};
    backend.setProgramConstants(1, 0, 1, one, nullptr);
    bool clean = false;
    const int64_t changes = state.range(0); // 1 program, 2 texture, 4 vertex buffer
    for (auto _ : state) {
        backend.issueClear(0, 0, 0, 1, 1, 0, 7);
        for (int i = 0; i < 1000; i++) {
            backend.setProgram(programs[changes & 1 ? i & 1 : 0]);
            backend.setTexture(0, textures[changes & 2 ? (i >> 1) & 1 : 0], nullptr);
            backend.setVertexStream(0, buffers[changes & 4 ? (i >> 2) & 1 : 0], 0, 64, nullptr);
            backend.admitDrawCall();
            benchmark::DoNotOptimize(backend.issueDraw(ib, 0, 1));
        }
        backend.presentFrame(false, clean, nullptr);
        gl.dev->gl().Finish();
    }
    backend.setProgram(nullptr);
    backend.setTexture(0, nullptr, nullptr);
    backend.setVertexStream(0, nullptr, 0, 64, nullptr);
    ib->release();
    for (int i = 0; i < 2; i++)
        buffers[i]->release(), textures[i]->release(), programs[i]->release();
}
// Arg: what changes between draws (7: all three; the others tell which costs).
BENCHMARK(ThousandDrawsAFrame)->Arg(7)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2048 x 2048 pixels of smooth colour with grain encoded to DXT1 and DXT5 on
// a pool of 8 workers (real time: the work is spread over the threads).
void S3TCEncode2048(benchmark::State& state)
{
    // Workers run inside the collector heap.
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    static BackgroundThreadManager* pool = new BackgroundThreadManager(8);
    std::vector<uint32_t> px(2048 * 2048);
    uint32_t x = 99;
    for (size_t i = 0; i < px.size(); i++) {
        x = x * 1664525u + 1013904223u;
        const uint32_t u = uint32_t(i % 2048) / 8, v = uint32_t(i / 2048) / 8;
        px[i] = 0xFF000000u | ((u + (x >> 29)) & 255) << 16 | ((v + (x >> 27 & 3)) & 255) << 8 | ((u ^ v) & 255);
    }
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> blocks;
        size_t size = 0;
        benchmark::DoNotOptimize(encodeS3TC(reinterpret_cast<const uint8_t*>(px.data()), 2048, 2048, 2048 * 4,
                                            int32_t(state.range(0)), &blocks, &size, pool));
    }
}
BENCHMARK(S3TCEncode2048)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1024 x 1024 raw DXT1 file of varied blocks, parsed for decoded pixels.
void CompressedDecodeToPixels(benchmark::State& state)
{
    const size_t blocks = 256 * 256;
    std::vector<uint8_t> file = {'V', 'X', 'F', 0, 0, 0, 3, 10, 10, 1, uint8_t(blocks * 8 >> 16), uint8_t(blocks * 8 >> 8), 0};
    uint32_t x = 12345;
    for (size_t i = 0; i < blocks * 8; i++) {
        x = x * 1664525u + 1013904223u;
        file.push_back(uint8_t(x >> 24));
    }
    file.insert(file.end(), 6, 0);
    for (auto _ : state) {
        CompressedTextureReader reader(file.data(), file.size(), false);
        benchmark::DoNotOptimize(reader.parse(kTargetPixels));
    }
}
BENCHMARK(CompressedDecodeToPixels)->Unit(benchmark::kMillisecond);

// A cleared 1024 x 768 frame presented and brought to the window's context
// (the host's direct-mode path): 0, read back into memory and uploaded into
// the window's texture; 1, copied on the GPU into a texture the window's
// context shares, which it binds. Each frame ends with the window's context
// finishing a draw of the texture, so both include the GL's work.
void PresentToTheWindow(benchmark::State& state)
{
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    std::string error;
    std::unique_ptr<qelapp::EGLDevice> window = qelapp::EGLDevice::create(error);
    if (!window) {
        state.SkipWithError("no GL device");
        return;
    }
    window->becomeWindow();
    const bool shared = state.range(0) == 1;
    std::unique_ptr<qelapp::EGLDevice> device = qelapp::EGLDevice::create(error, shared ? window.get() : nullptr);
    Target target(*device);
    target.sharing = shared;
    Context3DBackend backend(target, 0);
    if (!backend.backendInitialise() || !backend.configureBackBuffer(1024, 768, 0, false, 1) ||
        (shared && !device->sharesWithWindow())) {
        state.SkipWithError("no back end sharing the window's objects");
        return;
    }
    const GLApi& w = window->gl();
    window->makeCurrent();
    GLuint own = 0, fb = 0;
    w.GenTextures(1, &own);
    w.GenFramebuffers(1, &fb);
    w.BindTexture(GL_TEXTURE_2D, own);
    w.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    w.BindFramebuffer(GL_FRAMEBUFFER, fb);
    w.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, own, 0);
    std::vector<uint32_t> pixels(1024 * 768);
    GLuint readBackTexture = 0;
    w.GenTextures(1, &readBackTexture);
    int frame = 0;
    for (auto _ : state) {
        const float c = float(frame++ & 255) / 255.0f;
        backend.issueClear(c, 0.5f, 1 - c, 1, 1, 0, 7);
        bool firstClean = false;
        backend.presentFrame(false, firstClean, nullptr);
        int32_t tw = 0, th = 0;
        GLuint texture = backend.backendPresentedTexture(tw, th);
        if (!texture) {
            backend.backendDrawToBitmap(pixels.data(), 1024, 768, 1024);
            window->makeCurrent();
            w.BindTexture(GL_TEXTURE_2D, readBackTexture);
            w.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1024, 768, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            texture = readBackTexture;
        }
        // The window samples the frame: a copy of a corner into its own
        // texture stands for the display's draw.
        window->makeCurrent();
        GLuint read = 0;
        w.GenFramebuffers(1, &read);
        w.BindFramebuffer(GL_FRAMEBUFFER, read);
        w.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        w.BindTexture(GL_TEXTURE_2D, own);
        w.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 64, 64);
        w.BindFramebuffer(GL_FRAMEBUFFER, 0);
        w.DeleteFramebuffers(1, &read);
        w.Finish();
    }
    window->makeCurrent();
    w.DeleteTextures(1, &own);
    w.DeleteTextures(1, &readBackTexture);
    w.DeleteFramebuffers(1, &fb);
}
BENCHMARK(PresentToTheWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
