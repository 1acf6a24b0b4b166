// Render regions: zoom and pan of the source, clipping to the display,
// flipping, letterboxed full screen, detached regions and the change report.
#include "platform/base/RenderRegion.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Answers the region's questions from plain fields. A test changes a field between two
// computations and the next result follows it, so one region can be taken through several display
// states.
class Display : public RenderRegionOwner {
public:
    void displayOrigin(int32_t& x, int32_t& y) override {
        x = originX;
        y = originY;
    }
    RegionRect displayBounds() override { return bounds; }
    bool isFullScreen() override { return fullScreen; }
    RegionRect fullScreenSource() override { return source; }
    bool gpuCompositing() override { return gpu; }

    int32_t originX = 0, originY = 0;
    RegionRect bounds{0, 1024, 0, 768};
    bool fullScreen = false, gpu = false;
    RegionRect source;
};

class Region : public RenderRegion {
public:
    // The base is initialised before the members, so d is still whole when the base receives it
    // and is moved from only afterwards. The kept pointer holds the display alive as long as the
    // region.
    explicit Region(std::shared_ptr<Display> d) : RenderRegion(d), display(std::move(d)) {}
    uint32_t flagBits = 0;
    int changes = 0;
    int32_t insets[4] = {0, 0, 0, 0};
    bool hasInsets = false;
    std::shared_ptr<Display> display;

protected:
    uint32_t flags() override { return flagBits; }
    void onRegionChanged() override { ++changes; }
    // Fills out even when the answer is false, so the return value alone says whether the numbers
    // count.
    bool edgeInsets(int32_t out[4]) override {
        for (int i = 0; i < 4; ++i) out[i] = insets[i];
        return hasInsets;
    }
};

RegionRect rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) { return {xmin, xmax, ymin, ymax}; }

// The source shown is the picture size divided by the zoom, and pan -1 to 1 slides it over what is
// left. For zoom 2 and pan 0 on 640 pixels, 320 are shown and 320 left over, half of which comes
// first: 160 to 480. Zoom is held between 1 and 8, so at most 560 of the 640 columns are left over
// and the centred window starts at 280.
TEST(RenderRegion, ZoomAndPanChooseThePartOfThePictureShown) {
    struct Case {
        const char* name;
        double zoomX, zoomY, panX, panY;
        RegionRect source;
    } cases[] = {
        {"no zoom", 1, 1, 0, 0, rect(0, 640, 0, 480)},
        {"zoom 0.5 is zoom 1", 0.5, 0.5, 0, 0, rect(0, 640, 0, 480)},
        {"zoom 2 centred", 2, 2, 0, 0, rect(160, 480, 120, 360)},
        {"pan 1 with zoom 2: the right half", 2, 1, 1, 0, rect(320, 640, 0, 480)},
        {"pan -1 with zoom 2: the top half", 1, 2, 0, -1, rect(0, 640, 0, 240)},
        {"zoom 16 is zoom 8", 16, 16, 0, 0, rect(280, 360, 210, 270)},
        {"zoom 8", 8, 8, 0, 0, rect(280, 360, 210, 270)},
        {"pan past 1 is 1", 2, 2, 5, 5, rect(320, 640, 240, 480)},
        {"a zoom that is not a number is 1", NAN, NAN, 0, 0, rect(0, 640, 0, 480)},
        {"a pan that is not a number is -1", 2, 2, NAN, NAN, rect(0, 320, 0, 240)},
    };
    for (const Case& c : cases) {
        Region r(std::make_shared<Display>());
        r.setPictureSize(640, 480);
        // The viewport lies wholly inside the display and is the same in each case, so the
        // destination must come back unchanged: zoom and pan act on the source alone.
        r.setViewport(rect(10, 330, 20, 260));
        r.setZoomAndPan(c.zoomX, c.zoomY, c.panX, c.panY);
        RegionRect d, s;
        EXPECT_TRUE(r.computeRegion(d, s, false)) << c.name;
        EXPECT_EQ(s, c.source) << c.name << ": " << s.xmin << " " << s.xmax << " " << s.ymin << " " << s.ymax;
        EXPECT_EQ(d, rect(10, 330, 20, 260)) << c.name;
    }
}

// With no zoom the source would be the whole 100 by 100 picture. The left inset moves xmin to 10
// and the bottom one pulls ymax to 100 - 20 = 80; the other two edges stay.
TEST(RenderRegion, InsetsNarrowTheSource) {
    Region r(std::make_shared<Display>());
    r.setPictureSize(100, 100);
    r.setViewport(rect(0, 100, 0, 100));
    r.hasInsets = true;
    r.insets[0] = 10; // left
    r.insets[3] = 20; // bottom
    RegionRect d, s;
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(s, rect(10, 100, 0, 80));
}

TEST(RenderRegion, ClippingTrimsTheSourceInProportionAndFlippingMirrorsInTheClip) {
    auto display = std::make_shared<Display>();
    display->bounds = rect(0, 400, 0, 300);
    Region r(display);
    r.setPictureSize(200, 100);
    // Picture and viewport are both 200 by 100, so one display pixel is one source pixel. Cutting
    // 100 columns on the left moves the source to 100, and cutting 50 rows at the bottom ends it
    // at 50.
    r.flagBits = RenderRegion::kClipToDisplay;
    // 100 pixels left of the display and 50 past its bottom: the destination
    // starts at 0, and the source half a picture further right.
    r.setViewport(rect(-100, 100, 250, 350));
    RegionRect d, s;
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(d, rect(0, 100, 250, 300));
    EXPECT_EQ(s, rect(100, 200, 0, 50));

    // This replaces the clip flag, it does not add to it. The rows are mirrored in the display's
    // height of 300: 10 becomes 290 and 60 becomes 240, and the two swap places so that ymin stays
    // the smaller.
    r.flagBits = RenderRegion::kFlipVertically;
    r.setViewport(rect(0, 100, 10, 60));
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(d, rect(0, 100, 240, 290));

    // Outside the display: not visible.
    r.flagBits = 0;
    r.setViewport(rect(500, 600, 0, 50));
    EXPECT_FALSE(r.computeRegion(d, s, false));
    r.setViewport(rect(0, 100, -80, -10));
    EXPECT_FALSE(r.computeRegion(d, s, false));
}

TEST(RenderRegion, TheFullScreenSourceIsLetterboxedIntoTheDisplay) {
    auto display = std::make_shared<Display>();
    display->fullScreen = true;
    display->source = rect(0, 400, 0, 300);
    // The scale is the smaller of the two ratios and the spare space is halved. For 1024 by 600
    // the ratios are 2.56 and 2, so the picture is 800 by 600 with (1024 - 800) / 2 = 112 columns
    // on each side. For 800 by 900 the scale is again 2, and 150 rows stay free above and below.
    Region r(display);
    RegionRect lb;
    ASSERT_TRUE(r.fitFullScreenSource(rect(0, 1024, 0, 768), lb));
    EXPECT_EQ(lb, rect(0, 1024, 0, 768));
    ASSERT_TRUE(r.fitFullScreenSource(rect(0, 1024, 0, 600), lb));
    EXPECT_EQ(lb, rect(112, 912, 0, 600));
    ASSERT_TRUE(r.fitFullScreenSource(rect(0, 800, 0, 900), lb));
    EXPECT_EQ(lb, rect(0, 800, 150, 750));

    // A viewport in source pixels lands scaled inside the letterbox; without
    // scaleSize it keeps the source's size.
    display->bounds = rect(0, 1024, 0, 600);
    r.setPictureSize(400, 300);
    r.setViewport(rect(100, 200, 150, 300));
    RegionRect d, s;
    ASSERT_TRUE(r.computeRegion(d, s, true));
    EXPECT_EQ(d, rect(112 + 200, 112 + 400, 300, 600));
    // The corner is still scaled and shifted, 100 * 2 + 112 = 312, but the extent is now the
    // picture's own 400 by 300, not the viewport's.
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(d, rect(312, 712, 300, 600));
    // With GPU compositing the stage does its own letterboxing.
    display->gpu = true;
    ASSERT_TRUE(r.computeRegion(d, s, true));
    EXPECT_EQ(d, rect(100, 200, 150, 300));

    // The source rectangle is still set here, so the refusal comes from the full-screen state
    // alone.
    display->fullScreen = false;
    EXPECT_FALSE(r.fitFullScreenSource(rect(0, 1024, 0, 600), lb));
}

TEST(RenderRegion, AFullScreenDisplaysOriginMovesTheDestination) {
    auto display = std::make_shared<Display>();
    display->fullScreen = true;
    display->originX = 50;
    display->originY = 40;
    display->bounds = rect(10, 410, 20, 320);
    Region r(display);
    r.setPictureSize(100, 100);
    r.setViewport(rect(0, 100, 0, 100));
    RegionRect d, s;
    // The clip rectangle is the display's bounds moved to start at zero. The destination gets the
    // origin added and the corner of the bounds taken off: 0 + 50 - 10 = 40 across and 0 + 40 - 20
    // = 20 down.
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(r.clipRect(), rect(0, 400, 0, 300));
    EXPECT_EQ(d, rect(40, 140, 20, 120));
    // Outside full screen the display's origin is not added.
    display->fullScreen = false;
    ASSERT_TRUE(r.computeRegion(d, s, false));
    EXPECT_EQ(d, rect(0, 100, 0, 100));
}

TEST(RenderRegion, DetachedRegionsShowNothingAndChangesAreReportedOnce) {
    Region r(std::make_shared<Display>());
    r.setPictureSize(100, 100);
    r.setViewport(rect(0, 100, 0, 100));
    r.refresh(false, false);
    EXPECT_EQ(r.changes, 1); // the first refresh always applies
    EXPECT_TRUE(r.visible());
    r.refresh(false, false);
    EXPECT_EQ(r.changes, 1);
    // Nothing has changed since the last refresh, so the first argument is what forces this
    // report.
    r.refresh(true, false);
    EXPECT_EQ(r.changes, 2);
    r.setViewport(rect(0, 50, 0, 50));
    r.refresh(false, false);
    EXPECT_EQ(r.changes, 3);

    // A stamp of -1 hides the region, yet the destination is still worked out. Going from visible
    // to hidden counts as a change at the next refresh.
    r.setStamp(-1);
    RegionRect d, s;
    EXPECT_FALSE(r.computeRegion(d, s, false));
    EXPECT_EQ(d, rect(0, 50, 0, 50));
    r.refresh(false, false);
    EXPECT_EQ(r.changes, 4);
    EXPECT_FALSE(r.visible());
    // The stamp is put back first so that the missing owner is the only reason left for the
    // failure; the display object itself still lives through the region's own pointer.
    r.setStamp(0);
    r.detachOwner();
    EXPECT_FALSE(r.computeRegion(d, s, false));
}

TEST(RenderRegion, FormatCodes) {
    // Even kinds give half their number and odd ones add 16 to it: kind 5 gives 2 + 16 = 18.
    const int32_t expected[8] = {0, 16, 1, 17, 2, 18, 3, 19};
    for (int32_t kind = 0; kind < 8; ++kind) {
        int32_t code = -1;
        ASSERT_TRUE(RenderRegion::formatCode(kind, code));
        EXPECT_EQ(code, expected[kind]);
    }
    int32_t code = 0;
    EXPECT_FALSE(RenderRegion::formatCode(8, code));
    EXPECT_FALSE(RenderRegion::formatCode(-1, code));
}

} // namespace
