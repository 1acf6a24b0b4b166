// Bad content: the errors go to the console, the player keeps running and
// nothing crashes.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using BadInputTest = BridgeFixture;

// Each case changes the tags of a good movie before they are handed over.
TEST_F(BadInputTest, BadBlocksAndSymbolsAreReportedAndThePlayerGoesOn) {
    struct Case {
        const char* name;
        const char* movie;
        void (*change)(MovieTags&);
        const char* console; // the first console line starts with this
        bool invalid;        // the content is marked invalid
    } cases[] = {
        {"truncated block", "FrameOrder",
         [](MovieTags& t) { t.blocks[0].bytes.resize(t.blocks[0].bytes.size() / 2); }, "VerifyError: Error #1", true},
        {"garbage block", "FrameOrder",
         [](MovieTags& t) { t.blocks[0].bytes.assign(64, 0xEE); }, "VerifyError: Error #1", true},
        {"empty block", "FrameOrder", [](MovieTags& t) { t.blocks[0].bytes.clear(); }, "VerifyError: Error #1", true},
        {"missing class", "FrameOrder", [](MovieTags& t) { t.symbols = {{0, "NoSuchClass"}}; },
         "ReferenceError: Error #1014", false},
        {"not a sprite", "NotASprite", [](MovieTags&) {}, "TypeError: Error #2023", true},
        {"constructor throws", "Throws", [](MovieTags&) {}, "constructing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        startCore();
        MovieTags tags = parseMovie(readMovie(c.movie));
        ASSERT_FALSE(tags.blocks.empty());
        c.change(tags);
        loadTags(tags);
        frames(3);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind(c.console, 0), 0u) << joined();
        EXPECT_EQ(host.invalid > 0, c.invalid) << joined();
        EXPECT_EQ(core->documentObject(), nullptr);
        // The core still runs script afterwards.
        EXPECT_TRUE(core->guarded([] {}));
    }
}

// The loader reports every frame it reaches; the constructor runs once.
TEST_F(BadInputTest, AThrowingConstructorIsReportedOnce) {
    startCore();
    loadMovie("Throws");
    for (int i = 2; i <= 3; i++) {
        frame();
        core->movieFrameReady(nullptr, i);
    }
    EXPECT_EQ(joined(), "constructing\nArgumentError: constructor failed\n");
}

} // namespace
} // namespace bridgeTest
