// The display context base: the full-screen letterbox, the colour spaces
// offered to StageVideo, and the View driving a host's context (resize, lost surface, a window that keeps
// no frame, the accelerated attempt falling back).
#include <gtest/gtest.h>

#include "player/DisplayContext.h"
#include "player/View.h"
#include "player/movie/SObject.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

// A host display: memory pixels, with a log of what the View asked of it.
struct HostLog {
    int created = 0, acceleratedAsked = 0, resized = 0, presented = 0, restored = 0;
    uint32_t lastMode = 99;
    bool accelerate = false, retain = true, lose = false, failResize = false;
    std::vector<std::vector<SRECT>> drawn;
};

class HostDisplay final : public DisplayContext {
public:
    HostDisplay(View& v, HostLog& log, int32_t w, int32_t h) : DisplayContext(v), log_(log) { allocate(w, h); }
    SurfacePixels* stageSurface() override { return &surface_; }
    int32_t renderKind() const override { return kDirect; }
    bool resize(int32_t w, int32_t h) override
    {
        log_.resized++;
        if (log_.failResize)
            return false;
        allocate(w, h);
        return true;
    }
    void surfaceDrawn(const SRECT* r, int n) override { log_.drawn.emplace_back(r, r + n); }
    void presentFrame(int32_t) override { log_.presented++; }
    bool contentsRetained() const override { return log_.retain; }
    bool surfaceLost() const override { return log_.lose; }
    bool restoreSurface() override
    {
        log_.restored++;
        log_.lose = false;
        return true;
    }

private:
    void allocate(int32_t w, int32_t h)
    {
        pixels_.assign(size_t(w) * h, 0);
        surface_ = SurfacePixels{pixels_.data(), w, h, w * 4};
    }
    HostLog& log_;
    std::vector<uint32_t> pixels_;
    SurfacePixels surface_;
};

class HostClient final : public ViewClient {
public:
    HostClient(HostLog& log, int32_t& w, int32_t& h) : log_(log), w_(w), h_(h) {}
    void drawBounds(int32_t& w, int32_t& h) override { w = w_, h = h_; }
    void present(const SurfacePixels&, const SRECT*, int) override {}
    std::unique_ptr<DisplayContext> createDisplayContext(View& v, bool accelerated, uint32_t mode, int32_t w,
                                                         int32_t h, int32_t, int32_t) override
    {
        log_.lastMode = mode;
        if (accelerated) {
            log_.acceleratedAsked++;
            if (!log_.accelerate)
                return nullptr;
        }
        log_.created++;
        return std::make_unique<HostDisplay>(v, log_, w, h);
    }

private:
    HostLog& log_;
    int32_t &w_, &h_;
};

class RenderDisplayContext : public qelplayertest::PlayerFixture {
protected:
    std::vector<uint8_t> scene()
    {
        Place p;
        p.depth = 1, p.character = 1;
        return movie(80, 60, {background(0xffffff), polygonShape(1, rect(0, 0, 200, 200), 0xff000000), place3(p)});
    }
};

TEST_F(RenderDisplayContext, FullScreenLetterboxTable)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("fs.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    HostLog log;
    int32_t w = 1024, h = 768;
    view.setClient(std::make_unique<HostClient>(log, w, h));
    ASSERT_GT(view.renderFrame(), 0);
    DisplayContext* c = view.displayContext();
    ASSERT_NE(c, nullptr);

    SRECT content, viewRect, bars[2];
    DisplayContext::PixelSize px;
    // Not in full screen: the surface itself.
    EXPECT_EQ(c->computeFullScreenLayout(content, viewRect, bars, &px), 0);
    EXPECT_EQ(viewRect.xmax, 1024);
    EXPECT_EQ(viewRect.ymax, 768);
    EXPECT_EQ(px.width, 1024);

    view.setFullScreen(true, false);
    struct Case {
        int32_t viewW, viewH, srcW, srcH;
        SRECT expectView;
        int bars;
        SRECT bar0, bar1;
    };
    const Case cases[] = {
        {1024, 768, 800, 600, {0, 1024, 0, 768}, 0, {}, {}},                                  // scales exactly
        {1024, 768, 400, 400, {128, 896, 0, 768}, 2, {0, 128, 0, 768}, {896, 1024, 0, 768}},  // height limits
        {768, 1024, 400, 300, {0, 768, 224, 800}, 2, {0, 768, 0, 224}, {0, 768, 800, 1024}}, // width limits
    };
    for (const Case& k : cases) {
        w = k.viewW, h = k.viewH;
        player.setFullScreenSourceRect(SRECT{10, 10 + k.srcW, 20, 20 + k.srcH});
        SRECT b[2] = {};
        int n = c->computeFullScreenLayout(content, viewRect, b, &px);
        SCOPED_TRACE(std::to_string(k.viewW) + "x" + std::to_string(k.viewH) + " showing " + std::to_string(k.srcW) +
                     "x" + std::to_string(k.srcH));
        EXPECT_EQ(n, k.bars);
        EXPECT_EQ(content.xmax, k.srcW);
        EXPECT_EQ(content.ymax, k.srcH);
        EXPECT_EQ(px.width, k.viewW);
        EXPECT_EQ(px.height, k.viewH);
        EXPECT_EQ(viewRect.xmin, k.expectView.xmin);
        EXPECT_EQ(viewRect.xmax, k.expectView.xmax);
        EXPECT_EQ(viewRect.ymin, k.expectView.ymin);
        EXPECT_EQ(viewRect.ymax, k.expectView.ymax);
        if (n == 2) {
            EXPECT_EQ(b[0].xmax, k.bar0.xmax);
            EXPECT_EQ(b[0].ymax, k.bar0.ymax);
            EXPECT_EQ(b[1].xmin, k.bar1.xmin);
            EXPECT_EQ(b[1].ymin, k.bar1.ymin);
            EXPECT_EQ(b[1].xmax, k.bar1.xmax);
            EXPECT_EQ(b[1].ymax, k.bar1.ymax);
        }
        // Without a bars array no bars are counted.
        EXPECT_EQ(c->computeFullScreenLayout(content, viewRect, nullptr, nullptr), 0);
    }
    // No source rectangle: the whole view.
    player.setFullScreenSourceRect(SRECT{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
    EXPECT_EQ(c->computeFullScreenLayout(content, viewRect, bars, nullptr), 0);
    EXPECT_EQ(viewRect.xmax, w);
    EXPECT_EQ(viewRect.ymax, h);

    // The colour spaces, then nothing (the code is left alone).
    const int32_t codes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (int32_t i = 0; i < 9; i++) {
        int32_t code = -1;
        EXPECT_TRUE(c->colorSpaceAt(code, i));
        EXPECT_EQ(code, codes[i]) << i;
    }
    int32_t code = 1234;
    EXPECT_FALSE(c->colorSpaceAt(code, 9));
    EXPECT_FALSE(c->colorSpaceAt(code, -1));
    EXPECT_EQ(code, 1234);
    EXPECT_EQ(c->gpuLock().ownerKind, 9);
    EXPECT_EQ(c->gpuLock().context, c);
}

TEST_F(RenderDisplayContext, ViewDrivesTheHostContext)
{
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("ctx.swf", scene())).ok);
    View view(player, *player.mainDisplayList());
    HostLog log;
    int32_t w = 80, h = 60;
    view.setClient(std::make_unique<HostClient>(log, w, h));

    // cpu asks for a software context once.
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.acceleratedAsked, 0);
    EXPECT_EQ(log.presented, 1);
    EXPECT_EQ(view.surface().pixels[0], 0xff000000u);
    EXPECT_EQ(view.surface().pixels[79], 0xffffffffu);
    EXPECT_EQ(view.renderFrame(), 0) << "nothing changed";
    EXPECT_EQ(log.presented, 1);

    // gpu asks for an accelerated direct display first; none: software.
    view.setRenderMode(uint32_t(ViewRenderMode::GPU));
    EXPECT_FALSE(view.hasDisplayContext());
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.acceleratedAsked, 1);
    EXPECT_EQ(log.lastMode, uint32_t(ViewRenderMode::Direct));
    EXPECT_EQ(log.created, 2);

    // A resize keeps the context and draws whole.
    w = 160, h = 120;
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.resized, 1);
    EXPECT_EQ(log.created, 2);
    EXPECT_EQ(log.drawn.back()[0].xmax, 160);
    EXPECT_EQ(view.surface().pixels[size_t(5) * 160 + 19], 0xff000000u) << "the shape at scale 2";
    EXPECT_EQ(view.surface().pixels[size_t(5) * 160 + 21], 0xffffffffu);

    // forceResize makes a resize at the same size.
    view.displayContext()->setRedrawFlags(true, true);
    EXPECT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.resized, 2);
    EXPECT_FALSE(view.displayContext()->forceResize());

    // A lost surface is restored before the frame.
    log.lose = true;
    view.renderFrame();
    EXPECT_EQ(log.restored, 1);

    // A window that keeps no frame is drawn whole every frame.
    log.retain = false;
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.drawn.back()[0].xmax - log.drawn.back()[0].xmin, 160);
    log.retain = true;

    // A failed resize drops the context; the next frame makes a new one.
    log.failResize = true;
    w = 100;
    EXPECT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(log.created, 3);
    log.failResize = false;

    // Nothing to draw into: no context.
    w = 0;
    EXPECT_EQ(view.renderFrame(), 0);
    EXPECT_FALSE(view.hasDisplayContext());
    EXPECT_EQ(log.created, 3);
}

} // namespace
