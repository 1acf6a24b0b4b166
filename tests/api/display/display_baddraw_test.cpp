// Drawing data out of range from script reaches the node's command list
// and its bounds without a crash, a non-finite bound or a lost object.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using BadDrawDataTest = BridgeFixture;

TEST_F(BadDrawDataTest, NonFiniteAndHugeValuesLeaveFiniteBounds) {
    startCore();
    loadMovie("BadDrawData");
    frames(2);
    ASSERT_FALSE(lines.empty());
    size_t shapes = 0;
    for (const std::string& line : lines) {
        if (line.rfind("children ", 0) == 0)
            continue;
        ++shapes;
        EXPECT_NE(line.find(" finite true "), std::string::npos) << line;
    }
    EXPECT_EQ(shapes, 8u) << joined();
    EXPECT_EQ(lines.back(), "children 8") << joined();
    EXPECT_EQ(host.invalid, 0);
}

using WeakFrameListenersTest = BridgeFixture;

// Lines of one kind among the output.
int count(const std::vector<std::string>& lines, const std::string& what) {
    int n = 0;
    for (const std::string& l : lines)
        n += l == what;
    return n;
}

TEST_F(WeakFrameListenersTest, AnObjectOnlyItsListenerReachesIsCollectedAndFallsSilent) {
    startCore();
    loadMovie("WeakFrameListeners");
    frames(2); // enterFrame from the second frame on
    // A collection may already have taken the orphan by then.
    EXPECT_EQ(count(lines, "kept"), 1) << joined();
    EXPECT_LE(count(lines, "orphan"), 1) << joined();
    lines.clear();
    gc->Collect(false);
    frames(3); // frames 3 to 5: the removal at the end of frame 3, the return at the end of frame 4
    EXPECT_EQ(count(lines, "orphan"), 0) << joined();
    EXPECT_EQ(joined(), "kept\nremoved\nadded again\nkept\n");
}

} // namespace
} // namespace bridgeTest
