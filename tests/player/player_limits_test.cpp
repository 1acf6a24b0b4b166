// Script limits, bitmap size limits, modal dialogs and boolean options.
#include "player_fixture.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class Limits : public PlayerFixture {};

TEST_F(Limits, BitmapSizesFollowTheContentVersion) {
    // Version 10 limits both side and area: 4095 x 4096 is 16773120 pixels and passes, 4096 x 4096
    // is 16777216 and fails, and 8192 x 1 fails on its side alone. In version 13, 400 million
    // pixels pass and 600 million fail.
    struct Case {
        int version, width, height;
        bool valid;
    } cases[] = {
        {10, 8191, 2048, true}, {10, 8192, 1, false}, {10, 4096, 4096, false}, {10, 4095, 4096, true},
        {10, -1, 5, false},     {9, 2880, 2880, true}, {9, 2881, 1, false},   {13, 20000, 20000, true}, {13, 30000, 20000, false},
        {13, 20000, 20000 / 4, true}, {13, 100000000, 1, true}, {13, 8191, 2048, true}, {13, 0, -1, false},
    };
    for (const Case& c : cases) {
        CorePlayer player(settings());
        ASSERT_TRUE(player.loadRootMovie(writeMovie("v.swf", 1, 24 << 8, qeltest::SwfMovie::Compression::None, c.version)).ok);
        EXPECT_EQ(player.validateBitmapSize(c.width, c.height), c.valid)
            << "SWF " << c.version << " " << c.width << "x" << c.height;
        // The reported limit isn't used alike in all versions: a side of 2880 is still valid in
        // version 9, while 8192 is already too large in version 10.
        EXPECT_EQ(player.bitmapSizeLimit(), c.version >= 13 ? 107374182 : c.version < 10 ? 2880 : 8192);
    }
}

TEST_F(Limits, ScriptTimeoutDefaultsCapsAndTheStuckSettingWins) {
    // Zero or a negative value gives the default of 15000, and 90000 is cut to 60000. A stuck
    // setting above zero replaces all of this, so 120 stays 120 whatever the script sets.
    struct Case {
        int stuck, set, expected;
    } cases[] = {{0, 0, 15000}, {0, 90000, 60000}, {0, 5000, 5000}, {0, -3, 15000}, {120, 0, 120}, {120, 90000, 120}};
    for (const Case& c : cases) {
        PlayerSettings s = settings();
        s.scriptStuckTimeout = c.stuck;
        CorePlayer player(s);
        EXPECT_EQ(player.scriptTimeout(), c.stuck > 0 ? c.stuck : 15000);
        player.setScriptTimeout(c.set);
        EXPECT_EQ(player.scriptTimeout(), c.expected) << c.stuck << " " << c.set;
    }
}

TEST_F(Limits, NestedModalDialogsHoldTheFrameClockOnce) {
    struct Timer : CorePlayer {
        using CorePlayer::CorePlayer;
        int starts = 0, stops = 0;
        // The comma expression counts the start and then returns 1 to the player.
        int startFrameTimer(int, int) override { return ++starts, 1; }
        void stopFrameTimer() override { stops++; }
    } player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    ASSERT_EQ(player.starts, 1);
    player.enterModalDialog();
    player.enterModalDialog();
    EXPECT_EQ(player.stops, 1);
    // One of two dialogs is still open, so the clock stays stopped; it starts again when the last
    // one closes.
    player.leaveModalDialog();
    EXPECT_EQ(player.starts, 1);
    player.leaveModalDialog();
    EXPECT_EQ(player.starts, 2);
    player.leaveModalDialog(); // unbalanced: nothing
    EXPECT_EQ(player.starts, 2);
}

TEST_F(Limits, BooleanOptions) {
    // A number is true unless it is zero, and the words are matched without regard to case. The
    // whole text has to fit: "1x" doesn't pass as 1.
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"1", true}, {"0", false}, {"0.0", false}, {"-2", true}, {"TRUE", true}, {"Yes", true},
                 {"no", false}, {"", false}, {"on", false}, {"1x", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CorePlayer::parseBooleanOption(c.text), c.value) << c.text;
}

} // namespace
