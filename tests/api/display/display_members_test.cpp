// The members of the display classes that the basic suites leave out: the
// nine-slice grid, blend shaders, tab children, accessibility, the
// container's argument checks, removeChildren's order, frame scripts'
// arguments, a clip's scenes and labels, and the stage's refusals, vectors
// and focus helpers.
#include "tests/api/display/bridge_harness.h"
#include "vm/QCache.h"

namespace bridgeTest {
namespace {

using DisplayMembersTest = BridgeFixture;

// The embedding's VM settings reach the core: the capacities of its three
// lookup caches (0 for none at all) and the verbose categories, whose lines
// come out on the console.
TEST_F(DisplayMembersTest, TheCoreTakesTheEmbeddingsCacheSizesAndVerboseCategories) {
    startCore([](coreplayer::PlayerAvmSettings& s) {
        s.cacheSizes.bindings = 5;
        s.cacheSizes.metadata = 0;
        s.cacheSizes.third = 7;
        s.verboseFlags = skarvel::AvmCore::VB_execpolicy;
    });
    EXPECT_EQ(core->tbCache()->maxCount(), 5u);
    EXPECT_EQ(core->tmCache()->maxCount(), 0xFFFFFFFFu);
    EXPECT_EQ(core->msCache()->maxCount(), 7u);
    EXPECT_EQ(core->verboseFlags, uint32_t(skarvel::AvmCore::VB_execpolicy));
    bool seen = false;
    for (const std::string& line : lines)
        seen = seen || line.rfind("execpolicy interp global$init()", 0) == 0;
    EXPECT_TRUE(seen);
}

TEST_F(DisplayMembersTest, GridTabsContainersClipsAndStage) {
    startCore();
    loadMovie("DisplayMembers");
    frames(1);
    EXPECT_EQ(joined(),
              "grid null\n"
              "grid 0 10 50 30\n"
              "grid cleared null\n"
              "blendShader null 2007\n"
              "name null 2007\n"
              "hitTestObject null 2007\n"
              "blendMode normal\n"
              "tabChildren true\n"
              "tabChildrenChange bubbles true now false\n"
              "tabEnabled false\n"
              "tabEnabled with buttonMode true\n"
              "tabEnabled set false false\n"
              "accessibilityImplementation null\n"
              "kept true\n"
              "hitArea kept true\n"
              "getChildByName null 2007\n"
              "contains null 2007\n"
              "setChildIndex stranger past the end 2006\n"
              "setChildIndex stranger 2025\n"
              "removeChildren 2 1 2006\n"
              "removeChildren 0 5 2006\n"
              "removeChildren -1 2006\n"
              "removeChildren 9 ok\n"
              "still a,b,c,d\n"
              "removed b,c left a,d\n"
              "removed a,d left 0\n"
              "removeChildren empty ok\n"
              "addFrameScript one 2001\n"
              "addFrameScript three 2001\n"
              "addFrameScript none 2001\n"
              "addFrameScript pair ok\n"
              "scenes 1 name '' frames 1 labels 0\n"
              "currentScene '' 1\n"
              "currentFrameLabel null currentLabel null\n"
              "isPlaying one frame false\n"
              "gotoAndStop unknown scene 2108\n"
              "enabled true trackAsMenu false\n"
              "enabled false trackAsMenu true\n"
              "label x 3\n"
              "stage scale9Grid 2071\n"
              "stage accessibilityImplementation 2071\n"
              "stage tabChildren ok\n"
              "stage grid null\n"
              "stageVideos 1 same true\n"
              "stage3Ds 1 same true context null visible true\n"
              "assignFocus sideways 2004\n"
              "assignFocus top ok\n"
              "isFocusInaccessible false\n"
              "done\n");
}

} // namespace
} // namespace bridgeTest
