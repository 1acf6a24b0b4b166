// The output queue of one streamed-audio stream: buffers of 100 ms of the
// stream's own format (40 ms of speech), each filled once before the device
// starts, every played buffer filled again behind the other; the stream's
// fill (silence while paused, whole packets, half a buffer of silence when
// it has none); an interruption's end restarts a running queue, a queue whose
// device will not start closes, and an empty buffer stops it.
#include "media/codecs/StreamAudioQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/codecs/AudioSession.h"
#include "LiveMessages.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/SoundMix.h"

using namespace qelmedia;

namespace {

// Keeps every byte it played; the test halts it as the system would.
struct TapeDevice : StreamSoundDevice {
    std::mutex lock;
    std::vector<uint8_t> tape;
    std::atomic<bool> halt{false}, failStart{false}, started{false};
    std::atomic<int> starts{0};
    bool start() override {
        ++starts;
        if (failStart) return false;
        halt = false;
        started = true;
        return true;
    }
    void stop() override { started = false; }
    bool halted() const override { return halt; }
    void play(const uint8_t* bytes, int32_t count) override {
        std::lock_guard<std::mutex> g(lock);
        for (int32_t i = 0; i < count; ++i) tape.push_back(bytes ? bytes[i] : uint8_t(0));
    }
    std::vector<uint8_t> copy() {
        std::lock_guard<std::mutex> g(lock);
        return tape;
    }
};

// Fills each buffer with one byte value (1, 2, 3 ...), whole or `bytes`
// long, and notes whether the device had started.
struct CountingSource : StreamAudioQueue::Source {
    TapeDevice* device = nullptr;
    std::mutex lock;
    uint8_t next = 1;
    int32_t bytes = -1; // -1: the whole buffer
    std::vector<bool> startedAtFill;
    int32_t fillQueueBuffer(uint8_t* data, int32_t capacity) override {
        std::lock_guard<std::mutex> g(lock);
        startedAtFill.push_back(device->started);
        const int32_t n = bytes < 0 ? capacity : bytes;
        std::memset(data, next++, size_t(n));
        return n;
    }
};

struct Rig {
    SteppedSoundClock clock{0};
    TapeDevice device;
    CountingSource source;
    StreamAudioQueue queue{source, device, clock};
    Rig() { source.device = &device; }
    void to(double ms) {
        clock.set(ms);
        queue.catchUp();
    }
};

StreamAudioQueue::Format speech16k() {
    StreamAudioQueue::Format f;
    f.rate = 16000;
    f.channels = 1;
    f.bits = 16;
    f.speech = true;
    return f;
}

} // namespace

TEST(StreamAudioQueue, BuffersHoldATenthOfASecondOrFortyMsOfSpeech) {
    struct Case {
        int32_t rate, channels, bits;
        bool speech;
        int32_t bytes;
    } cases[] = {
        {16000, 1, 16, true, 1280},   // Speex
        {8000, 1, 16, true, 640},     // G.711
        {44100, 2, 16, false, 17640}, // MP3
        {22050, 2, 16, false, 8820},
        {11025, 1, 8, false, 1102},
        {5512, 1, 16, false, 1102},
    };
    for (const Case& c : cases) {
        StreamAudioQueue::Format f;
        f.rate = c.rate;
        f.channels = c.channels;
        f.bits = c.bits;
        f.speech = c.speech;
        EXPECT_EQ(StreamAudioQueue::bufferBytesFor(f), c.bytes) << c.rate << " " << c.channels << " " << c.bits;
    }
    // The stream's own format: Speex (header 0xB2) plays at 16000 Hz mono;
    // raw 44100 Hz 16-bit stereo (header 0x3F) in 17640-byte buffers.
    struct Stream {
        uint8_t header;
        int32_t bytes;
    } streams[] = {{0xb2, 1280}, {0x3f, 17640}, {0x72, 640}};
    for (const Stream& st : streams) {
        SoundMix mix;
        LiveAudioStream s(nullptr, nullptr);
        s.output().setSoundService(&mix);
        LiveAudioMessage m;
        m.data = {st.header, 0, 0, 0, 0, 0, 0, 0, 0};
        s.pushMessage(m);
        EXPECT_EQ(StreamAudioQueue::bufferBytesFor(s.output().queueFormat()), st.bytes) << int(st.header);
        Rig r;
        ASSERT_TRUE(r.queue.open(s.output().queueFormat()));
        EXPECT_EQ(r.queue.bufferBytes(), st.bytes);
        r.queue.close();
    }
}

// Both buffers are filled before the device starts; then each plays in
// turn (40 ms of 16 kHz mono: 1280 bytes) and is filled again behind the
// other as it comes back.
TEST(StreamAudioQueue, EachBufferFilledOnceBeforeTheDeviceStartsThenInTurn) {
    Rig r;
    ASSERT_TRUE(r.queue.open(speech16k()));
    EXPECT_EQ(r.queue.fills(), 2);
    ASSERT_EQ(r.source.startedAtFill.size(), 2u);
    EXPECT_FALSE(r.source.startedAtFill[0]);
    EXPECT_FALSE(r.source.startedAtFill[1]);
    EXPECT_TRUE(r.device.started);
    r.to(40);
    EXPECT_EQ(r.queue.framesPlayed(), 640);
    EXPECT_EQ(r.queue.fills(), 3);
    r.to(120);
    EXPECT_EQ(r.queue.framesPlayed(), 1920);
    EXPECT_EQ(r.queue.fills(), 5);
    const std::vector<uint8_t> tape = r.device.copy();
    ASSERT_EQ(tape.size(), 3840u);
    // Fill n plays from byte 1280 (n - 1).
    for (size_t i = 0; i < tape.size(); ++i) ASSERT_EQ(tape[i], uint8_t(1 + i / 1280)) << i;
}

// A buffer filled short plays short: the next one follows it at once.
TEST(StreamAudioQueue, AShortBufferPlaysOnlyWhatItHolds) {
    Rig r;
    r.source.bytes = 320; // 10 ms
    ASSERT_TRUE(r.queue.open(speech16k()));
    r.to(30);
    const std::vector<uint8_t> tape = r.device.copy();
    ASSERT_EQ(tape.size(), 960u);
    for (size_t i = 0; i < tape.size(); ++i) ASSERT_EQ(tape[i], uint8_t(1 + i / 320)) << i;
    EXPECT_EQ(r.queue.fills(), 5);
}

// The stream's fill: while paused a whole buffer of silence; with nothing
// queued half a buffer of silence; else the packets that fit whole, each
// told played, and the one that does not fit waits for the next buffer.
TEST(StreamAudioQueue, TheStreamFillsSilenceWholePacketsOrHalfABuffer) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    std::vector<uint8_t> buf(17640, 0x55);
    // Paused: a whole buffer of silence.
    s.pushMessage(pcm(0x3f, 0, 10, 0)); // makes the format raw 44.1 kHz stereo
    s.output().pause();
    EXPECT_EQ(s.output().fillQueueBuffer(buf.data(), 17640), 17640);
    for (uint8_t b : buf) ASSERT_EQ(b, 0);
    s.output().resume();
    // 60 ms packets (2646 frames, 10584 bytes): one fits a 100 ms buffer.
    for (uint32_t ts = 60; ts <= 300; ts += 60) s.pushMessage(pcm(0x3f, ts, 2646, 3000));
    ASSERT_FALSE(s.prebuffering());
    const int32_t before = s.bufferedMs();
    std::fill(buf.begin(), buf.end(), uint8_t(0x55));
    const int32_t queued = int32_t(s.output().queuedPackets());
    ASSERT_GE(queued, 2);
    // (The 10-frame message lasts under a millisecond: no packet.) One
    // packet fits; the second would pass 17640 bytes and waits.
    const int32_t got = s.output().fillQueueBuffer(buf.data(), 17640);
    EXPECT_EQ(got, 10584);
    EXPECT_EQ(int32_t(s.output().queuedPackets()), queued - 1);
    EXPECT_LT(s.bufferedMs(), before);
    int16_t v;
    std::memcpy(&v, buf.data() + got - 2, 2);
    EXPECT_EQ(v, 3000);
    EXPECT_EQ(buf[size_t(got)], 0x55); // nothing written past it
    // Drained: half a buffer of silence.
    while (s.output().queuedPackets() > 0) s.output().fillQueueBuffer(buf.data(), 17640);
    std::fill(buf.begin(), buf.end(), uint8_t(0x55));
    EXPECT_EQ(s.output().fillQueueBuffer(buf.data(), 17640), 8820);
    for (size_t i = 0; i < 8820; ++i) ASSERT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[8820], 0x55);
}

// The stream's packets through its own queue: the device hears them in
// order, at the stream's rate, from the first buffer on.
TEST(StreamAudioQueue, AStreamPlaysThroughItsOwnQueue) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    for (uint32_t ts = 50; ts <= 400; ts += 50) s.pushMessage(pcm(0x3f, ts, 2205, int16_t(ts)));
    ASSERT_FALSE(s.prebuffering());
    SteppedSoundClock clock{0};
    TapeDevice device;
    StreamAudioQueue queue{s.output(), device, clock};
    ASSERT_TRUE(queue.open(s.output().queueFormat()));
    clock.set(400);
    queue.catchUp();
    const std::vector<uint8_t> tape = device.copy();
    ASSERT_EQ(tape.size(), 400u * 441 / 10 * 4);
    // Frame k (4 bytes) carries the message value of 50 ms block k / 2205.
    for (size_t k = 0; k < tape.size() / 4; k += 441) {
        int16_t l;
        std::memcpy(&l, &tape[k * 4], 2);
        ASSERT_EQ(l, int16_t(50 * (1 + k / 2205))) << k;
    }
    queue.close();
}

// The end of an interruption restarts a queue that runs (the session made
// active again); one that was stopped is left alone; a device that will
// not start again closes the queue.
TEST(StreamAudioQueue, InterruptionEndRestartsARunningQueueOrClosesIt) {
    Rig r;
    std::vector<bool> notices;
    r.queue.setRestartNotice([&](bool restarted) { notices.push_back(restarted); });
    ASSERT_TRUE(r.queue.open(speech16k()));
    r.to(40);
    EXPECT_EQ(r.queue.fills(), 3);
    AudioSession& session = AudioSession::shared();
    const int32_t reactivations = session.reactivations();
    r.device.halt = true;
    session.interrupt(1);
    EXPECT_TRUE(notices.empty());
    // Halted: the time passes in silence, nothing comes back.
    r.to(200);
    EXPECT_EQ(r.queue.fills(), 3);
    session.interrupt(0);
    EXPECT_EQ(session.reactivations(), reactivations + 1);
    EXPECT_EQ(r.queue.restarts(), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0]);
    EXPECT_FALSE(r.device.halt);
    r.to(280);
    EXPECT_GT(r.queue.fills(), 3);
    // Stopped: an interruption's end does nothing.
    r.queue.stop();
    const int starts = r.device.starts;
    session.interrupt(1);
    session.interrupt(0);
    EXPECT_EQ(r.device.starts, starts);
    EXPECT_EQ(r.queue.restarts(), 1);
    // Open again, and the device refuses to start after the interruption.
    ASSERT_TRUE(r.queue.open(speech16k()));
    r.device.failStart = true;
    session.interrupt(1);
    session.interrupt(0);
    EXPECT_FALSE(r.queue.isOpen());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_FALSE(notices[1]);
}

// A buffer that cannot be queued (nothing in it) stops the queue; a queue
// whose device cannot start is gone.
TEST(StreamAudioQueue, AnEmptyBufferStopsItAndAFailedStartLeavesNoQueue) {
    {
        Rig r;
        ASSERT_TRUE(r.queue.open(speech16k()));
        r.source.bytes = 0;
        r.to(200);
        // The first buffer came back and could not be queued again: the
        // second plays out and nothing more is filled.
        EXPECT_EQ(r.queue.fills(), 2);
        const std::vector<uint8_t> tape = r.device.copy();
        ASSERT_EQ(tape.size(), 2560u);
        EXPECT_EQ(tape[1280], 2);
    }
    {
        Rig r;
        r.device.failStart = true;
        EXPECT_FALSE(r.queue.open(speech16k()));
        EXPECT_FALSE(r.queue.isOpen());
    }
    {
        Rig r;
        StreamAudioQueue::Format bad = speech16k();
        bad.rate = 0;
        EXPECT_FALSE(r.queue.open(bad));
        bad = speech16k();
        bad.bits = 12;
        EXPECT_FALSE(r.queue.open(bad));
    }
}

namespace {

// A host whose one device is a tape, by a clock the test moves.
struct TapeHost : StreamSoundHost {
    SteppedSoundClock clock{0};
    std::shared_ptr<TapeDevice> device = std::make_shared<TapeDevice>();
    int32_t rate = 0, channels = 0, bits = 0, made = 0, released = 0;
    Device makeDevice(int32_t r, int32_t c, int32_t b) override {
        rate = r;
        channels = c;
        bits = b;
        ++made;
        return {device, &clock};
    }
    void releaseDevice(const std::shared_ptr<StreamSoundDevice>& d) override {
        if (d == device) ++released;
    }
};

} // namespace

// With a host, a stream's output opens a queue of its own on the host's
// device in the stream's format; its transform shapes what it plays, and
// its stop closes the queue and gives the device back.
TEST(StreamAudioQueue, WithAHostTheStreamPlaysOnAQueueOfItsOwn) {
    TapeHost host;
    setStreamSoundHost(&host);
    {
        LiveAudioStream s(nullptr, nullptr);
        coreplayer::SoundXform half;
        half.volume = 50;
        s.output().setTransform(half);
        for (uint32_t ts = 50; ts <= 400; ts += 50) s.pushMessage(pcm(0x3f, ts, 2205, 3000));
        ASSERT_FALSE(s.prebuffering());
        EXPECT_EQ(host.made, 1);
        EXPECT_EQ(host.rate, 44100);
        EXPECT_EQ(host.channels, 2);
        EXPECT_EQ(host.bits, 16);
        EXPECT_TRUE(s.output().isRunning());
        host.clock.set(300);
        // The device plays on the queue's thread: wait for its 300 ms.
        for (int i = 0; i < 2000 && host.device->copy().size() < 300u * 441 / 10 * 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<uint8_t> tape = host.device->copy();
        ASSERT_GE(tape.size(), 300u * 441 / 10 * 4);
        for (size_t k = 0; k < 300u * 441 / 10; k += 441) {
            int16_t l, r;
            std::memcpy(&l, &tape[k * 4], 2);
            std::memcpy(&r, &tape[k * 4 + 2], 2);
            ASSERT_EQ(l, 1500) << k;
            ASSERT_EQ(r, 1500) << k;
        }
        s.output().stop();
        EXPECT_EQ(host.released, 1);
        EXPECT_FALSE(s.output().isRunning());
    }
    setStreamSoundHost(nullptr);
}

// A buffer takes every packet that fits, ahead of its time: taking the last
// one is not running dry (the device still holds it and the buffer before),
// a buffer that finds nothing is, and the stream buffers again.
TEST(StreamAudioQueue, TheStreamRunsDryOnlyWhenABufferFindsNothing) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    for (uint32_t ts = 50; ts <= 400; ts += 50) s.pushMessage(pcm(0x3f, ts, 2205, 2000));
    ASSERT_FALSE(s.prebuffering());
    std::vector<uint8_t> buf(17640, 0x55);
    while (s.output().queuedPackets() > 0) {
        EXPECT_GT(s.output().fillQueueBuffer(buf.data(), 17640), 8820); // packets, not silence
        EXPECT_FALSE(s.prebuffering()) << s.output().queuedPackets() << " packets left";
    }
    EXPECT_EQ(s.bufferedMs(), 0);
    EXPECT_EQ(s.output().fillQueueBuffer(buf.data(), 17640), 8820);
    EXPECT_TRUE(s.prebuffering());
}

// On a host's queue the stream starts once the play list holds the
// estimate: the queue opens with the next message (its start), the two
// buffers taking what the list held and that message's packet waiting on
// the list. Fed as a decode thread feeds it, each packet as the device
// reaches the time it came in, every refill finds what came while a buffer
// played and the device hears no silence after the first packet (opened
// at the resume, the open took the whole list and the refill that came as
// a packet came found nothing). Speech plays on a queue of its own too.
TEST(StreamAudioQueue, OnAHostsQueueTheStreamPlaysWithoutGaps) {
    TapeHost host;
    setStreamSoundHost(&host);
    {
        LiveAudioStream s(nullptr, nullptr);
        const int32_t estimate = s.estimator().estimate();
        ASSERT_GT(estimate, 0);
        uint32_t ts = 0;
        int32_t bufferedAtOpen = 0;
        while (host.made == 0 && ts < 2000) {
            ts += 50;
            bufferedAtOpen = s.bufferedMs() + 50;
            s.pushMessage(pcm(0x3f, ts, 2205, int16_t(ts)));
        }
        ASSERT_EQ(host.made, 1);
        // Resumed with the packet that reached the estimate, opened with
        // the one after it.
        EXPECT_GE(bufferedAtOpen, estimate + 50);
        EXPECT_LT(bufferedAtOpen, estimate + 100);
        // The open's two buffers hold what the list held: the last packet waits.
        EXPECT_EQ(s.bufferedMs(), 50);
        // 2 s more at the pace the device plays: each 50 ms packet once the
        // device has played up to the time it came in.
        const uint32_t first = ts;
        for (int step = 1; step <= 40; ++step) {
            host.clock.set(50.0 * step);
            for (int i = 0; i < 200 && host.device->copy().size() < size_t(step) * 2205 * 4; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ts += 50;
            s.pushMessage(pcm(0x3f, ts, 2205, int16_t(ts)));
        }
        const size_t want = size_t(2000) * 441 / 10 * 4;
        for (int i = 0; i < 4000 && host.device->copy().size() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<uint8_t> tape = host.device->copy();
        ASSERT_GE(tape.size(), want);
        // Each frame carries its packet's value: 50, 100 ... in order, none 0.
        int16_t last = 0;
        for (size_t k = 0; k < want / 4; ++k) {
            int16_t l;
            std::memcpy(&l, &tape[k * 4], 2);
            ASSERT_NE(l, 0) << "silence at frame " << k;
            ASSERT_GE(l, last) << k;
            last = l;
        }
        EXPECT_GT(uint32_t(last), first);
        EXPECT_FALSE(s.prebuffering());
        s.output().stop();
    }
    {
        SoundMix mix;
        LiveAudioStream s(nullptr, nullptr);
        s.output().setSoundService(&mix);
        for (uint32_t ts = 20; ts <= 400; ts += 20) {
            LiveAudioMessage m;
            m.timestamp = ts;
            m.data.assign(161, uint8_t(0x10));
            m.data[0] = 0x82; // mu-law, 8 kHz mono
            s.pushMessage(std::move(m));
        }
        EXPECT_TRUE(s.output().onHostQueue());
        EXPECT_EQ(host.made, 2);
        s.output().stop();
    }
    setStreamSoundHost(nullptr);
}

// Messages longer than a queue buffer (400 ms of 11025 Hz mono against
// 100 ms buffers) still play: each buffer takes what fits of the packet at
// its head, the rest waits for the next buffer, in order and without
// silence between; and though the stream is behind its estimate, packets
// too long for the mono time-scaler are not lost to it.
TEST(StreamAudioQueue, APacketLongerThanABufferPlaysAcrossBuffers) {
    TapeHost host;
    setStreamSoundHost(&host);
    {
        LiveAudioStream s(nullptr, nullptr);
        uint32_t ts = 0;
        for (int k = 1; k <= 4; ++k) s.pushMessage(pcm(0x36, ts += 400, 4410, int16_t(1000 * k)));
        // Every message is kept whole: 4410 frames is more than the mono
        // time-scaler takes, so the packets play as decoded.
        EXPECT_EQ(s.output().queuedPackets(), 4u);
        EXPECT_EQ(s.bufferedMs(), 1600);
        ASSERT_EQ(host.made, 1);
        EXPECT_EQ(host.rate, 11025);
        host.clock.set(1600);
        // 1.6 s of 11025 Hz stereo.
        const size_t want = size_t(4 * 4410) * 4;
        for (int i = 0; i < 4000 && host.device->copy().size() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<uint8_t> tape = host.device->copy();
        ASSERT_GE(tape.size(), want);
        for (size_t f = 0; f < want / 4; ++f) {
            int16_t l, r;
            std::memcpy(&l, &tape[f * 4], 2);
            std::memcpy(&r, &tape[f * 4 + 2], 2);
            ASSERT_EQ(l, int16_t(1000 * (f / 4410 + 1))) << "frame " << f;
            ASSERT_EQ(r, l) << "frame " << f;
        }
        s.output().stop();
    }
    setStreamSoundHost(nullptr);
}

// On a host's queue every stream but speech plays as 16-bit stereo, so the
// stream's transform reaches 8-bit sound too: 8-bit mono and stereo at half
// volume, a sample 192 (16384 as 16-bit) heard as 8192 on both sides.
TEST(StreamAudioQueue, EightBitSoundOnAQueueTakesItsTransform) {
    for (const int header : {0x34, 0x35}) {
        TapeHost host;
        setStreamSoundHost(&host);
        {
            LiveAudioStream s(nullptr, nullptr);
            coreplayer::SoundXform half;
            half.volume = 50;
            s.output().setTransform(half);
            const int channels = (header & 1) ? 2 : 1;
            for (uint32_t ts = 50; ts <= 500; ts += 50) {
                LiveAudioMessage m;
                m.timestamp = ts;
                m.data.assign(1 + 551 * size_t(channels), uint8_t(192));
                m.data[0] = uint8_t(header);
                s.pushMessage(std::move(m));
            }
            ASSERT_EQ(host.made, 1) << header;
            EXPECT_EQ(host.channels, 2) << header;
            EXPECT_EQ(host.bits, 16) << header;
            host.clock.set(200);
            for (int i = 0; i < 2000 && host.device->copy().size() < 2205u * 4; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const std::vector<uint8_t> tape = host.device->copy();
            ASSERT_GE(tape.size(), 2205u * 4) << header;
            for (size_t k = 0; k < 2205; k += 105) {
                int16_t l, r;
                std::memcpy(&l, &tape[k * 4], 2);
                std::memcpy(&r, &tape[k * 4 + 2], 2);
                ASSERT_EQ(l, 8192) << header << " frame " << k;
                ASSERT_EQ(r, 8192) << header << " frame " << k;
            }
            s.output().stop();
        }
        setStreamSoundHost(nullptr);
    }
}

// A stream whose messages stop as it reaches its estimate (a sender that
// stopped without an empty message) still plays what it holds: its queue,
// waiting for the next message, opens once the host's time has moved two
// messages on from when the host first found it waiting, not before.
TEST(StreamAudioQueue, AQueueWaitingForTheNextMessageOpensWhenNoneComes) {
    TapeHost host;
    setStreamSoundHost(&host);
    {
        LiveAudioStream s(nullptr, nullptr);
        uint32_t ts = 0;
        while (s.prebuffering() && ts < 2000) {
            ts += 50;
            s.pushMessage(pcm(0x3f, ts, 2205, 1234));
        }
        ASSERT_FALSE(s.prebuffering());
        const int32_t held = s.bufferedMs();
        ASSERT_GT(held, 0);
        // Host times at which it looks: waiting from 1000, two 50 ms
        // messages' time is 100 ms.
        const struct {
            double at;
            int32_t made;
        } looks[] = {{1000, 0}, {1060, 0}, {1099, 0}, {1100, 1}, {1500, 1}};
        for (const auto& l : looks) {
            SpeakerManager::instance().openLateOutputs(l.at);
            EXPECT_EQ(host.made, l.made) << "at " << l.at;
        }
        ASSERT_TRUE(s.output().isRunning());
        host.clock.set(double(held));
        const size_t want = size_t(held) * 441 / 10 * 4;
        for (int i = 0; i < 2000 && host.device->copy().size() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::vector<uint8_t> tape = host.device->copy();
        ASSERT_GE(tape.size(), want);
        for (size_t k = 0; k < want / 4; k += 441) {
            int16_t l;
            std::memcpy(&l, &tape[k * 4], 2);
            ASSERT_EQ(l, 1234) << "frame " << k;
        }
        s.output().stop();
    }
    {
        // The next message opens it as before; a later look opens nothing more.
        LiveAudioStream s(nullptr, nullptr);
        uint32_t ts = 0;
        while (s.prebuffering() && ts < 2000) s.pushMessage(pcm(0x3f, ts += 50, 2205, 1234));
        SpeakerManager::instance().openLateOutputs(2000);
        s.pushMessage(pcm(0x3f, ts += 50, 2205, 1234));
        EXPECT_EQ(host.made, 2);
        SpeakerManager::instance().openLateOutputs(3000);
        EXPECT_EQ(host.made, 2);
        s.output().stop();
    }
    setStreamSoundHost(nullptr);
}

// Filled at their start (speech): each buffer is filled when the device
// reaches the frame it starts at, and the last queued one is offered more
// at the end of what it holds; every fill and extension supplies frames
// that start playing at the clock time it was called, in order.
TEST(StreamAudioQueue, FilledAtTheirStartEachFetchSuppliesTheFramesDueThen) {
    struct TimedSource : StreamAudioQueue::Source {
        SteppedSoundClock* clock = nullptr;
        std::mutex lock;
        uint8_t next = 1;
        int32_t extended = 0;
        std::vector<std::pair<double, uint8_t>> calls; // clock time, value
        int32_t put(uint8_t* data, int32_t n) {
            calls.push_back({clock->nowMs(), next});
            std::memset(data, next++, size_t(n));
            return n;
        }
        int32_t fillQueueBuffer(uint8_t* data, int32_t) override {
            std::lock_guard<std::mutex> g(lock);
            extended = 0;
            return put(data, 320); // 10 ms
        }
        int32_t extendQueueBuffer(uint8_t* data, int32_t room) override {
            std::lock_guard<std::mutex> g(lock);
            if (extended++ > 0 || room < 320) return 0;
            return put(data, 320);
        }
    };
    SteppedSoundClock clock{0};
    TapeDevice device;
    TimedSource source;
    source.clock = &clock;
    StreamAudioQueue queue{source, device, clock};
    queue.setFillAtStart(true);
    ASSERT_TRUE(queue.open(speech16k()));
    for (int ms = 1; ms <= 200; ++ms) {
        clock.set(ms);
        queue.catchUp();
    }
    queue.close();
    const std::vector<uint8_t> tape = device.copy();
    ASSERT_GE(tape.size(), 6400u);
    std::lock_guard<std::mutex> g(source.lock);
    ASSERT_GE(source.calls.size(), 15u);
    // The open fills both buffers; after that each call is at its frames' time.
    for (size_t i = 2; i < source.calls.size(); ++i) {
        const size_t at = size_t(source.calls[i].first * 32); // bytes played by then
        if (at >= tape.size()) break;
        EXPECT_EQ(tape[at], source.calls[i].second) << "call " << i << " at " << source.calls[i].first << " ms";
        EXPECT_NE(tape[at - 1], source.calls[i].second) << i;
    }
    // Every value played 10 ms, in order.
    for (size_t i = 0; i < 6400; ++i) ASSERT_EQ(tape[i], uint8_t(1 + i / 320)) << i;
}
