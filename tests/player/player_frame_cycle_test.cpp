// The frame cycle on the virtual clock: frame counts and timing, late ticks,
// pause and resume, frame holds, the adaptive render limit.
#include "player_fixture.h"

#include "player/FrameStatistics.h"

#include "tests/player/movie/movie_TestMovies.h"

#include "player/movie/DisplayList.h"
#include "player/movie/Placement.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class FrameCycle : public PlayerFixture {};

TEST_F(FrameCycle, FramesPerVirtualSecondFollowTheRate) {
    struct Case {
        uint16_t rate88;
        double tickMs;
        int expectedFramesInOneSecond;
    } cases[] = {
        {24 << 8, 1000.0 / 60, 24}, // the display link at 60 Hz
        {24 << 8, 1.0, 24},         // a headless clock ticking every millisecond
        {30 << 8, 1000.0 / 60, 30},
        {12 << 8, 5.0, 12},
        {60 << 8, 1.0, 60},
        {120 << 8, 1.0, 60},        // intervals below 16.67 ms play at that interval
        {(24 << 8) | 0x80, 1.0, 24}, // 24.5 fps: frame 25 is due at 1020 ms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate88 / 256.0 << " tick " << c.tickMs);
        clock.setMs(clock.nowMs()); // each case starts where the clock stands
        CorePlayer player(settings());
        LoadResult r = player.loadRootMovie(writeMovie("m.swf", 100, c.rate88));
        ASSERT_TRUE(r.ok) << r.error;
        // The cases share the fixture's clock, which is never set back, so the second is measured
        // from here: the first case runs from 0 to 1000 ms, the next one from 1000 to 2000.
        double start = clock.nowMs();
        // At 24 frames per second frame 24 is due at 1000 ms, right on the last tick. runUntil()
        // includes that tick through its small tolerance.
        runUntil(player, start + 1000, c.tickMs);
        EXPECT_EQ(player.framesPlayed(), c.expectedFramesInOneSecond);
        // The root stands on frame 0 after loading, so its frame number equals the frames played,
        // wrapped at the movie's 100 frames. None of the cases gets that far.
        EXPECT_EQ(player.rootMovie()->currentFrame(), c.expectedFramesInOneSecond % 100);
    }
}

TEST_F(FrameCycle, TenVirtualSecondsRepeatExactly) {
    std::string path = writeMovie("m.swf", 1000, 24 << 8);
    std::vector<int> first;
    for (int run = 0; run < 2; run++) {
        // A clock for each run lets both start at 0; the fixture's clock would carry the end of
        // the first run into the second.
        VirtualClock c;
        PlayerSettings s = settings();
        s.clock = &c;
        CorePlayer player(s);
        ASSERT_TRUE(player.loadRootMovie(path).ok);
        std::vector<int> frames;
        for (int i = 1; i <= 600; i++) {
            c.setMs(i * 1000.0 / 60);
            player.doPlay();
            // The position is recorded at every tick, so a frame that slips to a neighbouring tick
            // is noticed even when the total is right.
            frames.push_back(player.rootMovie()->currentFrame());
        }
        // 600 ticks at 60 Hz are 10 seconds, and 10 × 24 = 240 frames, so the 1000-frame movie
        // does not wrap.
        EXPECT_EQ(player.framesPlayed(), 240);
        if (run == 0)
            first = frames;
        else
            EXPECT_EQ(frames, first);
    }
}

TEST_F(FrameCycle, AFrameIsDueOnlyWhenItsTimeHasCome) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    // 1000/24 = 41.67 ms: due at the nearest integer, 42.
    struct Step {
        double atMs;
        int framesPlayed;
    } steps[] = {{0, 0}, {41, 0}, {41.9, 0}, {42, 1}, {60, 1}, {83, 2}, {84, 2}, {125, 3}};
    // Due times are rounded from the exact schedule and the rounding does not add up: 2 × 41.67 =
    // 83.33 gives 83 and 3 × 41.67 gives 125. Adding 42 each time would give 84 and 126, and the
    // steps at 83 and 125 would fail.
    for (const Step& s : steps) {
        clock.setMs(s.atMs);
        player.doPlay();
        EXPECT_EQ(player.framesPlayed(), s.framesPlayed) << "at " << s.atMs;
    }
}

TEST_F(FrameCycle, TickKindOtherThanOnePlaysWhetherDueOrNot) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    // The clock does not move before or between these calls, so no frame is due by time; each one
    // plays because of the tick kind alone.
    player.doPlay(0);
    player.doPlay(0);
    EXPECT_EQ(player.framesPlayed(), 2);
}

TEST_F(FrameCycle, ALateTickRealignsInsteadOfCatchingUp) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 100, 24 << 8)).ok);
    clock.setMs(42);
    player.doPlay();
    ASSERT_EQ(player.framesPlayed(), 1);
    // Half a second passes without a tick: one frame plays, the schedule
    // moves to the tick instead of replaying the eleven frames missed.
    clock.setMs(542);
    player.doPlay();
    EXPECT_EQ(player.framesPlayed(), 2);
    // The next due time must lie within one interval of this tick, from 542 to about 583.67. An
    // earlier time would mean that missed frames are still owed.
    EXPECT_GE(player.nextFrameTime(), 542.0);
    EXPECT_LE(player.nextFrameTime(), 542.0 + 1000.0 / 24);
    runUntil(player, 1542, 1.0);
    // One second at 24 frames per second adds 24 frames. The margin of one is there because the
    // checks above leave open where in the interval the new schedule begins.
    EXPECT_NEAR(player.framesPlayed(), 2 + 24, 1);
}

TEST_F(FrameCycle, PauseStopsFramesAndResumeRestartsTheClock) {
    // Counts the timer calls in place of running a timer. runUntil() goes on calling doPlay()
    // during the pause, so it is the player that must hold the frames back, not merely the absence
    // of ticks.
    struct Timer : CorePlayer {
        using CorePlayer::CorePlayer;
        int starts = 0, stops = 0;
        int lastInterval = 0;
        int startFrameTimer(int interval, int) override {
            starts++;
            lastInterval = interval;
            return 1;
        }
        void stopFrameTimer() override { stops++; }
    } player(settings());
    ASSERT_TRUE(player.loadRootMovie("file://" + writeMovie("game.swf", 100, 24 << 8)).ok);
    EXPECT_EQ(player.starts, 1);
    // 1000 / 24 = 41.67 ms reaches the timer as the whole number 42.
    EXPECT_EQ(player.lastInterval, 42);
    runUntil(player, 500, 1.0);
    int before = player.framesPlayed();
    // Frame 12 is due at 12 × 41.67 = 500 ms, exactly at the last tick, so it counts.
    EXPECT_EQ(before, 12);

    player.pause();
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(player.stops, 1);
    runUntil(player, 1500, 1.0);
    EXPECT_EQ(player.framesPlayed(), before);

    player.resume();
    EXPECT_FALSE(player.isPaused());
    EXPECT_EQ(player.starts, 2);
    runUntil(player, 2500, 1.0);
    // The second spent paused, 1000 ms or 24 frames, is not made up: only the time from 1500 to
    // 2500 ms brings new frames.
    EXPECT_NEAR(player.framesPlayed(), before + 24, 1);
    player.resume(); // not paused: nothing, no line
    ASSERT_EQ(player.logLines().size(), 2u);
    EXPECT_EQ(player.logLines()[0], "Player paused [game.swf]\r\n");
    EXPECT_EQ(player.logLines()[1], "Player resumed [game.swf]\r\n");
}

TEST_F(FrameCycle, PausedPlayerLeavesMessagesQueued) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    player.pause();
    // Renders are compared, not frames, because a running player renders even on ticks where no
    // frame is due. An unchanged count shows that the paused tick does nothing of the kind.
    int before = player.renders();
    runUntil(player, 200, 1.0);
    EXPECT_EQ(player.renders(), before); // the enter-frame work stops the whole tick
}

TEST_F(FrameCycle, FrameHoldKeepsFramesStillUntilReleased) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 100, 24 << 8)).ok);
    player.setFrameHold(3);
    runUntil(player, 500, 1.0);
    EXPECT_EQ(player.framesPlayed(), 0);
    player.setFrameHold(256); // at the limit: refused
    // A refused value leaves the hold as it was; 256 is not cut down to the highest value allowed.
    EXPECT_EQ(player.frameHoldCount(), 3);
    player.setFrameHold(0);
    runUntil(player, 1000, 1.0);
    EXPECT_GT(player.framesPlayed(), 0);
}

TEST_F(FrameCycle, ThrottleRunsTheTimerAt250AndUnthrottleRestoresTheRate) {
    struct Timer : CorePlayer {
        using CorePlayer::CorePlayer;
        std::vector<int> intervals;
        int startFrameTimer(int interval, int) override {
            intervals.push_back(interval);
            return 1;
        }
    } player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 30 << 8)).ok);
    player.throttle();
    player.throttle(); // already throttled
    player.unthrottle();
    player.unthrottle();
    // 33 is 1000 / 30 rounded, once from the load and once from the first unthrottle(). The
    // repeated calls add no entry, so they do not restart the timer.
    EXPECT_EQ(player.intervals, (std::vector<int>{33, 250, 33}));
}

TEST_F(FrameCycle, RunningAverageFillsItsWindowFromTheFirstSample) {
    RunningAverage a;
    a.add(80, 30000);
    // The first sample fills all eight slots, 8 × 80 = 640. Starting from empty slots, the average
    // would begin at 80 / 8 = 10.
    EXPECT_EQ(a.sum, 640);
    a.add(40000, 30000); // above the limit: ignored
    EXPECT_EQ(a.sum, 640);
    a.add(0, 30000);
    // One of the eight slots now holds 0: 640 - 80 = 560, and 560 / 8 = 70.
    EXPECT_EQ(a.average(), 70);
    // Seven more zeros replace the seven samples of 80 that are left, which shows the window to be
    // eight samples long.
    for (int i = 0; i < 7; i++)
        a.add(0, 30000);
    EXPECT_EQ(a.sum, 0);
}

TEST_F(FrameCycle, WithoutAdaptRateEveryDueTickRenders) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)).ok);
    // 1000 ms in steps of 10 ms are 100 ticks, while only 24 frames fall due in that time.
    runUntil(player, 1000, 10.0);
    EXPECT_EQ(player.frameSkipInterval(), 0);
    EXPECT_EQ(player.renders(), 100); // every tick renders, due or not
    EXPECT_EQ(player.framesSkipped(), 0);
}

} // namespace

namespace {

using namespace qeltest;

class FramePlacement : public PlayerFixture {};

TEST_F(FramePlacement, TheRootTimelinePlacesItsFramesOnTheMainDisplayList) {
    SwfMovie m(10, 11000, 8000, 24 << 8);
    m.tag(tags::kDefineShape3, squareShape(1, 0xFFFF0000));
    for (int i = 0; i < 3; i++) {
        // Each frame uses a depth of its own, 1 + i, so nothing is replaced and the number of
        // objects tells which frame is on stage.
        m.tag(tags::kPlaceObject2, placeAt(uint16_t(1 + i), 1, 100 * i));
        m.showFrame();
    }
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("placed.swf", m.build()));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(player.displayedObjects(), 1); // the first frame is on stage at load
    std::vector<int> counts;
    for (int i = 1; i <= 4; i++) {
        // The extra millisecond covers the rounding of due times: frame 1 is due at 42 ms, but
        // 1000 / 24 is only 41.67, and ticks of 1 ms would stop at 41.
        runUntil(player, i * 1000.0 / 24 + 1, 1.0);
        counts.push_back(player.displayedObjects());
    }
    // Frames 1 and 2 add one object each; the loop back to frame 0 rebuilds it.
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 1, 2}));
    player.unloadRootContent();
    EXPECT_EQ(player.displayedObjects(), 0);
}

} // namespace

namespace {

TEST_F(FramePlacement, SpriteTimelinesAdvanceWithTheRoot) {
    std::vector<uint8_t> spriteTags;
    for (int i = 0; i < 4; i++) {
        std::vector<uint8_t> show = qeltest::tag(tags::kShowFrame, {});
        spriteTags.insert(spriteTags.end(), show.begin(), show.end());
    }
    SwfMovie m(10, 11000, 8000, 24 << 8);
    m.tag(movietags::kDefineSprite, defineSpriteBody(2, 4, spriteTags));
    m.tag(tags::kPlaceObject2, placeAt(1, 2));
    for (int i = 0; i < 10; i++)
        m.showFrame();
    CorePlayer player(settings());
    LoadResult r = player.loadRootMovie(writeFile("sprite.swf", m.build()));
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(player.displayedObjects(), 1);
    // The sprite under the movie's timeline root (depth 0 under the stage).
    SObject* clip = player.mainDisplayList()->getRoot()->firstChild->firstChild;
    ASSERT_NE(clip->thread, nullptr);
    EXPECT_EQ(player.timelineCount(), 2u); // the root's and the sprite's
    std::vector<int> frames;
    for (int i = 1; i <= 6; i++) {
        runUntil(player, i * 1000.0 / 24 + 1, 1.0);
        frames.push_back(clip->thread->currentFrame());
    }
    // The sprite wraps at its own four frames, so after six steps it stands at 6 % 4 = 2 while the
    // root, with ten frames, stands at 6.
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 0, 1, 2}));
    EXPECT_EQ(player.rootMovie()->currentFrame(), 6);
    player.unloadRootContent();
    EXPECT_EQ(player.timelineCount(), 0u);
}

} // namespace

namespace {

// Sprites that script takes off the list keep playing, and their timelines
// end with their nodes: when a node is deleted off the list, and when the
// movie goes first (the node then keeps no timeline).
TEST_F(FramePlacement, ASpriteOffTheListEndsItsTimelineWhenItGoes) {
    std::vector<uint8_t> spriteTags;
    for (int i = 0; i < 4; i++) {
        std::vector<uint8_t> show = qeltest::tag(tags::kShowFrame, {});
        spriteTags.insert(spriteTags.end(), show.begin(), show.end());
    }
    SwfMovie m(10, 11000, 8000, 24 << 8);
    m.tag(movietags::kDefineSprite, defineSpriteBody(2, 4, spriteTags));
    m.tag(tags::kPlaceObject2, placeAt(1, 2));
    m.tag(tags::kPlaceObject2, placeAt(2, 2));
    for (int i = 0; i < 10; i++)
        m.showFrame();
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("sprites.swf", m.build())).ok);
    SObject* level = player.mainDisplayList()->getRoot()->firstChild;
    // Both pointers are taken while the clips are still siblings on the list, since after
    // removeChild() they cannot be reached from it.
    SObject* deleted = level->firstChild;
    SObject* held = deleted->nextSibling;
    ASSERT_TRUE(deleted && held && deleted->thread && held->thread);
    EXPECT_EQ(player.timelineCount(), 3u);
    ASSERT_EQ(Placement::removeChild(deleted), 0);
    ASSERT_EQ(Placement::removeChild(held), 0);
    // A removed node has no display list but keeps its timeline, and the test now has to delete
    // it.
    ASSERT_EQ(deleted->displayList, nullptr);
    runUntil(player, 2 * 1000.0 / 24 + 1, 1.0);
    EXPECT_EQ(held->thread->currentFrame(), 2) << "off the list, it plays on";
    delete deleted;
    // The deleted node took its timeline along: 3 becomes 2, the root's and that of held.
    EXPECT_EQ(player.timelineCount(), 2u);
    player.unloadRootContent();
    EXPECT_EQ(player.timelineCount(), 0u);
    // The unload ended the timeline while the node lives on, so the pointer has to be cleared, or
    // deleting the node would reach for a timeline that is gone.
    EXPECT_EQ(held->thread, nullptr);
    delete held;
}

TEST_F(FramePlacement, ClipEventsReachEveryTimelineAndMayRunATick) {
    SwfMovie m(6, 11000, 8000, 24 << 8);
    m.tag(movietags::kDefineSprite, defineSpriteBody(2, 1, qeltest::tag(tags::kShowFrame, {})));
    m.tag(tags::kPlaceObject2, placeAt(1, 2));
    for (int i = 0; i < 10; i++)
        m.showFrame();
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeFile("events.swf", m.build())).ok);
    struct Case {
        uint32_t event;
        int wanted;
        bool taken;
        int ticks; // renders the step caused
    } cases[] = {
        {0x8, 1, true, 1},      // mouse move: taken, a tick runs
        {0x8, 0, true, 0},      // taken, but nothing wanted
        {0x400000, 1, false, 0}, // not an event
    };
    for (const Case& c : cases) {
        // The clock does not move in this loop, so the difference in renders counts only the ticks
        // that the event itself caused.
        int before = player.renders();
        // The answer tells whether the event was taken, not whether a tick ran: the second case
        // gives true with no render.
        EXPECT_EQ(player.eventFrameStep(c.event, c.wanted), c.taken) << std::hex << c.event;
        EXPECT_EQ(player.renders() - before, c.ticks) << std::hex << c.event;
    }
}

} // namespace
