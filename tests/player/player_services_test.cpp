// Small services of the player: the cursor, host event nesting, completed
// sounds, pending focus and the cached text surface.
#include "player_fixture.h"

#include "player/PlayerWindow.h"
#include "player/kit/GradRampHashTable.h"
#include "player/movie/DisplayList.h"
#include "player/movie/SObject.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

class Services : public PlayerFixture {};

// Records each cursor kind the player sets, so a test can check the calls themselves and not just
// the final state.
struct CursorPlayer : CorePlayer {
    using CorePlayer::CorePlayer;
    std::vector<int> cursors;
    void platformSetCursor(int kind) override { cursors.push_back(kind); }
};

// A window with its own cursor. Its kind, 7, differs from the 0 and 1 the player sets without a
// window, so the recorded list shows who chose the cursor.
struct TestWindow : PlayerWindow {
    bool updates = true;
    View* view() const override { return nullptr; }
    DisplayList* displayList() const override { return nullptr; }
    bool wantsCursorUpdates() const override { return updates; }
    int computeCursor() const override { return 7; }
};

TEST_F(Services, MouseShowAndHideAnswerTheFormerVisibility) {
    // One call and the state after it. `answer` is whether the cursor was visible before the call.
    // In the deferred row the hide is only pending, so the following show still answers true.
    struct Step {
        bool show;
        bool answer;
        bool hidden;
        bool pending;
    };
    struct Case {
        const char* name;
        bool deferred;
        bool window;
        std::vector<Step> steps;
        // The kinds set over the whole row. A second hide sets 0 again although nothing changes,
        // and a deferred hide sets nothing, so that row holds only the 1 of its show.
        std::vector<int> cursors;
    } cases[] = {
        {"hide twice", false, false, {{false, true, true, false}, {false, false, true, false}}, {0, 0}},
        {"hide, show", false, false, {{false, true, true, false}, {true, false, false, false}}, {0, 1}},
        {"deferred hide", true, false, {{false, true, false, true}, {true, true, false, false}}, {1}},
        {"window kind", false, true, {{false, true, true, false}, {true, false, false, false}}, {7, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorPlayer player(settings());
        TestWindow w;
        if (c.window)
            player.setWindow(&w);
        // Has to come before the steps, since it decides whether a hide takes effect at once or is
        // left pending.
        player.setCursorHideDeferred(c.deferred);
        for (const Step& s : c.steps) {
            EXPECT_EQ(player.setMouseVisible(s.show), s.answer);
            EXPECT_EQ(player.cursorHidden(), s.hidden);
            EXPECT_EQ(player.cursorHidePending(), s.pending);
        }
        EXPECT_EQ(player.cursors, c.cursors);
    }
}

TEST_F(Services, OpenHostEventsHoldTheRender) {
    CorePlayer player(settings());
    ASSERT_TRUE(player.loadRootMovie(writeMovie("m.swf", 10, 24 << 8)));
    runUntil(player, clock.nowMs() + 100);
    int before = player.renders();
    // Shows that this movie does render when no event is open. Otherwise the unchanged count
    // further down would prove nothing.
    EXPECT_GT(before, 0);
    player.adjustEventNesting(0);
    // The calls with 0 and 2 together leave a depth of 2. Each call with 1 takes one off: 2, 1, 0,
    // and then 0 again.
    player.adjustEventNesting(2);
    runUntil(player, clock.nowMs() + 100);
    // The clock ran on for 100 ms, more than two frames at 24 a second, and no render was made.
    EXPECT_EQ(player.renders(), before);
    player.adjustEventNesting(1);
    EXPECT_EQ(player.eventNesting(), 1);
    player.adjustEventNesting(1);
    player.adjustEventNesting(1); // at 0 it stays 0
    EXPECT_EQ(player.eventNesting(), 0);
    runUntil(player, clock.nowMs() + 100);
    // Rendering resumes by itself once the depth is back at 0.
    EXPECT_GT(player.renders(), before);
}

TEST_F(Services, CompletedSoundsComeBackLastFirst) {
    CorePlayer player(settings());
    CorePlayer::CompletedSound a, b, c;
    player.addCompletedSound(&a);
    player.addCompletedSound(&b);
    player.addCompletedSound(&c);
    EXPECT_EQ(player.takeCompletedSound(), &c);
    EXPECT_EQ(player.takeCompletedSound(), &b);
    EXPECT_EQ(player.takeCompletedSound(), &a);
    // An empty list answers null. Taking all three sounds also leaves the player with no pointer
    // to these locals.
    EXPECT_EQ(player.takeCompletedSound(), nullptr);
}

TEST_F(Services, PendingFocusReadsAsAWeakReference) {
    CorePlayer player(settings());
    SObject* root = player.mainDisplayList()->getRoot();
    SObject outside;
    player.setPendingFocus(&outside);
    // Setting the focus is accepted, but reading it looks for the object on the display list, and
    // this one was never put there.
    EXPECT_EQ(player.pendingFocus(), nullptr);
    player.setPendingFocus(root);
    EXPECT_EQ(player.pendingFocus(), nullptr); // the root is the list, not an object on it
    SObject* kid = new SObject;
    // The child is linked by hand in both directions, parent and firstChild, to make it part of
    // the root's tree.
    kid->parent = root;
    root->firstChild = kid;
    player.setPendingFocus(kid);
    EXPECT_EQ(player.pendingFocus(), kid);
    root->destroyChildren();
    // The player was not told that the child went away. The read itself has to notice and answer
    // null instead of the old pointer.
    EXPECT_EQ(player.pendingFocus(), nullptr);
}

TEST_F(Services, TheTextSurfaceIsReusedWhileItFits) {
    CorePlayer player(settings());
    // These addresses point at no View. The test needs two different keys, so acquiring a surface
    // may compare the pointers but not follow them.
    View* viewA = reinterpret_cast<View*>(0x10);
    View* viewB = reinterpret_cast<View*>(0x20);
    CorePlayer::TextSurface* s = player.acquireTextSurface(viewA, 100, 40, 0);
    ASSERT_NE(s, nullptr);
    // The surface is made wider than the 100 pixels asked for, which is why a request for 200 fits
    // in the first row below.
    EXPECT_EQ(s->width, 256);
    // There is one surface, and a second request gets null while it is held, even if it is
    // smaller.
    EXPECT_EQ(player.acquireTextSurface(viewA, 10, 10, 0), nullptr); // in use
    // Dirties a pixel so that the first reuse can show that it was cleared.
    s->pixels[0] = 0xFFFFFFFFu;
    player.releaseTextSurface();
    // `made` is the running total, counting the surface made above. The order of the rows matters,
    // because each one meets the surface the row before left behind: the last asks for 20 x 5 with
    // the same view and mode as the fifth, so the total stays 5.
    struct Case {
        const View* view;
        int32_t w, h;
        int mode;
        int made;
    } cases[] = {
        {viewA, 200, 40, 0, 1}, // fits: reset and reused
        {viewA, 300, 40, 0, 2}, // too narrow
        {viewA, 300, 41, 0, 3}, // too low
        {viewA, 300, 41, 1, 4}, // another mode
        {viewB, 300, 41, 1, 5}, // another view
        {viewB, 20, 5, 1, 5},
    };
    for (const Case& c : cases) {
        CorePlayer::TextSurface* t = player.acquireTextSurface(c.view, c.w, c.h, c.mode);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(player.textSurfacesMade(), c.made);
        EXPECT_EQ(t->pixels[0], 0u);
        // The clip follows the request, not the surface, which may be wider.
        EXPECT_EQ(t->clipWidth, c.w);
        EXPECT_FALSE(player.purgeTextSurface()); // not while in use
        // Dirties the surface for the next row, whose zero check would otherwise pass without any
        // clearing.
        t->pixels[0] = 1;
        player.releaseTextSurface();
    }
    EXPECT_TRUE(player.purgeTextSurface());
    EXPECT_NE(player.acquireTextSurface(viewB, 20, 5, 1), nullptr);
    // The same request was served from the cache in the last row. After the purge it needs a sixth
    // surface.
    EXPECT_EQ(player.textSurfacesMade(), 6);
}

TEST_F(Services, RedrawRegionsAndDeadScriptsAreKept) {
    CorePlayer player(settings());
    player.setShowRedrawRegions(true);
    EXPECT_TRUE(player.showRedrawRegions());
    player.setShowRedrawRegions(false);
    EXPECT_FALSE(player.showRedrawRegions());
    player.setRedrawRegionColor(0xFF00FF00u);
    EXPECT_EQ(player.redrawRegionColor(), 0xFF00FF00u);
    player.addDeadScript("a");
    player.addDeadScript("b");
    // The newest script is put at the front.
    EXPECT_EQ(player.deadScripts().front(), "b");
}

} // namespace

namespace {

TEST_F(Services, ThePlayersRampCacheSharesOneRampPerGradient) {
    CorePlayer player(settings());
    // A two-stop gradient, opaque red at ratio 0 and opaque blue at ratio 255.
    GradientRampKey a{};
    a.record.stopCount = 2;
    a.record.stopRatios[0] = 0;
    a.record.stopRatios[1] = 255;
    a.record.stopColours[0] = 0xFFFF0000u;
    a.record.stopColours[1] = 0xFF0000FFu;
    a.modeByte = 0x10; // bits above the low two do not take part
    GradientRampKey b = a;
    // 0x10 and 0x20 both have 0 in their low two bits, so the two keys count as equal.
    b.modeByte = 0x20;
    GradRampEntry* e1 = player.acquireGradientRamp(a);
    GradRampEntry* e2 = player.acquireGradientRamp(b);
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1, e2);
    // One entry serves both callers, so each acquire needs its own release: the entry leaves the
    // cache at the second one.
    EXPECT_EQ(e1->refCount, 2);
    // The ramp was built by the rasteriser: red at the start, blue at the end.
    EXPECT_EQ(e1->ramp[0] & 0x00FFFFFFu, 0x00FF0000u);
    // The last colour sits at index 256, so the ramp has at least 257 entries. The mask leaves the
    // alpha byte out of the comparison.
    EXPECT_EQ(e1->ramp[256] & 0x00FFFFFFu, 0x000000FFu);
    EXPECT_EQ(player.rampCache().count(), 1);
    player.releaseGradientRamp(e1);
    player.releaseGradientRamp(e2);
    EXPECT_EQ(player.rampCache().count(), 0);
    player.releaseGradientRamp(e1); // a third release finds nothing
    EXPECT_EQ(player.rampCache().count(), 0);
}

// Counts living agents in a static, which can still be read after the player and its agents are
// gone.
struct CountedAgent : PlayerDebuggerAgent {
    static int alive;
    CountedAgent() { alive++; }
    ~CountedAgent() override { alive--; }
};
int CountedAgent::alive = 0;

TEST_F(Services, TheDebuggerAgentStaysAliveWhenSetAgain) {
    {
        CorePlayer player(settings());
        auto* agent = new CountedAgent;
        player.setDebuggerAgent(agent);
        // The count goes from 1 to 2 and back to 1. Letting go first would take it to 0 and free
        // the very agent being set.
        player.setDebuggerAgent(agent); // counted before the old one is let go
        EXPECT_EQ(CountedAgent::alive, 1);
        EXPECT_EQ(agent->refCount(), 1);
        auto* other = new CountedAgent;
        player.setDebuggerAgent(other);
        // Replacing the agent freed the first one, as the player held its only reference. `agent`
        // must not be used from here on.
        EXPECT_EQ(CountedAgent::alive, 1);
        EXPECT_EQ(player.debuggerAgent(), other);
    }
    // The player's destructor gives up the last reference, so nothing is left alive.
    EXPECT_EQ(CountedAgent::alive, 0);
}

} // namespace
