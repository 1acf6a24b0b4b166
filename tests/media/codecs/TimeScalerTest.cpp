// The time-scalers: frames dropped in turn, and blocks cut and cross-faded
// where the waveform repeats, keeping pitch and stereo image.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/codecs/SoundDecoder.h"
#include "media/codecs/TimeScaler.h"

using namespace qelmedia;

namespace {

std::vector<int16_t> sine(double hz, int rate, int frames, int channels) {
    std::vector<int16_t> s(size_t(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) s[size_t(f) * channels + c] = int16_t(12000 * std::sin(2 * M_PI * hz * f / rate));
    return s;
}

// Frames between rising zero crossings, averaged: the period heard.
double periodOf(const std::vector<int16_t>& s, int channels, size_t from) {
    long first = -1, last = -1, count = 0;
    for (size_t f = from + 1; f < s.size() / channels; ++f)
        if (s[(f - 1) * channels] < 0 && s[f * channels] >= 0) {
            if (first < 0) first = long(f);
            last = long(f);
            ++count;
        }
    return count > 1 ? double(last - first) / double(count - 1) : 0;
}

} // namespace

TEST(TimeScalerTest, FrameDropRemovesEveryNthFrame) {
    FrameDropScaler drop;
    int16_t mono[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(drop.process(mono, 8, 4, 16, 0x12), 6);
    EXPECT_EQ(std::vector<int16_t>(mono, mono + 6), (std::vector<int16_t>{1, 2, 3, 5, 6, 7}));
    int16_t stereo[8] = {0, 10, 1, 11, 2, 12, 3, 13};
    ASSERT_EQ(drop.process(stereo, 4, 2, 16, 0x13), 2);
    EXPECT_EQ(std::vector<int16_t>(stereo, stereo + 4), (std::vector<int16_t>{1, 11, 3, 13}));
    EXPECT_EQ(drop.process(stereo, 4, 0, 16, 0x13), 4);
}

TEST(TimeScalerTest, DivisorsZeroAndOneLeaveTheAudio) {
    const int32_t format = kCodecNelly16 | 2; // 16 kHz mono
    for (int divisor : {0, 1}) {
        TimeScaler t;
        std::vector<int16_t> in = sine(440, 16000, 510 * 4, 1), s = in;
        ASSERT_EQ(t.process(s.data(), int32_t(s.size()), divisor, int32_t(s.size()) * 2, format), 510 * 4) << divisor;
        EXPECT_EQ(s, in) << divisor;
    }
}

TEST(TimeScalerTest, ShortensBlockByBlockAndKeepsThePitch) {
    // Divisor 16 at 16 kHz: input blocks of 544 samples give 510.
    const int32_t format = kCodecSpeex | 2;
    TimeScaler t;
    std::vector<int16_t> out;
    const std::vector<int16_t> in = sine(440, 16000, 544 * 30, 1);
    for (size_t at = 0; at < in.size(); at += 544 * 3) {
        std::vector<int16_t> s(in.begin() + long(at), in.begin() + long(at + 544 * 3));
        ASSERT_EQ(t.process(s.data(), 544 * 3, 16, 544 * 3 * 2, format), 510 * 3);
        out.insert(out.end(), s.begin(), s.begin() + 510 * 3);
    }
    EXPECT_EQ(out.size(), size_t(510 * 30));
    // A 440 Hz tone still repeats every 16000 / 440 samples.
    EXPECT_NEAR(periodOf(out, 1, 600), 16000.0 / 440, 0.5);
    // A held-back remainder is handed out unscaled.
    std::vector<int16_t> part = sine(440, 16000, 100, 1);
    EXPECT_EQ(t.process(part.data(), 100, 16, 200, format), 0);
    int16_t rest[200];
    EXPECT_EQ(t.takeLeftover(rest, 200), 100);
}

TEST(TimeScalerTest, FlushGivesWhatIsHeldBack) {
    // Less than a block (1578 frames at 44.1 kHz, divisor 16) stays in the
    // scaler; at the end of the data it comes out once, as it went in.
    TimeScaler t;
    const int32_t format = 0x3F;
    const std::vector<int16_t> in = sine(330, 44100, 1000, 2);
    std::vector<int16_t> s = in;
    s.resize(4096 * 2);
    EXPECT_EQ(t.process(s.data(), 1000, 16, 4096 * 4, format), 0);
    std::vector<int16_t> out(4096 * 2);
    ASSERT_EQ(t.flush(out.data(), 4096 * 4, format), 1000);
    for (size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1) << i;
    EXPECT_EQ(t.flush(out.data(), 4096 * 4, format), 0);
    // After whole blocks, the output the last one carries over comes out
    // before the remainder: every frame in is either out or cut.
    const std::vector<int16_t> more = sine(330, 44100, 1578 * 2 + 300, 2);
    s = more;
    s.resize(4096 * 2);
    const int32_t scaled = t.process(s.data(), 1578 * 2 + 300, 16, 4096 * 4, format);
    EXPECT_EQ(scaled, 1480 * 2);
    const int32_t rest = t.flush(out.data(), 4096 * 4, format);
    EXPECT_GE(rest, 300);
    EXPECT_LE(scaled + rest, 1578 * 2 + 300);
}

TEST(TimeScalerTest, StereoKeepsItsImage) {
    TimeScaler t;
    const int32_t format = 0x3F; // 44.1 kHz stereo
    const std::vector<int16_t> in = sine(330, 44100, 1578 * 2, 2);
    std::vector<int16_t> s = in;
    s.resize(s.size() * 2);
    const int32_t n = t.process(s.data(), 1578 * 2, 16, int32_t(s.size()) * 2, format);
    ASSERT_EQ(n, 1480 * 2);
    for (int32_t f = 0; f < n; ++f) ASSERT_EQ(s[2 * f], s[2 * f + 1]) << f;
    EXPECT_NEAR(periodOf(std::vector<int16_t>(s.begin(), s.begin() + n * 2), 2, 0), 44100.0 / 330, 0.5);
}

TEST(TimeScalerTest, MoreThan4096FramesGiveNothing) {
    TimeScaler t;
    std::vector<int16_t> s(5000, 100);
    EXPECT_EQ(t.process(s.data(), 5000, 16, 10000, kCodecNelly16 | 2), 0);
}
