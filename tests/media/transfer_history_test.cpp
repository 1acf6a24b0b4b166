#include "media/TransferHistory.h"

#include <gtest/gtest.h>

namespace {

using qelmedia::TransferHistory;

TEST(TransferHistory, CurrentRateCountsTheLastTwoSecondsOverAtLeastOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> entries; // time, bytes
        uint32_t now;
        double rate;
    };
    const Case cases[] = {
        {"nothing", {}, 5000, 0},
        {"one entry 100 ms old: a one-second window", {{4900, 5000}}, 5000, 5000},
        {"older than two seconds", {{2999, 5000}}, 5000, 0},
        {"two entries 1.5 s apart", {{3500, 3000}, {4900, 3000}}, 5000, 6000.0 * 1000 / 1500},
        {"no bytes", {{4900, 0}}, 5000, 0},
    };
    for (const Case& c : cases) {
        TransferHistory h;
        for (auto [t, b] : c.entries)
            h.addBytes(t, b, 9);
        EXPECT_DOUBLE_EQ(h.currentRate(c.now), c.rate) << c.what;
    }
}

TEST(TransferHistory, MaximumRateLeavesOutTheMarkedSpans) {
    TransferHistory h;
    h.addBytes(500, 4000, 0);
    h.addMark(1000, TransferHistory::kMarkOpen);
    h.addMark(3000, TransferHistory::kMarkClose);
    h.addBytes(4500, 4000, 0);
    // 8000 bytes over 4000 ms, 2000 of them marked.
    EXPECT_DOUBLE_EQ(h.rateExcludingMarks(4600), 8000.0 * 1000 / 2000);
    EXPECT_DOUBLE_EQ(h.byteTotal(), 8000);
    // Without marks the whole span counts.
    TransferHistory plain;
    plain.addBytes(500, 4000, 0);
    plain.addBytes(4500, 4000, 0);
    EXPECT_DOUBLE_EQ(plain.rateExcludingMarks(4600), 8000.0 * 1000 / 4000);
    // One time only: the current rate.
    TransferHistory once;
    once.addBytes(4500, 4000, 0);
    EXPECT_DOUBLE_EQ(once.rateExcludingMarks(4600), once.currentRate(4600));
}

TEST(TransferHistory, AnOpeningMarkNeverTakesTheLastPosition) {
    for (int kind : {TransferHistory::kMarkOpen, TransferHistory::kMarkClose}) {
        TransferHistory h;
        for (int i = 0; i < 510; i++)
            h.addBytes(uint32_t(100 + i), 10, 8);
        h.addMark(1000, kind);
        if (kind == TransferHistory::kMarkOpen) {
            EXPECT_EQ(h.at(0).mark, TransferHistory::kMarkOpen);
            EXPECT_EQ(h.at(511).mark, 0);
            EXPECT_EQ(h.at(511).bytes, 0u);
            EXPECT_EQ(h.at(511).time, 1000u);
            EXPECT_EQ(h.count(), 512u);
        } else {
            EXPECT_EQ(h.at(511).mark, TransferHistory::kMarkClose);
            EXPECT_EQ(h.count(), 511u);
        }
    }
}

TEST(TransferHistory, AverageRateOverTheFirstPositions) {
    TransferHistory h;
    EXPECT_EQ(h.averageRate(), 0);
    // Position 0 is written only once the ring wraps: it counts at time 0.
    h.addBytes(1000, 500, 9);
    h.addBytes(2000, 500, 9);
    EXPECT_DOUBLE_EQ(h.averageRate(), 1000.0 * 1000 / 2000);
}

} // namespace

TEST(TransferHistory, PlayedPacketsCycleThroughTheFirst256PositionsByTheirOwnTimes) {
    TransferHistory h;
    // 100 bytes every 40 ms of media time, from 0.
    for (uint32_t i = 0; i < 300; i++)
        h.addPlayed(i * 40, 100, i % 2 ? 9 : 8);
    EXPECT_EQ(h.count(), 300u);
    EXPECT_DOUBLE_EQ(h.byteTotal(), 30000);
    EXPECT_EQ(h.lastKind(), 9);
    // The last 44 went over the first positions again; nothing above 255.
    EXPECT_EQ(h.at(0).time, 256u * 40);
    EXPECT_EQ(h.at(43).time, 299u * 40);
    EXPECT_EQ(h.at(44).time, 44u * 40);
    EXPECT_EQ(h.at(256).time, 0u);
    // The 256 packets kept span 44 * 40 to 299 * 40 ms.
    EXPECT_DOUBLE_EQ(h.averageRate(), 25600.0 * 1000 / (255 * 40));
    // A packet at time 0 keeps its time (a span from 0).
    TransferHistory first;
    first.addPlayed(0, 500, 8);
    first.addPlayed(1000, 500, 8);
    EXPECT_DOUBLE_EQ(first.averageRate(), 1000);
}

// The report line of a stream's close, from the played and rendered
// histories: rates to two decimals, bit rates in kilobits (bytes a second
// shifted by 7) only over more than a second, the codec by name.
TEST(TransferHistory, StreamReportLine) {
    // 61 packets of 1000 bytes 50 ms apart: 3 s, 20.33 packets a second,
    // 20333 bytes a second (158k).
    TransferHistory played;
    for (uint32_t i = 0; i <= 60; i++)
        played.addPlayed(1000 + i * 50, 1000, i % 2 ? 9 : 8);
    // The same over one second only: no bit rate.
    TransferHistory shortSpan;
    for (uint32_t i = 0; i <= 20; i++)
        shortSpan.addPlayed(i * 50, 1000, 9);
    TransferHistory none;
    struct Case {
        const char* what;
        qelmedia::StreamReport report;
        const char* line;
    };
    auto report = [&](bool engine, const TransferHistory* video, const TransferHistory* rendered, double fpsSum,
                      uint32_t samples, int codec, bool hardware, bool hasUrl) {
        qelmedia::StreamReport r;
        r.engine = engine;
        r.playedVideo = video;
        r.playedAudio = &none;
        r.renderedVideo = rendered;
        r.fpsSum = fpsSum;
        r.fpsSamples = samples;
        r.droppedFrames = 3.7;
        r.videoCodec = codec;
        r.hardware = hardware;
        r.hasUrl = hasUrl;
        r.url = "http://127.0.0.1/clip.flv";
        return r;
    };
    const Case cases[] = {
        {"no rendering rate sampled: nothing", report(true, &played, &played, 0, 0, 2, false, true), ""},
        {"a play through the engine",
         report(true, &played, &played, 59.999, 4, 2, false, true),
         "encodedFPS=20.330000,renderingFPS=15.000000,droppedFrames=3,codec=sorenson,encodedVideoBitrate=158k,"
         "renderingVideoBitrate=158k,hardwareAccel=no,url=http://127.0.0.1/clip.flv\r\n"},
        {"a second of play: no bit rates, an unnamed codec",
         report(true, &shortSpan, &none, 30, 2, 5, true, true),
         "encodedFPS=0.000000,renderingFPS=15.000000,droppedFrames=3,codec=???,hardwareAccel=yes,"
         "url=http://127.0.0.1/clip.flv\r\n"},
        {"without an engine, without a connection",
         report(false, &played, &played, 30, 2, 7, false, false),
         "encodedFPS=0.000000,droppedFrames=3,hardwareAccel=no\r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qelmedia::streamReportLine(c.report), c.line) << c.what;
    // Codec names.
    for (auto [codec, name] : std::vector<std::pair<int, std::string>>{{3, "homebrew"}, {4, "vp6"}, {7, "h264"}}) {
        const std::string line = qelmedia::streamReportLine(report(true, &none, &none, 1, 1, codec, false, false));
        EXPECT_NE(line.find(",codec=" + name + ","), std::string::npos) << line;
    }
}
