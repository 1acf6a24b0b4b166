// The host's EGL device under the GL displays, on Mesa's plain OpenGL ES 2.0
// context without a window: pictures go through the stage texture and come
// back from the window's frame buffer exactly (every channel value, opaque
// and translucent, odd sizes), a resize and a 10 % dirty frame stay exact,
// a simulated context loss releases and restores every GL object and the
// next frame is the same, two devices live side by side, and sizes the
// device cannot hold make the display fail to initialise.
#include "platform/qel/app/EGLDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "player/View.h"
#include "render/gl/GLDisplay.h"
#include "tests/player/render_Scenes.h"

namespace {

using namespace coreplayer;
using namespace rendertest;
using qelapp::EGLDevice;

std::unique_ptr<EGLDevice> device(std::string& error) {
    // A plain 2.0 context (asking for ES 2 would give a newer one).
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    return EGLDevice::create(error);
}

std::vector<uint32_t> noise(int32_t w, int32_t h, uint32_t seed) {
    std::vector<uint32_t> p(size_t(w) * size_t(h));
    for (uint32_t& v : p) {
        seed = seed * 1664525u + 1013904223u;
        v = seed;
    }
    p[0] = 0xFFFF0000u;     // top left red
    p.back() = 0xFF0000FFu; // bottom right blue
    return p;
}

void put(GLDisplay& d, const std::vector<uint32_t>& picture, const SRECT& rect) {
    SurfacePixels* s = d.stageSurface();
    for (int32_t y = rect.ymin; y < rect.ymax; y++)
        std::memcpy(s->row(y) + rect.xmin, picture.data() + size_t(y) * s->width + rect.xmin,
                    size_t(rect.xmax - rect.xmin) * 4);
    d.surfaceDrawn(&rect, 1);
    d.presentFrame(0);
}

size_t differences(GLDisplay& d, const std::vector<uint32_t>& picture) {
    std::vector<uint32_t> back;
    if (!d.readWindow(back) || back.size() != picture.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < back.size(); i++) n += back[i] != picture[i];
    return n;
}

class EGLDisplays : public qelplayertest::PlayerFixture {
protected:
    std::vector<uint8_t> scene() {
        Place p;
        p.depth = 1, p.character = 1;
        return movie(64, 48, {background(0x336699), polygonShape(1, rect(0, 0, 300, 200), 0x80FF8000), place3(p)});
    }
};

TEST_F(EGLDisplays, PicturesComeBackExactlyThroughResizeDirtyFramesAndContextLoss) {
    // Straight into the window, and through the window's offscreen target.
    for (bool offscreen : {false, true}) {
    SCOPED_TRACE(offscreen ? "through an offscreen target" : "into the window");
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("egl.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    std::string error;
    auto dev = device(error);
    ASSERT_NE(dev, nullptr) << error;
    int32_t major = 0, minor = 0;
    GLDevice::parseVersion(reinterpret_cast<const char*>(dev->gl().GetString(GL_VERSION)), major, minor);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EGLDevice* raw = dev.get();
    raw->setWantsOffscreenTarget(offscreen);
    GLDirectDisplay d(view, 37, 23, std::move(dev));
    ASSERT_TRUE(d.initialise());
    EXPECT_EQ(d.device(), raw);
    EXPECT_EQ(d.offscreenTarget() != nullptr, offscreen);

    std::vector<uint32_t> a = noise(37, 23, 1);
    put(d, a, SRECT{0, 37, 0, 23});
    EXPECT_EQ(differences(d, a), 0u);
    std::string text;
    EXPECT_TRUE(d.driverText(text));
    EXPECT_EQ(text.rfind("OpenGLES2,", 0), 0u);

    // A resize redraws correctly.
    ASSERT_TRUE(d.resize(5, 64));
    std::vector<uint32_t> b = noise(5, 64, 2);
    put(d, b, SRECT{0, 5, 0, 64});
    EXPECT_EQ(differences(d, b), 0u) << "after a resize";

    ASSERT_TRUE(d.resize(100, 80));
    std::vector<uint32_t> c = noise(100, 80, 3);
    put(d, c, SRECT{0, 100, 0, 80});
    // Ten per cent dirty: only that part is drawn, the rest stays.
    std::vector<uint32_t> c2 = c;
    const SRECT dirty{20, 60, 30, 50};
    std::vector<uint32_t> patch = noise(100, 80, 4);
    for (int32_t y = dirty.ymin; y < dirty.ymax; y++)
        for (int32_t x = dirty.xmin; x < dirty.xmax; x++) c2[size_t(y) * 100 + x] = patch[size_t(y) * 100 + x];
    put(d, c2, dirty);
    EXPECT_EQ(differences(d, c2), 0u) << "after a dirty frame";

    // Context loss: all GL objects go and come back; a whole frame is the same.
    d.loseContext();
    EXPECT_TRUE(d.surfaceLost());
    EXPECT_EQ(d.stageSurface()->pixels, nullptr);
    ASSERT_TRUE(d.restoreSurface());
    EXPECT_TRUE(d.forceResize()) << "the view is asked to draw whole";
    put(d, c2, SRECT{0, 100, 0, 80});
    EXPECT_EQ(differences(d, c2), 0u) << "after a context loss";
    }
}

// The view over the EGL device: what the window shows is the stage the
// software renderer drew.
class EGLClient final : public ViewClient {
public:
    explicit EGLClient(int32_t& w) : w_(w) {}
    void drawBounds(int32_t& w, int32_t& h) override { w = w_, h = w_ * 3 / 4; }
    void present(const SurfacePixels&, const SRECT*, int) override {}
    std::unique_ptr<DisplayContext> createDisplayContext(View& v, bool accelerated, uint32_t, int32_t w, int32_t h,
                                                         int32_t, int32_t) override {
        if (!accelerated) return nullptr;
        std::string error;
        auto d = std::make_unique<GLDirectDisplay>(v, w, h, device(error));
        return d->initialise() ? std::move(d) : nullptr;
    }

private:
    int32_t& w_;
};

TEST_F(EGLDisplays, TheViewShowsTheStageItDrew) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("view.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    view.setRenderMode(uint32_t(ViewRenderMode::Direct));
    int32_t w = 64;
    view.setClient(std::make_unique<EGLClient>(w));
    for (int32_t size : {64, 128, 96}) {
        w = size;
        ASSERT_EQ(view.renderFrame(), 1) << size;
        auto* gl = dynamic_cast<GLDirectDisplay*>(view.displayContext());
        ASSERT_NE(gl, nullptr);
        const SurfacePixels* s = gl->stageSurface();
        std::vector<uint32_t> drawn(s->pixels, s->pixels + size_t(s->width) * s->height);
        EXPECT_EQ(differences(*gl, drawn), 0u) << size;
        EXPECT_EQ(drawn[0] >> 24, 0xFFu);
    }
    // Lost and restored through the view: drawn whole again, the same.
    auto* gl = static_cast<GLDirectDisplay*>(view.displayContext());
    const SurfacePixels* s = gl->stageSurface();
    std::vector<uint32_t> before(s->pixels, s->pixels + size_t(s->width) * s->height);
    gl->loseContext();
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(view.displayContext(), gl) << "restored in place";
    EXPECT_EQ(differences(*gl, before), 0u);
}

TEST_F(EGLDisplays, TwoDevicesSideBySideAndSizesTheyCannotHold) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("two.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    std::string error;
    auto a = std::make_unique<GLDirectDisplay>(view, 8, 8, device(error));
    ASSERT_TRUE(a->initialise()) << error;
    auto b = std::make_unique<GLGPUDisplay>(view, 16, 4, device(error));
    ASSERT_TRUE(b->initialise()) << error;
    std::vector<uint32_t> pa(64, 0xFFFF0000u), pb(64, 0xFF00FF00u);
    put(*a, pa, SRECT{0, 8, 0, 8});
    put(*b, pb, SRECT{0, 16, 0, 4});
    EXPECT_EQ(differences(*a, pa), 0u);
    a.reset();
    EXPECT_EQ(differences(*b, pb), 0u);
    const int32_t max = b->device()->maxSurfaceSize();
    b.reset();
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-5, 5}, {max + 1, 10}, {10, max + 1}}) {
        GLDirectDisplay d(view, w, h, device(error));
        EXPECT_FALSE(d.initialise()) << w << "x" << h;
    }
}

} // namespace

#include "render/gl/GLSLEmitter.h"

namespace {

TEST(EGLPrograms, TextStagesCompileAndLinkOnMesa) {
    std::string error;
    auto dev = device(error);
    ASSERT_NE(dev, nullptr) << error;
    coreplayer::GLSLEmitter emitter(dev->gl());
    emitter.appendDeclarations(0, "attribute vec4 a_pos;\nuniform vec4 u_offset;\n");
    emitter.appendBody(0, "gl_Position = a_pos + u_offset;\n");
    emitter.appendDeclarations(1, "precision mediump float;\nuniform sampler2D s0;\nuniform vec4 u_color;\n");
    emitter.appendBody(1, "gl_FragColor = u_color * texture2D(s0, vec2(0.5));\n");
    emitter.addAttributeName(0, "a_pos");
    emitter.addSamplerName(3, "s0");
    auto program = emitter.buildProgram();
    ASSERT_NE(program, nullptr);
    EXPECT_NE(program->program(), 0u);
    const float v[4] = {0.25f, 0.5f, 0.75f, 1};
    EXPECT_TRUE(program->setUniform4fv("u_color", v, 1));
    EXPECT_TRUE(program->setUniform4fv("u_offset", v, 1));
    EXPECT_FALSE(program->setUniform4fv("u_missing", v, 1));
    EXPECT_TRUE(program->hasUniform("s0"));
    EXPECT_EQ(dev->gl().GetError(), GLenum(GL_NO_ERROR));
    // A stage that does not compile: no program.
    emitter.resetStages();
    emitter.appendBody(1, "this is not GLSL;\n");
    EXPECT_EQ(emitter.buildProgram(), nullptr);
}

} // namespace

#include "render/gl/SoftwareDisplay.h"

namespace {

// The cpu-mode display on Mesa's OpenGL ES 1.1 context: the stage the
// software renderer drew is what the window shows, also after a resize.
TEST_F(EGLDisplays, SoftwareDisplayOnTheES1Context) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("es1.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    std::string error;
    auto host = qelapp::EGLSoftwareHost::create(error);
    ASSERT_NE(host, nullptr) << error;
    {
        SoftwareDisplay d(view, *host, 37, 23, 2);
        ASSERT_TRUE(d.initialise());
        for (auto [w, h] : {std::pair{37, 23}, std::pair{64, 48}}) {
            if (w != 37) {
                ASSERT_TRUE(d.resize(w, h));
            }
            std::vector<uint32_t> picture = noise(w, h, uint32_t(w));
            for (uint32_t& p : picture) p |= 0xFF000000u; // the window is opaque
            SurfacePixels* s = d.stageSurface();
            for (int32_t y = 0; y < h; y++)
                std::memcpy(s->row(y), picture.data() + size_t(y) * w, size_t(w) * 4);
            const SRECT all{0, w, 0, h};
            d.surfaceDrawn(&all, 1);
            d.presentFrame(0);
            std::vector<uint32_t> back;
            ASSERT_TRUE(d.readWindow(back));
            ASSERT_EQ(back.size(), picture.size());
            size_t differ = 0;
            for (size_t i = 0; i < back.size(); i++) differ += back[i] != picture[i];
            EXPECT_EQ(differ, 0u) << w << "x" << h;
        }
        EXPECT_EQ(host->presents(), 2);
    }
    EXPECT_FALSE(host->isCurrent()) << "the display went while current: no context current";
}

} // namespace
