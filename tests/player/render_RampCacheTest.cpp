// The stage's paints take their gradient ramps from the player's cache: one
// ramp per distinct gradient however many objects draw it, every ramp given
// back when the paint ends, and the same pixels as colours that build their
// own ramps.
#include <gtest/gtest.h>

#include "player/kit/GradRampHashTable.h"
#include "player/movie/DisplayHost.h"
#include "render/raster/GradientFill.h"
#include "tests/player/render_Scenes.h"

using namespace coreplayer;
using namespace rendertest;

namespace {

int gBuilds = 0;

void countingBuilder(const GradientRecord& record, uint32_t* out, int mode)
{
    gBuilds++;
    buildGradientRamp(record, out, mode);
}

// A DefineShape3 rectangle (twips) filled with a linear gradient of the stops.
std::vector<uint8_t> gradientRect(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  std::vector<qeltest::GradientRecord> stops)
{
    qeltest::ShapeWriter w(3);
    // The gradient square (32768 twips) scaled to the rectangle's width.
    qeltest::Matrix m = qeltest::Matrix::scale((x1 - x0) * 2, (y1 - y0) * 2, (x0 + x1) / 2, (y0 + y1) / 2);
    int fill = w.addFill(qeltest::FillStyle::linear(m, std::move(stops)));
    w.startRecords();
    w.styleChange().moveTo(x0, y0).fill0(fill).end();
    w.lineTo(x1 - x0, 0).lineTo(0, y1 - y0).lineTo(x0 - x1, 0).lineTo(0, y0 - y1);
    w.endShape();
    int32_t bounds[4] = {x0, x1, y0, y1};
    return qeltest::tag(qeltest::tags::kDefineShape3, qeltest::defineShapeBody(id, bounds, w));
}

class RenderRampCache : public qelplayertest::PlayerFixture {};

TEST_F(RenderRampCache, StagePaintsShareThePlayersRampsAndGiveThemBack)
{
    const int w = 120, h = 80;
    std::vector<qeltest::GradientRecord> redBlue{{0, 0xffff0000}, {255, 0xff0000ff}};
    std::vector<qeltest::GradientRecord> greenWhite{{0, 0xff00ff00}, {128, 0x80ffffff}, {255, 0xffffffff}};
    qeltest::Matrix right = qeltest::Matrix::translate(1200, 0);
    qeltest::Matrix down = qeltest::Matrix::translate(0, 800);
    Place a, b, c;
    a.depth = 1, a.character = 1;
    b.depth = 2, b.character = 1, b.matrix = &right; // the same gradient again
    c.depth = 3, c.character = 2, c.matrix = &down;
    auto bytes = movie(w, h, {gradientRect(1, 0, 0, 1000, 600, redBlue), gradientRect(2, 0, 0, 2200, 700, greenWhite),
                              place3(a), place3(b), place3(c)});
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("ramps.swf", bytes));
    ASSERT_TRUE(r.ok) << r.error;
    player.layoutStageView(w, h);
    DisplayList& list = *player.mainDisplayList();
    ASSERT_NE(list.host(), nullptr);
    EXPECT_EQ(list.host()->rampCache, &player.rampCache());

    // The player's cache, by default.
    Picture shared = drawStage(list, w, h);
    EXPECT_EQ(player.rampCache().count(), 0) << "a paint kept a ramp";

    // A cache that counts its builds: two gradients, three objects, two ramps.
    gBuilds = 0;
    GradRampHashTable counting(&player, &countingBuilder);
    Picture counted;
    counted.width = w, counted.height = h;
    counted.pixels.assign(size_t(w) * h, 0);
    StageRenderOptions o;
    o.rampCache = &counting;
    renderStage(list, counted.surface(), o);
    EXPECT_EQ(gBuilds, 2);
    EXPECT_EQ(counting.count(), 0);

    // Without a cache every colour builds its own ramp: the same pixels.
    list.host()->rampCache = nullptr;
    Picture own = drawStage(list, w, h);
    list.host()->rampCache = &player.rampCache();
    EXPECT_EQ(shared.pixels, own.pixels);
    EXPECT_EQ(counted.pixels, own.pixels);
    // The gradient drew: red at the left edge of the first rectangle, blue
    // towards its right.
    EXPECT_GT(channel(own.at(1, 10), 16), 200);
    EXPECT_GT(channel(own.at(48, 10), 0), 200);
}

} // namespace
