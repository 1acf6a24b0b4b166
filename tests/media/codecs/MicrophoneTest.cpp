// The microphone's formats and settings, and the live audio delay
// estimator. What content sees of them is checked by the microphone
// content tests; these pin the tables and the estimator's arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "media/codecs/AudioDelayEstimator.h"
#include "media/codecs/Microphone.h"

using namespace qelmedia;

namespace {

class NoDevices final : public MicrophoneManager {
public:
    ~NoDevices() override { stopAll(); }
    std::string deviceName(int32_t) override { return "none"; }
    int32_t count() override { return 1; }
    std::unique_ptr<MicrophoneInput> makeInput(CoreMicrophone&) override { return nullptr; }
};

TEST(Microphone, RatesAndFormats) {
    struct Case {
        const char* codec;
        int32_t asked, rate, header, samples, sampleRate;
    } cases[] = {
        {"nellymoser", 7, 8, 0x52, 256, 8000},      {"nellymoser", 5, 5, 0x62, 256, 5512},
        {"nellymoser", 11, 11, 0x66, 512, 11025},   {"nellymoser", 12, 16, 0x42, 768, 16000},
        {"nellymoser", 22, 22, 0x6A, 1024, 22050},  {"nellymoser", 30, 44, 0x6E, 2048, 44100},
        {"speex", 44, 16, 0xB2, 640, 16000},        {"pcmu", 44, 8, 0x82, 160, 8000},
        {"pcma", 5, 8, 0x72, 160, 8000},
    };
    NoDevices devices;
    for (const Case& c : cases) {
        CoreMicrophone mic(0, "m", 50, false, devices);
        ASSERT_EQ(mic.setCodec(c.codec), 0);
        mic.setRate(c.asked);
        EXPECT_EQ(mic.rate(), c.rate) << c.codec << " " << c.asked;
        EXPECT_EQ(mic.pendingFormat(), c.header) << c.codec << " " << c.asked;
        const CoreMicrophone::Format f = CoreMicrophone::formatOf(c.header, mic.framesPerPacket());
        EXPECT_EQ(f.samples, c.samples) << c.codec;
        EXPECT_EQ(f.sampleRate, c.sampleRate) << c.codec;
    }
}

TEST(Microphone, SettingsClamp) {
    NoDevices devices;
    CoreMicrophone mic(0, "m", 50, false, devices);
    EXPECT_EQ(mic.setCodec("opus"), 1);
    EXPECT_EQ(mic.codec(), "nellymoser");
    mic.setFramesPerPacket(5); // nellymoser: unchanged
    EXPECT_EQ(mic.framesPerPacket(), 2);
    ASSERT_EQ(mic.setCodec("PCMA"), 0);
    mic.setFramesPerPacket(0);
    EXPECT_EQ(mic.framesPerPacket(), 1);
    EXPECT_EQ(mic.pendingFormat(), 0x72);
    mic.setGain(50);
    EXPECT_FLOAT_EQ(mic.gainMultiplier(), 1.0f);
    mic.setGain(100);
    EXPECT_FLOAT_EQ(mic.gainMultiplier(), 10.0f);
    mic.setGain(0.0009);
    EXPECT_EQ(mic.gain(), 0);
    EXPECT_EQ(mic.gainMultiplier(), 0);
    mic.setSilenceLevel(150, -1);
    EXPECT_EQ(mic.silenceLevel(), 100);
    EXPECT_EQ(mic.silenceTimeout(), 2000);
    mic.setSilenceLevel(5, -9);
    EXPECT_EQ(mic.silenceTimeout(), 0);
    // The setting applies until script chooses.
    mic.setUseEchoSuppression(true, false);
    EXPECT_TRUE(mic.useEchoSuppression());
    mic.setUseEchoSuppression(false, true);
    mic.setUseEchoSuppression(true, false);
    EXPECT_FALSE(mic.useEchoSuppression());
    EXPECT_EQ(mic.activityLevel(), -1); // not capturing
}

TEST(AudioDelayEstimator, Estimates) {
    AudioDelayEstimator fresh;
    EXPECT_EQ(fresh.estimate(), 120);
    EXPECT_EQ(fresh.maximum(), 3000);

    // Steady arrival: no spread, the minimum.
    AudioDelayEstimator steady;
    for (int i = 0; i < 2000; ++i) steady.addMessageAt(1000 + i * 20, uint32_t(i * 20), 20);
    EXPECT_EQ(steady.estimate(), 120);

    // One complete slot whose arrivals spread over 500 ms, every other slot empty.
    AudioDelayEstimator spread;
    for (int i = 0; i <= 500; ++i) spread.addMessageAt(1000 + i * 20 + (i == 250 ? 500 : 0), uint32_t(i * 20), 20);
    EXPECT_EQ(spread.estimate(), int32_t((1595.0 * 120 + 987.0 * 500) / 2582));

    // Wild lateness never proposes more than the maximum.
    AudioDelayEstimator wild;
    for (int i = 0; i < 16 * 600; ++i) wild.addMessageAt((i % 2) * 100000, uint32_t(i * 20), 20);
    EXPECT_EQ(wild.estimate(), 3000);

    // Folding keeps the spread seen; resetting the slot forgets it.
    AudioDelayEstimator folded;
    folded.addMessageAt(0, 0, 20);
    folded.addMessageAt(300, 20, 20);
    folded.foldSlot();
    for (int i = 2; i <= 501; ++i) folded.addMessageAt(i * 20, uint32_t(i * 20), 20);
    EXPECT_GT(folded.estimate(), 120);
}

} // namespace
