// A streamed MP3 load becomes, MP3 frame by MP3 frame as it downloads, a
// movie of stream-sound blocks: the same movie whatever the chunk sizes, its
// frames playable before the download ends.
#include <gtest/gtest.h>

#include "player/movie/ByteRing.h"
#include "player/movie/SWFStream.h"
#include "player/movie/SWFWriter.h"
#include "player/movie/SyntheticMovie.h"
#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

struct Frame {
    uint8_t b1, b2; // header bytes 1 and 2 (byte 0 is 0xFF, byte 3 0x44)
};

// MPEG audio frames with valid headers and bodies of one byte value each
// (frame i holds i + 1), after an optional lead.
std::vector<uint8_t> frames(const std::vector<Frame>& list, std::vector<std::vector<uint8_t>>* each = nullptr,
                            const std::vector<uint8_t>& lead = {}) {
    std::vector<uint8_t> out = lead;
    for (size_t i = 0; i < list.size(); ++i) {
        const uint8_t head[4] = {0xFF, list[i].b1, list[i].b2, 0x44};
        coreplayer::Mp3FrameInfo f;
        EXPECT_TRUE(coreplayer::parseMp3FrameHeader(head, 4, f));
        std::vector<uint8_t> frame(static_cast<size_t>(f.bytes), static_cast<uint8_t>(i + 1));
        std::copy(head, head + 4, frame.begin());
        out.insert(out.end(), frame.begin(), frame.end());
        if (each) each->push_back(frame);
    }
    return out;
}

// MPEG 1 layer III at 44.1 kHz: 128 kbit/s (417 bytes), padded (418), 64 kbit/s
// (208); MPEG 2 layer III at 22.05 kHz, 64 kbit/s (208): all 26.12 ms long.
const Frame k128{0xFB, 0x90}, k128Padded{0xFB, 0x92}, k64{0xFB, 0x50}, kMpeg2{0xF3, 0x80};
// MPEG 1 layer III at 32 kHz, 320 kbit/s: 1440 bytes, beyond a stream block.
const Frame kTooLong{0xFB, 0xE8};

struct Converted {
    std::vector<uint8_t> movie; // the movie's bytes
    ScriptPlayer::ContentKind kind;
    MovieError error;
    bool complete;
    int32_t frameCount;
    double msPerFrame;
};

Converted convert(const std::vector<uint8_t>& mp3, size_t chunk, int version = 10) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    movie.setImageContext(version, false);
    movie.setSoundLoad(true);
    feed(movie, mp3, chunk);
    Converted c;
    c.movie.assign(movie.data(), movie.data() + (movie.data() ? movie.bytesInBuffer() : 0));
    c.kind = static_cast<ScriptPlayer::ContentKind>(movie.contentKind());
    c.error = movie.firstError();
    c.complete = movie.complete();
    c.frameCount = movie.frameCount();
    c.msPerFrame = movie.msPerFrame();
    return c;
}

struct Tag {
    int code;
    std::vector<uint8_t> body;
};

std::vector<Tag> tagsOf(const std::vector<uint8_t>& movie) {
    std::vector<Tag> out;
    size_t at = 8 + 9 + 4; // header, RECT of 15-bit fields, rate and count
    while (at + 2 <= movie.size()) {
        const uint32_t word = uint32_t(movie[at] | movie[at + 1] << 8);
        size_t length = word & 63;
        at += 2;
        if (length == 63) {
            length = size_t(movie[at]) | size_t(movie[at + 1]) << 8 | size_t(movie[at + 2]) << 16 | size_t(movie[at + 3]) << 24;
            at += 4;
        }
        if (at + length > movie.size()) break;
        out.push_back({int(word >> 6), std::vector<uint8_t>(movie.begin() + long(at), movie.begin() + long(at + length))});
        at += length;
    }
    return out;
}

} // namespace

TEST(MovieStreamedMp3, EveryChunkingGivesTheSameMovie) {
    struct Case {
        const char* name;
        std::vector<uint8_t> mp3;
    } cases[] = {
        {"44.1 kHz", frames({k128, k128Padded, k64, k128, k64, k128Padded, k128, k64, k128, k128, k64, k128, k128,
                             k128Padded, k64, k128, k128, k128, k64, k128, k128, k64, k128, k128, k128, k64, k128})},
        {"22.05 kHz", frames(std::vector<Frame>(30, kMpeg2))},
        {"behind an ID3 tag, with a frame too long", frames({k128, k64, kTooLong, k128, k64, k128}, nullptr,
                                                             {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 9, 0xFF, 0xFB, 7, 7, 7})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Converted whole = convert(k.mp3, 0);
        EXPECT_EQ(whole.kind, ScriptPlayer::kMp3Stream);
        EXPECT_EQ(whole.error, MovieError::None);
        EXPECT_TRUE(whole.complete);
        ASSERT_GT(whole.movie.size(), 100u);
        for (size_t chunk : {size_t(1), size_t(7), size_t(417), size_t(1000), size_t(4999), size_t(5001), size_t(12345)}) {
            SCOPED_TRACE(chunk);
            const Converted c = convert(k.mp3, chunk);
            EXPECT_EQ(c.error, MovieError::None);
            EXPECT_TRUE(c.complete);
            EXPECT_EQ(c.movie, whole.movie);
            EXPECT_EQ(c.frameCount, whole.frameCount);
        }
    }
}

TEST(MovieStreamedMp3, OneFramePerMp3FrameWithItsBlock) {
    std::vector<std::vector<uint8_t>> each;
    const std::vector<uint8_t> mp3 = frames({k128, k64, kTooLong, k128Padded, kMpeg2}, &each, {'I', 'D', '3', 0, 0});
    for (int version : {7, 8, 10}) {
        SCOPED_TRACE(version);
        const Converted c = convert(mp3, 300, version);
        ASSERT_GE(c.movie.size(), 21u);
        // "FWS", version 6 (7 and 8 kept), length patched at completion, a
        // 200-twip stage, 1000 / 26.12 ms = 38 frames a second.
        EXPECT_EQ(std::string(c.movie.begin(), c.movie.begin() + 3), "FWS");
        EXPECT_EQ(c.movie[3], version == 10 ? 6 : version);
        EXPECT_EQ(uint32_t(c.movie[4] | c.movie[5] << 8 | c.movie[6] << 16 | c.movie[7] << 24), c.movie.size());
        EXPECT_EQ(c.movie[17], 0);
        EXPECT_EQ(c.movie[18], 38);
        EXPECT_NEAR(c.msPerFrame, 1152 * 1000.0 / 44100, 1e-9);
        const std::vector<Tag> tags = tagsOf(c.movie);
        // The head: MP3 at 44 kHz, 16-bit stereo, 1152 samples a block.
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(tags[0].code, 18);
        EXPECT_EQ(tags[0].body, (std::vector<uint8_t>{0x2F, 0x2F, 0x80, 0x04, 0, 0}));
        // Then per frame a ShowFrame and a block of the frame; the first frame
        // led by silence of its length; the 1440-byte frame left out; the
        // last block's frame shown before the End tag.
        std::vector<std::vector<uint8_t>> blocks;
        int shown = 0;
        for (size_t i = 1; i < tags.size(); ++i) {
            if (tags[i].code == 1) ++shown;
            if (tags[i].code != 19) continue;
            ASSERT_GE(tags[i].body.size(), 4u);
            EXPECT_EQ(tags[i].body[0] | tags[i].body[1] << 8, 1152);
            EXPECT_EQ(tags[i].body[2] | tags[i].body[3] << 8, 1152);
            blocks.emplace_back(tags[i].body.begin() + 4, tags[i].body.end());
        }
        const std::vector<std::vector<uint8_t>> want = {std::vector<uint8_t>(each[0].size(), 0), each[0], each[1],
                                                        each[3], each[4]};
        EXPECT_EQ(blocks, want);
        EXPECT_EQ(shown, 5);
        EXPECT_EQ(tags.back().code, 0);
        EXPECT_EQ(c.frameCount, 5);
    }
}

TEST(MovieStreamedMp3, FramesPlayWhileTheSoundDownloads) {
    const std::vector<uint8_t> mp3 = frames(std::vector<Frame>(40, k128));
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    movie.setImageContext(10, false);
    movie.setSoundLoad(true);
    // A third of the file: the movie runs its first frames.
    feed(movie, std::vector<uint8_t>(mp3.begin(), mp3.begin() + long(mp3.size() / 3)), 500, false);
    EXPECT_TRUE(movie.started());
    EXPECT_FALSE(movie.complete());
    EXPECT_GE(movie.framesLoaded(), 10);
    host.log.clear();
    for (int i = 0; i < 4; ++i) movie.advanceFrame();
    EXPECT_EQ(host.linesWith("stream start").size(), 1u);
    // The rest arrives and completes the movie.
    const std::vector<uint8_t> rest(mp3.begin() + long(mp3.size() / 3), mp3.end());
    for (size_t at = 0; at < rest.size(); at += 500)
        movie.dataReceived(rest.data() + at, static_cast<int32_t>(std::min<size_t>(500, rest.size() - at)));
    movie.streamEnded();
    movie.loadCompleted(true);
    EXPECT_TRUE(movie.complete());
    // The head's frame, then one per MP3 frame.
    EXPECT_EQ(movie.frameCount(), 41);
    EXPECT_EQ(movie.firstError(), MovieError::None);
}

TEST(MovieStreamedMp3, DataWithoutFramesMakesNoMovie) {
    for (size_t chunk : {size_t(0), size_t(3)}) {
        const Converted c = convert(std::vector<uint8_t>(5000, 0xFF), chunk);
        EXPECT_TRUE(c.movie.empty());
        EXPECT_FALSE(c.complete);
        EXPECT_EQ(c.error, MovieError::UnknownContent);
    }
}

TEST(ByteRingAndSwfWriter, EdgeCases) {
    coreplayer::ByteRing ring(10000);
    std::vector<uint8_t> in(9999, 5), out(10000);
    EXPECT_EQ(ring.write(in.data(), 9999), 9999);
    EXPECT_EQ(ring.write(in.data(), 1), 0);
    EXPECT_EQ(ring.read(out.data(), 3, true), 3);
    EXPECT_EQ(ring.write(in.data(), 3), 3);
    EXPECT_EQ(ring.peek(9998, out.data(), 10), 1);
    EXPECT_EQ(ring.peek(9999, out.data(), 10), 0);
    EXPECT_EQ(ring.peek(-1, out.data(), 10), 0);
    EXPECT_EQ(ring.read(out.data(), 20000, false), 9999);
    EXPECT_EQ(ring.used(), 9999);

    auto bytesOf = [](auto&& write) {
        coreplayer::SWFWriter w;
        write(w);
        return w.bytes();
    };
    // RECT fields: at least 15 bits; 40000 needs 17.
    EXPECT_EQ(bytesOf([](auto& w) { w.writeRect(0, 0, 0, 0); }).size(), 9u);
    EXPECT_EQ(bytesOf([](auto& w) { w.writeRect(0, 40000, 0, 0); })[0] >> 3, 17);
    // Short headers up to 62 body bytes, long ones from 63.
    for (size_t n : {size_t(62), size_t(63)}) {
        const std::vector<uint8_t> body(n, 1);
        const std::vector<uint8_t> t = bytesOf([&](auto& w) { w.beginTag(9, false); w.writeBytes(body.data(), n); w.endTag(); });
        EXPECT_EQ(t.size(), n + (n == 62 ? 2 : 6));
        EXPECT_EQ(t[0] | t[1] << 8, 9 << 6 | (n == 62 ? 62 : 63));
    }
    // A straight edge of 70000 twips: 32767, 32767 and 4466, each 16 bits or fewer.
    coreplayer::SWFStream r;
    const std::vector<uint8_t> edges = bytesOf([](auto& w) { w.writeStraightEdge(70000, false); w.flushBits(); });
    r.attach(edges.data(), 0, static_cast<int32_t>(edges.size()));
    for (int32_t want : {32767, 32767, 4466}) {
        EXPECT_EQ(r.readUBits(2), 3u);
        const int n = static_cast<int>(r.readUBits(4)) + 2;
        EXPECT_EQ(r.readUBits(2), 0u);
        EXPECT_EQ(r.readSBits(n), want);
    }
}
