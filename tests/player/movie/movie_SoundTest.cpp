// Timeline sounds: the requests that reach the mixer for sound characters,
// event sounds and the stream sound fed frame by frame.
#include <gtest/gtest.h>

#include "player/movie/SyntheticMovie.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;
using coreplayer::ScriptThread;
using coreplayer::MovieError;

namespace {

// A stream at 11 kHz, 512 samples per block: a block in every frame, an
// event sound started in frame 3.
SwfMovie streamMovie() {
    SwfMovie m(10);
    m.tag(movietags::kDefineSound, defineSoundBody(4, 0x36, 100, {9, 9, 9, 9}));
    m.tag(movietags::kSoundStreamHead, soundStreamHeadBody(0x06, 0x36, 512));
    for (int f = 0; f < 6; ++f) {
        if (f >= 2) m.tag(movietags::kSoundStreamBlock, std::vector<uint8_t>(static_cast<size_t>(10 + f), 1));
        if (f == 3) m.tag(movietags::kStartSound, startSoundBody(4));
        m.showFrame();
    }
    return m;
}

} // namespace

TEST(MovieSound, SoundCharactersByFormat) {
    for (int nibble = 0; nibble < 16; ++nibble) {
        SwfMovie m(10);
        m.tag(movietags::kDefineSound, defineSoundBody(4, static_cast<uint8_t>(nibble << 4 | 0x0E), 10, {1, 2, 3, 4, 5}));
        m.showFrame();
        RecordingMovieHost host;
        ScriptPlayer movie(&host);
        feed(movie, m.build(), 0);
        const bool accepted = nibble <= 8 || nibble == 11;
        coreplayer::CharacterDef* c = movie.findCharacter(4);
        ASSERT_EQ(c != nullptr, accepted) << nibble;
        if (!c) continue;
        EXPECT_EQ(c->kind, coreplayer::kCharSound);
        // Speex is 16 kHz whatever its rate bits: its characters hold it
        // as 44.1 kHz 16-bit mono, 441 frames for every 160.
        EXPECT_EQ(c->kindData.sound.format, nibble == 11 ? 0xBE : (nibble << 4 | 0x0E)) << nibble;
        EXPECT_EQ(c->kindData.sound.sampleCount, nibble == 11 ? 27 : 10) << nibble;
        EXPECT_EQ(c->kindData.sound.seekSamples, nibble == 2 ? 0x201 : 0) << nibble;
        EXPECT_EQ(c->kindData.sound.dataLength, nibble == 2 ? 3 : 5);
    }
}

TEST(MovieSound, StreamStartsAtItsFrameAndFeedsOneFrameAPerCall) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, streamMovie().build(), 0);
    host.log.clear();
    movie.advanceFrame(); // frame 1: no block yet
    movie.advanceFrame(); // frame 2: the first block opens the stream
    // currentFrame 1 when the block of frame 2 runs: 1 x (512 << 2) samples.
    EXPECT_EQ(host.linesWith("stream"), (std::vector<std::string>{"stream start fmt54 at2048"}));
    // The mixer pulls the blocks frame by frame; the event sound of frame 3
    // starts when the feeder reaches it.
    EXPECT_EQ(movie.feedStreamSound(), 1);
    EXPECT_EQ(movie.feedStreamSound(), 1);
    EXPECT_EQ(host.linesWith("stream block"), (std::vector<std::string>{"stream block n12 s512 restart", "stream block n13 s512"}));
    EXPECT_EQ(host.linesWith("sound event"), (std::vector<std::string>{"sound event 4 loops0"}));
    // The timeline's own StartSound is skipped while the stream plays.
    movie.advanceFrame();
    EXPECT_EQ(host.linesWith("sound event").size(), 1u);
    // Stop ends the stream; seeks start no sound.
    movie.stop();
    EXPECT_EQ(host.linesWith("stream stop").size(), 1u);
    host.log.clear();
    movie.gotoFrame(5);
    EXPECT_TRUE(host.linesWith("stream start").empty());
    EXPECT_TRUE(host.linesWith("sound event").empty());
    // A stopped timeline's block starts nothing.
    RecordingMovieHost host2;
    ScriptPlayer stopped(&host2);
    feed(stopped, streamMovie().build(), 0);
    stopped.stop();
    host2.log.clear();
    stopped.advanceFrame(0, 1);
    stopped.advanceFrame(0, 1);
    EXPECT_TRUE(host2.linesWith("stream start").empty());
}

TEST(MovieSound, AStarvedStreamWaitsForThePlayersBufferTime) {
    // 10 frames a second, a block in each of 40 frames: after running short
    // the stream waits until the frames its buffer time holds have loaded
    // beyond the frames it fed (5 s without a player's setting).
    SwfMovie m(10, 11000, 8000, 10 << 8);
    m.tag(movietags::kSoundStreamHead, soundStreamHeadBody(0x06, 0x36, 512));
    for (int f = 0; f < 40; ++f) {
        m.tag(movietags::kSoundStreamBlock, std::vector<uint8_t>(64, 1));
        m.showFrame();
    }
    const std::vector<uint8_t> bytes = m.build();
    for (int32_t seconds : {0, 1, 3, -1}) {
        RecordingMovieHost host;
        host.soundBufferSeconds = seconds;
        ScriptPlayer movie(&host);
        movie.setBytesTotal(int32_t(bytes.size()));
        size_t at = 0;
        auto more = [&](size_t n) {
            n = std::min(n, bytes.size() - at);
            movie.dataReceived(bytes.data() + at, int32_t(n));
            at += n;
        };
        while (movie.framesLoaded() < 4) more(16);
        movie.advanceFrame(); // frame 0's block opens the stream
        int fed = 0;
        while (movie.feedStreamSound() == 1) ++fed;
        const int32_t ranShort = movie.framesLoaded();
        EXPECT_GE(fed, 3) << seconds;
        const int32_t wanted = seconds < 0 ? 50 : seconds * 10;
        while (at < bytes.size()) {
            more(16);
            const int32_t loaded = movie.framesLoaded();
            const int got = movie.feedStreamSound();
            if (got == 1) {
                if (seconds < 0) break;
                EXPECT_GE(loaded, ranShort + wanted - 1) << seconds;
                EXPECT_LE(loaded, ranShort + wanted + 1) << seconds;
                break;
            }
        }
        if (seconds < 0) EXPECT_EQ(at, bytes.size()); // 50 frames: only the whole movie ends the wait
        else EXPECT_LT(at, bytes.size()) << seconds;
    }
}

TEST(MovieSound, DisabledSoundsAndARefusingMixer) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    movie.setSoundsDisabled(true);
    feed(movie, streamMovie().build(), 0);
    for (int i = 0; i < 5; ++i) movie.advanceFrame();
    EXPECT_TRUE(host.linesWith("stream start").empty());
    EXPECT_TRUE(host.linesWith("sound event").empty());
    RecordingMovieHost refusing;
    refusing.mixer.refuse = true;
    ScriptPlayer other(&refusing);
    feed(other, streamMovie().build(), 0);
    for (int i = 0; i < 4; ++i) other.advanceFrame();
    // Refused, the stream is tried again at the next block; event sounds go on.
    EXPECT_EQ(refusing.linesWith("stream start").size(), 3u);
    EXPECT_EQ(refusing.linesWith("sound event").size(), 1u);
    EXPECT_EQ(other.feedStreamSound(), 0);
}

namespace {

// An MPEG 1 layer III frame header at 128 kbit/s (417 or 418 bytes a frame).
std::vector<uint8_t> mp3Frames(int count, int32_t rateIndex = 9, int32_t freqIndex = 0) {
    std::vector<uint8_t> out;
    for (int i = 0; i < count; ++i) {
        coreplayer::Mp3FrameInfo f;
        uint8_t head[4] = {0xFF, 0xFB, static_cast<uint8_t>(rateIndex << 4 | freqIndex << 2), 0x44};
        EXPECT_TRUE(coreplayer::parseMp3FrameHeader(head, 4, f));
        size_t at = out.size();
        out.resize(at + static_cast<size_t>(f.bytes), static_cast<uint8_t>(i + 1));
        std::copy(head, head + 4, out.begin() + static_cast<long>(at));
    }
    return out;
}

} // namespace

TEST(MovieSound, Mp3FrameHeaders) {
    struct Case {
        std::vector<uint8_t> head;
        bool valid;
        int32_t bytes, samples, rate;
    } cases[] = {
        {{0xFF, 0xFB, 0x90, 0x44}, true, 417, 1152, 44100},  // MPEG 1 layer III 128k
        {{0xFF, 0xFB, 0x92, 0x44}, true, 418, 1152, 44100},  // padded
        {{0xFF, 0xF3, 0x90, 0x44}, true, 261, 576, 22050},   // MPEG 2 layer III: index 9 is 80k there
        {{0xFF, 0xE3, 0x90, 0x44}, true, 522, 576, 11025},   // MPEG 2.5
        {{0xFF, 0xFD, 0x90, 0x44}, true, 522, 1152, 44100},  // layer II: 160k
        {{0xFF, 0xFF, 0x90, 0x44}, true, 4 * (12 * 288000 / 44100), 384, 44100}, // layer I
        {{0xFF, 0xFB, 0xF0, 0x44}, false, 0, 0, 0},          // bad bitrate
        {{0xFF, 0xFB, 0x00, 0x44}, false, 0, 0, 0},          // free format
        {{0xFF, 0xFB, 0x9C, 0x44}, false, 0, 0, 0},          // reserved rate
        {{0xFF, 0xEB, 0x90, 0x44}, false, 0, 0, 0},          // reserved version
        {{0xFF, 0xF9, 0x90, 0x44}, false, 0, 0, 0},          // reserved layer
        {{0xFE, 0xFB, 0x90, 0x44}, false, 0, 0, 0},          // no sync
    };
    for (const Case& k : cases) {
        coreplayer::Mp3FrameInfo f;
        ASSERT_EQ(coreplayer::parseMp3FrameHeader(k.head.data(), 4, f), k.valid) << int(k.head[1]) << " " << int(k.head[2]);
        if (!k.valid) continue;
        EXPECT_EQ(f.bytes, k.bytes);
        EXPECT_EQ(f.samples, k.samples);
        EXPECT_EQ(f.sampleRate, k.rate);
    }
    coreplayer::Mp3FrameInfo f;
    EXPECT_FALSE(coreplayer::parseMp3FrameHeader(cases[0].head.data(), 3, f));
}

TEST(MovieSound, AnMp3LoadBecomesAMovieOfOneSound) {
    struct Case {
        const char* name;
        std::vector<uint8_t> lead; // before the first frame
        int frames;
        int32_t freqIndex;
        uint32_t sampleCount;
    } cases[] = {
        {"plain", {}, 3, 0, 3 * 1152},
        {"behind an ID3 tag", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 0xFF, 0xFB, 1, 2, 3, 4, 5, 6, 7, 8}, 2, 0, 2 * 1152},
        // 32 kHz frames count at 44.1 kHz.
        {"32 kHz", {}, 4, 2, static_cast<uint32_t>(4 * 1152 * (44100.0 / 32000) + 0.5)},
    };
    for (const Case& k : cases) {
        for (size_t chunk : {size_t(0), size_t(1), size_t(100)}) {
            SCOPED_TRACE(std::string(k.name) + " chunk " + std::to_string(chunk));
            std::vector<uint8_t> frames = mp3Frames(k.frames, 9, k.freqIndex);
            std::vector<uint8_t> bytes = k.lead;
            bytes.insert(bytes.end(), frames.begin(), frames.end());
            RecordingMovieHost host;
            ScriptPlayer load(&host);
            load.setSoundLoad();
            feed(load, bytes, chunk);
            EXPECT_EQ(load.firstError(), MovieError::None);
            EXPECT_TRUE(load.complete());
            coreplayer::CharacterDef* sound = load.findCharacter(1);
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->kind, coreplayer::kCharSound);
            EXPECT_EQ(sound->kindData.sound.format, 0x2F);
            EXPECT_EQ(static_cast<uint32_t>(sound->kindData.sound.sampleCount), k.sampleCount);
            // The sound's data is the frames, from the first one's header.
            ASSERT_EQ(sound->kindData.sound.dataLength, static_cast<int32_t>(frames.size()));
            EXPECT_TRUE(std::equal(frames.begin(), frames.end(), sound->kindData.sound.data));
        }
    }
}
