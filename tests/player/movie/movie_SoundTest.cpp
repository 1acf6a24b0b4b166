// Timeline sounds: the requests that reach the mixer for sound characters,
// event sounds and the stream sound fed frame by frame.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;
using coreplayer::ScriptThread;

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
        EXPECT_EQ(c->kindData.sound.sampleCount, 10);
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
