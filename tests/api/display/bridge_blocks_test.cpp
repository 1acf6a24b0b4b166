// Blocks with and without the lazy flag, and the broadcasts outside the
// frame phases.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using BlocksTest = BridgeFixture;

// A lazy block's scripts run only when one of its names is first needed
// (the root's class is, at the frame's pass); others run when the frame's
// blocks are handed over.
TEST_F(BlocksTest, LazyBlocksRunWhenFirstNamed) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool documentClass;
        const char* expected;
    } cases[] = {
        {"eager with document", 0, true, "script ran\nctor\n"},
        {"lazy with document", 1, true, "script ran\nctor\n"},
        {"eager alone", 0, false, "script ran\n"},
        {"lazy alone", 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        startCore();
        MovieTags tags = parseMovie(readMovie("LazyInit"));
        for (auto& b : tags.blocks)
            b.flags = c.flags;
        if (!c.documentClass)
            tags.symbols.clear();
        loadTags(tags);
        // Handed over: nothing of a lazy block has run yet, unless it
        // defines the root's class (looked up with the frame's bindings).
        EXPECT_EQ(lines.empty(), c.flags == 1 && !c.documentClass) << joined();
        frames(2);
        EXPECT_EQ(joined(), c.expected);
    }
}

TEST_F(BlocksTest, ActivationRenderAndThrottleBroadcasts) {
    startCore();
    loadMovie("LazyInit");
    frames(1);
    core->broadcastActivate(false);
    core->broadcastActivate(true);
    core->broadcastRender();
    core->broadcastThrottle("throttle", 2.5);
    core->broadcastThrottle("resume", 60);
    EXPECT_EQ(joined(), "script ran\nctor\ndeactivate\nactivate true\nrender 2\nthrottle throttle 2.5 true\nthrottle resume 60 true\n");
}

} // namespace
} // namespace bridgeTest
