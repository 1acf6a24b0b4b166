// The live audio player: prebuffering, catching up (dropped messages,
// shortened packets), speech through the jitter buffer with concealment,
// codec changes, and its output played by the mixer.
#include <gtest/gtest.h>
#include <speex/speex.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "AudioReference.h"
#include "LiveMessages.h"
#include "media/codecs/G711Concealer.h"
#include "media/codecs/LiveAudioStream.h"
#include "media/codecs/SoundMix.h"

using namespace qelmedia;

namespace {

constexpr int kPcmStereo = 0x0b; // raw, 22050 Hz, 16-bit, stereo
constexpr int kPcmMono = 0x0a;

LiveAudioMessage bytes(int header, uint32_t ts, size_t payload, uint8_t fill = 0) {
    LiveAudioMessage m;
    m.timestamp = ts;
    m.data.assign(1 + payload, fill);
    m.data[0] = uint8_t(header);
    return m;
}

// Every slot of the estimator holds a spread of `spread` ms: it proposes that.
void settle(AudioDelayEstimator& e, int32_t spread) {
    for (int k = 0; k < AudioDelayEstimator::kSlots; ++k) {
        e.addMessageAt(0, 0, 0);
        e.addMessageAt(spread, 0, 10001);
    }
}

// Speex wide-band packets of a 440 Hz tone, one 20 ms frame each.
std::vector<std::vector<uint8_t>> speexTone(int count) {
    void* enc = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<std::vector<uint8_t>> out;
    int64_t n = 0;
    for (int i = 0; i < count; ++i) {
        int16_t frame[320];
        for (int16_t& s : frame) s = int16_t(8000 * std::sin(2 * M_PI * 440 * double(n++) / 16000));
        speex_bits_reset(&bits);
        speex_encode_int(enc, frame, &bits);
        std::vector<uint8_t> p(size_t(speex_bits_nbytes(&bits)));
        p.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(p.data()), int(p.size()))));
        out.push_back(std::move(p));
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
    return out;
}

LiveAudioMessage speex(uint32_t ts, const std::vector<uint8_t>& packet) {
    LiveAudioMessage m;
    m.timestamp = ts;
    m.data.push_back(0xb2);
    m.data.insert(m.data.end(), packet.begin(), packet.end());
    return m;
}

int64_t peak(const std::vector<int16_t>& v) {
    int64_t p = 0;
    for (int16_t s : v) p = std::max<int64_t>(p, std::abs(int(s)));
    return p;
}

std::vector<int16_t> render(SoundMix& mix, int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    mix.render(out.data(), frames);
    return out;
}

} // namespace

TEST(LiveAudioStreamTest, FarBehindDropsMessagesUntilTheBudgetIsSpent) {
    SoundMix mix; // never rendered: nothing plays
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    EXPECT_EQ(s.estimator().estimate(), 120);
    uint32_t ts = 0;
    while (s.bufferedMs() < s.estimator().maximum()) {
        ASSERT_GT(s.pushMessage(pcm(kPcmStereo, ts, 2205)), 0);
        ts += 100;
        ASSERT_LT(ts, 100000u);
    }
    const int32_t buffered = s.bufferedMs();
    // The next message sets the budget to maximum - estimate and is the
    // first one dropped; 100 ms messages then go until it is spent.
    int dropped = 0;
    for (;; ++dropped, ts += 100) {
        EXPECT_EQ(s.pushMessage(pcm(kPcmStereo, ts, 2205)), 0);
        if (dropped == 0) {
            EXPECT_EQ(s.dropBudget(), 3000 - 120 - 100);
        }
        if (s.dropBudget() <= 0) break;
    }
    EXPECT_EQ(dropped + 1, 29);
    EXPECT_EQ(s.bufferedMs(), buffered);
    // Still that far behind: the next one starts a new budget.
    EXPECT_EQ(s.pushMessage(pcm(kPcmStereo, ts + 100, 2205)), 0);
    EXPECT_EQ(s.dropBudget(), 2880 - 100);
    // An empty message clears the budget.
    s.pushMessage(LiveAudioMessage());
    EXPECT_EQ(s.dropBudget(), 0);
}

TEST(LiveAudioStreamTest, BehindScheduleShortensPacketsByTheDivisorOfTheLag) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    settle(s.estimator(), 500);
    ASSERT_EQ(s.estimator().estimate(), 500);
    // Stereo streams drop every n-th frame: 2205 frames keep 2205 - ceil(2205 / n).
    auto expected = [](int32_t buffered) {
        const int n = buffered <= 600 ? 0 : buffered > 1700 ? 16 : buffered > 1100 ? 32 : buffered > 800 ? 64 : 128;
        const int32_t kept = n ? 2205 - (2205 + n - 1) / n : 2205;
        return kept * 1000 / 22050;
    };
    bool sawNone = false, saw64 = false, saw16 = false;
    uint32_t ts = 0;
    while (s.bufferedMs() < 2500) {
        const int32_t before = s.bufferedMs();
        const int32_t got = s.pushMessage(pcm(kPcmStereo, ts, 2205));
        EXPECT_EQ(got, expected(before)) << "buffered " << before;
        sawNone |= before > 500 && before <= 600;
        saw64 |= before > 800 && before <= 1100;
        saw16 |= before > 1700;
        ts += 100;
    }
    EXPECT_TRUE(sawNone && saw64 && saw16);
}

TEST(LiveAudioStreamTest, EmptyMessageWhilePrebufferingStartsPlayback) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    // 50 ms is short of the 120 ms the estimator wants: the output waits.
    s.pushMessage(pcm(kPcmStereo, 0, 1102, 4000));
    EXPECT_TRUE(s.prebuffering());
    EXPECT_TRUE(s.output().isPaused());
    EXPECT_EQ(peak(render(mix, 4096)), 0);
    EXPECT_FALSE(s.isIdle());
    s.pushMessage(LiveAudioMessage());
    EXPECT_FALSE(s.prebuffering());
    EXPECT_FALSE(s.output().isPaused());
    EXPECT_TRUE(s.isIdle());
    const std::vector<int16_t> out = render(mix, 8192);
    // Its level in the middle (the resampler's filter rings at the edges).
    size_t from = out.size(), to = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs(int(out[i])) > 2000) {
            from = std::min(from, i);
            to = i;
        }
    ASSERT_GT(to, from + 2000);
    EXPECT_NEAR(out[(from + to) / 2], 4000, 8);
    // It played out: the buffer is empty and the stream waits again.
    EXPECT_EQ(s.bufferedMs(), 0);
    EXPECT_TRUE(s.prebuffering());
}

TEST(LiveAudioStreamTest, PlaysThroughTheMixerAndKeepsItsClock) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    int64_t clock = 0;
    s.setClock([](void* c) { return *static_cast<int64_t*>(c); }, &clock);
    // Mono 22050 Hz: each output frame repeats a source frame twice over.
    for (uint32_t ts = 0; ts < 500; ts += 100) s.pushMessage(pcm(kPcmMono, ts, 2205, 1234));
    EXPECT_FALSE(s.prebuffering());
    const std::vector<int16_t> out = render(mix, 4410);
    EXPECT_EQ(out[2000], 1234);
    EXPECT_EQ(out[2001], 1234);
    EXPECT_TRUE(s.isPlaying());
    clock = 40;
    const int64_t t = s.timeMs();
    // The packet that started last ends at 100 or 200 ms; 40 ms have passed since.
    EXPECT_TRUE(t == 140 || t == 240) << t;
    // Played out: the clock stands at the end of the last packet, also once
    // new sound is buffered and before it starts.
    render(mix, 44100);
    EXPECT_FALSE(s.isPlaying());
    const int64_t ended = s.timeMs();
    EXPECT_GE(ended, 490);
    EXPECT_LE(ended, 500);
    clock = 5000;
    s.pushMessage(pcm(kPcmMono, 500, 2205, 1234));
    s.pushMessage(pcm(kPcmMono, 600, 2205, 1234));
    EXPECT_FALSE(s.prebuffering());
    EXPECT_EQ(s.timeMs(), ended);
    render(mix, 4410);
    clock = 5100;
    EXPECT_GT(s.timeMs(), 600);
    EXPECT_LE(s.timeMs(), 800);
}

TEST(LiveAudioStreamTest, TheClockDoesNotFallBackWhenTheNextPacketStartsLate) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    int64_t clock = 0;
    s.setClock([](void* c) { return *static_cast<int64_t*>(c); }, &clock);
    s.pushMessage(pcm(kPcmMono, 0, 2205));
    s.pushMessage(pcm(kPcmMono, 100, 2205));
    // The first packet (to 100 ms) starts; 150 ms later the clock has run
    // past the second packet's end, which only starts now.
    render(mix, 2000);
    clock = 150;
    EXPECT_EQ(s.timeMs(), 250);
    render(mix, 4410);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.timeMs(), 250);
    // Sound from earlier on (a new play of the stream) takes its own time.
    s.pushMessage(pcm(kPcmMono, 0, 2205));
    s.pushMessage(pcm(kPcmMono, 100, 2205));
    render(mix, 2000);
    EXPECT_EQ(s.timeMs(), 100);
}

TEST(LiveAudioStreamTest, LostSpeechIsConcealedFiveTimesThenSilent) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    const auto packets = speexTone(60);
    // Messages arrive at their pace (the jitter buffer settles its delay
    // over the first ones); 30, 31 and 32 are lost.
    int32_t settled = 0, recovered = 0;
    for (int i = 0; i < 60; ++i) {
        if (i < 30 || i > 32) s.pushMessage(speex(uint32_t(i) * 20, packets[size_t(i)]));
        const std::vector<int16_t> out = render(mix, 882);
        if (i == 25) settled = s.concealedBlocks();
        if (i == 45) recovered = s.concealedBlocks();
        // The tone plays on through the loss.
        if (i >= 28 && i <= 40) EXPECT_GT(peak(out), 1000) << i;
    }
    EXPECT_EQ(recovered - settled, 3);
    // The stream stops: five more concealments, then silence.
    render(mix, 44100);
    EXPECT_EQ(s.concealedBlocks() - recovered, 5);
    EXPECT_EQ(peak(render(mix, 4410)), 0);
}

TEST(LiveAudioStreamTest, CodecChangesResetTheStreamAndRemakeTheJitterBuffer) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    const auto packets = speexTone(1);
    EXPECT_EQ(s.jitterBuffersMade(), 1);
    s.pushMessage(speex(0, packets[0]));
    EXPECT_TRUE(s.isSpeechCodec());
    EXPECT_EQ(s.sampleRate(), 16000);
    EXPECT_EQ(s.jitterBuffersMade(), 1);
    // Speex to G.711 and back: a new jitter buffer each time.
    s.pushMessage(bytes(0x72, 20, 160, 0xd5));
    EXPECT_EQ(s.jitterBuffersMade(), 2);
    EXPECT_EQ(s.jitterStep(), 10);
    EXPECT_EQ(s.sampleRate(), 8000);
    s.pushMessage(speex(40, packets[0]));
    EXPECT_EQ(s.jitterBuffersMade(), 3);
    EXPECT_EQ(s.jitterStep(), 10);
    // MP3 (silent frames) and then Nellymoser: the stream is reset but kept
    // and the new codec plays.
    std::vector<uint8_t> mp3 = {0xff, 0xfb, 0x90, 0x44};
    mp3.resize(417, 0);
    LiveAudioMessage m;
    m.data.push_back(0x2f);
    for (int k = 0; k < 3; ++k) m.data.insert(m.data.end(), mp3.begin(), mp3.end());
    for (uint32_t ts = 60; ts < 600; ts += 78) {
        m.timestamp = ts;
        s.pushMessage(m);
    }
    EXPECT_FALSE(s.isSpeechCodec());
    EXPECT_GT(s.bufferedMs(), 0);
    EXPECT_EQ(s.jitterBuffersMade(), 3);
    EXPECT_EQ(s.pushMessage(bytes(0x52, 700, 64 * 4)), 128);
    EXPECT_EQ(s.bufferedMs(), 128);
    EXPECT_EQ(s.jitterBuffersMade(), 3);
    // A 5-byte message of another header (0x0B, 0x0F) changes nothing.
    EXPECT_EQ(s.pushMessage(bytes(0x0b, 800, 4)), 0);
    EXPECT_EQ(s.bufferedMs(), 128);
}

TEST(LiveAudioStreamTest, SpeakersAreIdleUntilAStreamGetsSound) {
    SoundMix mix;
    auto s = std::make_unique<LiveAudioStream>(nullptr, nullptr);
    s->output().setSoundService(&mix);
    EXPECT_TRUE(SpeakerManager::instance().areAllIdle());
    s->pushMessage(pcm(kPcmMono, 0, 2205));
    EXPECT_FALSE(SpeakerManager::instance().areAllIdle());
    s->pushMessage(LiveAudioMessage());
    EXPECT_TRUE(SpeakerManager::instance().areAllIdle());
    s->pushMessage(pcm(kPcmMono, 100, 2205));
    s.reset();
    EXPECT_TRUE(SpeakerManager::instance().areAllIdle());
}

TEST(LiveAudioStreamTest, TranscodedSpeechIsPcmAtItsPlayingRate) {
    SpeechTranscoder t;
    bool changed = false;
    LiveAudioMessage g711 = bytes(0x72, 5, 160, 0xd5);
    const LiveAudioMessage out = t.transcode(g711, changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(out.data.size(), 1 + 220u * 2);
    EXPECT_EQ(out.data[0], 0x06);
    EXPECT_EQ(out.timestamp, 5u);
    int16_t last;
    std::memcpy(&last, &out.data[out.data.size() - 2], 2);
    EXPECT_EQ(last, alawToLinear(0xd5));
    // Other codecs pass as they are.
    const LiveAudioMessage raw = t.transcode(pcm(kPcmMono, 0, 10), changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(raw.data.size(), 21u);
    // Played without native speech, Speex becomes 22050 Hz PCM.
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    s.setNativeSpeech(false);
    s.pushMessage(speex(0, speexTone(1)[0]));
    EXPECT_FALSE(s.isSpeechCodec());
    EXPECT_EQ(s.format(), 0x0a);
}

TEST(LiveAudioStreamTest, ResampleLinearStretchesFromTheEnd) {
    struct Case {
        std::vector<int16_t> in;
        int32_t out;
        std::vector<int16_t> want;
    };
    const Case cases[] = {
        {{0, 100}, 3, {0, 67, 100}},
        {{0, 100, 200, 300}, 8, {0, 50, 100, 150, 200, 250, 300, 300}},
        {{7}, 4, {7, 7, 7, 7}},
        {{10, 20, 30}, 3, {10, 20, 30}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> v = c.in;
        v.resize(size_t(std::max<int32_t>(c.out, int32_t(c.in.size()))));
        resampleLinear(v.data(), int32_t(c.in.size()), c.out);
        v.resize(size_t(c.out));
        EXPECT_EQ(v, c.want);
    }
}

TEST(LiveAudioStreamTest, GarbageOfEveryCodecPlaysWithoutHarm) {
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    uint32_t ts = 0;
    for (int round = 0; round < 400; ++round) {
        // Headers of every codec, runs of one codec, sizes up to 100000.
        const int header = round % 7 == 0 ? int(next() >> 24) : int((round / 20 * 37) & 0xff);
        const size_t size = round % 50 == 0 ? 100000 : next() % 3000;
        LiveAudioMessage m = bytes(header, ts, size);
        for (size_t i = 1; i < m.data.size(); ++i) m.data[i] = uint8_t(next() >> 24);
        s.pushMessage(std::move(m));
        ts += next() % 200;
        if (round % 3 == 0) render(mix, 1024);
    }
    render(mix, 44100);
    EXPECT_LE(s.bufferedMs(), 20000);
    s.reset(true);
    EXPECT_EQ(s.bufferedMs(), 0);
}

// A second of 8 kHz mu-law, all of it in before playback starts, played
// through the mixer beside ffmpeg's resampling of the same sound to 44100
// Hz: every message plays (none is stepped over), both tones at ffmpeg's
// level, and a 3 kHz tone leaves no image at 5 kHz (what interpolating
// between samples would leave).
TEST(LiveAudioStreamTest, SpeechPlaysWholeAndResamplesLikeFfmpeg) {
    if (!audioref::haveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    const int32_t frames = 8000; // in messages of 160 samples (20 ms)
    std::vector<uint8_t> law;
    for (int32_t i = 0; i < frames; ++i) {
        const double t = i / 8000.0;
        law.push_back(linearToMulaw(int16_t(std::lrint(5000 * std::sin(2 * M_PI * 440 * t) + 5000 * std::sin(2 * M_PI * 3000 * t)))));
    }
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    for (int32_t at = 0; at < frames; at += 160) {
        LiveAudioMessage m;
        m.data = {0x82};
        m.data.insert(m.data.end(), law.begin() + at, law.begin() + at + 160);
        m.timestamp = uint32_t(at / 8);
        s.pushMessage(std::move(m), true);
    }
    const std::vector<int16_t> stereo = render(mix, 44100 * 2);
    size_t first = 0, last = 0;
    for (size_t i = 0; i < stereo.size() / 2; ++i)
        if (std::abs(int(stereo[i * 2])) > 1000) {
            if (!first) first = i;
            last = i;
        }
    // The whole second, then the blocks that conceal what is missing.
    EXPECT_GE(last - first, 44000u);
    EXPECT_LE(last - first, 44100u + 5 * 441u);
    // Its middle.
    std::vector<int16_t> got;
    for (size_t i = first + 4410; i < first + 44100 - 4410; ++i) got.push_back(stereo[i * 2]);

    const std::string dir = audioref::scratchDir();
    const std::string in = dir + "/law.raw", out = dir + "/law44.raw";
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(law.data()), long(law.size()));
    ASSERT_TRUE(audioref::ffmpeg("-f mulaw -ar 8000 -ac 1 -i " + in + " -ar 44100 -f s16le " + out));
    std::vector<int16_t> ref = audioref::readS16(out);
    ASSERT_GE(ref.size(), size_t(44100));
    ref = std::vector<int16_t>(ref.begin() + 4410, ref.begin() + 44100 - 4410);
    for (double hz : {440.0, 3000.0}) EXPECT_NEAR(audioref::toneAmplitude(got, hz), audioref::toneAmplitude(ref, hz), audioref::toneAmplitude(ref, hz) * 0.03) << hz;
    EXPECT_LT(audioref::toneAmplitude(got, 5000), audioref::toneAmplitude(got, 3000) / 300) << "an image of the 3 kHz tone";
}

// A talk spurt whose first packets come late (later than the delay the
// stream started with): the jitter buffer would wait longer to take such
// lateness, but its delay moves only while the speech
// is quiet (its decoder's activity below 30). It stays through the spurt,
// grows in the quiet stretch after it, and stays through the next spurt.
TEST(LiveAudioStreamTest, TheJitterDelayMovesOnlyWhileTheSpeechIsQuiet) {
    void* enc = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    SpeexBits bits;
    speex_bits_init(&bits);
    int64_t n = 0;
    uint32_t seed = 1;
    // Talk: a voice-like sound growing louder through the spurt (its
    // decoder stays active); quiet: a faint hiss.
    auto packet = [&](int talkFrame) {
        int16_t frame[320];
        for (int16_t& v : frame) {
            const double t = double(n++) / 16000;
            seed = seed * 1103515245u + 12345u;
            const double hiss = double((seed >> 16) & 0xff) - 128;
            const double amplitude = 1000 * std::pow(12.0, talkFrame / 120.0);
            const double voice = amplitude * (std::sin(2 * M_PI * 220 * t) + 0.5 * std::sin(2 * M_PI * 660 * t)) / 1.5;
            v = int16_t(talkFrame >= 0 ? voice + hiss : hiss / 32);
        }
        speex_bits_reset(&bits);
        speex_encode_int(enc, frame, &bits);
        std::vector<uint8_t> p(size_t(speex_bits_nbytes(&bits)));
        p.resize(size_t(speex_bits_write(&bits, reinterpret_cast<char*>(p.data()), int(p.size()))));
        return p;
    };
    SoundMix mix;
    LiveAudioStream s(nullptr, nullptr);
    s.output().setSoundService(&mix);
    // The clock stands: the stream's time is that of the packet that
    // played last, and the delay what arrived beyond it.
    s.setClock([](void*) { return int64_t(0); }, nullptr);
    uint32_t ts = 0;
    std::vector<LiveAudioMessage> held;
    // 20 ms packets, one each 20 ms of play; `late` of them are held back
    // and arrive with the one after them.
    auto play = [&](int count, bool talk, int late = 0) {
        for (int i = 0; i < count; ++i, ts += 20) {
            held.push_back(speex(ts, packet(talk ? i : -1)));
            if (i >= late) {
                for (LiveAudioMessage& m : held) s.pushMessage(std::move(m), true);
                held.clear();
            }
            render(mix, 882);
        }
        return int64_t(ts) - s.timeMs();
    };
    const int64_t lead = play(10, false);
    const int64_t late = play(20, true, 10);
    const int64_t spurt = play(40, true);
    const int64_t quiet = play(60, false);
    const int64_t nextSpurt = play(40, true);
    std::printf("delay after the lead-in %lld, the late packets %lld, the spurt %lld, the quiet %lld, the next spurt %lld ms\n",
                (long long)lead, (long long)late, (long long)spurt, (long long)quiet, (long long)nextSpurt);
    // Talking, the delay does not grow (no stretch is added or skipped
    // in the speech); quiet, it grows to take the late packets' lateness;
    // talking again, it stays. (What is measured moves by up to one packet
    // with the mix's pace.)
    EXPECT_LE(late, lead);
    EXPECT_NEAR(spurt, late, 20);
    EXPECT_GE(quiet, spurt + 60);
    EXPECT_NEAR(nextSpurt, quiet, 20);
    speex_bits_destroy(&bits);
    speex_encoder_destroy(enc);
}
