// The microphone's formats and settings, and the live audio delay
// estimator. What content sees of them is checked by the microphone
// content tests; these pin the tables and the estimator's arithmetic.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "AudioReference.h"
#include "tests/support/ProcessHeap.h"

#include "media/codecs/AudioDelayEstimator.h"
#include "media/codecs/G711Concealer.h"
#include "media/codecs/Microphone.h"
#include "media/codecs/MicrophoneInstance.h"
#include "media/codecs/SoundMix.h"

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

// ---- What the device sends, decoded by ffmpeg -------------------------------

namespace {

// A tone of 440 Hz and 1200 Hz at the capture rate, a new chunk at every read.
class ToneInput final : public MicrophoneInput {
public:
    explicit ToneInput(CoreMicrophone& d) : MicrophoneInput(d) {}
    bool open(int32_t bytes) override {
        chunk_ = bytes / 2;
        rate_ = device_.captureSampleRate();
        return true;
    }
    int read(int16_t* samples, bool& got, TSafeThread& thread) override {
        got = false;
        if (thread.isStopRequested()) return 0;
        for (int32_t i = 0; i < chunk_; ++i, ++at_) samples[i] = sampleAt(at_, rate_);
        got = true;
        return 1;
    }
    void close() override {}
    static int16_t sampleAt(int64_t i, int32_t rate) {
        const double t = double(i) / rate;
        return int16_t(std::lrint(6000 * std::sin(2 * M_PI * 440 * t) + 3000 * std::sin(2 * M_PI * 1200 * t)));
    }

private:
    int32_t chunk_ = 0, rate_ = 8000;
    int64_t at_ = 0;
};

class ToneDevices final : public MicrophoneManager {
public:
    ~ToneDevices() override { stopAll(); }
    std::string deviceName(int32_t) override { return "tone"; }
    int32_t count() override { return 1; }
    std::unique_ptr<MicrophoneInput> makeInput(CoreMicrophone& d) override { return std::make_unique<ToneInput>(d); }
};

// Keeps the first messages the device sends.
class Collector final : public MicrophoneSink {
public:
    size_t wanted = 0;
    std::mutex lock;
    std::condition_variable full;
    std::vector<std::vector<uint8_t>> messages;
    int32_t consumerCount() override { return 1; }
    bool wantsSampleData() override { return false; }
    void deliver(const std::vector<uint8_t>& m, uint32_t) override {
        std::lock_guard<std::mutex> g(lock);
        if (messages.size() < wanted) messages.push_back(m);
        if (messages.size() == wanted) full.notify_all();
    }
    void activityChanged() override {}
};

void micPut24(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v >> 16));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// The messages as the audio tags of an FLV file.
std::vector<uint8_t> micFlvOf(const std::vector<std::vector<uint8_t>>& messages, double messageMs) {
    std::vector<uint8_t> f = {'F', 'L', 'V', 1, 4, 0, 0, 0, 9, 0, 0, 0, 0};
    double ms = 0;
    for (const auto& m : messages) {
        const uint32_t t = uint32_t(ms);
        f.push_back(8);
        micPut24(f, uint32_t(m.size()));
        micPut24(f, t);
        f.insert(f.end(), {0, 0, 0, 0});
        f.insert(f.end(), m.begin(), m.end());
        const uint32_t tag = uint32_t(11 + m.size());
        f.insert(f.end(), {uint8_t(tag >> 24), uint8_t(tag >> 16), uint8_t(tag >> 8), uint8_t(tag)});
        ms += messageMs;
    }
    return f;
}

} // namespace

TEST(Microphone, FfmpegDecodesWhatEachCodecSends) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    struct Case {
        const char* codec;
        int32_t kHz, framesPerPacket, header, sampleRate;
        double minSnr;
    } cases[] = {
        {"nellymoser", 5, 0, 0x62, 5512, 6},   {"nellymoser", 8, 0, 0x52, 8000, 6},
        {"nellymoser", 11, 0, 0x66, 11025, 6}, {"nellymoser", 16, 0, 0x42, 16000, 6},
        {"nellymoser", 22, 0, 0x6A, 22050, 6}, {"nellymoser", 44, 0, 0x6E, 44100, 6},
        {"speex", 16, 3, 0xB2, 16000, 6},      {"pcmu", 8, 4, 0x82, 8000, 30},
        {"pcma", 8, 1, 0x72, 8000, 30},
    };
    qeltest::ProcessHeap heap; // capture threads run inside the collector's guard
    const std::string dir = audioref::scratchDir();
    for (const Case& c : cases) {
        ToneDevices devices;
        CoreMicrophone* mic = devices.findOrCreateDevice(0, 50, false);
        ASSERT_EQ(mic->setCodec(c.codec), 0);
        mic->setRate(c.kHz);
        if (c.framesPerPacket) mic->setFramesPerPacket(c.framesPerPacket);
        mic->setSilenceLevel(0, -1);
        // The denoiser would take a steady tone for noise.
        mic->setNoiseSuppressionLevel(0);
        Collector sink;
        sink.wanted = size_t(std::max(8, int(c.sampleRate / mic->samplesPerBuffer())));
        mic->addSink(&sink);
        mic->updateCapture(false);
        {
            std::unique_lock<std::mutex> g(sink.lock);
            ASSERT_TRUE(sink.full.wait_for(g, std::chrono::seconds(20), [&] { return sink.messages.size() == sink.wanted; }))
                << c.codec << " " << c.kHz;
        }
        mic->removeSink(&sink);
        std::vector<uint8_t> one = sink.messages.front();
        EXPECT_EQ(one[0], c.header) << c.codec << " " << c.kHz;
        const std::string flv = dir + "/mic.flv", raw = dir + "/mic.raw";
        {
            const std::vector<uint8_t> bytes = micFlvOf(sink.messages, mic->samplesPerBuffer() * 1000.0 / c.sampleRate);
            std::ofstream(flv, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        }
        // ffmpeg's own Speex decoder takes one frame of each packet; libspeex takes them all.
        const std::string decoder = c.header == 0xB2 ? "-c:a libspeex " : "";
        ASSERT_TRUE(audioref::ffmpeg(decoder + "-i " + flv + " -f s16le -ac 1 -ar " + std::to_string(c.sampleRate) + " " + raw))
            << c.codec << " " << c.kHz;
        const std::vector<int16_t> got = audioref::readS16(raw);
        std::vector<int16_t> ref(size_t(sink.wanted) * size_t(mic->samplesPerBuffer()));
        for (size_t i = 0; i < ref.size(); ++i) ref[i] = ToneInput::sampleAt(int64_t(i), c.sampleRate);
        EXPECT_GE(got.size() + 1024, ref.size()) << c.codec << " " << c.kHz;
        const audioref::Match m = audioref::align(ref, got, 1, 1024);
        EXPECT_GE(m.snrDb, c.minSnr) << c.codec << " " << c.kHz << " lag " << m.lag << " of " << got.size();
        std::printf("%-10s %2d kHz: %zu samples, lag %ld, SNR %.1f dB\n", c.codec, c.kHz, got.size(), m.lag, m.snrDb);
    }
}

namespace {

// Named devices a test adds and takes away.
class NamedDevices final : public MicrophoneManager {
public:
    std::vector<std::string> names;
    ~NamedDevices() override { stopAll(); }
    std::string deviceName(int32_t i) override { return i >= 0 && size_t(i) < names.size() ? names[size_t(i)] : ""; }
    int32_t count() override { return int32_t(names.size()); }
    std::unique_ptr<MicrophoneInput> makeInput(CoreMicrophone&) override { return nullptr; }
};

} // namespace

// What loopback plays of 8 kHz mu-law (handed to the microphone's instance
// as its device would), against ffmpeg's resampling of the same sound to
// 44100 Hz: a 3 kHz tone must not leave an image at 5 kHz.
TEST(Microphone, LoopbackResamplesLikeFfmpeg) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const int32_t frames = 8000; // one second in messages of 160 samples
    std::vector<uint8_t> law;
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 8000.0;
        law.push_back(linearToMulaw(int16_t(std::lrint(5000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 3000 * t)))));
    }
    SoundMix mix;
    coreplayer::setSoundService(&mix);
    NamedDevices devices;
    devices.names = {"mic"};
    std::vector<int16_t> stereo(size_t(44100) * 2 * 2), got;
    {
        MicrophoneInstances mics(devices);
        int player = 0;
        const int32_t handle = mics.getMicrophone(&player, 0, coreplayer::MicrophonePlayerSettings());
        mics.setLoopBack(handle, 0, true);
        for (int32_t at = 0; at < frames; at += 160) {
            std::vector<uint8_t> m = {0x82};
            m.insert(m.end(), law.begin() + at, law.begin() + at + 160);
            mics.find(handle)->deliver(m, uint32_t(at / 8));
        }
        mix.render(stereo.data(), 44100 * 2);
    }
    coreplayer::setSoundService(nullptr);
    // From the first sound on.
    size_t first = 0;
    while (first < stereo.size() / 2 && std::abs(int(stereo[first * 2])) < 1000) ++first;
    for (size_t i = first; i < first + 44100 && i < stereo.size() / 2; ++i) got.push_back(stereo[i * 2]);

    const std::string dir = audioref::scratchDir();
    const std::string in = dir + "/law.raw", out = dir + "/law44.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(law.data()), long(law.size()));
    ASSERT_TRUE(audioref::ffmpeg("-f mulaw -ar 8000 -ac 1 -i " + in + " -ar 44100 -f s16le " + out));
    std::vector<int16_t> ref = audioref::readS16(out);
    // The whole second, less the filters' ends: both tones at ffmpeg's
    // level, no image.
    ref = std::vector<int16_t>(ref.begin() + 441, ref.begin() + 44100 - 441);
    got = std::vector<int16_t>(got.begin() + 441, got.begin() + long(ref.size()) + 441);
    for (double hz : {440.0, 3000.0})
        EXPECT_NEAR(audioref::toneAmplitude(got, hz), audioref::toneAmplitude(ref, hz), audioref::toneAmplitude(ref, hz) * 0.03)
            << hz;
    EXPECT_LT(audioref::toneAmplitude(got, 5000), audioref::toneAmplitude(got, 3000) / 300) << "an image of the 3 kHz tone";
}

// The rescan behind Camera._scanHardware: a device seen before keeps its
// microphone (and its settings) at its new index; one that went stays,
// found by no lookup, while an instance uses it, and goes otherwise.
TEST(Microphone, RescanKeepsTheDevicesSeenBefore) {
    NamedDevices devices;
    devices.names = {"Built-in", "Headset"};
    MicrophoneInstances mics(devices);
    coreplayer::MicrophonePlayerSettings settings;
    int player = 0;
    const int32_t headset = mics.getMicrophone(&player, 1, settings);
    ASSERT_GT(headset, 0);
    mics.setGain(headset, 80);
    CoreMicrophone* device = mics.find(headset)->device();
    EXPECT_EQ(devices.devices().size(), 1u);

    // The headset moves to index 0; a new device comes at 1.
    devices.names = {"Headset", "USB"};
    mics.scanHardware(settings);
    EXPECT_EQ(mics.find(headset)->device(), device);
    EXPECT_EQ(device->index(), 0);
    coreplayer::MicrophoneSettings s;
    ASSERT_TRUE(mics.settings(headset, s));
    EXPECT_EQ(s.name, "Headset");
    EXPECT_EQ(s.gain, 80);
    ASSERT_EQ(devices.findDevice(1) ? devices.findDevice(1)->name() : "", "USB");
    EXPECT_EQ(devices.findDevice(0), device);
    EXPECT_EQ(mics.getMicrophone(&player, 0, settings), headset); // the same instance

    // The headset goes while in use: kept as removed, found by no index.
    devices.names = {"USB"};
    mics.scanHardware(settings);
    EXPECT_EQ(device->index(), -1);
    ASSERT_TRUE(mics.settings(headset, s));
    EXPECT_EQ(s.index, -1);
    EXPECT_EQ(devices.findDevice(0) ? devices.findDevice(0)->name() : "", "USB");
    EXPECT_NE(mics.getMicrophone(&player, 0, settings), headset);
    // Unused, it goes with the next rescan.
    mics.releasePlayer(&player);
    mics.scanHardware(settings);
    for (CoreMicrophone* d : devices.devices()) EXPECT_NE(d->index(), -1);
    EXPECT_EQ(devices.devices().size(), 1u);
}
