// The GL displays against a recording GL: the cached framebuffer, viewport
// and scissor bindings (nothing repeated over frames with no other user of
// the context, a full state reset only after another user), the rows each
// frame uploads, the quad blitter's cached program and uniforms, context
// loss releasing and restoring every GL object, an out-of-memory error told
// once, the sizes that make initialisation fail, and the device's probing
// and configuration choice.
#include <gtest/gtest.h>
#include <cmath>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "player/TelemetrySpan.h"
#include "player/View.h"
#include "render/bitmap/SBitmapCore.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLBuffer.h"
#include "render/gl/GLDevice.h"
#include "render/gl/GLDisplay.h"
#include "render/gl/GLRenderTargetSurface.h"
#include "render/gl/GPULock.h"
#include "render/gl/GLVideoPlaneSet.h"
#include "render/gl/GLVideoTextureSurface.h"
#include "render/gl/GLVideoWindowTarget.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

// ---- The recording GL -------------------------------------------------------

struct Call {
    std::string name;
    std::vector<int64_t> args;
};

struct Recorder {
    std::vector<Call> calls;
    std::set<GLuint> textures, programs, shaders, buffers, framebuffers, renderbuffers;
    GLuint next = 1;
    std::vector<GLenum> errors; // answered by glGetError, first first
    std::string extensions = "GL_EXT_texture_format_BGRA8888 GL_OES_packed_depth_stencil";
    std::string vendor = "Test Vendor", renderer = "Recorder", version = "OpenGL ES 2.0 Recorder";
    GLint maxTexture = 4096;
    bool linkFails = false;
    std::set<GLenum> refusedFormats; // renderbuffer storage formats answered with an error
    GLenum texImageError = 0;        // answered after every texture allocation (0: none)
    GLenum storageError = 0;         // answered after every renderbuffer allocation (0: none)
    GLenum clearError = 0;           // raised by every Clear
    GLenum readError = 0;            // raised by every ReadPixels
    int outOfMemoryAtTexImage = 0;   // the allocation (counted from 1) answered with GL_OUT_OF_MEMORY
    int texImages = 0;
    bool fillReads = false; // ReadPixels answers pixel (x, y) as R x, G y, B 0x30, A 0xff

    void log(const char* n, std::initializer_list<int64_t> a = {}) { calls.push_back({n, a}); }
    int count(const std::string& n) const
    {
        int c = 0;
        for (const Call& k : calls)
            c += k.name == n;
        return c;
    }
    GLuint make(std::set<GLuint>& s)
    {
        s.insert(next);
        return next++;
    }
    size_t live() const
    {
        return textures.size() + programs.size() + shaders.size() + buffers.size() + framebuffers.size() +
               renderbuffers.size();
    }
};

Recorder* rec = nullptr;

GLApi recordingApi()
{
    GLApi g;
    g.ActiveTexture = [](GLenum t) { rec->log("ActiveTexture", {t}); };
    g.AttachShader = [](GLuint, GLuint) { rec->log("AttachShader"); };
    g.BindAttribLocation = [](GLuint, GLuint, const GLchar*) {};
    g.BindBuffer = [](GLenum t, GLuint b) { rec->log("BindBuffer", {t, b}); };
    g.BindFramebuffer = [](GLenum, GLuint f) { rec->log("BindFramebuffer", {f}); };
    g.BindRenderbuffer = [](GLenum, GLuint r) { rec->log("BindRenderbuffer", {r}); };
    g.BindTexture = [](GLenum, GLuint t) { rec->log("BindTexture", {t}); };
    g.BlendFunc = [](GLenum, GLenum) { rec->log("BlendFunc"); };
    g.BufferData = [](GLenum t, GLsizeiptr n, const void*, GLenum u) { rec->log("BufferData", {t, n, u}); };
    g.BufferSubData = [](GLenum, GLintptr, GLsizeiptr, const void*) {};
    g.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
    g.Clear = [](GLbitfield m) {
        rec->log("Clear", {m});
        if (rec->clearError)
            rec->errors.push_back(rec->clearError);
    };
    g.ClearColor = [](GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
        rec->log("ClearColor", {std::lround(r * 255), std::lround(g * 255), std::lround(b * 255), std::lround(a * 255)});
    };
    g.ColorMask = [](GLboolean, GLboolean, GLboolean, GLboolean) { rec->log("ColorMask"); };
    g.CompileShader = [](GLuint) {};
    g.CreateProgram = []() -> GLuint { return rec->make(rec->programs); };
    g.CreateShader = [](GLenum) -> GLuint { return rec->make(rec->shaders); };
    g.CullFace = [](GLenum) { rec->log("CullFace"); };
    g.DeleteBuffers = [](GLsizei n, const GLuint* b) {
        for (int i = 0; i < n; i++)
            rec->buffers.erase(b[i]);
    };
    g.DeleteFramebuffers = [](GLsizei n, const GLuint* f) {
        for (int i = 0; i < n; i++)
            rec->framebuffers.erase(f[i]);
    };
    g.DeleteProgram = [](GLuint p) { rec->programs.erase(p); };
    g.DeleteRenderbuffers = [](GLsizei n, const GLuint* r) {
        for (int i = 0; i < n; i++)
            rec->renderbuffers.erase(r[i]);
    };
    g.DeleteShader = [](GLuint s) { rec->shaders.erase(s); };
    g.DeleteTextures = [](GLsizei n, const GLuint* t) {
        for (int i = 0; i < n; i++)
            rec->textures.erase(t[i]);
    };
    g.DepthFunc = [](GLenum) { rec->log("DepthFunc"); };
    g.DetachShader = [](GLuint, GLuint) {};
    g.Uniform1f = [](GLint, GLfloat) { rec->log("Uniform1f"); };
    g.Uniform1fv = [](GLint, GLsizei, const GLfloat*) { rec->log("Uniform1fv"); };
    g.Uniform2f = [](GLint, GLfloat, GLfloat) { rec->log("Uniform2f"); };
    g.Uniform2fv = [](GLint, GLsizei, const GLfloat*) { rec->log("Uniform2fv"); };
    g.Uniform3f = [](GLint, GLfloat, GLfloat, GLfloat) { rec->log("Uniform3f"); };
    g.Uniform3fv = [](GLint, GLsizei, const GLfloat*) { rec->log("Uniform3fv"); };
    g.Uniform4fv = [](GLint, GLsizei, const GLfloat*) { rec->log("Uniform4fv"); };
    g.UniformMatrix3fv = [](GLint, GLsizei, GLboolean, const GLfloat*) { rec->log("UniformMatrix3fv"); };
    g.DepthMask = [](GLboolean) {};
    g.Disable = [](GLenum c) { rec->log("Disable", {c}); };
    g.DisableVertexAttribArray = [](GLuint) {};
    g.DrawArrays = [](GLenum, GLint, GLsizei) { rec->log("DrawArrays"); };
    g.DrawElements = [](GLenum, GLsizei, GLenum, const void*) { rec->log("DrawElements"); };
    g.Enable = [](GLenum c) { rec->log("Enable", {c}); };
    g.EnableVertexAttribArray = [](GLuint) {};
    g.Finish = []() {};
    g.Flush = []() {};
    g.FramebufferRenderbuffer = [](GLenum, GLenum, GLenum, GLuint) {};
    g.FramebufferTexture2D = [](GLenum, GLenum, GLenum, GLuint, GLint) {};
    g.GenBuffers = [](GLsizei n, GLuint* b) {
        for (int i = 0; i < n; i++)
            b[i] = rec->make(rec->buffers);
    };
    g.GenFramebuffers = [](GLsizei n, GLuint* f) {
        for (int i = 0; i < n; i++)
            f[i] = rec->make(rec->framebuffers);
    };
    g.GenRenderbuffers = [](GLsizei n, GLuint* r) {
        for (int i = 0; i < n; i++)
            r[i] = rec->make(rec->renderbuffers);
    };
    g.CopyTexSubImage2D = [](GLenum, GLint, GLint x, GLint y, GLint sx, GLint sy, GLsizei w, GLsizei h) {
        rec->log("CopyTexSubImage2D", {x, y, sx, sy, w, h});
    };
    g.GenTextures = [](GLsizei n, GLuint* t) {
        for (int i = 0; i < n; i++)
            t[i] = rec->make(rec->textures);
    };
    g.GetAttribLocation = [](GLuint, const GLchar* n) -> GLint { return std::string(n) == "pos" ? 0 : 1; };
    g.GetError = []() -> GLenum {
        if (rec->errors.empty())
            return GL_NO_ERROR;
        GLenum e = rec->errors.front();
        rec->errors.erase(rec->errors.begin());
        return e;
    };
    g.GetIntegerv = [](GLenum p, GLint* v) { *v = (p == GL_MAX_TEXTURE_SIZE || p == GL_MAX_RENDERBUFFER_SIZE) ? rec->maxTexture : 0; };
    g.GetProgramInfoLog = [](GLuint, GLsizei, GLsizei*, GLchar*) {};
    g.GetProgramiv = [](GLuint, GLenum, GLint* v) { *v = rec->linkFails ? 0 : 1; };
    g.GetRenderbufferParameteriv = [](GLenum, GLenum, GLint* v) { *v = 0; };
    g.GetShaderInfoLog = [](GLuint, GLsizei, GLsizei*, GLchar*) {};
    g.GetShaderiv = [](GLuint, GLenum, GLint* v) { *v = 1; };
    g.GetString = [](GLenum e) -> const GLubyte* {
        const std::string& s = e == GL_EXTENSIONS ? rec->extensions
                               : e == GL_VENDOR   ? rec->vendor
                               : e == GL_RENDERER ? rec->renderer
                                                  : rec->version;
        return reinterpret_cast<const GLubyte*>(s.c_str());
    };
    g.GetUniformLocation = [](GLuint, const GLchar* n) -> GLint {
        rec->log("GetUniformLocation");
        return std::string(n) == "mat" ? -1 : 2;
    };
    g.LinkProgram = [](GLuint) {};
    g.PixelStorei = [](GLenum, GLint) {};
    g.ReadPixels = [](GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, void* out) {
        rec->log("ReadPixels");
        if (rec->readError)
            rec->errors.push_back(rec->readError);
        auto* p = static_cast<uint8_t*>(out);
        for (GLsizei j = 0; rec->fillReads && j < h; j++)
            for (GLsizei i = 0; i < w; i++, p += 4)
                p[0] = uint8_t(x + i), p[1] = uint8_t(y + j), p[2] = 0x30, p[3] = 0xff;
    };
    g.RenderbufferStorage = [](GLenum, GLenum f, GLsizei w, GLsizei h) {
        rec->log("RenderbufferStorage", {w, h});
        if (rec->refusedFormats.count(f))
            rec->errors.push_back(GL_INVALID_ENUM);
        if (rec->storageError)
            rec->errors.push_back(rec->storageError);
    };
    g.Scissor = [](GLint x, GLint y, GLsizei w, GLsizei h) { rec->log("Scissor", {x, y, w, h}); };
    g.ShaderSource = [](GLuint, GLsizei, const GLchar* const*, const GLint*) {};
    g.StencilMask = [](GLuint) {};
    g.TexImage2D = [](GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum f, GLenum, const void*) {
        rec->log("TexImage2D", {w, h, f});
        if (rec->texImageError)
            rec->errors.push_back(rec->texImageError);
        if (++rec->texImages == rec->outOfMemoryAtTexImage)
            rec->errors.push_back(GL_OUT_OF_MEMORY);
    };
    g.TexParameteri = [](GLenum, GLenum p, GLint v) { rec->log("TexParameteri", {p, v}); };
    g.TexSubImage2D = [](GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum, GLenum, const void*) {
        rec->log("TexSubImage2D", {x, y, w, h});
    };
    g.Uniform1i = [](GLint, GLint) { rec->log("Uniform1i"); };
    g.Uniform4f = [](GLint, GLfloat, GLfloat, GLfloat, GLfloat) { rec->log("Uniform4f"); };
    g.UniformMatrix4fv = [](GLint, GLsizei, GLboolean, const GLfloat*) { rec->log("UniformMatrix4fv"); };
    g.UseProgram = [](GLuint p) { rec->log("UseProgram", {p}); };
    g.VertexAttribPointer = [](GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {};
    g.Viewport = [](GLint x, GLint y, GLsizei w, GLsizei h) { rec->log("Viewport", {x, y, w, h}); };
    return g;
}

// A device over the recorder: one framebuffer of its own stands for the
// window, as the host's headless device has.
class RecordingDevice final : public GLDevice {
public:
    explicit RecordingDevice(const GLApi& gl) : GLDevice(gl) {}
    const GLConfig* configurations(int32_t, int32_t& count) override
    {
        count = int32_t(configs.size());
        return configs.data();
    }
    std::vector<GLConfig> configs = {{8, 8, 8, 8, 32, 24, 8, 0, 0, false, 0}, {8, 8, 8, 8, 32, 0, 0, 0, 0, false, 1}};
    bool chooseConfiguration(int32_t, int32_t index) override
    {
        chosen = index;
        return true;
    }
    bool createColorStorage() override
    {
        if (failStorage)
            return false;
        if (!fb)
            gl().GenFramebuffers(1, &fb);
        if (!rb)
            gl().GenRenderbuffers(1, &rb);
        gl().RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA, settings().width, settings().height);
        clearChangeFlags();
        return true;
    }
    void releaseColorStorage() override
    {
        if (fb)
            gl().DeleteFramebuffers(1, &fb);
        if (rb)
            gl().DeleteRenderbuffers(1, &rb);
        fb = rb = 0;
    }
    bool makeCurrent() override { return true; }
    bool present() override
    {
        presents++;
        return true;
    }
    bool drawableSize(int32_t& w, int32_t& h) override
    {
        w = settings().width, h = settings().height;
        return true;
    }
    bool contentsRetained(bool& out) override
    {
        out = true;
        return true;
    }
    bool attachToWindow() override { return true; }
    bool applyPlatformQuirks() override
    {
        setMaxAntialiasLevel(maxLevel);
        caps.addSupersampling = addSupersampling;
        if (powerOfTwo)
            setPowerOfTwoRequired(true);
        return true;
    }
    // Modes the implementation would have measured (the recorder offers no
    // multisample entry points to measure them with).
    bool probeCapabilities() override
    {
        if (!GLDevice::probeCapabilities())
            return false;
        for (const GLMultisampleMode& m : extraModes)
            addMode(m);
        return true;
    }
    std::vector<GLMultisampleMode> extraModes;
    bool addSupersampling = false, powerOfTwo = false;
    void* entryPoint(const char*) override { return nullptr; }
    uint32_t windowFramebuffer() const override { return fb; }
    int32_t maxLevel = 1;
    bool wantsOffscreenTarget() const override { return offscreen; }

    GLuint fb = 0, rb = 0;
    bool offscreen = false;
    int chosen = -1, presents = 0;
    bool failStorage = false;
};

struct Events final : GLDisplayEvents {
    int outOfMemory = 0;
    bool shutting = false;
    void gpuOutOfMemory() override { outOfMemory++; }
    bool shuttingDown() const override { return shutting; }
};

class Client final : public ViewClient {
public:
    Client(const GLApi& gl, int32_t& w, int32_t& h, GLDirectDisplay*& made, Events& ev)
        : gl_(gl), w_(w), h_(h), made_(made), events_(ev)
    {
    }
    void drawBounds(int32_t& w, int32_t& h) override { w = w_, h = h_; }
    void present(const SurfacePixels&, const SRECT*, int) override {}
    std::unique_ptr<DisplayContext> createDisplayContext(View& v, bool accelerated, uint32_t, int32_t w, int32_t h,
                                                         int32_t, int32_t) override
    {
        if (!accelerated)
            return nullptr;
        auto d = std::make_unique<GLDirectDisplay>(v, w, h, std::make_unique<RecordingDevice>(gl_));
        d->setEvents(&events_);
        if (!d->initialise())
            return nullptr;
        made_ = d.get();
        return d;
    }

private:
    const GLApi& gl_;
    int32_t &w_, &h_;
    GLDirectDisplay*& made_;
    Events& events_;
};

// A View over the player's stage whose client makes direct displays on the
// recorder, of the size w x h.
struct DirectWindow {
    DirectWindow(CorePlayer& player, const GLApi& api) : view(player, *player.mainDisplayList())
    {
        view.setRenderMode(uint32_t(ViewRenderMode::Direct));
        view.setClient(std::make_unique<Client>(api, w, h, display, events));
    }
    int32_t w = 80, h = 60;
    GLDirectDisplay* display = nullptr;
    Events events;
    View view;
};

class RenderGL : public qelplayertest::PlayerFixture {
protected:
    void SetUp() override
    {
        PlayerFixture::SetUp();
        rec = &recorder;
        api = recordingApi();
    }
    void TearDown() override
    {
        rec = nullptr;
        PlayerFixture::TearDown();
    }
    std::vector<uint8_t> scene()
    {
        Place p;
        p.depth = 1, p.character = 1;
        return movie(80, 60, {background(0x336699), polygonShape(1, rect(0, 0, 200, 200), 0xff000000), place3(p)});
    }
    SObject* shape(CorePlayer& player) { return player.mainDisplayList()->getRoot()->firstChild->firstChild; }

    Recorder recorder;
    GLApi api;
};

TEST_F(RenderGL, FramesCacheBindingsUploadDirtyRowsAndResetOnlyAfterAnotherUser)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("gl.swf", scene())).ok);
    DirectWindow window(player, api);
    View& view = window.view;
    int32_t &w = window.w, &h = window.h;
    GLDirectDisplay*& display = window.display;
    Events& events = window.events;

    ASSERT_EQ(view.renderFrame(), 1);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->renderKind(), DisplayContext::kDirect);
    auto* device = static_cast<RecordingDevice*>(display->device());
    EXPECT_EQ(device->presents, 1);
    EXPECT_EQ(device->chosen, 1) << "no depth and stencil wanted in direct mode";
    // The first frame uploads every row; the texture is 96 x 64, BGRA.
    bool sawImage = false;
    for (const Call& c : recorder.calls)
        if (c.name == "TexImage2D") {
            sawImage = true;
            EXPECT_EQ(c.args, (std::vector<int64_t>{96, 64, GL_BGRA_EXT}));
        }
    EXPECT_TRUE(sawImage);
    ASSERT_EQ(recorder.count("TexSubImage2D"), 1);
    EXPECT_EQ(display->stageSurface()->pixels[0], 0xff000000u);
    EXPECT_EQ(display->stageSurface()->pixels[79], 0xff336699u);

    // A changed shape: only its rows go up, only its rectangles are drawn,
    // and nothing cached is set again.
    MATRIX m = shape(player)->matrix;
    m.ty += 600;
    shape(player)->setMatrix(m);
    shape(player)->markChanged(SObject::kChangePosition);
    recorder.calls.clear();
    ASSERT_GT(view.renderFrame(), 0);
    EXPECT_EQ(device->presents, 2);
    int rows = 0;
    for (const Call& c : recorder.calls)
        if (c.name == "TexSubImage2D") {
            EXPECT_EQ(c.args[2], 80) << "whole rows";
            rows += int(c.args[3]);
        }
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 60);
    EXPECT_EQ(recorder.count("Viewport"), 0) << "viewport unchanged";
    EXPECT_EQ(recorder.count("BindFramebuffer"), 0) << "framebuffer unchanged";
    EXPECT_EQ(recorder.count("Scissor"), 0);
    EXPECT_EQ(recorder.count("CullFace"), 0) << "no state reset without another user";
    EXPECT_EQ(recorder.count("Clear"), 0) << "the window keeps the frame: no clear";
    EXPECT_EQ(recorder.count("Uniform4f"), 0) << "projection unchanged";
    EXPECT_GE(recorder.count("DrawElements"), 1);

    // Ten quiet frames issue nothing at all.
    recorder.calls.clear();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(view.renderFrame(), 0);
    EXPECT_TRUE(recorder.calls.empty());

    // A hundred frames that each move the shape, with no other user of the
    // context: no state reset and no viewport, scissor or framebuffer call
    // again; every frame draws and presents.
    recorder.calls.clear();
    const int presentsBefore = device->presents;
    for (int i = 0; i < 100; i++) {
        m.tx += (i & 1) ? -20 : 20;
        m.ty += (i & 1) ? -40 : 40;
        shape(player)->setMatrix(m);
        shape(player)->markChanged(SObject::kChangePosition);
        ASSERT_GT(view.renderFrame(), 0) << "frame " << i;
    }
    EXPECT_EQ(device->presents, presentsBefore + 100);
    EXPECT_EQ(recorder.count("CullFace"), 0) << "no state reset";
    EXPECT_EQ(recorder.count("Viewport"), 0);
    EXPECT_EQ(recorder.count("Scissor"), 0);
    EXPECT_EQ(recorder.count("BindFramebuffer"), 0);
    EXPECT_GE(recorder.count("DrawElements"), 100);

    // Another user of the context (a Stage3D call): the next frame resets.
    gpuLockAndRecordUnconditionally(display->gpuLock(), kGPUOwnerStage3DCall, nullptr);
    gpuUnlock(display->gpuLock());
    m.ty += 200;
    shape(player)->setMatrix(m);
    shape(player)->markChanged(SObject::kChangePosition);
    recorder.calls.clear();
    ASSERT_GT(view.renderFrame(), 0);
    EXPECT_EQ(recorder.count("CullFace"), 1) << "the state is reset";
    EXPECT_EQ(recorder.count("BindFramebuffer"), 1) << "and the bindings are set again";
    EXPECT_EQ(recorder.count("Viewport"), 1);

    // A resize: the colour storage at the new size, no configuration chosen
    // again, the whole stage drawn.
    device->chosen = -1;
    w = 120, h = 90;
    recorder.calls.clear();
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(display, view.displayContext()) << "resized in place";
    EXPECT_EQ(device->chosen, 1) << "applied again, not chosen";
    bool storage = false;
    for (const Call& c : recorder.calls)
        if (c.name == "RenderbufferStorage")
            storage = c.args == std::vector<int64_t>{120, 90};
    EXPECT_TRUE(storage);
    EXPECT_EQ(view.surface().width, 120);

    // Context loss: every GL object goes, the next frame restores them and
    // draws whole.
    const size_t liveBefore = recorder.live();
    display->loseContext();
    EXPECT_TRUE(recorder.textures.empty());
    EXPECT_TRUE(recorder.programs.empty());
    EXPECT_TRUE(recorder.framebuffers.empty());
    recorder.calls.clear();
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_FALSE(display->surfaceLost());
    EXPECT_EQ(recorder.live(), liveBefore);
    EXPECT_EQ(recorder.textures.size(), 1u);
    EXPECT_EQ(recorder.programs.size(), 1u);

    // Out of memory, twice: told once.
    recorder.errors = {GL_OUT_OF_MEMORY, GL_OUT_OF_MEMORY};
    EXPECT_EQ(display->drainGLErrors(), uint32_t(GL_OUT_OF_MEMORY));
    recorder.errors = {GL_OUT_OF_MEMORY};
    display->drainGLErrors();
    EXPECT_EQ(events.outOfMemory, 1);

    view.releaseDisplayContext();
    EXPECT_EQ(recorder.live(), 0u) << "the display leaves no GL object behind";
}

TEST_F(RenderGL, SizesThatCannotBeDrawnFailInitialisation)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("size.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    recorder.maxTexture = 100;
    struct Case {
        int32_t w, h;
        bool ok;
    } cases[] = {{0, 10, false}, {10, 0, false}, {-5, 10, false}, {100, 100, true}, {101, 50, false}, {50, 101, false}};
    for (const Case& c : cases) {
        GLDirectDisplay d(view, c.w, c.h, std::make_unique<RecordingDevice>(api));
        EXPECT_EQ(d.initialise(), c.ok) << c.w << "x" << c.h;
    }
    EXPECT_EQ(recorder.live(), 0u);
    // No colour storage: initialisation fails.
    auto device = std::make_unique<RecordingDevice>(api);
    device->failStorage = true;
    GLDirectDisplay d(view, 50, 50, std::move(device));
    EXPECT_FALSE(d.initialise());
}

// The display builds the render device's targets: refused for a side of 0
// or less or above the largest surface, and when the GL reports an error
// while building (nothing is left made; running out of memory is told once);
// an error someone else left does not fail the build. A target is deleted in
// the display's context, or only forgotten while the player shuts down.
TEST_F(RenderGL, RenderTargetsAreBuiltAndReleasedByTheDisplay)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("targets.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    recorder.maxTexture = 256;
    GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
    Events events;
    d.setEvents(&events);
    ASSERT_TRUE(d.initialise());
    struct Case {
        const char* name;
        int32_t w, h;
        bool depth;
        GLenum before, during, storage;
        bool ok;
    } cases[] = {
        {"a layer", 64, 48, false, 0, 0, 0, true},
        {"a surface's, with depth and stencil", 64, 48, true, 0, 0, 0, true},
        {"the largest side", 256, 8, true, 0, 0, 0, true},
        {"wider than the largest", 257, 8, false, 0, 0, 0, false},
        {"higher than the largest", 8, 257, true, 0, 0, 0, false},
        {"no width", 0, 8, false, 0, 0, 0, false},
        {"a negative height", 8, -1, true, 0, 0, 0, false},
        {"after an error left by another", 32, 32, false, GL_INVALID_OPERATION, 0, 0, true},
        {"out of memory while building", 32, 32, true, 0, GL_OUT_OF_MEMORY, 0, false},
        {"out of memory again", 32, 32, false, 0, GL_OUT_OF_MEMORY, 0, false},
        {"another error while building", 32, 32, false, 0, GL_INVALID_VALUE, 0, false},
        // No memory for the depth and stencil buffers fails the build too,
        // where a refused packed format only makes them separate.
        {"out of memory for the depth and stencil", 32, 32, true, 0, 0, GL_OUT_OF_MEMORY, false},
        {"a storage format refused", 32, 32, true, 0, 0, GL_INVALID_ENUM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t live = recorder.live();
        GLPooledRenderTarget t;
        recorder.errors.clear();
        if (c.before)
            recorder.errors.push_back(c.before);
        recorder.texImageError = c.during;
        recorder.storageError = c.storage;
        EXPECT_EQ(d.buildRenderTarget(t, c.w, c.h, 0, c.depth), c.ok);
        recorder.texImageError = 0;
        recorder.storageError = 0;
        EXPECT_TRUE(recorder.errors.empty()) << "the errors are read";
        if (c.ok) {
            EXPECT_NE(t.framebuffer(), 0u);
            EXPECT_EQ(t.width(), c.w);
            EXPECT_EQ(t.height(), c.h);
            EXPECT_EQ(t.depthStencil().stencil != 0, c.depth);
            EXPECT_EQ(t.texture() != 0, !c.depth) << "a layer's texture is its own";
            EXPECT_GT(recorder.live(), live);
            d.releaseRenderTarget(t);
        }
        EXPECT_EQ(t.framebuffer(), 0u);
        EXPECT_EQ(recorder.live(), live) << "nothing is left made";
    }
    EXPECT_EQ(events.outOfMemory, 1);
    EXPECT_EQ(d.renderTargetsBuilt(), 5);

    // Built again at another size: the old objects go first.
    GLPooledRenderTarget t;
    const size_t live = recorder.live();
    ASSERT_TRUE(d.buildRenderTarget(t, 32, 32, 0, true));
    const size_t one = recorder.live();
    ASSERT_TRUE(d.buildRenderTarget(t, 48, 16, 0, true));
    EXPECT_EQ(recorder.live(), one);
    // While the player shuts down the names are forgotten, not deleted.
    events.shutting = true;
    d.releaseRenderTarget(t);
    EXPECT_EQ(t.framebuffer(), 0u);
    EXPECT_EQ(t.depthStencil().stencil, 0u);
    EXPECT_EQ(recorder.live(), one);
    EXPECT_GT(one, live);
}

TEST_F(RenderGL, OffscreenTargetsBuildTheirChainsFallBackInFormatsAndComeFromThePool)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("offscreen.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLuint external = 0;
    {
        GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
        ASSERT_TRUE(d.initialise());
        EXPECT_EQ(d.offscreenTarget(), nullptr) << "the device draws into its window";

        // Texture mode, 100 x 60 without a power-of-two rule: one framebuffer
        // drawing into one stage texture of 128 x 64, no renderbuffer, no step.
        std::unique_ptr<GLOffscreenTarget> t = d.takeOffscreenTarget(true, 100, 60);
        recorder.calls.clear();
        ASSERT_TRUE(t->bind(nullptr, true));
        EXPECT_EQ(t->framebufferCount(), 1);
        EXPECT_EQ(t->stageTextureCount(), 1);
        EXPECT_EQ(t->stepCount(), 0);
        EXPECT_EQ(t->workingWidth(), 128);
        EXPECT_EQ(t->workingHeight(), 64);
        for (int k = 0; k < GLOffscreenTarget::kRenderbufferKinds; k++)
            EXPECT_EQ(t->renderbuffer(k), 0u) << k;
        EXPECT_EQ(recorder.count("RenderbufferStorage"), 0);
        bool viewport = false;
        for (const Call& c : recorder.calls)
            viewport = viewport || (c.name == "Viewport" && c.args == std::vector<int64_t>{0, 0, 128, 64});
        EXPECT_TRUE(viewport);
        // Bound again unchanged: nothing is rebuilt.
        recorder.calls.clear();
        ASSERT_TRUE(t->bind(nullptr, false));
        EXPECT_EQ(recorder.count("TexImage2D"), 0);
        // Depth and stencil wished: one packed renderbuffer.
        t->setDepthAndStencil(true);
        ASSERT_TRUE(t->bind(nullptr, false));
        EXPECT_EQ(t->renderbufferFormat(GLOffscreenTarget::kDepthStencil), GLenum(GL_DEPTH24_STENCIL8_OES));
        EXPECT_EQ(t->renderbuffer(GLOffscreenTarget::kDepth), 0u);
        // The caller's power-of-two texture drawn into directly: one
        // framebuffer whose colour is that texture, no copy step.
        t->setDepthAndStencil(false);
        api.GenTextures(1, &external);
        t->setExternalTexture(external, 64, 64, true);
        ASSERT_TRUE(t->bind(nullptr, false));
        EXPECT_EQ(t->framebufferCount(), 1);
        EXPECT_EQ(t->stageTexture(0), external);
        EXPECT_EQ(t->stepCount(), 0);
        EXPECT_EQ(t->renderbuffer(GLOffscreenTarget::kDepthStencil), 0u);
        // Back to a texture of its own: the caller's texture is not deleted.
        t->setTextureSize(100, 60);
        ASSERT_TRUE(t->bind(nullptr, false));
        EXPECT_NE(t->stageTexture(0), external);
        EXPECT_EQ(recorder.textures.count(external), 1u);

        // Without drawing into textures: a colour renderbuffer copied into a
        // stage texture. A refused GL_RGBA8_OES falls back to GL_RGBA4, then
        // to GL_RGBA; nothing accepted fails the bind and leaves nothing.
        d.device()->caps.drawIntoTextures = false;
        std::unique_ptr<GLOffscreenTarget> u = d.takeOffscreenTarget(true, 50, 40);
        struct Case {
            std::set<GLenum> refused;
            GLenum format;
        } cases[] = {{{}, GL_RGBA8_OES},
                     {{GL_RGBA8_OES}, GL_RGBA4},
                     {{GL_RGBA8_OES, GL_RGBA4}, GL_RGBA},
                     {{GL_RGBA8_OES, GL_RGBA4, GL_RGBA}, 0}};
        for (const Case& c : cases) {
            u->destroyGLObjects();
            const size_t live = recorder.live();
            recorder.refusedFormats = c.refused;
            EXPECT_EQ(u->bind(nullptr, false), c.format != 0) << c.format;
            if (!c.format) {
                EXPECT_EQ(recorder.live(), live) << "a failed build leaves no GL object";
                continue;
            }
            EXPECT_EQ(u->renderbufferFormat(GLOffscreenTarget::kMultisampleColor), c.format);
            ASSERT_EQ(u->stepCount(), 1);
            EXPECT_EQ(u->step(0).kind, GLOffscreenTarget::kCopyTexture);
            EXPECT_EQ(u->stageTextureCount(), 1);
        }
        recorder.refusedFormats.clear();
        d.device()->caps.drawIntoTextures = true;

        // The pool answers a 200 x 200 multisample-capable request with the
        // 256 x 256 target (cost 25,536 against 1,008,576 for 1024 x 1024),
        // and a single-sampled one with the first single-sampled target.
        std::unique_ptr<GLOffscreenTarget> small = d.takeOffscreenTarget(false, 256, 256);
        std::unique_ptr<GLOffscreenTarget> large = d.takeOffscreenTarget(false, 1024, 1024);
        ASSERT_TRUE(small->bind(nullptr, false));
        ASSERT_TRUE(large->bind(nullptr, false));
        GLOffscreenTarget* smallRaw = small.get();
        GLOffscreenTarget* singleRaw = u.get();
        d.returnOffscreenTarget(std::move(large));
        d.returnOffscreenTarget(std::move(u));
        d.returnOffscreenTarget(std::move(small));
        d.returnOffscreenTarget(std::move(t));
        std::unique_ptr<GLOffscreenTarget> fit = d.takeOffscreenTarget(false, 200, 200);
        EXPECT_EQ(fit.get(), smallRaw);
        std::unique_ptr<GLOffscreenTarget> single = d.takeOffscreenTarget(true, 10, 10);
        EXPECT_EQ(single.get(), singleRaw);
        EXPECT_EQ(d.pooledTargets(), 2u);
        d.returnOffscreenTarget(std::move(fit));
        d.returnOffscreenTarget(std::move(single));

        // A release takes every target's objects (the caller's texture stays).
        d.releaseGPUResources();
        EXPECT_EQ(recorder.live(), 1u);
        EXPECT_EQ(recorder.textures.count(external), 1u);
    }
    EXPECT_EQ(recorder.live(), 1u) << "the display and its pool leave nothing behind";

    // A device that wants the window drawn through an offscreen target: the
    // frame goes into it and reaches the window by one copy step.
    auto device = std::make_unique<RecordingDevice>(api);
    device->offscreen = true;
    RecordingDevice* raw = device.get();
    GLDirectDisplay d(view, 80, 60, std::move(device));
    ASSERT_TRUE(d.initialise());
    GLOffscreenTarget* target = d.offscreenTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->windowMode());
    EXPECT_EQ(target->framebufferCount(), 1);
    ASSERT_EQ(target->stepCount(), 1);
    EXPECT_EQ(target->step(0).kind, GLOffscreenTarget::kCopyProgram);
    EXPECT_EQ(target->step(0).destination, target->framebufferCount()) << "the window";
    EXPECT_EQ(target->workingWidth(), 96) << "rounded up to 32";
    recorder.calls.clear();
    const size_t framebuffers = recorder.framebuffers.size();
    const SRECT whole{0, 80, 0, 60};
    d.surfaceDrawn(&whole, 1);
    d.presentFrame(0);
    EXPECT_EQ(raw->presents, 1);
    EXPECT_EQ(recorder.count("DrawArrays"), 1) << "the copy to the window";
    bool window = false;
    for (const Call& c : recorder.calls)
        window = window || (c.name == "BindFramebuffer" && c.args == std::vector<int64_t>{int64_t(raw->fb)});
    EXPECT_TRUE(window);
    EXPECT_EQ(recorder.framebuffers.size(), framebuffers) << "the chain is not built again";

    // Whatever copy extensions the device has, a window drawn through its
    // target without multisampling still gets the frame: the chain ends in
    // the window, and a frame draws into it.
    for (const char* extra : {" GL_EXT_framebuffer_blit", " GL_APPLE_framebuffer_multisample"}) {
        SCOPED_TRACE(extra);
        const std::string plain = recorder.extensions;
        recorder.extensions += extra;
        auto dev = std::make_unique<RecordingDevice>(api);
        dev->offscreen = true;
        RecordingDevice* r = dev.get();
        GLDirectDisplay e(view, 80, 60, std::move(dev));
        recorder.extensions = plain;
        ASSERT_TRUE(e.initialise());
        GLOffscreenTarget* t = e.offscreenTarget();
        ASSERT_NE(t, nullptr);
        ASSERT_GE(t->stepCount(), 1);
        EXPECT_EQ(t->step(t->stepCount() - 1).destination, t->framebufferCount()) << "the last step ends in the window";
        recorder.calls.clear();
        e.surfaceDrawn(&whole, 1);
        e.presentFrame(0);
        EXPECT_EQ(recorder.count("DrawArrays"), 1) << "the copy to the window";
        bool intoWindow = false;
        for (const Call& c : recorder.calls)
            intoWindow = intoWindow || (c.name == "BindFramebuffer" && c.args == std::vector<int64_t>{int64_t(r->fb)});
        EXPECT_TRUE(intoWindow);
    }
}

TEST_F(RenderGL, LayersInTheirSlotsAreDrawnUnderTheStageThroughTheBlitter)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("layers.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
    ASSERT_TRUE(d.initialise());
    struct Source final : GLLayerTextureSource {
        int32_t kind = GLQuadBlitter::kRGBA;
        int binds = 0, unbinds = 0;
        int32_t blitKind() const override { return kind; }
        void coordinateScale(float& u, float& v) const override { u = 1 / 64.0f, v = 1 / 32.0f; }
        void bind(int32_t) override { binds++; }
        void unbind(int32_t) override { unbinds++; }
    } source;
    struct Provider final : GLLayerTextureProvider {
        int32_t answer = 1;
        GLLayerTextureSource* source = nullptr;
        int32_t update(const SRECT&, const float*, float, uint32_t) override { return answer; }
        GLLayerTextureSource* textureSource() override { return source; }
    } provider;
    provider.source = &source;
    GLLayer layer;
    layer.right = 64, layer.bottom = 32;
    layer.destination = SRECT{10, 74, 5, 37};
    layer.source = &source;
    layer.redraw = true;
    EXPECT_FALSE(d.setLayer(&layer, GLDisplay::kLayerSlots));
    EXPECT_TRUE(d.setLayer(&layer, 0));
    EXPECT_TRUE(d.setLayer(&layer, 0));
    EXPECT_EQ(d.layersInUse(), 1);
    EXPECT_TRUE(d.layersNeedRedraw());
    EXPECT_TRUE(d.layersChanged()) << "the frame is presented although the stage drew nothing";
    EXPECT_TRUE(d.stageTransparent());

    // A frame: the window cleared, the layer, then the whole stage blended over it.
    recorder.calls.clear();
    const SRECT part{0, 10, 0, 10};
    d.surfaceDrawn(&part, 1);
    d.presentFrame(0);
    EXPECT_FALSE(layer.redraw);
    EXPECT_FALSE(d.layersNeedRedraw());
    EXPECT_EQ(source.binds, 1);
    EXPECT_EQ(source.unbinds, 1);
    EXPECT_EQ(recorder.count("DrawElements"), 2) << "the layer and the whole stage";
    EXPECT_EQ(recorder.count("BlendFunc"), 1) << "the stage blended";
    EXPECT_EQ(recorder.count("Clear"), 1);

    // A kind without program issues no GL call; a provider with nothing to
    // draw is reported drawn and issues none; a failing one is not drawn.
    struct Case {
        int32_t kind;
        Provider* provider;
        int32_t answer;
        bool drawn;
    } cases[] = {{5, nullptr, 0, true}, {GLQuadBlitter::kRGBA, &provider, 0, true},
                 {GLQuadBlitter::kRGBA, &provider, -1, false}, {GLQuadBlitter::kRGBA, &provider, 1, true}};
    for (const Case& c : cases) {
        source.kind = c.kind;
        layer.provider = c.provider;
        provider.answer = c.answer;
        recorder.calls.clear();
        EXPECT_EQ(d.quadBlitter()->drawLayer(layer, d.projection()), c.drawn) << c.kind << " " << c.answer;
        EXPECT_EQ(recorder.count("DrawElements"), c.answer > 0 ? 1 : 0) << c.kind << " " << c.answer;
        if (c.kind == 5) {
            EXPECT_TRUE(recorder.calls.empty());
        }
    }
    layer.provider = nullptr;
    layer.source = nullptr;
    EXPECT_FALSE(d.quadBlitter()->drawLayer(layer, d.projection())) << "no texture";

    EXPECT_TRUE(d.setLayer(nullptr, 0));
    EXPECT_EQ(d.layersInUse(), 0);
    EXPECT_FALSE(d.stageTransparent());
}

// The Stage3D layers under the stage: one that comes as pixels is uploaded
// each time it changes; one that comes as a texture of a context sharing the
// display's objects is bound where it is and drawn with nothing uploaded and
// nothing read back.
TEST_F(RenderGL, StageLayersComeAsPixelsOrAsSharedTexturesDrawnWhereTheyAre)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("stagelayers.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
    ASSERT_TRUE(d.initialise());
    struct Source final : GLStageLayerSource {
        std::vector<GLStageLayer> layers;
        uint64_t generation = 1;
        void stageLayers(std::vector<GLStageLayer>& out) override { out = layers; }
        uint64_t layerGeneration() const override { return generation; }
    } source;
    d.setLayerSource(&source);
    const std::vector<uint32_t> pixels(size_t(24) * 16, 0xFF00FF00u);
    const GLuint shared = 4242; // a name of the sharing context
    struct Case {
        const char* what;
        GLStageLayer layer;
        int uploads;
    } cases[] = {
        {"pixels", GLStageLayer{pixels.data(), 24, 16, 3, 4, 0}, 1},
        {"shared texture", GLStageLayer{nullptr, 24, 16, 3, 4, shared}, 0},
        {"shared texture, presented again", GLStageLayer{nullptr, 24, 16, 10, 4, shared}, 0},
    };
    for (const Case& c : cases) {
        source.layers = {c.layer};
        source.generation++;
        EXPECT_TRUE(d.layersChanged()) << c.what;
        EXPECT_TRUE(d.stageTransparent()) << c.what;
        recorder.calls.clear();
        const SRECT part{0, 10, 0, 10};
        d.surfaceDrawn(&part, 1);
        d.presentFrame(0);
        int layerUploads = 0, sharedBinds = 0;
        for (const Call& k : recorder.calls) {
            if (k.name == "TexImage2D" && k.args[0] == 24 && k.args[1] == 16)
                layerUploads++;
            if (k.name == "BindTexture" && k.args[0] == shared)
                sharedBinds++;
        }
        EXPECT_EQ(layerUploads, c.uploads) << c.what;
        EXPECT_EQ(sharedBinds, c.layer.texture ? 1 : 0) << c.what;
        EXPECT_EQ(recorder.count("ReadPixels"), 0) << c.what;
        EXPECT_EQ(recorder.count("DrawElements"), 2) << c.what << ": the layer and the whole stage over it";
        EXPECT_FALSE(d.layersChanged()) << c.what;
    }
    EXPECT_EQ(recorder.textures.count(shared), 0u) << "the display never owns the sharing context's texture";
    d.setLayerSource(nullptr);
}

TEST_F(RenderGL, TelemetryTellsTheGPUAndSpansEveryFrameEnd)
{
    struct Telemetry final : TelemetryConnection {
        bool connected = true;
        std::vector<std::string> lines;
        bool isConnected() const override { return connected; }
        int64_t nowMicros() const override { return 0; }
        void writeSpan(const char* name, int64_t, bool) override { lines.push_back(name); }
        void writeSpanValue(const char* name, int64_t, bool, int32_t) override { lines.push_back(name); }
        void writeSpanText(const char* name, int64_t, bool, const char*) override { lines.push_back(name); }
        void writeMetric(const char* name, int64_t) override { lines.push_back(name); }
        void writeMetricText(const char* name, const char* value) override
        {
            lines.push_back(std::string(name) + "=" + value);
        }
    } telemetry;
    PlayerSettings s = settings();
    s.telemetry = &telemetry;
    CorePlayer player(s);
    ASSERT_TRUE(player.loadRootMovie(writeFile("telemetry.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
    telemetry.lines.clear();
    ASSERT_TRUE(d.initialise());
    EXPECT_EQ(telemetry.lines, (std::vector<std::string>{".platform.gpu.kind=opengles2",
                                                         ".platform.gpu.vendor=Test Vendor",
                                                         ".platform.gpu.renderer=Recorder",
                                                         ".platform.gpu.version=OpenGL ES 2.0 Recorder",
                                                         ".platform.gpu.shadinglanguageversion=OpenGL ES 2.0 Recorder"}));
    telemetry.lines.clear();
    d.presentFrame(0);
    EXPECT_EQ(telemetry.lines, (std::vector<std::string>{".rend.gl.swap", ".rend.screen"}));
    // While Stage3D presents by itself: the frame-end span and nothing else.
    d.setStage3DPresents(true);
    telemetry.lines.clear();
    recorder.calls.clear();
    d.presentFrame(0);
    EXPECT_EQ(telemetry.lines, (std::vector<std::string>{".rend.screen"}));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(RenderGL, AntialiasLevelsScissorRectanglesAndTheTransparentClear)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("levels.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    // Factor 1, 2 and 4 on a device with level 2, and 4 on one limited to 1.
    struct Level {
        int32_t maxLevel, factor, level;
    } levels[] = {{2, 1, 0}, {2, 2, 1}, {2, 4, 2}, {1, 4, 1}};
    for (const Level& c : levels) {
        auto device = std::make_unique<RecordingDevice>(api);
        device->maxLevel = c.maxLevel;
        GLDirectDisplay d(view, 80, 60, std::move(device));
        ASSERT_TRUE(d.initialise());
        EXPECT_TRUE(d.setAntialiasingQuality(c.factor, false));
        EXPECT_EQ(d.antialiasLevel(), c.level) << c.factor << " on " << c.maxLevel;
    }

    GLDirectDisplay d(view, 80, 60, std::make_unique<RecordingDevice>(api));
    ASSERT_TRUE(d.initialise());
    auto scissors = [&] {
        std::vector<std::vector<int64_t>> out;
        for (const Call& c : recorder.calls)
            if (c.name == "Scissor")
                out.push_back(c.args);
        return out;
    };
    // An empty rectangle is recorded as such and still issued; the same one
    // again is not; content scaling scales a rectangle to drawable pixels.
    recorder.calls.clear();
    const SRECT empty{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    d.setScissor(&empty);
    d.setScissor(&empty);
    EXPECT_EQ(scissors().size(), 1u);
    d.setContentScaling(40, 30, true);
    const SRECT r{10, 20, 5, 15};
    recorder.calls.clear();
    d.setScissor(&r);
    EXPECT_EQ(scissors(), (std::vector<std::vector<int64_t>>{{20, 10, 20, 20}}));
    d.setContentScaling(0, 0, false);
    recorder.calls.clear();
    d.setScissor(nullptr);
    EXPECT_EQ(recorder.count("Disable"), 1);
    d.setScissor(nullptr);
    EXPECT_EQ(recorder.count("Disable"), 1) << "already off";

    // The clear: the stage's background colour, opaque; in render mode 5
    // transparent black.
    recorder.calls.clear();
    d.clear();
    view.setRenderMode(5);
    d.clear();
    std::vector<std::vector<int64_t>> colours;
    for (const Call& c : recorder.calls)
        if (c.name == "ClearColor")
            colours.push_back(c.args);
    EXPECT_EQ(colours, (std::vector<std::vector<int64_t>>{{0x33, 0x66, 0x99, 255}, {0, 0, 0, 0}}));
}

// Applying the configuration: a device that lets the window be drawn into
// takes the window configuration of the level (falling to a lower level
// without one) and passes its index, and samples coverage only when that
// configuration has coverage samples and no colour samples; a device that
// wants an offscreen target takes the offscreen configuration at the level
// of the window row of its mode table (falling to 0), with the cell's
// coverage mark, and gives the target that level (single-sampled for a
// direct display).
TEST_F(RenderGL, ApplyingTakesTheWindowOrTheOffscreenPathByLevel)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("apply.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    const GLConfig plain{8, 8, 8, 8, 32, 24, 8, 0, 0, false, 0}, shallow{8, 8, 8, 8, 32, 0, 0, 0, 0, false, 1},
        multisampled{8, 8, 8, 8, 32, 24, 8, 4, 0, false, 2}, coverage{8, 8, 8, 8, 32, 24, 8, 0, 4, false, 3},
        twoSamples{8, 8, 8, 8, 32, 24, 8, 2, 0, false, 2};
    struct Case {
        const char* name;
        bool gpu, offscreen;
        int32_t maxLevel, factor;
        std::vector<GLConfig> configs;
        std::vector<GLMultisampleMode> modes;
        int chosen;
        int32_t level;
        bool coverageSampled, offscreenInUse, singleSampled;
    } cases[] = {
        {"window, level 0", true, false, 1, 1, {plain, shallow, multisampled}, {}, 0, 0, false, false, false},
        {"window, level 1", true, false, 1, 2, {plain, shallow, multisampled, coverage}, {}, 2, 1, false, false, false},
        {"window, coverage only", true, false, 1, 2, {plain, shallow, coverage}, {}, 2, 1, true, false, false},
        {"window, level 2", true, false, 2, 4, {plain, shallow, multisampled}, {}, 2, 2, false, false, false},
        {"window, level 2 falls to 1", true, false, 2, 4, {plain, shallow, twoSamples}, {}, 2, 1, false, false, false},
        {"window, no level 1", true, false, 1, 2, {plain, shallow}, {}, 0, 0, false, false, false},
        {"offscreen, level 1 cell", true, true, 1, 2, {plain, shallow, multisampled},
         {GLMultisampleMode{0, 0, 4, 0, true}}, 1, 1, true, true, false},
        {"offscreen, level 2 falls to the level 1 cell", true, true, 2, 4, {plain, shallow},
         {GLMultisampleMode{0, 2, 0, 0, false}}, 1, 1, false, true, false},
        {"offscreen, no cell", true, true, 1, 2, {plain, shallow}, {}, 1, 0, false, true, false},
        {"offscreen, direct display", false, true, 1, 2, {plain, shallow}, {GLMultisampleMode{0, 2, 0, 0, false}}, 1, 0,
         false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto device = std::make_unique<RecordingDevice>(api);
        RecordingDevice* dev = device.get();
        dev->maxLevel = c.maxLevel;
        dev->offscreen = c.offscreen;
        dev->configs = c.configs;
        dev->extraModes = c.modes;
        std::unique_ptr<GLDisplay> d;
        if (c.gpu)
            d = std::make_unique<GLGPUDisplay>(view, 80, 60, std::move(device));
        else
            d = std::make_unique<GLDirectDisplay>(view, 80, 60, std::move(device));
        ASSERT_TRUE(d->initialise());
        d->setAntialiasingQuality(c.factor, true);
        EXPECT_EQ(dev->chosen, c.chosen);
        EXPECT_EQ(d->antialiasLevelApplied(), c.level);
        EXPECT_EQ(d->coverageSampled(), c.coverageSampled);
        ASSERT_EQ(d->offscreenTarget() != nullptr, c.offscreenInUse);
        if (c.offscreenInUse) {
            EXPECT_EQ(d->offscreenTarget()->antialiasLevelRequested(), c.level);
            EXPECT_EQ(d->offscreenTarget()->singleSampledRequested(), c.singleSampled);
        }
    }
}

TEST_F(RenderGL, QuadBlitterCachesProgramsAndUniforms)
{
    ListenerList resources;
    GLQuadBlitter blitter(api, &resources);
    const float proj[4] = {0.1f, -0.1f, -1, 1};
    const float v[16] = {};
    blitter.draw(proj, v, nullptr, false, 5);
    EXPECT_TRUE(recorder.calls.empty()) << "a kind without program issues nothing";
    blitter.draw(proj, v, nullptr, false, GLQuadBlitter::kRGBA);
    blitter.draw(proj, v, nullptr, true, GLQuadBlitter::kRGBA);
    EXPECT_EQ(recorder.count("Uniform4f"), 1) << "the same projection is set once";
    EXPECT_EQ(recorder.count("Uniform1i"), 1);
    EXPECT_EQ(recorder.count("DrawElements"), 2);
    EXPECT_EQ(recorder.count("BlendFunc"), 1);
    EXPECT_EQ(recorder.programs.size(), 1u);
    EXPECT_TRUE(recorder.shaders.empty()) << "shaders go once linked";
    // Restore after a context loss: the next draw builds again.
    resources.allAgree();
    blitter.draw(proj, v, nullptr, false, GLQuadBlitter::kRGBA);
    EXPECT_EQ(recorder.programs.size(), 2u);
    EXPECT_EQ(recorder.count("Uniform4f"), 2);
    resources.notifyAll();
    // Release: the programs (old names are the stale context's).
    EXPECT_EQ(recorder.programs.size(), 1u);
    // A program that does not link leaves nothing behind.
    recorder.programs.clear();
    recorder.linkFails = true;
    EXPECT_EQ(blitter.program(GLQuadBlitter::kBGRA), 0u);
    EXPECT_EQ(recorder.live(), 0u);
    int32_t samplers = 0;
    EXPECT_NE(std::string(GLQuadBlitter::fragmentShader(8, samplers)).find("r0.gb = r0.ra;"), std::string::npos);
    EXPECT_EQ(samplers, 2);
}

TEST(GLDeviceText, VersionsVendorsExtensionsAndTextureSides)
{
    struct V {
        const char* text;
        int32_t major, minor;
    } versions[] = {{"OpenGL ES 2.0 Mesa 22.3.6", 2, 0}, {"OpenGL ES-CM 1.1 x", 1, 1}, {"no dot here", 0, 0},
                    {"v. .5 3.", 0, 0},                  {"12.34", 12, 34},             {nullptr, 0, 0}};
    for (const V& v : versions) {
        int32_t major = -1, minor = -1;
        GLDevice::parseVersion(v.text, major, minor);
        EXPECT_EQ(major, v.major) << (v.text ? v.text : "null");
        EXPECT_EQ(minor, v.minor) << (v.text ? v.text : "null");
    }
    EXPECT_EQ(GLDevice::vendorKind("NVIDIA Corporation"), 2);
    EXPECT_EQ(GLDevice::vendorKind("Qualcomm"), 3);
    EXPECT_EQ(GLDevice::vendorKind("Imagination Technologies"), 4);
    EXPECT_EQ(GLDevice::vendorKind("ARM"), 5);
    EXPECT_EQ(GLDevice::vendorKind("Mesa"), 1);
    const char* ext = "GL_OES_packed_depth_stencil GL_EXT_discard_framebuffer GL_APPLE_texture_2D_limited_npot";
    EXPECT_EQ(GLDevice::extensionIndex(ext, "packed_depth_stencil"), 3);
    EXPECT_EQ(GLDevice::extensionIndex(ext, "discard_framebuffer"), 4);
    EXPECT_EQ(GLDevice::extensionIndex(ext, "texture_2D_limited_npot"), 6);
    EXPECT_EQ(GLDevice::extensionIndex(ext, "bgra"), 0);
    EXPECT_TRUE(GLDisplay::extensionPresent("GL_A GL_APPLE_texture_format_BGRA8888", "GL_APPLE_texture_format_BGRA8888"));
    EXPECT_FALSE(GLDisplay::extensionPresent("GL_APPLE_texture_format_BGRA8888x", "GL_APPLE_texture_format_BGRA8888"));
    EXPECT_FALSE(GLDisplay::extensionPresent(nullptr, "GL_A"));
    // 20 x 3 -> 32 x 32 either way; 200 x 100 -> 224 x 128, or 256 x 128
    // with powers of two; 33 x 17 -> 64 x 32 with powers of two.
    EXPECT_EQ(GLShadowTextureSurface::textureSide(20, false), 32);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(3, true), 32);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(200, false), 224);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(200, true), 256);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(100, false), 128);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(33, true), 64);
    EXPECT_EQ(GLShadowTextureSurface::textureSide(17, true), 32);
}

// The 32 configurations of the device the runtime presents itself as.
std::vector<GLConfig> deviceConfigurations()
{
    std::vector<GLConfig> t;
    auto add = [&](int r, int g, int b, int a, int bits, int depth, int stencil, int samples, bool retained) {
        t.push_back(GLConfig{r, g, b, a, bits, depth, stencil, samples, 0, retained, int32_t(t.size())});
    };
    for (int group = 0; group < 8; group++) {
        const bool c565 = group % 4 >= 2, retained = group % 2, depth = group < 4;
        for (int s : {2, 1, 0})
            add(c565 ? 5 : 8, c565 ? 6 : 8, c565 ? 5 : 8, c565 ? 0 : 8, c565 ? 16 : 32, depth ? 24 : 0, depth ? 8 : 0, s,
                retained);
    }
    for (int group = 0; group < 4; group++) {
        const bool c565 = group >= 2, retained = group % 2;
        for (int depth : {24, 0})
            add(c565 ? 5 : 8, c565 ? 6 : 8, c565 ? 5 : 8, c565 ? 0 : 8, 32, depth, depth ? 8 : 0, 4, retained);
    }
    return t;
}

TEST(GLConfigurationChoice, TableOfLevelsAndWishes)
{
    const std::vector<GLConfig> t = deviceConfigurations();
    ASSERT_EQ(t.size(), 32u);
    struct Case {
        const char* what;
        int32_t level, depth, stencil;
        bool multisample;
        int32_t expect;
    } cases[] = {
        {"direct, no depth", 0, 0, 0, true, 14},
        {"gpu window path: 24/8 nearest to 8/8", 0, 8, 8, true, 2},
        {"depth and stencil wanted", 0, 24, 8, true, 2},
        {"level 1: four samples beat two", 1, 0, 0, true, 25},
        {"level 2: only four samples", 2, 24, 8, true, 24},
        {"level 1 without multisampling", 1, 0, 0, false, -1},
    };
    for (const Case& c : cases) {
        GLConfigChoice w;
        w.wantDepth = c.depth;
        w.wantStencil = c.stencil;
        w.windowMultisample = c.multisample;
        EXPECT_EQ(chooseBestConfiguration(t.data(), int32_t(t.size()), c.level, w), c.expect) << c.what;
    }
    // Retained entries only where the device allows them.
    GLConfigChoice w;
    w.retainedAllowed = true;
    EXPECT_EQ(chooseBestConfiguration(t.data(), int32_t(t.size()), 0, w), 17);
}

// ---- The lock's owner records and the scoped lock ----------------------------

struct Target final : GPULockTarget {
    DisplayGPULock* lock;
    bool enters = true;
    int activations = 0, deactivations = 0, leaves = 0;
    bool lastChanged = false;
    explicit Target(DisplayGPULock* l) : lock(l) {}
    bool enter() override { return enters; }
    DisplayGPULock* gpuLock() override { return lock; }
    bool activate(bool changed) override
    {
        activations++;
        lastChanged = changed;
        return true;
    }
    void deactivate() override { deactivations++; }
    void leave() override { leaves++; }
};

TEST_F(RenderGL, LockRecordsTellWhetherTheStateSurvived)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("lock.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLDirectDisplay display(view, 10, 10, nullptr);
    DisplayGPULock& lock = display.gpuLock();
    Target t(&lock);
    const int backEnd = 1;
    {
        // The frame end held it last: a Stage3D draw sees state changed.
        gpuLockAndRecordUnconditionally(lock, kGPUOwnerFrameEnd, &display);
        gpuUnlock(lock);
        DisplayGPULockScope s(t, kGPUOwnerStage3DState, &backEnd, kGPUOwnerStage3DCall, &backEnd, false);
        EXPECT_FALSE(s.failed());
        EXPECT_TRUE(s.stateChanged());
    }
    {
        DisplayGPULockScope s(t, kGPUOwnerStage3DState, &backEnd, kGPUOwnerStage3DCall, &backEnd, false);
        EXPECT_FALSE(s.stateChanged()) << "a second draw with nobody between";
    }
    {
        // An upload (kind 6) after a draw leaves the record at 5.
        DisplayGPULockScope s(t, kGPUOwnerStage3DCall, &backEnd, kGPUOwnerStage3DState, &backEnd, false);
    }
    EXPECT_EQ(lock.ownerKind, kGPUOwnerStage3DState);
    // Kind 20 takes the lock and records nothing.
    gpuLockAndRecordUnconditionally(lock, kGPUOwnerNoRecord, nullptr);
    gpuUnlock(lock);
    EXPECT_EQ(lock.ownerKind, kGPUOwnerStage3DState);
    // A target that cannot be entered: failed, the lock still taken and
    // given back, neither deactivate nor leave called.
    t.enters = false;
    const int acts = t.activations;
    {
        DisplayGPULockScope s(t, kGPUOwnerStage3DCall, &backEnd, kGPUOwnerNoExpectation, nullptr, false);
        EXPECT_TRUE(s.failed());
    }
    EXPECT_EQ(t.activations, acts);
    EXPECT_EQ(t.deactivations, 3);
    EXPECT_EQ(t.leaves, 3);
    EXPECT_TRUE(lock.section.section().isCreated());
}

TEST(GrowableArrays, GrowToTheLargestOfNeedSixteenAndTwice)
{
    GrowableArray<int> a;
    a.reserve(1);
    EXPECT_EQ(a.capacity(), 16);
    for (int i = 0; i < 16; i++)
        a.push(i);
    EXPECT_EQ(a.capacity(), 32);
    a.reserve(100);
    EXPECT_EQ(a.capacity(), 116);
    a.removeAt(0);
    EXPECT_EQ(a[0], 15) << "the last entry takes the removed one's place";
    EXPECT_EQ(a.count(), 15);
    a.reset(0);
    EXPECT_EQ(a.capacity(), 0);
    EXPECT_THROW(a.grow(int64_t(GrowableArray<int>::kMaxCapacity) + 1), std::bad_alloc);
    float m[16];
    setIdentityMatrix(m);
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[5], 1.0f);
    EXPECT_EQ(m[1], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

} // namespace

#include "render/gl/PlatformScreens.h"

namespace {

TEST(PlatformScreensTest, MainScreenInPixelsBottomUp)
{
    // 320 x 480 points at scale 2 with a 20-point status bar.
    MainScreen m;
    m.width = 320, m.height = 480, m.frameY = 20, m.frameWidth = 320, m.frameHeight = 460, m.scale = 2;
    PlatformScreens screens(&m);
    auto info = screens.mainScreen();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::vector<int32_t>(info->bounds, info->bounds + 4), (std::vector<int32_t>{0, 640, 0, 960}));
    EXPECT_EQ(std::vector<int32_t>(info->visibleBounds, info->visibleBounds + 4), (std::vector<int32_t>{0, 640, 0, 920}));
    EXPECT_EQ(info->colorDepth, 32);
    EXPECT_EQ(screens.screens().size(), 1u);
    struct Case {
        double xmin, xmax, ymin, ymax;
        size_t screens;
    } cases[] = {{10, 20, 10, 20, 1},  {400, 500, 0, 10, 1}, {640, 700, 0, 10, 0},  {-50, -10, 0, 10, 0},
                 {0, 320, 0, 480, 1}, {5, 5, 0, 10, 0},    {600, 700, 950, 990, 1}, {0, 10, 960, 990, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(screens.screensInRectangle(c.xmin, c.xmax, c.ymin, c.ymax).size(), c.screens) << c.xmin << " " << c.ymin;
    PlatformScreens none(nullptr);
    EXPECT_EQ(none.mainScreen(), nullptr);
    EXPECT_TRUE(none.screens().empty());
    EXPECT_TRUE(none.screensInRectangle(0, 10, 0, 10).empty());
}

} // namespace

#include "render/gl/GLSLEmitter.h"

namespace {

TEST_F(RenderGL, ProgramUniformCacheByNamePointer)
{
    GLSLEmitter emitter(api);
    emitter.appendDeclarations(GLSLEmitter::kVertex, "attribute vec4 a_pos;\n");
    emitter.appendBody(GLSLEmitter::kVertex, "gl_Position = a_pos;\n");
    emitter.setRawSource(GLSLEmitter::kFragment, "void main() { gl_FragColor = vec4(1.0); }");
    EXPECT_EQ(emitter.stageSource(GLSLEmitter::kVertex), "attribute vec4 a_pos;\nvoid main() {\ngl_Position = a_pos;\n}");
    emitter.addAttributeName(0, "a_pos");
    emitter.addSamplerName(2, "s0");
    std::unique_ptr<GLProgram> p = emitter.buildProgram();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->program(), 0u);
    EXPECT_EQ(recorder.count("Uniform1i"), 1) << "the sampler set to its unit";

    // 64 names are cached, a 65th is asked every time; equal texts at two
    // addresses are two entries; a missing uniform is asked every time.
    std::vector<std::string> names;
    for (int i = 0; i < 65; i++)
        names.push_back("u_" + std::to_string(i));
    recorder.calls.clear();
    for (int round = 0; round < 2; round++)
        for (const std::string& n : names)
            EXPECT_TRUE(p->setUniform1f(n.c_str(), 1));
    EXPECT_EQ(p->cachedLocations(), 64);
    EXPECT_EQ(recorder.count("GetUniformLocation"), 64 + 2);
    const float v[4] = {1, 2, 3, 4};
    recorder.calls.clear();
    EXPECT_FALSE(p->setUniform4fv("mat", v, 1));
    EXPECT_FALSE(p->setUniform4fv("mat", v, 1));
    EXPECT_EQ(recorder.count("GetUniformLocation"), 2);
    EXPECT_EQ(recorder.count("Uniform4fv"), 0);
    p->setLocationCaching(false);
    EXPECT_EQ(p->cachedLocations(), 0);
    const uint8_t rgba[4] = {255, 0, 51, 255};
    EXPECT_TRUE(p->setUniformColor(names[0].c_str(), rgba));
    EXPECT_EQ(recorder.count("Uniform4fv"), 1);
    EXPECT_STREQ(p->constantName(true, 12), "fc12");
    EXPECT_EQ(GLProgram::vgalConstantName(false, true, 5), "vcarrr[5]");

    // Nothing to build: a program without a program object.
    emitter.resetStages();
    std::unique_ptr<GLProgram> empty = emitter.buildProgram();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->program(), 0u);
    EXPECT_FALSE(empty->hasUniform("u_0"));
    // A link failure: none.
    recorder.linkFails = true;
    emitter.appendBody(GLSLEmitter::kFragment, "gl_FragColor = vec4(0.0);\n");
    EXPECT_EQ(emitter.buildProgram(), nullptr);
    p.reset();
    empty.reset();
    EXPECT_EQ(recorder.live(), 0u) << "programs and shaders go with their object";
}

} // namespace

TEST_F(RenderGL, DescriptorDepthMissingEntryPointsEmptyModeLevelsAndTheDirectTarget)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("entry.swf", scene())).ok);
    View view(player, *player.mainDisplayList());

    // The descriptor's depth-and-stencil reaches the settings record, and the
    // window's target gets its packed renderbuffer; without it, none.
    for (int wish : {-1, 0, 1}) {
        SCOPED_TRACE(wish);
        player.setDepthAndStencil(wish);
        auto device = std::make_unique<RecordingDevice>(api);
        device->offscreen = true;
        GLDirectDisplay d(view, 80, 60, std::move(device));
        EXPECT_EQ(d.settings().depthAndStencil, wish == 1);
        ASSERT_TRUE(d.initialise());
        ASSERT_NE(d.offscreenTarget(), nullptr);
        EXPECT_EQ(d.offscreenTarget()->renderbuffer(GLOffscreenTarget::kDepthStencil) != 0, wish == 1);
    }
    player.setDepthAndStencil(-1);

    // An empty level under a measured one is filled too: with added
    // supersampling it becomes that level's supersampled mode.
    {
        auto device = std::make_unique<RecordingDevice>(api);
        device->maxLevel = 3;
        device->addSupersampling = true;
        device->extraModes = {GLMultisampleMode{0, 4, 0, 0, false}}; // 4 colour samples: level 2
        RecordingDevice* raw = device.get();
        GLDirectDisplay d(view, 80, 60, std::move(device));
        ASSERT_TRUE(d.initialise());
        ASSERT_TRUE(raw->modeCellUsed(0, 1));
        EXPECT_EQ(raw->modeCell(0, 1).level, 1);
        EXPECT_EQ(raw->modeCell(0, 1).supersampling, 4);
        EXPECT_EQ(raw->modeCell(0, 1).colorSamples, 0);
        EXPECT_EQ(raw->modeCell(0, 2).colorSamples, 4);
        EXPECT_EQ(raw->modeCell(0, 2).supersampling, 0);
        EXPECT_EQ(raw->modeCell(0, 3).supersampling, 4);
        EXPECT_EQ(raw->modeCell(0, 3).colorSamples, 4);
    }

    // A device that names the multisample extension but has no entry point
    // for it: a multisampled target gets plain storage instead of failing.
    // One that names the blit extension without its entry point copies
    // through textures.
    {
        const std::string plain = recorder.extensions;
        recorder.extensions += " GL_EXT_framebuffer_multisample GL_EXT_framebuffer_blit";
        auto device = std::make_unique<RecordingDevice>(api);
        device->extraModes = {GLMultisampleMode{0, 2, 0, 0, false}}; // level 1
        RecordingDevice* raw = device.get();
        GLDirectDisplay d(view, 80, 60, std::move(device));
        recorder.extensions = plain;
        ASSERT_TRUE(d.initialise());
        EXPECT_EQ(raw->framebufferBlitIndex(), 0);
        EXPECT_EQ(raw->modeCell(0, 1).colorSamples, 2);
        std::unique_ptr<GLOffscreenTarget> t = d.takeOffscreenTarget(false, 64, 64);
        t->setAntialiasLevel(1);
        recorder.calls.clear();
        ASSERT_TRUE(t->bind(nullptr, false));
        EXPECT_NE(t->renderbuffer(GLOffscreenTarget::kMultisampleColor), 0u);
        EXPECT_EQ(t->renderbufferFormat(GLOffscreenTarget::kMultisampleColor), GLenum(GL_RGBA8_OES));
        ASSERT_GE(t->stepCount(), 1);
        EXPECT_EQ(t->step(0).kind, GLOffscreenTarget::kCopyTexture);
        d.returnOffscreenTarget(std::move(t));
    }

    // The direct display's window target is single-sampled at every level.
    {
        auto device = std::make_unique<RecordingDevice>(api);
        device->offscreen = true;
        device->maxLevel = 2;
        GLDirectDisplay d(view, 80, 60, std::move(device));
        ASSERT_TRUE(d.initialise());
        EXPECT_TRUE(d.setAntialiasingQuality(4, false));
        ASSERT_EQ(d.antialiasLevel(), 2);
        ASSERT_TRUE(d.resize(90, 70));
        const SRECT whole{0, 90, 0, 70};
        d.surfaceDrawn(&whole, 1);
        d.presentFrame(0);
        ASSERT_NE(d.offscreenTarget(), nullptr);
        EXPECT_TRUE(d.offscreenTarget()->singleSampledApplied());
    }
}

TEST_F(RenderGL, BuffersUploadBindAndHandTheirNamesOn)
{
    auto calls = [&] {
        std::vector<std::pair<std::string, std::vector<int64_t>>> out;
        for (const Call& c : recorder.calls)
            out.push_back({c.name, c.args});
        return out;
    };
    using Calls = std::vector<std::pair<std::string, std::vector<int64_t>>>;
    GLBufferDevice device(api);
    std::unique_ptr<GLBuffer> vertices = device.createBuffer();
    std::unique_ptr<GLBuffer> indices = device.createBuffer();
    ASSERT_TRUE(vertices->hasStorage());
    EXPECT_NE(vertices->name(), indices->name());
    EXPECT_EQ(device.buffers(), (std::vector<GLBuffer*>{vertices.get(), indices.get()}));

    // A never-uploaded buffer unbinds the vertex target.
    recorder.calls.clear();
    vertices->unbindBuffer();
    EXPECT_EQ(calls(), (Calls{{"BindBuffer", {GL_ARRAY_BUFFER, 0}}}));

    const float xy[6] = {0, 0, 1, 0, 0, 1};
    const uint16_t tri[3] = {0, 1, 2};
    recorder.calls.clear();
    vertices->uploadVertices(4, 2, 3, xy);
    indices->uploadIndices(3, tri);
    const int64_t v = vertices->name(), i = indices->name();
    EXPECT_EQ(calls(), (Calls{{"BindBuffer", {GL_ARRAY_BUFFER, v}},
                              {"BufferData", {GL_ARRAY_BUFFER, 24, GL_STATIC_DRAW}},
                              {"BindBuffer", {GL_ARRAY_BUFFER, 0}},
                              {"BindBuffer", {GL_ELEMENT_ARRAY_BUFFER, i}},
                              {"BufferData", {GL_ELEMENT_ARRAY_BUFFER, 6, GL_STATIC_DRAW}},
                              {"BindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}}}));
    EXPECT_EQ(vertices->elementCount(), 3);
    EXPECT_EQ(vertices->componentCount(), 2);
    EXPECT_EQ(indices->componentCount(), 1);
    EXPECT_EQ(indices->componentBytes(), 2);
    recorder.calls.clear();
    indices->bindBuffer();
    vertices->bindBuffer();
    indices->unbindBuffer();
    EXPECT_EQ(calls(), (Calls{{"BindBuffer", {GL_ELEMENT_ARRAY_BUFFER, i}},
                              {"BindBuffer", {GL_ARRAY_BUFFER, v}},
                              {"BindBuffer", {GL_ELEMENT_ARRAY_BUFFER, 0}}}));

    // Released, the name is not deleted: the next buffer gets it, and the
    // released one does nothing more.
    const size_t live = recorder.buffers.size();
    EXPECT_EQ(vertices->releaseBuffer(), 0);
    EXPECT_FALSE(vertices->hasStorage());
    EXPECT_EQ(vertices->device(), nullptr);
    EXPECT_EQ(device.buffers(), (std::vector<GLBuffer*>{indices.get()}));
    recorder.calls.clear();
    vertices->uploadVertices(4, 2, 3, xy);
    vertices->bindBuffer();
    EXPECT_EQ(recorder.count("BufferData") + recorder.count("BindBuffer"), 0);
    std::unique_ptr<GLBuffer> again = device.createBuffer();
    EXPECT_EQ(int64_t(again->name()), v);
    EXPECT_EQ(recorder.buffers.size(), live) << "no new name";
    vertices.reset();

    // Destroying a buffer gives its name back and keeps the others' order.
    std::unique_ptr<GLBuffer> third = device.createBuffer();
    indices.reset();
    EXPECT_EQ(device.buffers(), (std::vector<GLBuffer*>{again.get(), third.get()}));
    EXPECT_EQ(device.reusableNames(), (std::vector<uint32_t>{uint32_t(i)}));
    device.deleteReusableNames();
    EXPECT_EQ(recorder.buffers.count(GLuint(i)), 0u);
}

TEST_F(RenderGL, ViewSurfacesComeFromTheDisplayOrTheClient)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("surfaces.swf", scene())).ok);
    DirectWindow window(player, api);
    View& view = window.view;
    GLDirectDisplay*& display = window.display;

    // Without a display context only CPU surfaces are made, by the client:
    // cleared, 16-byte aligned, 2 or 4 bytes a pixel by format.
    EXPECT_EQ(view.createBitmapSurface(16, 8, 2, 0), nullptr);
    std::unique_ptr<BitmapSurface> s = view.createBitmapSurface(16, 8, 2, BitmapSurface::kCPU);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pixels().width, 16);
    EXPECT_EQ(s->pixels().height, 8);
    EXPECT_EQ(s->pixels().rowBytes, 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->pixels().pixels) % 16, 0u);
    EXPECT_EQ(s->pixels().at(15, 7), 0u);
    EXPECT_EQ(s->flags(), BitmapSurface::kCPU);
    std::unique_ptr<BitmapSurface> narrow = view.createBitmapSurface(16, 8, 0, BitmapSurface::kCPU);
    ASSERT_NE(narrow, nullptr);
    EXPECT_EQ(narrow->pixels().rowBytes, 32);
    for (auto [sw, sh] : {std::pair{0, 8}, std::pair{16, -1}, std::pair{8192, 1}, std::pair{8000, 8000}})
        EXPECT_EQ(view.createBitmapSurface(sw, sh, 2, BitmapSurface::kCPU), nullptr) << sw << " x " << sh;

    // The direct display: CPU surfaces and video texture surfaces (grey
    // planes, luma and alpha pairs with 0x8000; none larger than a texture).
    ASSERT_EQ(view.renderFrame(), 1);
    ASSERT_NE(display, nullptr);
    EXPECT_NE(view.createBitmapSurface(32, 32, 2, BitmapSurface::kCPU), nullptr);
    EXPECT_EQ(view.createBitmapSurface(32, 32, 2, 0), nullptr);
    for (const uint32_t videoFlags : {0x1000u, 0x9000u}) {
        std::unique_ptr<BitmapSurface> video = view.createBitmapSurface(100, 51, 2, videoFlags);
        auto* planes = dynamic_cast<GLVideoTextureSurface*>(video.get());
        ASSERT_NE(planes, nullptr) << videoFlags;
        EXPECT_EQ(planes->flags(), videoFlags);
        EXPECT_EQ(planes->format(), videoFlags == 0x9000u ? 2 : 1);
        EXPECT_EQ(planes->textureFlags(), videoFlags == 0x9000u ? 0x54u : 0x48u);
        EXPECT_EQ(planes->byteSize(), 100 * 51 * 3 / 2);
        EXPECT_TRUE(planes->isValid());
        EXPECT_TRUE(planes->texturesCreated());
        EXPECT_EQ(planes->plane(0).format, uint32_t(videoFlags == 0x9000u ? GL_LUMINANCE_ALPHA : GL_LUMINANCE));
        EXPECT_FALSE(planes->hasFrame());
    }
    EXPECT_EQ(view.createBitmapSurface(recorder.maxTexture + 1, 8, 2, BitmapSurface::kVideo), nullptr);

    // The GPU display: a GPU surface no texture can hold falls back to a CPU
    // surface of its size, any other is a render-target surface
    // (GLRenderTargetSurface tests); where the device draws offscreen in 16
    // bits, its surfaces are 16-bit textures.
    GLGPUDisplay gpu(view, 80, 60, std::make_unique<RecordingDevice>(api));
    ASSERT_TRUE(gpu.initialise());
    std::unique_ptr<BitmapSurface> g = gpu.createSurface(100, 50, 2, 0x4000);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(dynamic_cast<GLRenderTargetSurface*>(g.get()), nullptr);
    EXPECT_EQ(g->flags(), 0x4000u);
    for (uint32_t flags : {0x4000u, 0x2000u, 0x4010u, BitmapSurface::kCPU}) {
        std::unique_ptr<BitmapSurface> big = gpu.createSurface(recorder.maxTexture + 1, 10, 2, flags);
        ASSERT_NE(big, nullptr) << flags;
        EXPECT_EQ(dynamic_cast<GLRenderTargetSurface*>(big.get()), nullptr) << flags;
        EXPECT_EQ(big->flags(), flags | BitmapSurface::kCPU);
        EXPECT_EQ(big->pixels().width, recorder.maxTexture + 1);
        EXPECT_EQ(big->pixels().height, 10);
    }
    EXPECT_NE(dynamic_cast<GLRenderTargetSurface*>(gpu.createSurface(recorder.maxTexture, 10, 2, 0x4000).get()),
              nullptr);
    gpu.device()->caps.offscreen16 = true;
    std::unique_ptr<BitmapSurface> narrowGPU = gpu.createSurface(20, 10, 2, 0x4000);
    ASSERT_NE(dynamic_cast<GLRenderTargetSurface*>(narrowGPU.get()), nullptr);
    EXPECT_EQ(narrowGPU->flags(), 0x4008u);
    gpu.device()->caps.offscreen16 = false;
    std::unique_ptr<BitmapSurface> video = gpu.createSurface(64, 64, 2, BitmapSurface::kVideo);
    auto* planes = dynamic_cast<GLVideoTextureSurface*>(video.get());
    ASSERT_NE(planes, nullptr);
    // A video surface whose textures cannot be made is not made.
    recorder.texImageError = GL_OUT_OF_MEMORY;
    EXPECT_EQ(gpu.createSurface(64, 64, 2, BitmapSurface::kVideo), nullptr);
    recorder.texImageError = 0;
    // Linked into the display's resources: its release deletes the
    // textures and empties the surface; the restore makes them again.
    EXPECT_EQ(static_cast<LinkedListener*>(planes)->owner(), static_cast<ListenerList*>(&gpu));
    const std::vector<GLuint> names{planes->plane(0).texture, planes->plane(1).texture};
    const uint8_t y[64 * 64] = {}, c[32 * 32] = {};
    const uint8_t* const frame[4] = {y, c, c, nullptr};
    ASSERT_TRUE(planes->uploadYUVFrame(frame, 0, 64, 64, 32, 0));
    EXPECT_FALSE(planes->empty());
    gpu.releaseGPUResources();
    for (GLuint name : names)
        EXPECT_EQ(recorder.textures.count(name), 0u) << "texture " << name << " stayed";
    EXPECT_TRUE(planes->empty());
    EXPECT_FALSE(planes->texturesCreated());
    recorder.calls.clear();
    EXPECT_TRUE(planes->agree());
    EXPECT_TRUE(planes->texturesCreated());
    EXPECT_EQ(recorder.count("TexImage2D"), 2);
}

// The GPU display's render-target surfaces: a texture rounded as texture
// surfaces are, a second texture for a render target unless it has no pixels
// or is the window's, the main one standing for it with 0x2000; a second
// texture that cannot be made fails the surface with nothing left made and
// the display falls back to a CPU surface. Drawing borrows an offscreen
// target of the display's pool and gives it back; the window's surface draws
// into the window. Read-backs come top row first as 0xAARRGGBB words.
TEST_F(RenderGL, RenderTargetSurfacesMakeTheirTexturesDrawThroughBorrowedTargetsAndReadBack)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("rts.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLGPUDisplay gpu(view, 80, 60, std::make_unique<RecordingDevice>(api));
    Events events;
    gpu.setEvents(&events);
    ASSERT_TRUE(gpu.initialise());
    const size_t baseline = recorder.live();
    struct Case {
        const char* name;
        uint32_t flags;
        int textures;
        bool second, secondIsMain;
    } cases[] = {
        {"a render target", 0x4000, 2, true, false},
        {"a render target without pixels", 0x4010, 1, false, false},
        {"the window's", 0x4800, 0, false, false},
        {"a direct texture", 0x2000, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        recorder.calls.clear();
        std::unique_ptr<BitmapSurface> b = gpu.createSurface(100, 50, 2, c.flags);
        auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(recorder.count("TexImage2D"), c.textures);
        EXPECT_EQ(s->textureWidth(), 128);
        EXPECT_EQ(s->textureHeight(), 64);
        float u = 0, v = 0;
        s->texcoordScale(u, v);
        EXPECT_FLOAT_EQ(u, 1.0f / 128);
        EXPECT_FLOAT_EQ(v, 1.0f / 64);
        EXPECT_TRUE(s->isValid());
        EXPECT_EQ(s->secondTexture() != 0, c.second);
        EXPECT_EQ(s->textureName() != 0, (c.flags & 0x800) == 0) << "the window's surface has no texture";
        if (s->textureName())
            EXPECT_EQ(s->secondTexture() == s->textureName(), c.secondIsMain);
        EXPECT_EQ(s->isFramebufferTarget(), (c.flags & 0x800) != 0);
        EXPECT_TRUE(s->pixels().empty()) << "no CPU pixels";
        // Sampled from the texture it is drawn into while it is not being
        // drawn into (the second texture is the copy sampled while it is:
        // RenderSurfaceGL.SamplingASurfaceGivesItsPixelsAsLastDrawn).
        recorder.calls.clear();
        if (c.flags & 0x800) {
            EXPECT_FALSE(s->bind(0, 2)) << "nothing of the window's to sample";
            b.reset();
            EXPECT_EQ(recorder.live(), baseline);
            continue;
        }
        ASSERT_TRUE(s->bind(0, 2));
        bool boundSampled = false;
        for (const Call& k : recorder.calls)
            boundSampled = boundSampled || (k.name == "BindTexture" && k.args[0] == int64_t(s->textureName()));
        EXPECT_TRUE(boundSampled);
        b.reset();
        EXPECT_EQ(recorder.live(), baseline) << "its textures go with it";
    }
    // Sizes: an empty surface makes no texture and is not valid; a negative
    // side gives no surface (nor a CPU one in its place).
    struct Size {
        int32_t w, h;
        bool made;
    } sizes[] = {{0, 10, true}, {10, 0, true}, {-5, 10, false}, {10, -1, false}};
    for (const Size& z : sizes) {
        SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
        recorder.calls.clear();
        std::unique_ptr<BitmapSurface> b = gpu.createSurface(z.w, z.h, 2, 0x4000);
        EXPECT_EQ(b != nullptr, z.made);
        EXPECT_EQ(recorder.count("TexImage2D"), 0);
        if (auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get()))
            EXPECT_FALSE(s->isValid());
        EXPECT_EQ(recorder.live(), baseline);
    }

    // A render target drawn into twice, asking for depth and stencil the
    // second time: one offscreen target borrowed at a time, back in the pool
    // after the drawing ends.
    std::unique_ptr<BitmapSurface> b = gpu.createSurface(4, 2, 2, 0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    const size_t pooled = gpu.pooledTargets();
    ASSERT_TRUE(s->bindForDrawing(nullptr, 0));
    EXPECT_TRUE(s->holdsTarget());
    recorder.calls.clear();
    ASSERT_TRUE(s->bindForDrawing(nullptr, 1));
    EXPECT_GT(recorder.count("RenderbufferStorage"), 0) << "a target with depth and stencil";
    s->endDrawing(nullptr);
    EXPECT_FALSE(s->holdsTarget());
    EXPECT_EQ(gpu.pooledTargets(), pooled + 1) << "the target of the first mode came back too";
    // Read back: GL's bottom row is the last, red and blue exchanged.
    recorder.fillReads = true;
    uint32_t out[2][4] = {};
    ASSERT_TRUE(s->readPixels(&out[0][0], 16, 0, 0, 4, 2));
    recorder.fillReads = false;
    for (uint32_t y = 0; y < 2; y++)
        for (uint32_t x = 0; x < 4; x++)
            EXPECT_EQ(out[1 - y][x], 0xff000030u | x << 16 | y << 8) << x << "," << y;
    EXPECT_FALSE(s->holdsTarget());
    EXPECT_FALSE(s->readPixels(&out[0][0], 8, 0, 0, 4, 2)) << "rows too short for the width";
    // The window's surface binds the window's framebuffer.
    std::unique_ptr<BitmapSurface> w = gpu.createSurface(80, 60, 2, 0x4800);
    auto* ws = dynamic_cast<GLRenderTargetSurface*>(w.get());
    ASSERT_NE(ws, nullptr);
    gpu.markAllDirty();
    recorder.calls.clear();
    ASSERT_TRUE(ws->bindForDrawing(nullptr, 1));
    bool window = false;
    for (const Call& k : recorder.calls)
        window = window || (k.name == "BindFramebuffer" &&
                            k.args[0] == int64_t(static_cast<RecordingDevice*>(gpu.device())->fb));
    EXPECT_TRUE(window);
    EXPECT_FALSE(ws->holdsTarget());
    w.reset();
    b.reset();

    // The second texture refused: nothing is left and a CPU surface stands in.
    const size_t live = recorder.live();
    recorder.texImages = 0;
    recorder.outOfMemoryAtTexImage = 2;
    std::unique_ptr<BitmapSurface> f = gpu.createSurface(100, 50, 2, 0x4000);
    recorder.outOfMemoryAtTexImage = 0;
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dynamic_cast<GLRenderTargetSurface*>(f.get()), nullptr);
    EXPECT_EQ(f->flags(), 0x4000u | BitmapSurface::kCPU);
    EXPECT_EQ(recorder.live(), live);
    EXPECT_EQ(events.outOfMemory, 1);

    // Context loss releases the textures; while the player shuts down the
    // names are only forgotten.
    std::unique_ptr<BitmapSurface> k = gpu.createSurface(16, 16, 2, 0x4000);
    auto* ks = dynamic_cast<GLRenderTargetSurface*>(k.get());
    ASSERT_NE(ks, nullptr);
    gpu.loseContext();
    EXPECT_FALSE(ks->isValid());
    EXPECT_EQ(ks->width(), 0);
    std::unique_ptr<BitmapSurface> kept = gpu.createSurface(16, 16, 2, 0x4000);
    const size_t before = recorder.live();
    events.shutting = true;
    kept.reset();
    EXPECT_EQ(recorder.live(), before);
    events.shutting = false;
}

// Video plane staging: the texture sizes, the padding pixel and row of odd
// sizes, rows clipped to the picture, luma and alpha pairs, 32-byte aligned
// staging, and one upload a plane for each new frame only (none after a
// release that kept the names, the staged frame coming back with the
// textures).
TEST_F(RenderGL, VideoPlaneStagingSizesPadsClipsAndUploadsOncePerFrame)
{
    using Plane = GLVideoTextureSurface::Plane;
    struct Size {
        int32_t w, h;
        bool powerOfTwo;
        int32_t textureW, textureH;
    };
    for (const Size& c : {Size{100, 51, false, 128, 64}, Size{130, 40, false, 160, 64}, Size{130, 40, true, 256, 64},
                          Size{32, 32, false, 32, 32}}) {
        GLVideoTextureSurface s(api, c.w, c.h, GLVideoTextureSurface::kVideoSurface, c.powerOfTwo);
        ASSERT_TRUE(s.createPlanes());
        EXPECT_EQ(s.textureWidth(), c.textureW) << c.w << "x" << c.h;
        EXPECT_EQ(s.textureHeight(), c.textureH) << c.w << "x" << c.h;
        EXPECT_EQ(s.plane(1).width, c.textureW / 2);
        EXPECT_EQ(s.plane(1).height, c.textureH / 2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(s.plane(i).data) % 32, 0u);
    }

    // A 100 x 51 frame: every sample its own value.
    const int32_t w = 100, h = 51, cw = 50, ch = 26, yStride = 104, cStride = 52;
    std::vector<uint8_t> y(size_t(yStride) * h), cb(size_t(cStride) * ch), cr(cb.size()), a(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        y[i] = uint8_t(i * 7 + 3);
        a[i] = uint8_t(i * 11 + 5);
    }
    for (size_t i = 0; i < cb.size(); ++i) {
        cb[i] = uint8_t(i * 13 + 1);
        cr[i] = uint8_t(i * 5 + 9);
    }
    const uint8_t* const planes[4] = {y.data(), cb.data(), cr.data(), a.data()};
    for (const bool alpha : {false, true}) {
        recorder.calls.clear();
        GLVideoTextureSurface s(api, w, h,
                                GLVideoTextureSurface::kVideoSurface | (alpha ? GLVideoTextureSurface::kAlphaChannel : 0),
                                false);
        ASSERT_TRUE(s.createPlanes());
        // Made grey, without a frame to show.
        ASSERT_EQ(recorder.count("TexImage2D"), 2);
        EXPECT_EQ(recorder.calls[size_t(std::find_if(recorder.calls.begin(), recorder.calls.end(),
                                                     [](const Call& k) { return k.name == "TexImage2D"; }) -
                                        recorder.calls.begin())]
                      .args,
                  (std::vector<int64_t>{128, 64, alpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE}));
        EXPECT_FALSE(s.prepareTextures());
        EXPECT_EQ(s.plane(0).data[0], 127);
        ASSERT_TRUE(s.uploadYUVFrame(planes, 0, h, yStride, cStride, yStride));
        const Plane& luma = s.plane(0);
        const Plane& chroma = s.plane(1);
        const int32_t bpp = alpha ? 2 : 1;
        auto lumaAt = [&](int32_t x, int32_t r) { return luma.data[size_t(r) * luma.rowBytes + size_t(x) * bpp]; };
        auto alphaAt = [&](int32_t x, int32_t r) { return luma.data[size_t(r) * luma.rowBytes + size_t(x) * 2 + 1]; };
        auto cbAt = [&](int32_t x, int32_t r) { return chroma.data[size_t(r) * chroma.rowBytes + size_t(x) * 2]; };
        auto crAt = [&](int32_t x, int32_t r) { return chroma.data[size_t(r) * chroma.rowBytes + size_t(x) * 2 + 1]; };
        bool same = true;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x)
                same = same && lumaAt(x, r) == y[size_t(r) * yStride + x] &&
                       (!alpha || alphaAt(x, r) == a[size_t(r) * yStride + x]);
        for (int32_t r = 0; r < ch; ++r)
            for (int32_t x = 0; x < cw; ++x)
                same = same && cbAt(x, r) == cb[size_t(r) * cStride + x] && crAt(x, r) == cr[size_t(r) * cStride + x];
        EXPECT_TRUE(same) << (alpha ? "with alpha" : "without alpha") << ": a staged sample differs from the frame";
        // Column 100 repeats column 99, row 51 row 50; the chroma likewise
        // (its last row is the one the last luma row alone uses).
        for (int32_t r : {0, 25, 50})
            EXPECT_EQ(lumaAt(100, r), lumaAt(99, r)) << r;
        for (int32_t x : {0, 57, 100})
            EXPECT_EQ(lumaAt(x, 51), lumaAt(x, 50)) << x;
        if (alpha) {
            EXPECT_EQ(alphaAt(100, 7), alphaAt(99, 7));
        }
        EXPECT_EQ(cbAt(50, 3), cbAt(49, 3));
        EXPECT_EQ(crAt(50, 3), crAt(49, 3));
        EXPECT_EQ(cbAt(10, 26), cbAt(10, 25));
        EXPECT_EQ(lumaAt(101, 3), 127) << "past the padding pixel";
        EXPECT_EQ(lumaAt(3, 52), 127) << "past the padding row";

        // One upload a plane for the new frame, none for the same frame.
        recorder.calls.clear();
        ASSERT_TRUE(s.prepareTextures());
        EXPECT_EQ(recorder.count("TexSubImage2D"), 2);
        EXPECT_EQ(recorder.count("TexImage2D"), 0);
        recorder.calls.clear();
        ASSERT_TRUE(s.bindPlanes(1, 0));
        EXPECT_EQ(recorder.count("TexSubImage2D") + recorder.count("TexImage2D"), 0);
        // The context went: names forgotten, the staged frame made again.
        const size_t live = recorder.textures.size();
        s.releaseTextures(true);
        EXPECT_EQ(recorder.textures.size(), live);
        recorder.calls.clear();
        ASSERT_TRUE(s.prepareTextures());
        EXPECT_EQ(recorder.count("TexImage2D"), 2);
        EXPECT_EQ(recorder.count("TexSubImage2D"), 0);
    }

    // Rows 40 to 59 of a 50-row frame: rows 40 to 49 only, chroma rows 20
    // to 24; the rows before stay grey.
    GLVideoTextureSurface s(api, 64, 50, GLVideoTextureSurface::kVideoSurface, false);
    ASSERT_TRUE(s.createPlanes());
    ASSERT_TRUE(s.uploadYUVFrame(planes, 40, 20, yStride, cStride, 0));
    const Plane& luma = s.plane(0);
    for (int32_t r = 0; r < luma.height; ++r) {
        const uint8_t want = r >= 40 && r < 50 ? y[size_t(r) * yStride + 5] : 127;
        EXPECT_EQ(luma.data[size_t(r) * luma.rowBytes + 5], want) << "row " << r;
    }
    const Plane& chroma = s.plane(1);
    for (int32_t r = 0; r < chroma.height; ++r) {
        const uint8_t want = r >= 20 && r < 25 ? cb[size_t(r) * cStride + 5] : 127;
        EXPECT_EQ(chroma.data[size_t(r) * chroma.rowBytes + 10], want) << "chroma row " << r;
    }
    // Nothing left to stage, and no luma, are told apart.
    EXPECT_TRUE(s.uploadYUVFrame(planes, 50, 4, yStride, cStride, 0));
    const uint8_t* const none[4] = {nullptr, cb.data(), cr.data(), nullptr};
    EXPECT_FALSE(s.uploadYUVFrame(none, 0, 50, yStride, cStride, 0));
}

// Luma rows copied as one block (an even width whose rows are as long as
// the plane's) and row by row (an odd width, or other row lengths) stage
// the same samples: each row the frame's own, one padding sample after the
// last, and for an odd height the last row once more; chroma of an odd
// width takes (width + 1) / 2 pairs and its own padding pair; rows past
// the padding row keep the grey. (Columns past the padding sample are never
// sampled: a block copy brings the frame's bytes there.)
TEST_F(RenderGL, VideoPlaneRowsStageAlikeWholeOrRowByRow)
{
    struct Case {
        int32_t w, h, yStride;
        const char* what;
    };
    for (const Case& c : {Case{64, 50, 64, "even width, rows of the plane's length (one block)"},
                          Case{62, 50, 64, "even width, rows of the plane's length (one block), padded"},
                          Case{33, 21, 64, "odd width and height, rows of the plane's length"},
                          Case{62, 21, 70, "even width, longer rows, odd height"},
                          Case{1, 1, 1, "one sample"}}) {
        const int32_t cw = (c.w + 1) / 2, ch = (c.h + 1) / 2, cStride = cw + 2;
        std::vector<uint8_t> y(size_t(c.yStride) * c.h), cb(size_t(cStride) * ch), cr(cb.size());
        for (size_t i = 0; i < y.size(); ++i)
            y[i] = uint8_t(i * 7 + 3);
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = uint8_t(i * 13 + 1);
            cr[i] = uint8_t(i * 5 + 9);
        }
        const uint8_t* const planes[4] = {y.data(), cb.data(), cr.data(), nullptr};
        GLVideoTextureSurface s(api, c.w, c.h, GLVideoTextureSurface::kVideoSurface, false);
        ASSERT_TRUE(s.createPlanes()) << c.what;
        ASSERT_TRUE(s.uploadYUVFrame(planes, 0, c.h, c.yStride, cStride, 0)) << c.what;
        const auto& luma = s.plane(0);
        const auto& chroma = s.plane(1);
        // What each staged sample must be, from the frame.
        auto wantLuma = [&](int32_t x, int32_t r) -> int {
            const int32_t sx = x < c.w ? x : x == c.w ? c.w - 1 : -1;
            const int32_t sr = r < c.h ? r : (r == c.h && (c.h & 1)) ? c.h - 1 : -1;
            return sx < 0 || sr < 0 ? 127 : y[size_t(sr) * c.yStride + size_t(sx)];
        };
        auto wantChroma = [&](const std::vector<uint8_t>& plane, int32_t x, int32_t r) -> int {
            const int32_t sx = x < cw ? x : x == cw ? cw - 1 : -1;
            const int32_t sr = r < ch ? r : (r == ch && (c.h & 1)) ? ch - 1 : -1;
            return sx < 0 || sr < 0 ? 127 : plane[size_t(sr) * cStride + size_t(sx)];
        };
        int wrong = 0;
        for (int32_t r = 0; r < luma.height; ++r)
            for (int32_t x = 0; x <= std::min(c.w, luma.width - 1); ++x)
                wrong += luma.data[size_t(r) * luma.rowBytes + size_t(x)] != wantLuma(x, r);
        for (int32_t r = 0; r < chroma.height; ++r)
            for (int32_t x = 0; x <= std::min(cw, chroma.width - 1); ++x) {
                const uint8_t* p = chroma.data + size_t(r) * chroma.rowBytes + size_t(x) * 2;
                wrong += (p[0] != wantChroma(cb, x, r)) + (p[1] != wantChroma(cr, x, r));
            }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " (" << c.what << "): staged samples differ";
    }
}

// The video surface's other layouts and binds: a surface for luma and alpha
// pairs given a frame without an alpha plane stages it opaque (never luma
// bytes read as pairs); the switch to RGB deletes both YUV textures and
// makes one RGBA texture of the texture size, refuses YUV frames after, and
// stages 32-bit rows as they are and 24-bit ones widened with alpha 255,
// with the padding pixel and row; a GL error stops an upload at the plane
// it hit; the texture flags and layout kinds; a
// bind with filter 2 after a nearest one binds nearest and filters linearly
// from the next bind on.
TEST_F(RenderGL, VideoSurfaceLayoutsAlphaFallbackAndBindFilters)
{
    const int32_t w = 5, h = 3;
    std::vector<uint8_t> y(size_t(w) * h), c(9);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = uint8_t(10 + i);
    for (size_t i = 0; i < c.size(); ++i)
        c[i] = uint8_t(200 + i);
    const uint8_t* const noAlpha[4] = {y.data(), c.data(), c.data(), nullptr};
    {
        GLVideoTextureSurface s(api, w, h, GLVideoTextureSurface::kVideoSurface | GLVideoTextureSurface::kAlphaChannel,
                                false);
        ASSERT_TRUE(s.createPlanes());
        EXPECT_EQ(s.textureFlags(), 0x54u);
        ASSERT_TRUE(s.uploadYUVFrame(noAlpha, 0, h, w, 3, 0));
        const auto& luma = s.plane(0);
        bool pairs = true;
        for (int32_t r = 0; r < h; ++r)
            for (int32_t x = 0; x < w; ++x)
                pairs = pairs && luma.data[size_t(r) * luma.rowBytes + size_t(x) * 2] == y[size_t(r) * w + x] &&
                        luma.data[size_t(r) * luma.rowBytes + size_t(x) * 2 + 1] == 255;
        EXPECT_TRUE(pairs) << "a frame without alpha is staged as opaque pairs";
    }

    GLVideoTextureSurface s(api, w, h, GLVideoTextureSurface::kVideoSurface, false);
    ASSERT_TRUE(s.createPlanes());
    EXPECT_EQ(s.textureFlags(), 0x48u);
    EXPECT_EQ(s.planeLayoutKind(), 8);
    float u = 0, v = 0;
    s.textureScale(u, v);
    EXPECT_FLOAT_EQ(u, 1.0f / 32);
    EXPECT_FLOAT_EQ(v, 1.0f / 32);
    ASSERT_TRUE(s.uploadYUVFrame(noAlpha, 0, h, w, 3, 0));
    // A GL error stops the upload: the chroma plane waits for the next frame.
    recorder.calls.clear();
    recorder.errors.push_back(GL_OUT_OF_MEMORY);
    EXPECT_TRUE(s.prepareTextures());
    EXPECT_EQ(recorder.count("TexSubImage2D"), 1);
    ASSERT_TRUE(s.uploadYUVFrame(noAlpha, 0, h, w, 3, 0));

    // Binds: linear at first; a nearest bind's filter holds for the next bind.
    auto boundFilters = [&](int32_t filter) {
        recorder.calls.clear();
        EXPECT_TRUE(s.bindPlanes(1, filter));
        std::vector<int64_t> seen;
        for (const Call& k : recorder.calls)
            if (k.name == "TexParameteri" && k.args[0] == GL_TEXTURE_MAG_FILTER)
                seen.push_back(k.args[1]);
        return seen;
    };
    EXPECT_EQ(boundFilters(0), (std::vector<int64_t>{GL_LINEAR, GL_LINEAR}));
    EXPECT_EQ(boundFilters(2), (std::vector<int64_t>{GL_NEAREST, GL_NEAREST}));
    EXPECT_EQ(boundFilters(2), (std::vector<int64_t>{GL_LINEAR, GL_LINEAR}));

    // The switch to RGB.
    const std::set<GLuint> before = recorder.textures;
    const GLuint yuv[2] = {s.plane(0).texture, s.plane(1).texture};
    const uint8_t rgb24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, // row 0 (and 1 spare byte)
                             21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 0,
                             41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 0};
    EXPECT_FALSE(s.uploadRGBFrame(rgb24, 16, true)) << "an RGB frame before the switch";
    recorder.calls.clear();
    ASSERT_TRUE(s.setRGBLayout());
    EXPECT_EQ(recorder.textures.count(yuv[0]) + recorder.textures.count(yuv[1]), 0u) << "the YUV textures stay";
    EXPECT_EQ(recorder.textures.size(), before.size() - 1);
    ASSERT_EQ(recorder.count("TexImage2D"), 1);
    for (const Call& k : recorder.calls)
        if (k.name == "TexImage2D")
            EXPECT_EQ(k.args, (std::vector<int64_t>{32, 32, GL_RGBA}));
    EXPECT_EQ(s.planeCount(), 1);
    EXPECT_EQ(s.planeLayoutKind(), 1);
    EXPECT_FALSE(s.uploadYUVFrame(noAlpha, 0, h, w, 3, 0)) << "a YUV frame after the switch";
    EXPECT_TRUE(s.setRGBLayout());
    EXPECT_EQ(s.planeCount(), 1);

    ASSERT_TRUE(s.uploadRGBFrame(rgb24, 16, true));
    const auto& p = s.plane(0);
    auto at = [&](int32_t x, int32_t r, int32_t k) { return p.data[size_t(r) * p.rowBytes + size_t(x) * 4 + k]; };
    EXPECT_EQ(std::vector<int>({at(1, 2, 0), at(1, 2, 1), at(1, 2, 2), at(1, 2, 3)}), std::vector<int>({44, 45, 46, 255}));
    EXPECT_EQ(std::vector<int>({at(5, 0, 0), at(5, 0, 3)}), std::vector<int>({13, 255})) << "the padding pixel";
    EXPECT_EQ(at(2, 3, 0), at(2, 2, 0)) << "the padding row";
    EXPECT_EQ(at(6, 0, 0), 127);
    std::vector<uint8_t> rgba(size_t(w) * 4 * h);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i);
    ASSERT_TRUE(s.uploadRGBFrame(rgba.data(), w * 4, false));
    EXPECT_EQ(std::vector<int>({at(4, 1, 0), at(4, 1, 3)}), std::vector<int>({36, 39}));
    recorder.calls.clear();
    ASSERT_TRUE(s.prepareTextures());
    EXPECT_EQ(recorder.count("TexSubImage2D"), 1);
}

namespace {

struct StillOwner final : RenderRegionOwner {
    void displayOrigin(int32_t& x, int32_t& y) override { x = y = 0; }
    RegionRect displayBounds() override { return {0, 640, 0, 480}; }
    bool isFullScreen() override { return false; }
    RegionRect fullScreenSource() override { return {}; }
    bool gpuCompositing() override { return true; }
};

} // namespace

// The video window's ring of plane sets: the window size makes every buffer
// of the ring at that size and refreshes the region; a buffer is selected by
// index (outside the ring: refused) or by its handle (its image size taken
// when it differs); the current sample source is the selected slot's plane
// set, none before a selection or for an emptied slot; a plane set makes
// its textures from its grey staging, then uploads every plane at each
// prepare; the window is linked into the display's resource list, whose
// release deletes every texture, made again at the next prepare.
TEST_F(RenderGL, VideoWindowRingSelectsResizesAndReleasesPlaneSets)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("videowindow.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLGPUDisplay gpu(view, 80, 60, std::make_unique<RecordingDevice>(api));
    ASSERT_TRUE(gpu.initialise());
    std::unique_ptr<GLVideoWindowTarget> made = gpu.createVideoWindowTarget(std::make_shared<StillOwner>());
    ASSERT_NE(made, nullptr);
    GLVideoWindowTarget& window = *made;
    EXPECT_EQ(static_cast<LinkedListener&>(window).owner(), static_cast<ListenerList*>(&gpu))
        << "linked into the display's resource list";
    EXPECT_EQ(window.windowKind(), 2);
    EXPECT_EQ(window.currentSampleSource(), nullptr);
    ASSERT_TRUE(window.setCount(3));
    const int32_t changes = window.regionChanges();
    window.setWindowSize(100, 51);
    EXPECT_EQ(window.windowWidth(), 100);
    EXPECT_GT(window.regionChanges(), changes);
    for (int32_t i = 0; i < 3; ++i) {
        GLVideoPlaneSet* set = window.planeSet(i);
        ASSERT_NE(set, nullptr) << i;
        EXPECT_EQ(set->imageWidth(), 100);
        EXPECT_EQ(set->textureWidth(), 128);
        EXPECT_EQ(set->textureHeight(), 64);
        EXPECT_EQ(set->plane(1).width, 64);
        EXPECT_EQ(set->plane(0).data[0], 127);
        EXPECT_EQ(window.get(i), reinterpret_cast<BufferRing::Handle>(set));
    }
    EXPECT_EQ(window.planeSet(3), nullptr);
    EXPECT_EQ(window.currentSampleSource(), nullptr) << "nothing selected";
    for (int32_t bad : {8, -1, 3})
        EXPECT_FALSE(window.selectIndex(bad)) << bad;
    ASSERT_TRUE(window.selectIndex(1));
    EXPECT_TRUE(window.selectionChanged());
    EXPECT_EQ(window.currentSampleSource(), window.planeSet(1));

    // By handle: the window takes the buffer's size.
    ASSERT_TRUE(window.resizePlaneSet(2, 64, 32));
    EXPECT_EQ(window.planeSet(2)->textureWidth(), 64);
    const int32_t beforeHandle = window.regionChanges();
    ASSERT_TRUE(window.selectHandle(window.get(2)));
    EXPECT_EQ(window.currentSampleSource(), window.planeSet(2));
    EXPECT_EQ(window.windowWidth(), 64);
    EXPECT_EQ(window.windowHeight(), 32);
    EXPECT_GT(window.regionChanges(), beforeHandle);
    EXPECT_FALSE(window.selectHandle(BufferRing::Handle(0x10)));

    // Textures: made from the staging, then one upload a plane a prepare.
    GLVideoPlaneSet& set = *window.planeSet(0);
    recorder.calls.clear();
    ASSERT_TRUE(set.prepareTextures());
    EXPECT_EQ(recorder.count("TexImage2D"), 2);
    EXPECT_EQ(recorder.count("TexSubImage2D"), 0);
    std::vector<uint8_t> y(size_t(100) * 51, 9), c(size_t(50) * 26, 99);
    const uint8_t* const frame[4] = {y.data(), c.data(), c.data(), nullptr};
    ASSERT_TRUE(set.uploadYUVFrame(frame, 0, 51, 100, 50, 0));
    EXPECT_EQ(set.plane(0).data[size_t(51) * set.plane(0).rowBytes + 100], 9) << "padding pixel of the padding row";
    recorder.calls.clear();
    ASSERT_TRUE(set.prepareTextures());
    EXPECT_EQ(recorder.count("TexSubImage2D"), 2);
    EXPECT_EQ(recorder.count("TexImage2D"), 0);

    // The display released its resources: every texture deleted.
    for (int32_t i = 1; i < 3; ++i)
        ASSERT_TRUE(window.planeSet(i)->prepareTextures());
    std::vector<GLuint> names;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t k = 0; k < 2; ++k)
            names.push_back(window.planeSet(i)->plane(k).texture);
    EXPECT_EQ(gpu.sum(), 0) << "the window counts no bytes";
    gpu.releaseGPUResources();
    for (GLuint name : names)
        EXPECT_EQ(recorder.textures.count(name), 0u) << "texture " << name << " stayed";
    EXPECT_FALSE(window.planeSet(0)->texturesCreated());
    EXPECT_TRUE(window.agree());
    recorder.calls.clear();
    ASSERT_TRUE(set.prepareTextures());
    EXPECT_EQ(recorder.count("TexImage2D"), 2);

    // RGB: one plane, its texture made at the next prepare.
    ASSERT_TRUE(set.setRGBLayout());
    EXPECT_EQ(set.planeCount(), 1);
    EXPECT_EQ(set.planeLayoutKind(), 1);
    recorder.calls.clear();
    ASSERT_TRUE(set.prepareTextures());
    ASSERT_EQ(recorder.count("TexImage2D"), 1);

    // An emptied slot offers nothing; the ring size change remakes the slots.
    window.deletePlaneSet(2);
    EXPECT_EQ(window.currentSampleSource(), nullptr);
    window.setWindowSize(40, 30);
    EXPECT_EQ(window.planeSet(2)->imageWidth(), 40);
    EXPECT_EQ(window.planeSet(0)->imageWidth(), 40);
    EXPECT_EQ(window.currentSampleSource(), nullptr) << "a new size selects none";
}

#include "render/gl/GLTextureSurface.h"

namespace {

// The stage's texture surface: sizes rounded to powers of two where the
// device wants them and to multiples of 32, the flag for an image smaller
// than its texture, the filter set only when it changes, and a released
// surface 0 x 0, not valid, restored without work.
TEST_F(RenderGL, TextureSurfacesRoundTheirSizesCacheTheFilterAndForgetThemselvesOnRelease)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("surface.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    for (bool powerOfTwo : {false, true}) {
        SCOPED_TRACE(powerOfTwo);
        auto device = std::make_unique<RecordingDevice>(api);
        device->powerOfTwo = powerOfTwo;
        GLDirectDisplay d(view, 80, 60, std::move(device));
        ASSERT_TRUE(d.initialise());
        struct Case {
            int32_t w, h;
            int32_t texW, texH, texW2, texH2; // without, with the power-of-two rule
        } cases[] = {{33, 17, 64, 32, 64, 32}, {64, 32, 64, 32, 64, 32}, {200, 100, 224, 128, 256, 128}, {20, 3, 32, 32, 32, 32}};
        for (const Case& c : cases) {
            GLShadowTextureSurface s(d, c.w, c.h, 0);
            ASSERT_TRUE(s.createTexture()) << c.w << "x" << c.h;
            EXPECT_EQ(s.textureWidth(), powerOfTwo ? c.texW2 : c.texW) << c.w;
            EXPECT_EQ(s.textureHeight(), powerOfTwo ? c.texH2 : c.texH) << c.h;
            const bool exact = s.textureWidth() == c.w && s.textureHeight() == c.h;
            EXPECT_EQ(s.textureFlags(), exact ? 4 : 0x44) << c.w << "x" << c.h;
            EXPECT_EQ(s.uploadFormat(), GLenum(GL_BGRA_EXT)) << "the recorder names the BGRA extension";
        }
        GLShadowTextureSurface none(d, 0, 0, 0);
        recorder.calls.clear();
        EXPECT_TRUE(none.createTexture());
        EXPECT_FALSE(none.isValid());
        EXPECT_TRUE(recorder.calls.empty()) << "a 0 x 0 surface makes nothing";

        GLShadowTextureSurface s(d, 40, 40, 0);
        ASSERT_TRUE(s.createTexture());
        recorder.calls.clear();
        EXPECT_TRUE(s.bind(0, 2));
        EXPECT_TRUE(s.bind(0, 2));
        EXPECT_EQ(recorder.count("TexParameteri"), 2) << "linear set once: min and mag";
        EXPECT_TRUE(s.bind(1, 0));
        EXPECT_EQ(recorder.count("TexParameteri"), 4) << "back to nearest";
        s.notify();
        EXPECT_FALSE(s.isValid());
        EXPECT_EQ(s.width(), 0);
        EXPECT_EQ(s.height(), 0);
        EXPECT_EQ(s.textureWidth(), 0);
        EXPECT_FALSE(s.bind(0, 2));
        recorder.calls.clear();
        EXPECT_TRUE(s.agree()) << "restoring a released surface succeeds";
        EXPECT_TRUE(recorder.calls.empty());
    }
}

} // namespace


// The surfaces' fills and copies on a GL that fails them: out of memory for
// the display's scratch texture fails the scroll with nothing left made, the
// display tells it once, and the next scroll makes the texture; a fill is
// failed by its own GL error, not by one left before it; a surface that is
// not a render target has nothing to fill or scroll.
TEST_F(RenderGL, RenderTargetSurfaceFillsAndCopiesFailCleanlyOnGLErrors)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("copies.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    GLGPUDisplay gpu(view, 80, 60, std::make_unique<RecordingDevice>(api));
    Events events;
    gpu.setEvents(&events);
    ASSERT_TRUE(gpu.initialise());
    std::unique_ptr<BitmapSurface> b = gpu.createSurface(20, 10, 2, 0x4000);
    auto* s = dynamic_cast<GLRenderTargetSurface*>(b.get());
    ASSERT_NE(s, nullptr);
    const size_t live = recorder.live();
    recorder.texImages = 0;
    recorder.outOfMemoryAtTexImage = 1;
    EXPECT_FALSE(s->scroll(3, 2, 10, 20));
    recorder.texImages = 0;
    EXPECT_FALSE(s->copyFromFramebuffer(SRECT{0, 20, 0, 10}));
    recorder.outOfMemoryAtTexImage = 0;
    EXPECT_EQ(events.outOfMemory, 1);
    EXPECT_EQ(recorder.live(), live) << "no scratch texture left half made";
    EXPECT_FALSE(s->holdsTarget());
    int32_t tw = 0, th = 0;
    EXPECT_EQ(gpu.scratchTexture(0, 10, tw, th), 0u);
    EXPECT_EQ(gpu.scratchTexture(recorder.maxTexture + 1, 10, tw, th), 0u);

    // The next scroll makes it once, at least the surface's size, and keeps it.
    recorder.calls.clear();
    ASSERT_TRUE(s->scroll(3, 2, 10, 20));
    EXPECT_EQ(recorder.count("TexImage2D"), 1);
    EXPECT_EQ(recorder.count("CopyTexSubImage2D"), 1);
    const uint32_t scratch = gpu.scratchTexture(20, 10, tw, th);
    ASSERT_NE(scratch, 0u);
    EXPECT_EQ(recorder.textures.count(scratch), 1u);
    EXPECT_GE(tw, 20);
    EXPECT_GE(th, 10);
    recorder.calls.clear();
    ASSERT_TRUE(s->scroll(-1, 0, 10, 20));
    EXPECT_EQ(recorder.count("TexImage2D"), 0) << "the scratch texture is kept";
    // Context loss takes it with the rest.
    gpu.loseContext();
    EXPECT_EQ(recorder.textures.count(scratch), 0u);

    // An error someone else left does not fail a fill; one the fill's own
    // clear raises does.
    std::unique_ptr<BitmapSurface> f = gpu.createSurface(20, 10, 2, 0x4000);
    auto* fs = dynamic_cast<GLRenderTargetSurface*>(f.get());
    ASSERT_NE(fs, nullptr);
    recorder.errors.push_back(GL_INVALID_OPERATION);
    recorder.calls.clear();
    const SRECT part{-5, 4, 2, 30};
    EXPECT_TRUE(fs->fillRect(&part, 0xff00ff00));
    ASSERT_EQ(recorder.count("Scissor"), 1);
    for (const Call& k : recorder.calls)
        if (k.name == "Scissor") // x 0..3, rows 2..9 of 10, bottom up: GL rows 0..7
            EXPECT_EQ(k.args, (std::vector<int64_t>{0, 0, 4, 8}));
    recorder.clearError = GL_INVALID_FRAMEBUFFER_OPERATION;
    EXPECT_FALSE(fs->fillRect(nullptr, 0xff00ff00));
    recorder.clearError = 0;
    EXPECT_FALSE(fs->holdsTarget());


    // Beginning the surface as a render target binds it whole with the
    // scissor off, whatever clip the window had, and depth and stencil when
    // the target was reset for them.
    const SRECT clip{1, 5, 1, 5};
    gpu.setScissor(&clip);
    ASSERT_TRUE(fs->resetTarget(1));
    recorder.calls.clear();
    ASSERT_TRUE(fs->beginTarget());
    bool scissorOff = false;
    for (const Call& k : recorder.calls)
        scissorOff = scissorOff || (k.name == "Disable" && k.args == std::vector<int64_t>{GL_SCISSOR_TEST});
    EXPECT_TRUE(scissorOff);
    EXPECT_GT(recorder.count("RenderbufferStorage"), 0) << "depth and stencil for mode 1";
    EXPECT_TRUE(fs->holdsTarget());
    EXPECT_TRUE(fs->endTarget());
    EXPECT_FALSE(fs->holdsTarget());

    std::unique_ptr<BitmapSurface> d = gpu.createSurface(20, 10, 2, 0x2000);
    auto* ds = dynamic_cast<GLRenderTargetSurface*>(d.get());
    ASSERT_NE(ds, nullptr);
    EXPECT_FALSE(ds->fillRect(nullptr, 0xffffffff));
    EXPECT_FALSE(ds->scroll(1, 1, 10, 20));
    // A read back the GL fails is no copy: the bitmap is not taken as the
    // surface's pixels (the surface stays dirty); an error left by someone
    // else does not fail it.
    {
        SBitmapCore bitmap;
        ASSERT_TRUE(fs->dirty());
        recorder.readError = GL_INVALID_FRAMEBUFFER_OPERATION;
        uint32_t one = 0;
        EXPECT_FALSE(fs->readPixels(&one, 4, 0, 0, 1, 1));
        EXPECT_FALSE(fs->copyToBitmap(bitmap));
        // The pixels made for it are transparent black, and marked so.
        ASSERT_TRUE(bitmap.holdsPixels());
        EXPECT_TRUE(bitmap.hasAlpha());
        for (int32_t y = 0; y < bitmap.height(); y++)
            for (int32_t x = 0; x < bitmap.width(); x++)
                ASSERT_EQ(reinterpret_cast<const uint32_t*>(bitmap.row(y))[x], 0u) << x << "," << y;
        recorder.readError = 0;
        EXPECT_TRUE(fs->dirty());
        EXPECT_FALSE(fs->holdsTarget());
        recorder.errors.push_back(GL_INVALID_OPERATION);
        EXPECT_TRUE(fs->copyToBitmap(bitmap));
        EXPECT_FALSE(fs->dirty());
    }
}
