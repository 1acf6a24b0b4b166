// The mixer: conversion to the output format, transforms, loops and their
// completion, saturation and the channel limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "media/codecs/AudioSession.h"
#include "media/codecs/SoundMix.h"
#include "player/movie/CharacterDef.h"

using namespace qelmedia;

namespace {

struct Completions : coreplayer::ScriptSoundListener {
    int count = 0;
    void soundComplete() override { ++count; }
};

coreplayer::ScriptSoundPlay rawSound(int32_t format, const std::vector<uint8_t>& data, int32_t frames) {
    coreplayer::ScriptSoundPlay p;
    p.format = format;
    p.data = data.data();
    p.length = int32_t(data.size());
    p.sampleCount = frames;
    return p;
}

std::vector<int16_t> mix(SoundMix& m, int32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    m.render(out.data(), frames);
    return out;
}

} // namespace

TEST(SoundMixTest, NarrowEightBitMonoIsDoubledTwiceAndWidened) {
    SoundMix m;
    std::vector<uint8_t> data(300, 255);
    ASSERT_GT(m.playScriptSound(rawSound(kCodecRawLittle | (1 << 2), data, 300), nullptr), 0);
    const std::vector<int16_t> out = mix(m, 4096);
    EXPECT_EQ(out[0], 32512);
    EXPECT_EQ(out[1], 32512);
    EXPECT_EQ(out[2 * 1199], 32512);
    // Past the end: the interpolation towards silence, then silence.
    EXPECT_EQ(out[2 * 1200], (223 - 128) * 256);
    EXPECT_EQ(out[2 * 1201 + 1], (191 - 128) * 256);
    EXPECT_EQ(out[2 * 1203], 0);
    EXPECT_EQ(out[2 * 1300], 0);
    EXPECT_EQ(out[2 * 4000], 0);
    EXPECT_EQ(m.liveChannels(), 0);
}

TEST(SoundMixTest, FullScaleChannelsSaturate) {
    SoundMix m;
    std::vector<int16_t> hi(2048 * 2, 30000), lo(2048 * 2, -30000);
    std::vector<uint8_t> a(reinterpret_cast<uint8_t*>(hi.data()), reinterpret_cast<uint8_t*>(hi.data() + hi.size()));
    std::vector<uint8_t> b(reinterpret_cast<uint8_t*>(lo.data()), reinterpret_cast<uint8_t*>(lo.data() + lo.size()));
    for (int n : {2, 3}) {
        SoundMix up, down;
        for (int i = 0; i < n; ++i) {
            ASSERT_GT(up.playScriptSound(rawSound(0x3F, a, 2048), nullptr), 0);
            ASSERT_GT(down.playScriptSound(rawSound(0x3F, b, 2048), nullptr), 0);
        }
        const std::vector<int16_t> x = mix(up, 1024), y = mix(down, 1024);
        EXPECT_EQ(x[100], 32767) << n;
        EXPECT_EQ(y[100], -32768) << n;
    }
}

TEST(SoundMixTest, TransformLoopsAndCompletion) {
    std::vector<int16_t> saw;
    for (int i = 0; i < 1500; ++i) {
        saw.push_back(int16_t(i * 20 - 15000));
        saw.push_back(int16_t(9000 - i * 11));
    }
    std::vector<uint8_t> data(reinterpret_cast<uint8_t*>(saw.data()), reinterpret_cast<uint8_t*>(saw.data() + saw.size()));
    SoundMix m;
    Completions done;
    coreplayer::ScriptSoundPlay p = rawSound(0x3F, data, 1500);
    p.loops = 3;
    // Volume 0.5, pan -1: the left keeps the left, the right is silent.
    p.xform.volume = 50;
    p.xform.ll = 100;
    p.xform.lr = 0;
    p.xform.rl = 0;
    p.xform.rr = 0;
    ASSERT_GT(m.playScriptSound(p, &done), 0);
    const std::vector<int16_t> out = mix(m, 6000);
    for (int f = 0; f < 4500; ++f) {
        const int32_t l = saw[(f % 1500) * 2];
        ASSERT_EQ(out[2 * f], int16_t(50 * (100 * l) / 10000)) << f;
        ASSERT_EQ(out[2 * f + 1], 0) << f;
    }
    for (int f = 4500; f < 6000; ++f) ASSERT_EQ(out[2 * f], 0) << f;
    m.deliverFinished();
    m.deliverFinished();
    EXPECT_EQ(done.count, 1);
    // A stopped channel raises nothing.
    Completions stopped;
    const int32_t id = m.playScriptSound(rawSound(0x3F, data, 1500), &stopped);
    mix(m, 100);
    m.stopChannel(id);
    mix(m, 3000);
    m.deliverFinished();
    EXPECT_EQ(stopped.count, 0);
    EXPECT_EQ(m.liveChannels(), 0);
}

TEST(SoundMixTest, TheThirtyThirdChannelIsRefused) {
    SoundMix m;
    std::vector<uint8_t> data(4096 * 4, 1);
    for (int i = 0; i < SoundMix::kMaxChannels; ++i) ASSERT_GT(m.playScriptSound(rawSound(0x3F, data, 4096), nullptr), 0) << i;
    EXPECT_EQ(m.playScriptSound(rawSound(0x3F, data, 4096), nullptr), 0);
    mix(m, 1024);
    EXPECT_EQ(m.liveChannels(), SoundMix::kMaxChannels);
    m.stopAll();
    EXPECT_EQ(m.liveChannels(), 0);
    EXPECT_GT(m.playScriptSound(rawSound(0x3F, data, 4096), nullptr), 0);
}

TEST(SoundMixTest, CombinedTransforms) {
    coreplayer::SoundXform outer, inner;
    outer.volume = 50;
    inner.volume = 80;
    inner.ll = 60;
    inner.lr = 40;
    inner.rl = 0;
    inner.rr = 100;
    outer.ll = 100;
    outer.lr = 0;
    outer.rl = 50;
    outer.rr = 50;
    const coreplayer::SoundXform c = SoundMix::combine(outer, inner);
    EXPECT_EQ(c.volume, 40);
    EXPECT_EQ(c.ll, 60);
    EXPECT_EQ(c.lr, 40);
    EXPECT_EQ(c.rl, 30);
    EXPECT_EQ(c.rr, 70);
}

TEST(SoundMixTest, APlayersSoundsPauseAndMute) {
    // A timeline event sound (of no player here) and a script sound of a
    // player, each 2048 frames of a constant.
    std::vector<uint8_t> data(2048 * 4);
    for (size_t i = 0; i < data.size(); i += 2) data[i] = 0x10; // 16 a sample
    coreplayer::CharacterDef def(nullptr, 1, coreplayer::kCharSound, 14);
    def.kind = coreplayer::kCharSound;
    def.kindData.sound.format = 0x3F;
    def.kindData.sound.sampleCount = 2048;
    def.kindData.sound.data = data.data();
    def.kindData.sound.dataLength = int32_t(data.size());
    SoundMix m;
    ASSERT_TRUE(m.startEventSound(nullptr, &def, coreplayer::SoundInfo{}, 10));
    const int player = 0;
    const auto* host = reinterpret_cast<const coreplayer::MovieHost*>(&player);
    coreplayer::ScriptSoundPlay p = rawSound(0x3F, data, 2048);
    p.player = host;
    const int32_t id = m.playScriptSound(p, nullptr);
    ASSERT_GT(id, 0);
    // Muted: the timeline sound goes on silently, the script sound plays.
    m.setPlayerMuted(nullptr, true);
    EXPECT_EQ(mix(m, 1024)[0], 16);
    // Paused: the script sound neither sounds nor advances; the buffer it
    // was mixed into before the pause counts once that has played.
    m.setPlayerMuted(nullptr, false);
    m.pausePlayer(host);
    const double before = m.channelPosition(id);
    EXPECT_EQ(mix(m, 1024)[0], 16);
    const double held = m.channelPosition(id);
    EXPECT_DOUBLE_EQ(held, before + 1024 / 44.1);
    // The timeline sound ends; the script sound goes on from where it was,
    // its next buffer counted once it has played.
    m.resumePlayer(host);
    EXPECT_EQ(mix(m, 1024)[0], 16);
    EXPECT_EQ(m.liveChannels(), 1);
    EXPECT_EQ(m.channelPosition(id), held);
    mix(m, 1024);
    EXPECT_DOUBLE_EQ(m.channelPosition(id), held + 1024 / 44.1);
    m.stopChannelsOfPlayer(host);
    EXPECT_EQ(m.liveChannels(), 0);
}

// The playback mode puts the session in its category when it changes; an
// unknown mode leaves the category. The spectrum waits for a sound.
TEST(SoundMixTest, PlaybackModeCategoryAndSpectrumBeforeAnySound) {
    SoundMix m;
    float left[512], right[512];
    EXPECT_FALSE(m.spectrum(left, right));
    EXPECT_EQ(m.audioPlaybackMode(), 0);
    EXPECT_EQ(m.audioSessionCategory(), 0x6D656469u); // 'medi'
    m.setAudioPlaybackMode(0);
    EXPECT_EQ(m.audioSessionCategoryChanges(), 0);
    m.setAudioPlaybackMode(2);
    EXPECT_EQ(m.audioSessionCategory(), 0x616D6269u); // 'ambi'
    m.setAudioPlaybackMode(1);
    EXPECT_EQ(m.audioSessionCategory(), 0x706C6172u); // 'plar'
    m.setAudioPlaybackMode(7);
    EXPECT_EQ(m.audioPlaybackMode(), 7);
    EXPECT_EQ(m.audioSessionCategory(), 0x706C6172u);
    EXPECT_EQ(m.audioSessionCategoryChanges(), 2);
    const std::vector<uint8_t> data(400, 0);
    Completions done;
    EXPECT_GT(m.playScriptSound(rawSound(0x0F, data, 100), &done), 0);
    mix(m, 1024);
    EXPECT_TRUE(m.spectrum(left, right));
}

// The speakerphone choice is the mixer's and reaches the process's audio
// session: in voice mode the route goes to the speaker while it is set, and
// a later change to voice mode keeps it.
TEST(SoundMixTest, SpeakerphoneForVoiceReachesTheSessionsRoute) {
    qelmedia::AudioSession& session = qelmedia::AudioSession::shared();
    SoundMix m;
    EXPECT_FALSE(m.useSpeakerphoneForVoice());
    m.setUseSpeakerphoneForVoice(true);
    EXPECT_TRUE(m.useSpeakerphoneForVoice());
    m.setAudioPlaybackMode(1);
    EXPECT_EQ(session.routeOverride(), qelmedia::AudioSession::kSpeaker);
    m.setUseSpeakerphoneForVoice(false);
    EXPECT_FALSE(m.useSpeakerphoneForVoice());
    EXPECT_EQ(session.routeOverride(), 0u);
    m.setUseSpeakerphoneForVoice(true);
    EXPECT_EQ(session.routeOverride(), qelmedia::AudioSession::kSpeaker);
    // Media mode with no input running leaves the route as it is; voice
    // again takes the choice from the mixer.
    m.setAudioPlaybackMode(0);
    m.setUseSpeakerphoneForVoice(false);
    m.setAudioPlaybackMode(1);
    EXPECT_EQ(session.routeOverride(), 0u);
    m.setUseSpeakerphoneForVoice(true);
    m.setAudioPlaybackMode(0);
    m.setAudioPlaybackMode(1);
    EXPECT_EQ(session.routeOverride(), qelmedia::AudioSession::kSpeaker);
    m.setUseSpeakerphoneForVoice(false);
    m.setAudioPlaybackMode(0);
}

#include <cmath>

#include "media/codecs/Nellymoser.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptPlayer.h"
#include "tests/support/MovieWriter.h"
#include "tests/support/RecordingMovieHost.h"
#include "tests/support/SwfWriter.h"

namespace {

uint32_t noiseCount = 0;
uint32_t countedNoise() { return (noiseCount++ * 7919u) & 0x7fff; }

// Real nodes for the timeline's root, which the mixer walks for transforms.
struct MixingHost : qeltest::RecordingMovieHost {
    SoundMix* mixer = nullptr;
    std::vector<std::unique_ptr<coreplayer::SObject>> nodes;
    coreplayer::MovieSoundMixer* soundMixer() override { return mixer; }
    coreplayer::SObject* placeObject(coreplayer::SObject*, const coreplayer::PlaceRecord&) override {
        nodes.push_back(std::make_unique<coreplayer::SObject>());
        return nodes.back().get();
    }
};

} // namespace

TEST(SoundMixTest, ANellymoserStreamRunsOnAcrossItsBlocks) {
    // A 22050 Hz Nellymoser stream of a 440 Hz tone, 256 bytes (1024
    // samples) a frame: its mix equals that of the same bytes decoded as
    // one sound, past the stream's fade-in, so no block starts afresh.
    NellyHandle* encoder = nullptr;
    ASSERT_EQ(nellyCreateEncoder(&encoder), 0);
    std::vector<uint8_t> coded;
    for (int b = 0; b < 48; ++b) {
        int16_t pcm[kNellyBlockSamples];
        for (int i = 0; i < kNellyBlockSamples; ++i)
            pcm[i] = int16_t(12000 * std::sin(2 * M_PI * 440 * (b * kNellyBlockSamples + i) / 22050.0));
        uint8_t out[kNellyBlockBytes] = {};
        NellyRequest r;
        r.samples = pcm;
        r.data = out;
        r.dataSize = kNellyBlockBytes;
        ASSERT_EQ(nellyEncode(encoder, &r), 0);
        coded.insert(coded.end(), out, out + kNellyBlockBytes);
    }
    nellyDestroyEncoder(encoder);
    const int32_t format = 0x6A; // Nellymoser, 22050 Hz, 16-bit, mono
    const int32_t frames = 44100 * 48 * kNellyBlockSamples / 22050;

    setNellyNoise(countedNoise);
    noiseCount = 0;
    SoundMix whole;
    coreplayer::ScriptSoundPlay play = rawSound(format, coded, int32_t(coded.size() * 4));
    ASSERT_GT(whole.playScriptSound(play, nullptr), 0);
    const std::vector<int16_t> expected = mix(whole, frames);

    qeltest::SwfMovie m(10, 11000, 8000, uint16_t(22050 * 256 / 1024));
    m.tag(qeltest::movietags::kSoundStreamHead2, qeltest::soundStreamHeadBody(0x6A, 0x6A, 1024));
    for (size_t at = 0; at < coded.size(); at += 256) {
        m.tag(qeltest::movietags::kSoundStreamBlock, std::vector<uint8_t>(coded.begin() + long(at), coded.begin() + long(at + 256)));
        m.showFrame();
    }
    const std::vector<uint8_t> swf = m.build();
    noiseCount = 0;
    SoundMix streamed;
    MixingHost host;
    host.mixer = &streamed;
    {
        coreplayer::ScriptPlayer movie(&host);
        movie.setBytesTotal(int32_t(swf.size()));
        movie.dataReceived(swf.data(), int32_t(swf.size()));
        movie.streamEnded();
        movie.loadCompleted(true);
        movie.advanceFrame(); // the first block opens the stream
        const std::vector<int16_t> got = mix(streamed, frames);
        streamed.stopAll();
        int differing = 0;
        for (size_t i = 1024 * 2; i < got.size(); ++i) differing += got[i] != expected[i];
        EXPECT_EQ(differing, 0);
    }
    setNellyNoise(nullptr);
}

TEST(SoundMixTest, TimelinesStopTheirSoundsAndHandThemOnWhenTheyGo) {
    // Two event sounds on a clip's timeline and one on its movie's main
    // timeline, 4096 frames each.
    std::vector<uint8_t> data(4096 * 4, 0x10);
    coreplayer::CharacterDef def(nullptr, 1, coreplayer::kCharSound, 14);
    def.kind = coreplayer::kCharSound;
    def.kindData.sound.format = 0x3F;
    def.kindData.sound.sampleCount = 4096;
    def.kindData.sound.data = data.data();
    def.kindData.sound.dataLength = int32_t(data.size());
    qeltest::SwfMovie swfMovie(10, 11000, 8000, 24);
    swfMovie.showFrame();
    const std::vector<uint8_t> swf = swfMovie.build();
    SoundMix m;
    MixingHost host;
    host.mixer = &m;
    coreplayer::ScriptPlayer movie(&host);
    movie.setBytesTotal(int32_t(swf.size()));
    movie.dataReceived(swf.data(), int32_t(swf.size()));
    movie.streamEnded();
    movie.loadCompleted(true);
    {
        coreplayer::ScriptThread clip(&host, &movie);
        ASSERT_TRUE(m.startEventSound(&clip, &def, coreplayer::SoundInfo{}, 10));
        ASSERT_TRUE(m.startEventSound(&clip, &def, coreplayer::SoundInfo{}, 10));
        ASSERT_TRUE(m.startEventSound(&movie, &def, coreplayer::SoundInfo{}, 10));
        // The movie sounds once, for its player only.
        EXPECT_EQ(m.soundingMovies(nullptr), (std::vector<const coreplayer::ScriptPlayer*>{&movie}));
        EXPECT_EQ(m.soundingMovies(&host), (std::vector<const coreplayer::ScriptPlayer*>{&movie}));
        const int other = 0;
        EXPECT_TRUE(m.soundingMovies(reinterpret_cast<const coreplayer::MovieHost*>(&other)).empty());
        // The clip's stop ends its own sounds only.
        m.stopChannelsOfTimeline(&clip);
        EXPECT_EQ(m.liveChannels(), 1);
        ASSERT_TRUE(m.startEventSound(&clip, &def, coreplayer::SoundInfo{}, 10));
        EXPECT_EQ(m.liveChannels(), 2);
    }
    // The clip went: its sound plays on under the main timeline, whose stop
    // now reaches it.
    EXPECT_EQ(m.liveChannels(), 2);
    mix(m, 1024);
    EXPECT_EQ(m.liveChannels(), 2);
    m.stopChannelsOfTimeline(&movie);
    EXPECT_EQ(m.liveChannels(), 0);
}

namespace {

// A stream's sound as a NetStream hands it over: 16-bit frames of one
// value, beginning again whenever `begins` is set.
struct StreamSource : coreplayer::ScriptSampleSource {
    int16_t value = 8000;
    bool begins = true;
    int32_t pullSamples(float*, int32_t) override { return 0; }
    int32_t readMixFrames(int16_t* stereo, int32_t frames) override {
        std::fill(stereo, stereo + size_t(frames) * 2, value);
        return frames;
    }
    bool soundBegins() override { return std::exchange(begins, false); }
};

} // namespace

TEST(SoundMixTest, StreamSoundFadesInWhereItBeginsAndIsMutedWithItsPlayer) {
    SoundMix m;
    StreamSource source;
    const int player = 0;
    const auto* host = reinterpret_cast<const coreplayer::MovieHost*>(&player);
    coreplayer::ScriptSoundPlay p;
    p.source = &source;
    p.stream = true;
    p.player = host;
    ASSERT_GT(m.playScriptSound(p, nullptr), 0);
    // Its first buffer ramps from 0: frame f at 32768 * f / 1024 of the level.
    const auto ramp = [](int32_t f) { return int16_t((int64_t(32768) * f / 1024 * 8000) >> 15); };
    std::vector<int16_t> out = mix(m, 2048);
    for (int32_t f : {0, 1, 3, 512, 1000, 1023}) {
        EXPECT_EQ(out[2 * f], ramp(f)) << f;
        EXPECT_EQ(out[2 * f + 1], ramp(f)) << f;
    }
    EXPECT_EQ(out[2 * 1024], 8000);
    // Begun again (after a seek, a pause or a run dry): another ramp.
    source.begins = true;
    out = mix(m, 1024);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2 * 512], ramp(512));
    // A muted player's stream goes on silently; it comes back unfaded.
    m.setPlayerMuted(host, true);
    out = mix(m, 1024);
    EXPECT_EQ(*std::max_element(out.begin(), out.end()), 0);
    m.setPlayerMuted(host, false);
    EXPECT_EQ(mix(m, 1024)[0], 8000);
    // A script's dynamic sound (no stream) never fades.
    StreamSource script;
    coreplayer::ScriptSoundPlay q;
    q.source = &script;
    SoundMix other;
    ASSERT_GT(other.playScriptSound(q, nullptr), 0);
    EXPECT_EQ(mix(other, 1024)[0], 8000);
}
