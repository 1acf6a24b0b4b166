// The mixer's output queue: two 4096-byte buffers a device plays in turn on
// its own thread, paced by a clock the test moves; silence at open (a whole
// buffer, then 128 bytes), every returned buffer mixed again behind the
// other, each stamped with the time it starts to play; an interruption's
// end restarts a running queue, and a queue that cannot start again closes.
#include "media/codecs/SoundMixOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "media/codecs/AudioSession.h"
#include "media/codecs/SoundMix.h"

using qelmedia::AudioSession;
using qelmedia::SoundMixOutput;
using qelmedia::SteppedSoundClock;

namespace {

// Keeps every frame it played; the test halts it as the system would.
struct TapeDevice : qelmedia::SoundDevice {
    std::mutex lock;
    std::vector<int16_t> tape;
    std::atomic<bool> halt{false}, failStart{false};
    int starts = 0, stops = 0;
    bool start() override {
        std::lock_guard<std::mutex> g(lock);
        ++starts;
        if (failStart) return false;
        halt = false;
        return true;
    }
    void stop() override {
        std::lock_guard<std::mutex> g(lock);
        ++stops;
    }
    bool halted() const override { return halt; }
    void play(const int16_t* frames, int32_t count) override {
        std::lock_guard<std::mutex> g(lock);
        for (int32_t i = 0; i < count * 2; ++i) tape.push_back(frames ? frames[i] : int16_t(0));
    }
    std::vector<int16_t> left() {
        std::lock_guard<std::mutex> g(lock);
        std::vector<int16_t> out;
        for (size_t i = 0; i < tape.size(); i += 2) out.push_back(tape[i]);
        return out;
    }
};

// Each mix is a buffer of one value (1, 2, 3 ...), so the tape shows which
// mix played where; it records each fill and stamp with the clock's time.
struct CountingMixer : SoundMixOutput::Mixer {
    SoundMixOutput* out = nullptr;
    SteppedSoundClock* clock = nullptr;
    int16_t next = 1;
    struct Fill {
        int32_t index;
        bool silence;
        double atMs;
    };
    std::vector<Fill> fills;
    std::vector<std::pair<int32_t, int32_t>> stamps; // index, latency ms
    void fillBuffer(int32_t index, bool silenceOnly) override {
        fills.push_back({index, silenceOnly, clock->nowMs()});
        std::vector<int16_t> buffer(2048, silenceOnly ? int16_t(0) : next++);
        out->enqueueBuffer(index, buffer.data(), 4096);
    }
    void stampBuffer(int32_t index, int32_t latencyMs) override { stamps.emplace_back(index, latencyMs); }
};

struct Rig {
    SteppedSoundClock clock{0};
    TapeDevice device;
    CountingMixer mixer;
    SoundMixOutput output{mixer, device, clock};
    Rig() {
        mixer.out = &output;
        mixer.clock = &clock;
    }
    // The clock moves to ms and the device plays up to it.
    void to(double ms) {
        clock.set(ms);
        output.catchUp();
    }
};

} // namespace

// The silence at open and the steady state: mix n (n = 1, 2, ...) is heard
// from frame 1056 + 1024 (n - 1); the first is mixed when the whole silent
// buffer has played (frame 1024), each later one when the buffer before the
// one in front has (1056, 2080, ...), so it waits a buffer in the queue.
TEST(SoundMixOutput, SilenceAtOpenThenEachReturnedBufferMixedBehindTheOther) {
    Rig r;
    ASSERT_TRUE(r.output.openOutput());
    ASSERT_EQ(r.mixer.fills.size(), 2u);
    EXPECT_TRUE(r.mixer.fills[0].silence && r.mixer.fills[1].silence);
    EXPECT_EQ(r.mixer.fills[0].index, 0);
    EXPECT_EQ(r.mixer.fills[1].index, 1);
    // 10240 frames = 232.2 ms: in steps of a few milliseconds, as ticks.
    for (double ms = 3; ms <= 240; ms += 3) r.to(ms);
    r.output.closeOutput();
    const std::vector<int16_t> left = r.device.left();
    ASSERT_GE(left.size(), 10000u);
    for (size_t f = 0; f < 1056; ++f) ASSERT_EQ(left[f], 0) << f;
    for (size_t f = 1056; f < 10000; ++f) ASSERT_EQ(left[f], int16_t(1 + (f - 1056) / 1024)) << f;
    // The fills after the priming: buffer 0 at frame 1024, then 1 at
    // 1056, then 0, 1, ... a buffer apart (the times as the steps met them).
    ASSERT_GE(r.mixer.fills.size(), 10u);
    const double frameMs = 1 / 44.1;
    for (size_t k = 2; k < 10; ++k) {
        const double due = (k == 2 ? 1024 : 1056 + 1024.0 * double(k - 3)) * frameMs;
        EXPECT_EQ(r.mixer.fills[k].index, int32_t(k % 2)) << k;
        EXPECT_FALSE(r.mixer.fills[k].silence);
        EXPECT_GE(r.mixer.fills[k].atMs, due) << k;
        EXPECT_LT(r.mixer.fills[k].atMs, due + 3) << k;
    }
}

// Each queued buffer's stamp: the time until what is queued ahead of it has
// played, in whole milliseconds. At open nothing is ahead of the first; the
// 128 bytes wait for 1024 frames (23.2 ms); later each mix waits for about
// a buffer, less the step's lateness.
TEST(SoundMixOutput, StampsAreTheTimeQueuedAheadOfEachBuffer) {
    Rig r;
    ASSERT_TRUE(r.output.openOutput());
    ASSERT_EQ(r.mixer.stamps.size(), 2u);
    EXPECT_EQ(r.mixer.stamps[0], std::make_pair(0, 0));
    EXPECT_EQ(r.mixer.stamps[1], std::make_pair(1, 23));
    // Exactly at frame 1024 the first returns; the mix goes behind the 32
    // silent frames still to play (0.7 ms: 0 whole ms).
    r.to(1024 / 44.1 + 1e-6);
    ASSERT_EQ(r.mixer.stamps.size(), 3u);
    EXPECT_EQ(r.mixer.stamps[2], std::make_pair(0, 0));
    // At frame 1056 the 128 bytes return; the new mix goes behind the 1024
    // frames of the first: 23.2 ms.
    r.to(1056 / 44.1 + 1e-6);
    ASSERT_EQ(r.mixer.stamps.size(), 4u);
    EXPECT_EQ(r.mixer.stamps[3], std::make_pair(1, 23));
    r.output.closeOutput();
}

// A clock that jumps over several buffers at once (a tick's wait on the
// virtual clock): the device plays the stretch at once, and each buffer
// given back in it is stamped from the device's time, not the clock's.
// Mixes come back at frames 1024, 1056, 2080, 3104 and 4128 of the 4410
// (100 ms); the first waits behind 32 frames (0 whole ms), every later one
// behind the 1024 of the buffer in front (23.2 ms): 23, as with small steps.
TEST(SoundMixOutput, ABufferGivenBackInAStretchPlayedAtOnceIsStampedFromTheDevicesTime) {
    Rig r;
    ASSERT_TRUE(r.output.openOutput());
    r.to(100);
    EXPECT_EQ(r.output.framesPlayed(), 4410);
    EXPECT_DOUBLE_EQ(r.output.playedMs(), 4410 / 44.1);
    const std::vector<std::pair<int32_t, int32_t>> stamps = {{0, 0}, {1, 23}, {0, 0}, {1, 23},
                                                             {0, 23}, {1, 23}, {0, 23}};
    EXPECT_EQ(r.mixer.stamps, stamps);
    // What is queued then ends after the front buffer (mix 4, from 4128)
    // and the one behind it: at frame 6176.
    EXPECT_NEAR(r.output.queuedEndMs(), 6176 / 44.1, 1e-9);
    r.output.closeOutput();
}

// An interruption halts the device: the time passes in silence, nothing
// comes back, nothing is mixed. Its end makes the session active again and
// starts the device anew; the queue goes on with the buffers it held.
TEST(SoundMixOutput, InterruptionEndRestartsARunningQueue) {
    Rig r;
    ASSERT_TRUE(r.output.openOutput());
    r.to(100);
    const size_t fillsBefore = r.mixer.fills.size();
    r.device.halt = true;
    AudioSession::shared().interrupt(1);
    EXPECT_TRUE(AudioSession::shared().interrupted());
    for (double ms = 103; ms <= 300; ms += 3) r.to(ms);
    EXPECT_EQ(r.mixer.fills.size(), fillsBefore); // nothing came back
    const int startsBefore = r.device.starts;
    const int32_t reactivations = AudioSession::shared().reactivations();
    AudioSession::shared().interrupt(0);
    EXPECT_EQ(r.device.starts, startsBefore + 1);
    EXPECT_EQ(r.output.restarts(), 1);
    EXPECT_EQ(AudioSession::shared().reactivations(), reactivations + 1);
    EXPECT_FALSE(AudioSession::shared().interrupted());
    for (double ms = 303; ms <= 400; ms += 3) r.to(ms);
    EXPECT_GT(r.mixer.fills.size(), fillsBefore + 2);
    r.output.closeOutput();
    // The tape: mixes, a silence as long as the halt, then the mixes on
    // from the one that was playing, none lost or repeated.
    const std::vector<int16_t> left = r.device.left();
    std::vector<int16_t> sound;
    size_t silent = 0, run = 0;
    for (size_t f = 1056; f < left.size(); ++f) {
        if (left[f] == 0) {
            ++run;
            continue;
        }
        silent = std::max(silent, run);
        run = 0;
        sound.push_back(left[f]);
    }
    EXPECT_GE(silent, size_t(190 * 44.1));
    EXPECT_LE(silent, size_t(210 * 44.1));
    for (size_t f = 0; f < sound.size(); ++f) ASSERT_EQ(sound[f], int16_t(1 + f / 1024)) << f;
}

// The end of an interruption does nothing to a queue that was closed
// meanwhile; a queue that cannot start again is closed.
TEST(SoundMixOutput, InterruptionEndLeavesAClosedQueueAndClosesOneThatCannotStart) {
    {
        Rig r;
        ASSERT_TRUE(r.output.openOutput());
        r.output.closeOutput();
        const int starts = r.device.starts;
        AudioSession::shared().interrupt(1);
        AudioSession::shared().interrupt(0);
        EXPECT_EQ(r.device.starts, starts);
        EXPECT_FALSE(r.output.isOpen());
    }
    {
        Rig r;
        ASSERT_TRUE(r.output.openOutput());
        r.to(50);
        r.device.halt = true;
        AudioSession::shared().interrupt(1);
        r.device.failStart = true;
        AudioSession::shared().interrupt(0);
        EXPECT_FALSE(r.output.isOpen());
        EXPECT_FALSE(r.output.running());
        EXPECT_EQ(r.output.restarts(), 0);
    }
    {
        // A device that cannot start: no queue, nothing filled.
        Rig r;
        r.device.failStart = true;
        EXPECT_FALSE(r.output.openOutput());
        EXPECT_FALSE(r.output.isOpen());
        EXPECT_TRUE(r.mixer.fills.empty());
    }
}

// The mixer through the queue: a sound added before the first return is in
// the first mix, heard from frame 1056; one added at 50 ms (frame 2205) is
// in the mix made when the buffer ending at frame 3104 returns, heard a
// buffer later, from frame 4128. Each plays sample for sample.
TEST(SoundMixOutput, TheMixersBuffersPlayBehindTheSilenceAtOpen) {
    const struct {
        double addAtMs;
        size_t heardFrom;
    } cases[] = {{0, 1056}, {50, 4128}};
    for (const auto& c : cases) {
        qelmedia::SoundMix mixer;
        SteppedSoundClock clock{0};
        TapeDevice device;
        SoundMixOutput output{mixer, device, clock};
        mixer.attachOutput(&output, [&clock] { return clock.nowMs(); });
        ASSERT_TRUE(output.openOutput());
        // 3000 frames of a stereo 16-bit 44.1 kHz ramp (1 .. 3000, right negated).
        std::vector<uint8_t> data;
        for (int32_t f = 1; f <= 3000; ++f)
            for (int16_t v : {int16_t(f), int16_t(-f)}) {
                data.push_back(uint8_t(v & 0xFF));
                data.push_back(uint8_t(uint16_t(v) >> 8));
            }
        coreplayer::ScriptSoundPlay play;
        play.format = 0x3F;
        play.data = data.data();
        play.length = int32_t(data.size());
        play.sampleCount = 3000;
        play.complete = true;
        for (double ms = 1; ms < c.addAtMs; ms += 1) {
            clock.set(ms);
            output.catchUp();
        }
        clock.set(c.addAtMs);
        output.catchUp();
        ASSERT_GT(mixer.playScriptSound(play, nullptr), 0);
        for (double ms = c.addAtMs + 2; ms <= 250; ms += 2) {
            clock.set(ms);
            output.catchUp();
        }
        output.closeOutput();
        const std::vector<int16_t> left = device.left();
        ASSERT_GE(left.size(), c.heardFrom + 3100);
        for (size_t f = 0; f < c.heardFrom; ++f) ASSERT_EQ(left[f], 0) << c.addAtMs << " frame " << f;
        for (size_t f = 0; f < 3000; ++f) ASSERT_EQ(left[c.heardFrom + f], int16_t(f + 1)) << c.addAtMs << " frame " << f;
        for (size_t f = c.heardFrom + 3000; f < c.heardFrom + 3100; ++f) ASSERT_EQ(left[f], 0) << f;
    }
}

// Every open puts the session back in the category of the mixer's playback
// mode, whatever another user of the session set in between.
TEST(SoundMixOutput, EachOpenAppliesTheSessionCategoryOfThePlaybackMode) {
    AudioSession& session = AudioSession::shared();
    session.init();
    qelmedia::SoundMix mixer;
    SteppedSoundClock clock{0};
    TapeDevice device;
    SoundMixOutput output{mixer, device, clock};
    mixer.attachOutput(&output, [&clock] { return clock.nowMs(); });
    mixer.setAudioPlaybackMode(2);
    const uint32_t ambient = 0x616D6269, media = 0x6D656469; // 'ambi', 'medi'
    for (int open = 1; open <= 2; ++open) {
        session.setCategory(media);
        ASSERT_EQ(session.category(), media);
        const int32_t changes = mixer.audioSessionCategoryChanges();
        ASSERT_TRUE(output.openOutput());
        EXPECT_EQ(session.category(), ambient) << "open " << open;
        EXPECT_EQ(mixer.audioSessionCategoryChanges(), changes + 1) << "open " << open;
        output.closeOutput();
    }
    mixer.attachOutput(nullptr, nullptr);
    mixer.setAudioPlaybackMode(0);
}
