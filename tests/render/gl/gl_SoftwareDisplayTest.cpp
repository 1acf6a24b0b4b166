// The cpu-mode display against a recording OpenGL ES 1.1: the texture is
// the smallest power of two around the frame and its coordinates cut the
// frame out, each frame uploads only the rows drawn (as whole rows, BGRA),
// the present draws one quad and presents the renderbuffer, a resize keeps
// the pixel format and makes the GL objects again, and a display that goes
// while its context is current leaves none current.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "player/View.h"
#include "render/gl/GLES1Api.h"
#include "render/gl/SoftwareDisplay.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

// Shared record that the fake GL functions and Host write to and the test reads back. calls keeps,
// in order, the name and integer arguments of the GL calls worth checking; the other stubs do
// nothing or only give an answer.
struct Log {
    std::vector<std::pair<std::string, std::vector<int64_t>>> calls;
    std::vector<float> coords;
    std::set<GLuint> live;
    // Starts at 1 because GL reserves name 0 for "no object".
    GLuint next = 1;
    int storageW = 0, storageH = 0;
    bool current = false;
    int presents = 0;
    // Compares names only, so calls with different arguments count together.
    int count(const std::string& n) const
    {
        int c = 0;
        for (auto& k : calls)
            c += k.first == n;
        return c;
    }
};
// The lambdas below capture nothing and reach the log through this pointer, so it must be set
// before any of them that records is called.
Log* logp = nullptr;

GLES1Api recordingES1()
{
    GLES1Api g;
    // One counter serves framebuffers, renderbuffers and textures, so names never collide and the
    // single live set can track all three kinds.
    auto gen = [](GLsizei n, GLuint* out) {
        for (int i = 0; i < n; i++) {
            out[i] = logp->next++;
            logp->live.insert(out[i]);
        }
    };
    // Erasing a name that is not in the set, 0 included, does nothing, which matches how GL
    // ignores such deletes.
    auto del = [](GLsizei n, const GLuint* in) {
        for (int i = 0; i < n; i++)
            logp->live.erase(in[i]);
    };
    g.BindFramebufferOES = [](GLenum, GLuint) {};
    g.BindRenderbufferOES = [](GLenum, GLuint) {};
    g.BindTexture = [](GLenum, GLuint) {};
    g.CheckFramebufferStatusOES = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE_OES; };
    g.Clear = [](GLbitfield) { logp->calls.push_back({"Clear", {}}); };
    g.ClearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
    g.DeleteFramebuffersOES = del;
    g.DeleteRenderbuffersOES = del;
    g.DeleteTextures = del;
    g.Disable = [](GLenum c) { logp->calls.push_back({"Disable", {c}}); };
    g.DisableClientState = [](GLenum) {};
    g.DrawArrays = [](GLenum, GLint, GLsizei n) { logp->calls.push_back({"DrawArrays", {n}}); };
    g.Enable = [](GLenum) {};
    g.EnableClientState = [](GLenum) {};
    g.Finish = []() {};
    g.FramebufferRenderbufferOES = [](GLenum, GLenum, GLenum, GLuint) {};
    g.GenFramebuffersOES = gen;
    g.GenRenderbuffersOES = gen;
    g.GenTextures = gen;
    g.GetError = []() -> GLenum { return GL_NO_ERROR; };
    // Answers from the size Host::renderbufferStorage stored, since RenderbufferStorageOES below
    // records nothing. A query for anything but the width gets the height.
    g.GetRenderbufferParameterivOES = [](GLenum, GLenum p, GLint* v) {
        *v = p == GL_RENDERBUFFER_WIDTH_OES ? logp->storageW : logp->storageH;
    };
    g.GetString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>(""); };
    g.LoadIdentity = []() {};
    g.MatrixMode = [](GLenum) {};
    g.PixelStorei = [](GLenum, GLint) {};
    g.ReadPixels = [](GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {};
    g.RenderbufferStorageOES = [](GLenum, GLenum, GLsizei, GLsizei) {};
    // Copies the values at once, as the caller's array may not outlive the draw. Eight floats are
    // four u, v pairs, and each call replaces the last set.
    g.TexCoordPointer = [](GLint, GLenum, GLsizei, const void* p) {
        const float* f = static_cast<const float*>(p);
        logp->coords.assign(f, f + 8);
    };
    g.TexImage2D = [](GLenum, GLint, GLint, GLsizei w, GLsizei h, GLint, GLenum f, GLenum, const void*) {
        logp->calls.push_back({"TexImage2D", {w, h, f}});
    };
    g.TexParameteri = [](GLenum, GLenum, GLint) {};
    // The recorded order is x, y, width, height, format; the test compares the whole vector and
    // later picks the height out by index 3.
    g.TexSubImage2D = [](GLenum, GLint, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum, const void*) {
        logp->calls.push_back({"TexSubImage2D", {x, y, w, h, f}});
    };
    g.VertexPointer = [](GLint, GLenum, GLsizei, const void*) {};
    g.Viewport = [](GLint, GLint, GLsizei w, GLsizei h) { logp->calls.push_back({"Viewport", {w, h}}); };
    return g;
}

// Stands in for the platform side: a flag plays the current context, and the storage size and
// presents go to the log. It keeps a reference to the GL table, so the table must outlive it.
class Host final : public SoftwareDisplayHost {
public:
    explicit Host(const GLES1Api& gl) : gl_(gl) {}
    const GLES1Api& gl() const override { return gl_; }
    bool makeCurrent() override { return logp->current = true; }
    bool isCurrent() const override { return logp->current; }
    void releaseCurrent() override { logp->current = false; }
    bool renderbufferStorage(int32_t w, int32_t h) override
    {
        logp->storageW = w, logp->storageH = h;
        return true;
    }
    bool presentRenderbuffer() override
    {
        logp->presents++;
        return true;
    }

private:
    const GLES1Api& gl_;
};

class RenderSoftwareDisplay : public qelplayertest::PlayerFixture {};

TEST_F(RenderSoftwareDisplay, TextureBandsQuadAndResize)
{
    Log log;
    logp = &log;
    GLES1Api gl = recordingES1();
    Host host(gl);
    Place p;
    p.depth = 1, p.character = 1;
    auto bytes = movie(320, 480, {background(0xffffff), polygonShape(1, rect(0, 0, 200, 200), 0xff000000), place3(p)});
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("sw.swf", bytes)).ok);
    View view(player, *player.mainDisplayList());
    {
        // The inner scope destroys the display while logp still points at the log, so its clean-up
        // is recorded and can be checked after the brace.
        SoftwareDisplay d(view, host, 320, 480, 2);
        ASSERT_TRUE(d.initialise());
        EXPECT_EQ(d.textureWidth(), 512);
        EXPECT_EQ(d.textureHeight(), 512);
        ASSERT_EQ(log.count("TexImage2D"), 1);
        EXPECT_EQ(log.count("Disable"), 1) << "blending off once";
        // The order is xmin, xmax, ymin, ymax. Rows 100 to 140 give an upload at y 100 of height
        // 40, and the columns 10 to 20 widen to the full 0 to 320.
        const SRECT band{10, 20, 100, 140};
        d.surfaceDrawn(&band, 1);
        bool whole = false;
        for (auto& c : log.calls)
            if (c.first == "TexSubImage2D")
                whole = c.second == std::vector<int64_t>{0, 100, 320, 40, GL_BGRA_EXT};
        EXPECT_TRUE(whole) << "whole rows of the band";
        d.presentFrame(0);
        EXPECT_EQ(log.presents, 1);
        EXPECT_EQ(log.count("DrawArrays"), 1);
        // Must stop the test on failure, because the next lines index into the vector.
        ASSERT_EQ(log.coords.size(), 8u);
        // The second vertex's u is 320 / 512 = 0.625 and the third vertex's v is 480 / 512 =
        // 0.9375, so the padding of the texture is left out.
        EXPECT_FLOAT_EQ(log.coords[2], 0.625f);
        EXPECT_FLOAT_EQ(log.coords[5], 0.9375f);

        // A resize keeps the format and makes the GL objects again.
        ASSERT_TRUE(d.resize(1, 1));
        // 1 is itself a power of two, so the texture has no padding and both coordinates reach
        // 1.0.
        EXPECT_EQ(d.textureWidth(), 1);
        EXPECT_EQ(d.stageSurface()->width, 1);
        d.presentFrame(0);
        EXPECT_FLOAT_EQ(log.coords[2], 1.0f);
        EXPECT_FLOAT_EQ(log.coords[5], 1.0f);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(d.stageSurface()->pixels) % 16, 0u) << "aligned pixels";
    }
    EXPECT_FALSE(log.current) << "no context current after the display goes";
    EXPECT_TRUE(log.live.empty()) << "the GL objects go with the display";

    // Through the view: the first frame is the whole stage.
    struct Client final : ViewClient {
        // A local struct cannot use the test's local variables, so the host is handed in.
        Host& host;
        explicit Client(Host& h) : host(h) {}
        void drawBounds(int32_t& w, int32_t& h) override { w = 320, h = 480; }
        void present(const SurfacePixels&, const SRECT*, int) override {}
        std::unique_ptr<DisplayContext> createDisplayContext(View& v, bool, uint32_t, int32_t w, int32_t h, int32_t,
                                                             int32_t) override
        {
            auto d = std::make_unique<SoftwareDisplay>(v, host, w, h, 2);
            // If initialise fails, the display is destroyed here and the view gets a null context.
            return d->initialise() ? std::move(d) : nullptr;
        }
    };
    // Drops the uploads of the first display so that the row sum below counts only the view's
    // frame.
    log.calls.clear();
    view.setClient(std::make_unique<Client>(host));
    ASSERT_EQ(view.renderFrame(), 1);
    // The black square starts at the top left corner over a white background, so a black first
    // pixel shows the shape was drawn.
    EXPECT_EQ(view.surface().pixels[0], 0xff000000u);
    int rows = 0;
    for (auto& c : log.calls)
        if (c.first == "TexSubImage2D")
            rows += int(c.second[3]);
    // Summing heights accepts the stage in one upload or in several bands, as long as they add up
    // to 480 rows.
    EXPECT_EQ(rows, 480);
    // Has to come before logp is cleared: the view itself is destroyed only at the end of the
    // test, and a display deleting its GL objects then would go through a null pointer.
    view.releaseDisplayContext();
    logp = nullptr;
}

} // namespace
