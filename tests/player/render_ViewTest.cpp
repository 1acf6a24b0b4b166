// The view: a display context at the client's size, a whole first frame, then
// only what changed, nothing when nothing changed, and a new context (drawn
// whole, laid out again) when the window's size changes.
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#include "player/View.h"
#include "player/movie/SObject.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

struct Recorder {
    int32_t width = 80, height = 60;
    std::vector<std::vector<SRECT>> frames;
    std::vector<uint32_t> shown;
};

class RecordingClient final : public ViewClient {
public:
    explicit RecordingClient(Recorder& r) : r_(r) {}
    void drawBounds(int32_t& w, int32_t& h) override { w = r_.width, h = r_.height; }
    void present(const SurfacePixels& p, const SRECT* rects, int count) override
    {
        r_.frames.emplace_back(rects, rects + count);
        r_.shown.assign(p.pixels, p.pixels + size_t(p.width) * p.height);
    }

private:
    Recorder& r_;
};

class RenderView : public qelplayertest::PlayerFixture {};

TEST_F(RenderView, FramesPresentWhatChangedAndResizingRedrawsWhole)
{
    Place p;
    p.depth = 1, p.character = 1;
    auto bytes = movie(80, 60, {background(0xffffff), polygonShape(1, rect(0, 0, 200, 200), 0xff000000), place3(p)});
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("view.swf", bytes)).ok);
    Recorder rec;
    View view(player, *player.mainDisplayList());
    view.setClient(std::make_unique<RecordingClient>(rec));

    ASSERT_EQ(view.renderFrame(), 1);
    ASSERT_EQ(rec.frames.size(), 1u);
    EXPECT_EQ(rec.frames[0][0].xmax - rec.frames[0][0].xmin, 80) << "the first frame is whole";
    EXPECT_EQ(rec.shown[0], 0xff000000u);
    EXPECT_EQ(rec.shown[79], 0xffffffffu);

    EXPECT_EQ(view.renderFrame(), 0) << "nothing changed: nothing presented";
    EXPECT_EQ(rec.frames.size(), 1u);

    // The shape under the movie's timeline root (depth 0 under the stage).
    SObject* shape = player.mainDisplayList()->getRoot()->firstChild->firstChild;
    MATRIX m = shape->matrix;
    m.tx += 600; // 30 pixels right
    shape->setMatrix(m);
    shape->markChanged(SObject::kChangePosition);
    ASSERT_GT(view.renderFrame(), 0);
    int area = 0;
    for (const SRECT& r : rec.frames.back()) area += (r.xmax - r.xmin) * (r.ymax - r.ymin);
    EXPECT_LT(area, 80 * 60 / 3) << "only the old and new places";
    EXPECT_EQ(rec.shown[0], 0xffffffffu);
    EXPECT_EQ(rec.shown[31], 0xff000000u);

    // Twice the size in showAll: a new context, drawn whole at scale 2.
    rec.width = 160, rec.height = 120;
    ASSERT_EQ(view.renderFrame(), 1);
    EXPECT_EQ(view.surface().width, 160);
    EXPECT_EQ(rec.shown[size_t(5) * 160 + 61], 0xff000000u);
    EXPECT_EQ(rec.shown[size_t(5) * 160 + 59], 0xffffffffu);

    // A window with nothing to draw into drops the context.
    rec.width = 0;
    EXPECT_EQ(view.renderFrame(), 0);
    EXPECT_FALSE(view.hasDisplayContext());
}

TEST_F(RenderView, AStageSurfaceThatCannotGrowLeavesNothingToDrawInto)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator ends the run on a refused allocation";
#else
    auto bytes = movie(80, 60, {background(0xffffff)});
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("grow.swf", bytes)).ok);
    Recorder rec;
    View view(player, *player.mainDisplayList());
    RecordingClient client(rec);
    MemoryDisplay display(view, client);
    ASSERT_TRUE(display.resize(80, 60));
    ASSERT_FALSE(display.stageSurface()->empty());
    // The host refuses the memory of the larger surface (the address space
    // ends a little above what the process holds now).
    rlimit was{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &was), 0);
    size_t held = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long pages = 0;
        if (std::fscanf(f, "%lu", &pages) == 1)
            held = size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
        std::fclose(f);
    }
    ASSERT_GT(held, 0u);
    rlimit tight = was;
    tight.rlim_cur = held + (size_t(16) << 20);
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool grew = display.resize(8191, 2048);
    setrlimit(RLIMIT_AS, &was);
    EXPECT_FALSE(grew);
    // The old pixels are gone with the failed resize: the surface must not
    // still point at them.
    EXPECT_TRUE(display.stageSurface()->empty());
    EXPECT_EQ(display.stageSurface()->pixels, nullptr);
    ASSERT_TRUE(display.resize(80, 60));
    EXPECT_EQ(display.stageSurface()->width, 80);
#endif
}

} // namespace
