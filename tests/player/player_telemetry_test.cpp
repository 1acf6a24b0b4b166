// Telemetry spans and the frame cycle's metrics through a recording connection.
#include "player_fixture.h"

#include "player/TelemetrySpan.h"

using namespace coreplayer;
using namespace qelplayertest;

namespace {

// Everything that is kept lands in the one list, in the order it arrives, so a test can check
// spans and metrics together. Time stands still until a test moves the clock value, which makes
// span lengths exact.
struct Recorder : TelemetryConnection {
    bool connected = true;
    int64_t now = 1000;
    int64_t minimum = 0;
    std::vector<std::string> lines;
    bool isConnected() const override { return connected; }
    int64_t nowMicros() const override { return now; }
    // The three span writers all come through here, so one rule decides for them: a span shorter
    // than the minimum is dropped unless it is forced. Started at 1000 and closed at 1100 with a
    // minimum of 500, a span of 100 is dropped; with a minimum of 0 even a span of no length is
    // kept.
    void span(const std::string& text, int64_t start, bool forced) {
        if (forced || now - start >= minimum)
            lines.push_back(text);
    }
    void writeSpan(const char* name, int64_t start, bool forced) override { span(name, start, forced); }
    void writeSpanValue(const char* name, int64_t start, bool forced, int32_t v) override {
        span(std::string(name) + "=" + std::to_string(v), start, forced);
    }
    void writeSpanText(const char* name, int64_t start, bool forced, const char* v) override {
        span(std::string(name) + "=" + v, start, forced);
    }
    void writeMetric(const char* name, int64_t v) override { lines.push_back(std::string(name) + ":" + std::to_string(v)); }
    void writeMetricText(const char* name, const char* v) override { lines.push_back(std::string(name) + ":" + v); }
};

TEST(TelemetrySpans, SpansWriteOnceAndOnlyWhileConnected) {
    Recorder r;
    struct Case {
        bool connected;
        bool hasConnection;
        int64_t minimum;
        bool forced;
        std::vector<std::string> expected;
    } cases[] = {
        {true, true, 0, false, {".a", ".v=7", ".t=text"}},
        {false, true, 0, false, {}},
        {true, false, 0, false, {}},
        {true, true, 500, false, {}},                      // shorter than the minimum
        {true, true, 500, true, {".a", ".v=7", ".t=text"}}, // unless forced
    };
    for (const Case& c : cases) {
        r.lines.clear();
        r.connected = c.connected;
        r.minimum = c.minimum;
        TelemetryConnection* t = c.hasConnection ? &r : nullptr;
        {
            // Read before the span opens, because the clock moves on inside this block.
            int64_t before = r.now;
            TelemetrySpan a(t, ".a", c.forced);
            // With no connection, or one that is not connected, the span reports a start of 0
            // instead of the time.
            EXPECT_EQ(a.startTime(), c.connected && c.hasConnection ? before : 0);
            r.now += 100;
        }
        { TelemetrySpanValue v(t, ".v", 7, c.forced); }
        { TelemetrySpanText s(t, ".t", "text", c.forced); }
        // The value and text spans close with no time passed, so a minimum of 0 keeps them and 500
        // drops them unless forced.
        EXPECT_EQ(r.lines, c.expected);
    }
}

class FrameTelemetry : public PlayerFixture {};

TEST_F(FrameTelemetry, TheFrameCycleReportsItsStartFramesAndPhases) {
    Recorder r;
    PlayerSettings s = settings();
    s.telemetry = &r;
    CorePlayer player(s);
    ASSERT_TRUE(player.loadRootMovie(writeMovie("clip.swf", 10, 24 << 8)).ok);
    std::vector<std::string> start(r.lines.begin(), r.lines.end());
    EXPECT_EQ(start, (std::vector<std::string>{".starttimer:42", ".swf.start:0", ".swf.name:clip.swf", ".swf.rate:41667",
                                               ".swf.vm:2", ".swf.width:550", ".swf.height:400",
                                               ".swf.playerversion:10"}));
    r.lines.clear();
    // At 24 frames a second a frame lasts 41667 microseconds: 10 ms is too early for the next one,
    // and 42 is the first whole millisecond after it falls due.
    clock.setMs(10);
    player.doPlay(1, true); // no frame due
    EXPECT_EQ(r.lines, (std::vector<std::string>{".tlm.doplay", ".enter:0", ".exit"}));
    r.lines.clear();
    clock.setMs(42);
    player.doPlay();
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{".tlm.doplay", ".swf.frame:0", ".swftags", ".player.actions", ".exit"}));
}

} // namespace
