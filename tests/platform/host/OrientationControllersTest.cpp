// The orientation controllers: the launch image's one followed rotation and
// its rotation rules, the standalone controller's rules before and after
// the stage shows, the geometry of a rotation and the stage's scroll.
#include "platform/host/OrientationControllers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qelhost::test {
namespace {

OrientationSettings settings(bool hasDefault, bool landscape, bool autoOrients, bool pad = false) {
    OrientationSettings s;
    s.hasDefaultOrientation = hasDefault;
    s.wantsLandscape = hasDefault && landscape;
    s.wantsPortrait = hasDefault && !landscape;
    s.autoOrients = autoOrients;
    s.isPad = pad;
    return s;
}

TEST(LaunchImageController, FollowsOneRotationAndRefusesAllOnceTheStageShows) {
    LaunchImageController landscape(settings(true, true, false));
    EXPECT_EQ(landscape.launchOrientation(), kLandscapeRight);
    EXPECT_TRUE(landscape.shouldAutorotate(kLandscapeRight, kPortrait));
    EXPECT_FALSE(landscape.shouldAutorotate(kLandscapeLeft, kPortrait));
    EXPECT_TRUE(landscape.shouldAutorotate(kLandscapeLeft, kLandscapeLeft));
    EXPECT_FALSE(landscape.shouldAutorotate(kPortrait, kPortrait));
    EXPECT_FALSE(landscape.shouldAutorotate(kPortraitUpsideDown, kPortraitUpsideDown));
    // Face up (5) is ignored; the first real rotation is followed, not the second.
    EXPECT_FALSE(landscape.deviceDidRotate(5));
    EXPECT_TRUE(landscape.deviceDidRotate(kLandscapeLeft));
    EXPECT_EQ(landscape.launchOrientation(), kLandscapeLeft);
    EXPECT_FALSE(landscape.deviceDidRotate(kLandscapeRight));
    EXPECT_EQ(landscape.launchOrientation(), kLandscapeLeft);
    landscape.stageLoaded();
    for (int32_t o = 1; o <= 4; ++o) EXPECT_FALSE(landscape.shouldAutorotate(o, o));

    // Neither a default orientation nor auto-orientation: nothing turns.
    LaunchImageController fixed(settings(false, false, false));
    EXPECT_EQ(fixed.launchOrientation(), 0);
    EXPECT_FALSE(fixed.deviceDidRotate(kLandscapeRight));
    for (int32_t o = 1; o <= 4; ++o) EXPECT_FALSE(fixed.shouldAutorotate(o, o));
    LaunchImageController free(settings(false, false, true));
    EXPECT_TRUE(free.shouldAutorotate(kPortraitUpsideDown, kPortrait));
}

TEST(StandaloneOrientation, RulesBeforeTheStageShows) {
    // A phone with a default orientation and no auto-orientation: upside
    // down and landscape left are refused; the aspect ratio picks the rest.
    StandaloneOrientation portrait(settings(true, false, false), kPortrait);
    EXPECT_FALSE(portrait.shouldAutorotate(kPortraitUpsideDown, 21));
    EXPECT_FALSE(portrait.shouldAutorotate(kLandscapeLeft, 21));
    EXPECT_TRUE(portrait.shouldAutorotate(kPortrait, 21));
    EXPECT_FALSE(portrait.shouldAutorotate(kLandscapeRight, 21));
    StandaloneOrientation landscape(settings(true, true, false), kLandscapeRight);
    EXPECT_EQ(landscape.aspectRatio(), kAspectLandscape);
    EXPECT_TRUE(landscape.shouldAutorotate(kLandscapeRight, 21));
    EXPECT_FALSE(landscape.shouldAutorotate(kPortrait, 21));
    StandaloneOrientation none(settings(false, false, false), 0);
    EXPECT_FALSE(none.shouldAutorotate(kLandscapeRight, 21));
}

TEST(StandaloneOrientation, RulesOnceTheStageShows) {
    StandaloneOrientation fixed(settings(false, false, false), kPortrait);
    fixed.stageLoaded();
    EXPECT_TRUE(fixed.shouldAutorotate(kPortrait, 21));
    EXPECT_FALSE(fixed.shouldAutorotate(kLandscapeRight, 21));
    EXPECT_EQ(fixed.orientation(), kPortrait);

    // Auto-orienting portrait content: from SWF 21 landscape is refused; up
    // to SWF 20 the aspect ratio does not decide.
    StandaloneOrientation turning(settings(true, false, true), kPortrait);
    turning.stageLoaded();
    EXPECT_FALSE(turning.shouldAutorotate(kLandscapeLeft, 21));
    EXPECT_TRUE(turning.shouldAutorotate(kPortraitUpsideDown, 21));
    EXPECT_TRUE(turning.shouldAutorotate(kLandscapeLeft, 20));
    EXPECT_EQ(turning.orientation(), kLandscapeLeft);
}

TEST(StandaloneOrientation, ContentIsAskedOnlyForATurnTheRulesAllow) {
    // SWF 21 portrait content: a landscape turn is refused without asking;
    // a turn upside down asks, and content that prevents it keeps its
    // orientation; the current orientation is accepted without asking.
    StandaloneOrientation s(settings(true, false, true), kPortrait);
    s.stageLoaded();
    std::vector<std::pair<int32_t, int32_t>> asked;
    bool prevent = true;
    auto changing = [&](int32_t before, int32_t after) {
        asked.push_back({before, after});
        return prevent;
    };
    EXPECT_FALSE(s.shouldAutorotate(kLandscapeRight, 21, changing));
    EXPECT_FALSE(s.shouldAutorotate(kPortraitUpsideDown, 21, changing));
    EXPECT_EQ(s.orientation(), kPortrait);
    EXPECT_TRUE(s.shouldAutorotate(kPortrait, 21, changing));
    prevent = false;
    EXPECT_TRUE(s.shouldAutorotate(kPortraitUpsideDown, 21, changing));
    EXPECT_EQ(s.orientation(), kPortraitUpsideDown);
    std::vector<std::pair<int32_t, int32_t>> expected = {{kPortrait, kPortraitUpsideDown},
                                                         {kPortrait, kPortraitUpsideDown}};
    EXPECT_EQ(asked, expected);
}

TEST(OrientationNames, InterfaceDeviceAndRequestNames) {
    // The device and the interface number landscape the other way round.
    struct Case {
        int32_t o;
        const char* stage;
        const char* device;
    } cases[] = {{kOrientationUnknown, "unknown", "unknown"}, {kPortrait, "default", "default"},
                 {kPortraitUpsideDown, "upsideDown", "upsideDown"}, {kLandscapeRight, "rotatedRight", "rotatedLeft"},
                 {kLandscapeLeft, "rotatedLeft", "rotatedRight"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(stageOrientationName(c.o), c.stage);
        EXPECT_STREQ(deviceOrientationName(c.o), c.device);
        EXPECT_EQ(deviceOrientationFromName(c.device), c.o == kOrientationUnknown ? kOrientationUnknown : c.o);
        EXPECT_EQ(orientationFromStageName(c.stage), c.o);
    }
    EXPECT_EQ(orientationFromStageName("sideways"), kOrientationUnknown);
    EXPECT_TRUE(turnSwapsSides(kPortrait, kLandscapeLeft));
    EXPECT_FALSE(turnSwapsSides(kLandscapeRight, kLandscapeLeft));
    EXPECT_FALSE(turnSwapsSides(kPortrait, kPortraitUpsideDown));
}

TEST(StandaloneOrientation, RequestsWaitUntilTheStageShows) {
    StandaloneOrientation s(settings(false, false, true), kPortrait);
    EXPECT_FALSE(s.setOrientation(kLandscapeRight));
    EXPECT_EQ(s.pendingOrientation(), kLandscapeRight);
    EXPECT_EQ(s.orientation(), kPortrait);
    s.stageLoaded();
    EXPECT_EQ(s.orientation(), kLandscapeRight);
    // While that rotation runs a request is only recorded.
    EXPECT_TRUE(s.reorienting());
    EXPECT_FALSE(s.setOrientation(kPortraitUpsideDown));
    EXPECT_EQ(s.pendingOrientation(), kPortraitUpsideDown);
    EXPECT_EQ(s.orientation(), kLandscapeRight);
    s.rotationEnded();
    // The current orientation, or none: only recorded.
    EXPECT_FALSE(s.setOrientation(kLandscapeRight));
    EXPECT_FALSE(s.setOrientation(kOrientationUnknown));
    EXPECT_EQ(s.pendingOrientation(), kOrientationUnknown);
    EXPECT_TRUE(s.setOrientation(kPortraitUpsideDown));
    EXPECT_TRUE(s.reorienting());
}

TEST(RotationGeometry, QuarterAndHalfTurns) {
    RotationGeometry g = rotationGeometry(kPortrait, kLandscapeRight, 320, 480, 20, 20, 0.3);
    EXPECT_EQ(g.delta, 90);
    EXPECT_DOUBLE_EQ(g.duration, 0.3);
    EXPECT_DOUBLE_EQ(g.rotation, 90);
    EXPECT_DOUBLE_EQ(g.tx, -10);
    EXPECT_DOUBLE_EQ(g.ty, 10);
    EXPECT_DOUBLE_EQ(g.width, 500);
    EXPECT_DOUBLE_EQ(g.height, 300);
    g = rotationGeometry(kPortrait, kPortraitUpsideDown, 320, 480, 20, 20, 0.3);
    EXPECT_EQ(g.delta, 180);
    EXPECT_DOUBLE_EQ(g.duration, 0.6);
    EXPECT_DOUBLE_EQ(g.tx, 0);
    EXPECT_DOUBLE_EQ(g.ty, 20);
    EXPECT_DOUBLE_EQ(g.width, 320);
    g = rotationGeometry(kLandscapeLeft, kPortrait, 480, 320, 20, 20, 0.3);
    EXPECT_EQ(g.delta, -270);
    EXPECT_DOUBLE_EQ(g.rotation, 90);
    g = rotationGeometry(kPortrait, kLandscapeLeft, 320, 480, 20, 20, 0.3);
    EXPECT_EQ(g.delta, 270);
    EXPECT_DOUBLE_EQ(g.rotation, -90);
    EXPECT_DOUBLE_EQ(g.tx, 10);
    g = rotationGeometry(kPortrait, kPortrait, 320, 480, 20, 20, 0.3);
    EXPECT_DOUBLE_EQ(g.duration, 0);
    EXPECT_DOUBLE_EQ(g.rotation, 0);
}

TEST(StageScroll, CentresTheRectangleInTheVisibleArea) {
    EXPECT_FLOAT_EQ(stageScrollOffset(300, 30, 0, 200, 480), 215);
    EXPECT_FLOAT_EQ(stageScrollOffset(450, 30, 0, 200, 480), 280); // at most the stage's height less the view
    EXPECT_FLOAT_EQ(stageScrollOffset(50, 30, 0, 200, 480), 0);    // already inside
    EXPECT_FLOAT_EQ(stageScrollOffset(10, 30, 100, 200, 480), 0);  // above the area: never below 0
}

TEST(OrientationNames, StageAndDeviceNames) {
    EXPECT_STREQ(stageOrientationName(kPortrait), "default");
    EXPECT_STREQ(stageOrientationName(kPortraitUpsideDown), "upsideDown");
    EXPECT_STREQ(stageOrientationName(kLandscapeRight), "rotatedRight");
    EXPECT_STREQ(stageOrientationName(kLandscapeLeft), "rotatedLeft");
    EXPECT_STREQ(stageOrientationName(0), "unknown");
    EXPECT_EQ(deviceOrientationFromName("rotatedLeft"), kLandscapeRight);
    EXPECT_EQ(deviceOrientationFromName("rotatedRight"), kLandscapeLeft);
    EXPECT_EQ(deviceOrientationFromName("sideways"), 0);
}

} // namespace
} // namespace qelhost::test
