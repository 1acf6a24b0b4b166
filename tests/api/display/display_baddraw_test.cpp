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

} // namespace
} // namespace bridgeTest
