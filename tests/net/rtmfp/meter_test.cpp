// Throughput meters and delivery ratios of flows.
#include "net/rtmfp/FlowMeter.h"

#include <gtest/gtest.h>

using namespace coreplayer::rtmfp;

TEST(RtmfpMeter, RateSpreadsAWindowAndFadesOverTheNext) {
    ThroughputMeter m(0);
    m.add(10000, 0);
    struct {
        uint32_t at;
        double rate;
    } cases[] = {{0, 2000}, {2500, 2000}, {5000, 2000}, {7500, 1000}, {10000, 0}, {10001, 0}};
    for (auto c : cases)
        EXPECT_DOUBLE_EQ(m.rate(c.at), c.rate) << c.at;
    // The next window carries on from the rate at its start, fading out.
    ThroughputMeter n(0);
    n.add(10000, 0);
    n.add(5000, 6000); // in the second window: the previous rate is 2000 x 0.8
    EXPECT_EQ(n.windowStart(), 5000u);
    EXPECT_DOUBLE_EQ(n.rate(6000), 1000 + 1600 * 0.8);
    EXPECT_DOUBLE_EQ(n.rate(10000), 1000);
    // More than two windows quiet: the old rate is gone and the window
    // starts at the new bytes.
    ThroughputMeter q(0);
    q.add(10000, 0);
    q.add(500, 20000);
    EXPECT_EQ(q.windowStart(), 20000u);
    EXPECT_DOUBLE_EQ(q.rate(20000), 100);
}

TEST(RtmfpMeter, WindowsAndClockEdges) {
    ThroughputMeter m(0, 0);
    EXPECT_EQ(m.window(), 1u);
    m.setWindow(0);
    EXPECT_EQ(m.window(), 1u);
    FlowStatistics s(0);
    s.setMeterWindow(0);
    EXPECT_EQ(s.meterWindow(), 1u);
    // Times wrap: a window that started just before the wrap goes on.
    ThroughputMeter w(0xFFFFF000u);
    w.add(5000, 0xFFFFF000u);
    EXPECT_DOUBLE_EQ(w.rate(0x00000388u), 1000); // 5000 ms after the start
    // A clock seen going back is the window's first millisecond.
    ThroughputMeter b(1000);
    b.add(5000, 900);
    EXPECT_DOUBLE_EQ(b.rate(900), 1000);
}

TEST(RtmfpMeter, DeliveryRatioSmoothsOverWindows) {
    FlowStatistics s(0);
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(0, 1.0), 1.0);
    for (int i = 0; i < 9; ++i)
        s.recordTransfer(100, 1, 0, uint32_t(i * 100), 1.0);
    s.recordTransfer(0, 0, 1, 1000, 1.0);
    EXPECT_EQ(s.totalBytes(), 900u);
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(5000, 1.0), 0.9);
    // Half-way through the window it is half of the window's own ratio.
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(2500, 1.0), 0.95);
    // After the window, it goes back to the base over one more window.
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(7500, 1.0), 0.95);
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(10001, 0.25), 0.25);
    // A transfer in the next window starts from the ratio reached so far.
    s.recordTransfer(100, 1, 0, 6000, 1.0);
    EXPECT_EQ(s.deliveredInWindow(), 1u);
    EXPECT_EQ(s.abandonedInWindow(), 0u);
    double start = 0.9 * 0.8 + 1.0 * 0.2; // smoothed at 6000
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(6000, 1.0), 0.2 * 1.0 + start * 0.8);
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(10000, 1.0), 1.0);
    // Two windows with nothing: the ratio starts over from the base.
    s.recordTransfer(0, 0, 1, 30000, 0.5);
    EXPECT_DOUBLE_EQ(s.smoothedDeliveryRatio(30000, 0.5), (1.0 / 5000) * 0.0 + 0.5 * (1 - 1.0 / 5000));
}
