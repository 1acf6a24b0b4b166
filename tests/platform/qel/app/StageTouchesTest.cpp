// The stage view's gesture recogniser on its own: what it hands on for
// touch batches the movie tests do not reach (a third finger, more ends than
// begins, fingers that went down on one point, the stage bits of records).
#include "platform/qel/app/StageTouches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace qelapp;
using coreplayer::GestureEventData;

struct Recorder : StageTouchSink {
    std::ostringstream out;
    void touchRecord(int phase, int32_t id, double x, double y) override {
        out << "touch " << phase << " " << id << " " << x << "," << y << "\n";
    }
    void gesture(const GestureEventData& g) override {
        out << g.type << " " << int(g.phases) << " " << g.x << "," << g.y << " s" << g.scaleX << " r" << g.rotation
            << " o" << g.offsetX << "," << g.offsetY << "\n";
        finite = finite && std::isfinite(g.scaleX) && std::isfinite(g.rotation);
    }
    std::string take() {
        std::string s = out.str();
        out.str("");
        return s;
    }
    bool finite = true;
};

TEST(StageTouches, AThirdFingerTakesNoPartAndStopsAStart) {
    Recorder r;
    StageTouches t(r);
    t.began(0, {{1, 100, 100}, {2, 200, 100}, {3, 300, 300}});
    r.take();
    // Three fingers down: moves start nothing.
    t.moved(10, {{1, 50, 100}, {2, 250, 100}});
    EXPECT_EQ(r.take(), "touch 2 1 50,100\ntouch 2 2 250,100\n");
    // With the third gone, the next move of the two starts the zoom.
    t.ended(20, {{3, 300, 300}});
    r.take();
    t.moved(30, {{1, 40, 100}});
    EXPECT_EQ(r.take(), "touch 2 1 40,100\ngestureZoom 2 150,100 s2.1 r0 o0,0\n");
    EXPECT_EQ(t.fingersDown(), 2u);
}

TEST(StageTouches, MoreEndsThanBeginsIgnoreTheEndAndUnknownFingersAreSkipped) {
    Recorder r;
    StageTouches t(r);
    t.ended(0, {{7, 1, 1}});
    EXPECT_EQ(r.take(), "");
    t.moved(0, {{7, 1, 1}});
    EXPECT_EQ(r.take(), "");
    t.began(10, {{1, 10, 10}});
    t.began(10, {{1, 10, 10}}); // already down: not again
    EXPECT_EQ(r.take(), "touch 1 1 10,10\n");
    EXPECT_EQ(t.fingersDown(), 1u);
    t.ended(20, {{1, 10, 10}});
    EXPECT_EQ(r.take(), "touch 3 1 10,10\n");
    EXPECT_EQ(t.fingersDown(), 0u);
}

TEST(StageTouches, FingersDownOnOnePointGiveNoEndlessScale) {
    Recorder r;
    StageTouches t(r);
    t.began(0, {{1, 100, 100}, {2, 100, 100}});
    t.moved(10, {{1, 70, 100}, {2, 130, 100}});
    t.ended(20, {{1, 70, 100}, {2, 130, 100}});
    EXPECT_TRUE(r.finite);
    // The spread of 60 is a zoom with nothing to compare it with: scale 1.
    EXPECT_NE(r.take().find("gestureZoom 2 100,100 s1 r0"), std::string::npos);
}

TEST(StageTouches, TheTapTimerFiresOnTheClock) {
    Recorder r;
    StageTouches t(r);
    t.began(0, {{1, 0, 0}, {2, 10, 11}});
    t.ended(100, {{1, 0, 0}});
    t.advance(600); // half a second after the first lift
    t.ended(601, {{2, 10, 11}});
    EXPECT_EQ(r.take().find("gestureTwoFingerTap"), std::string::npos);
    t.began(1000, {{1, 0, 0}, {2, 10, 11}});
    t.ended(1100, {{1, 0, 0}});
    t.ended(1599, {{2, 10, 11}});
    EXPECT_NE(r.take().find("gestureTwoFingerTap 8 5,5"), std::string::npos);
}

} // namespace
