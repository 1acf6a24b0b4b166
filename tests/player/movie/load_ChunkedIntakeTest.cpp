// The same movie delivered whole and in chunks of every size, uncompressed,
// zlib- and LZMA-compressed, gives the same dictionary, frames and timeline.
#include <gtest/gtest.h>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::ScriptPlayer;

namespace {

// Holds text and numbers only, nothing that points into the player, so it can be compared after
// the player is gone.
struct Outcome {
    std::string dictionary;
    std::string timeline;
    int32_t framesLoaded;
    int32_t frameCount;
    int16_t status;
};

// Four advances on a movie of three frames go once round, which is why the expected timeline
// contains a rewind. The jump to the label follows, and the log is read after it, so lines it
// caused would count as well.
Outcome loadAndPlay(const std::vector<uint8_t>& bytes, size_t chunk) {
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, bytes, chunk);
    for (int i = 0; i < 4; ++i) movie.advanceFrame();
    movie.gotoFrame(movie.findLabeledFrame("second", 0, true));
    Outcome o{dictionaryText(movie), joined(host.log), movie.framesLoaded(), movie.frameCount(), movie.loadStatus()};
    // Progress counts every byte delivered, in order, against the total.
    int64_t last = 0;
    for (auto [loaded, total] : host.progress) {
        // Strictly greater: a report that adds no bytes fails, as does one out of order.
        EXPECT_GT(loaded, last);
        EXPECT_EQ(total, static_cast<int64_t>(bytes.size()));
        last = loaded;
    }
    EXPECT_EQ(last, static_cast<int64_t>(bytes.size()));
    // Rounds up to count the last, shorter chunk: 100 bytes in chunks of 7 give (100 + 6) / 7 = 15
    // reports. Chunk 0 means one delivery of everything.
    EXPECT_EQ(host.progress.size(), chunk ? (bytes.size() + chunk - 1) / chunk : 1u);
    return o;
}

} // namespace

TEST(LoadChunkedIntake, EveryChunkSizeAndCompressionGivesTheSameMovie) {
    SwfMovie m = sampleMovie(13);
    // The uncompressed movie, delivered whole, is checked against fixed text first. Without that,
    // all forms could agree on the same wrong result.
    const Outcome reference = loadAndPlay(encode(m, Form::Fws), 0);
    EXPECT_EQ(reference.status, 0);
    EXPECT_EQ(reference.framesLoaded, ScriptPlayer::kAllFramesLoaded);
    EXPECT_EQ(reference.frameCount, 3);
    EXPECT_EQ(reference.timeline, "place p0 d0 c65534\nbackground 0xff336699\nplace p1 d1 c1 at20,0\nclip 0x1\n"
                                  "clip 0x100\ncomplete\n"
                                  "clip 0x2\nplace p1 d2 c3 at40,0\nmove p1 d1 at60,0\n"
                                  "clip 0x2\nremove p1 d1\n"
                                  "clip 0x2\nrewind\nbackground 0xff336699\nplace p1 d1 c1 at20,0\nrewound\n"
                                  "clip 0x2\nplace p1 d2 c3 at40,0\nmove p1 d1 at60,0\n") << reference.timeline;
    EXPECT_EQ(reference.dictionary, "1:0:19:0,200,0,200 2:0:20:0,400,0,400 3:6:12:134217727,134217727,134217727,134217727 "
                                    "65534:98:2147483647:134217727,134217727,134217727,134217727 ");
    for (Form form : {Form::Fws, Form::Cws, Form::Zws}) {
        const std::vector<uint8_t> bytes = encode(m, form);
        // Runs from 0 up to the full size, so every possible cut between two bytes occurs,
        // including cuts inside the header and inside compressed data.
        for (size_t chunk = 0; chunk <= bytes.size(); ++chunk) {
            Outcome o = loadAndPlay(bytes, chunk);
            // Stops at the first mismatch, since one fault would otherwise repeat for nearly every
            // chunk size.
            ASSERT_EQ(o.status, 0) << "form " << int(form) << " chunk " << chunk;
            ASSERT_EQ(o.dictionary, reference.dictionary) << "form " << int(form) << " chunk " << chunk;
            ASSERT_EQ(o.timeline, reference.timeline) << "form " << int(form) << " chunk " << chunk;
            ASSERT_EQ(o.framesLoaded, reference.framesLoaded) << "chunk " << chunk;
            ASSERT_EQ(o.frameCount, reference.frameCount) << "chunk " << chunk;
        }
    }
}
