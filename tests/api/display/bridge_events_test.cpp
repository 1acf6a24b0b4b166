// Event flow through a tree, the stop flags, priorities, weak listeners and
// errors that escape listeners.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

using EventFlowTest = BridgeFixture;

TEST_F(EventFlowTest, CaptureTargetBubbleStopsAndPriorities) {
    startCore();
    loadMovie("EventFlow");
    frames(1);
    // L0 to L3 hear the event on the way down (phase 1), L4 as the target (phase 2), then L3 to L0
    // on the way up (phase 3). Without bubbling the flow ends at the target. stopPropagation still
    // lets the target's second listener run, while stopImmediatePropagation does not. Equal
    // priorities keep the order of registration, so f comes before h. A listener removed during a
    // dispatch still runs in that dispatch and is gone from the next.
    EXPECT_EQ(joined(),
              "-- flow\n"
              "L0 phase 1 target L4\n"
              "L1 phase 1 target L4\n"
              "L2 phase 1 target L4\n"
              "L3 phase 1 target L4\n"
              "L4 phase 2 target L4\n"
              "L3 phase 3 target L4\n"
              "L2 phase 3 target L4\n"
              "L1 phase 3 target L4\n"
              "L0 phase 3 target L4\n"
              "returned true\n"
              "-- not bubbling\n"
              "L0 phase 1 target L3\n"
              "L1 phase 1 target L3\n"
              "L2 phase 1 target L3\n"
              "L3 phase 2 target L3\n"
              "-- stopPropagation at target\n"
              "leaf first\n"
              "leaf second\n"
              "-- stopImmediatePropagation\n"
              "imm first\n"
              "-- stopPropagation in capture\n"
              "mid capture stops\n"
              "-- priorities\n"
              "g (10)\n"
              "f (0, registered first)\n"
              "h (0)\n"
              "k (-5)\n"
              "-- added and removed during the call\n"
              "first adds one and removes one\n"
              "gone runs from the copy\n"
              "second dispatch\n"
              "first adds one and removes one\n"
              "has true false\n"
              "willTrigger true false\n"
              "-- preventDefault\n"
              "cancelable false\n"
              "not cancelable true\n"
              "redispatched copy false true\n"
              "[Event type=\"x\" bubbles=true cancelable=false eventPhase=2]\n"
              "1 2 3\n");
}

TEST_F(EventFlowTest, WeakListenersGoOnceCollectedStrongOnesStay) {
    startCore();
    loadMovie("WeakListeners");
    frames(3);
    // The forced collection has to come before the last frame: a weak listener goes only when its
    // object is collected, and nothing else here makes sure that has happened by then.
    gc->Collect();
    frames(1);
    // Stops the test if a line is missing, since lines[2] is read next.
    ASSERT_EQ(lines.size(), 3u) << joined();
    EXPECT_EQ(lines[2], "weak 0 strong 1 method 1 orphan 0");
    // The strong and method listeners must be counted in every line, before the collection as well
    // as after it.
    for (auto& l : lines)
        EXPECT_NE(l.find("strong 1 method 1"), std::string::npos) << l;
}

using UncaughtTest = BridgeFixture;

// The first error reaches the uncaught-error listener and then the console;
// the second is prevented, so only the listener hears it. The listener after
// the throwing one runs each time, and the movie goes on.
TEST_F(UncaughtTest, ListenerErrorGoesToUncaughtErrorEventThenConsole) {
    startCore();
    loadMovie("Uncaught");
    frames(4);
    // The timer's error comes first because frame() runs timers at its end, ahead of the next
    // frame's listeners. "Error: second" is absent since that event was prevented, yet "next
    // listener 2" still follows.
    EXPECT_EQ(joined(),
              "heard in a timer cancelable true bubbles true\n"
              "Error: in a timer\n"
              "heard first cancelable true bubbles true\n"
              "Error: first\n"
              "next listener 1\n"
              "heard second cancelable true bubbles true\n"
              "next listener 2\n"
              "frame listener 3\n"
              "next listener 3\n");
}

} // namespace
} // namespace bridgeTest

namespace bridgeTest {
namespace {

using UnheardTest = BridgeFixture;

// The movie raises the same events in both rows; only the debugger setting changes how the report
// is worded.
TEST_F(UnheardTest, ErrorEventsNobodyHearsAreOfferedThenReported) {
    struct Case {
        bool debugger;
        const char* report;
    } cases[] = {
        {false, "Error #2044"},
        {true, "Error #2044: Unhandled ioError:."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.debugger);
        restart();
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.debugger = c.debugger; });
        loadMovie("Unheard");
        frames(1);
        std::string report = c.report;
        // The second report is for an event of type error, not ioError. The two differ only with a
        // debugger, as a release player gives the number alone.
        std::string errorReport = c.debugger ? "Error #2044: Unhandled error:." : "Error #2044";
        // A report follows "offered let through" but not "offered prevent", so preventing the
        // offered event is what keeps it off the console. Nothing is reported between "parent
        // hears 1" and the next offer either.
        EXPECT_EQ(joined(), report + " text=no file\n"
                                     "true\n"
                                     "parent hears 1\n"
                                     "offered let through\n" +
                                errorReport + " text=let through\n"
                                              "offered prevent\n");
    }
}

} // namespace
} // namespace bridgeTest
