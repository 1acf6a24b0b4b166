// Malformed movies: each gives a clear error, stops cleanly and reads nothing
// past the bytes delivered (every chunk is an exact heap copy).
#include <gtest/gtest.h>

#include <functional>

#include "tests/player/movie/movie_TestMovies.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

// Writes the file length into bytes 4 to 7, low byte first: 300 becomes 2C 01 00 00. The buffer
// must already hold 8 bytes.
void setLength(std::vector<uint8_t>& b, uint32_t n) {
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(n >> (8 * i));
}

// Builds a new movie on each call, so a case can damage its bytes without touching the next one.
std::vector<uint8_t> small() { return sampleMovie(13).build(); }

struct BadCase {
    const char* name;
    // A function and not a buffer: the bytes are made afresh for each chunk size.
    std::function<std::vector<uint8_t>()> bytes;
    MovieError error;
    int16_t status; // load status after the stream ended
    bool invalid;   // the player was told the content is invalid
};

} // namespace

// Runs each damaged movie whole, byte by byte and in chunks of 7, and expects the same error,
// status and notice however the bytes are cut.
TEST(LoadBadInput, EachFaultIsAClearError) {
    // The expected status tells how far loading came: a bad signature, version or length gives -1,
    // damaged compressed data gives -4, and faults met later among the tags leave it at 0. Content
    // that is no movie at all also stays at 0.
    const BadCase cases[] = {
        {"truncated header", [] { auto b = small(); b.resize(5); return b; }, MovieError::TruncatedHeader, -1, false},
        {"not a movie", [] { auto b = small(); b[0] = 'X'; return b; }, MovieError::UnknownContent, 0, false},
        {"lower-case signature", [] { auto b = small(); b[0] = 'f'; b[1] = 'w'; b[2] = 's'; return b; },
         MovieError::BadSignature, -1, false},
        {"version 0", [] { auto b = small(); b[3] = 0; return b; }, MovieError::BadVersion, -1, false},
        {"file length below 8", [] { auto b = small(); setLength(b, 7); return b; }, MovieError::BadFileLength, -1, false},
        {"file length too long", [] { auto b = small(); setLength(b, static_cast<uint32_t>(b.size() + 100)); return b; },
         MovieError::TruncatedMovie, 0, true},
        {"file length too short", [] { auto b = small(); setLength(b, static_cast<uint32_t>(b.size() - 10)); return b; },
         MovieError::TagPastEnd, 0, true},
        {"zlib file length too short",
         [] { auto b = small(); setLength(b, static_cast<uint32_t>(b.size() - 10)); return toZlibMovie(b); },
         MovieError::CorruptZlib, -4, false},
        {"zlib file length too long",
         [] { auto b = small(); setLength(b, static_cast<uint32_t>(b.size() + 10)); return toZlibMovie(b); },
         MovieError::TruncatedMovie, 0, true},
        {"zlib header corrupt", [] { auto b = toZlibMovie(small()); b[8] = 0; return b; }, MovieError::CorruptZlib, -4, false},
        {"zlib checksum corrupt", [] { auto b = toZlibMovie(small()); b.back() ^= 0x55; return b; },
         MovieError::CorruptZlib, -4, false},
        {"lzma properties corrupt", [] { auto b = toLzmaMovie(small()); b[12] = 0xFF; return b; },
         MovieError::CorruptLzma, -4, false},
        {"lzma without end mark", [] { return toLzmaMovie(small(), false); }, MovieError::CorruptLzma, -4, false},
        {"lzma data past its packed length", [] { auto b = toLzmaMovie(small()); b.push_back(0); return b; },
         MovieError::CorruptLzma, -4, false},
        {"lzma file length too short",
         [] { auto b = small(); setLength(b, static_cast<uint32_t>(b.size() - 10)); return toLzmaMovie(b); },
         MovieError::CorruptLzma, -4, false},
        {"lzma below version 13", [] { return toLzmaMovie(sampleMovie(12).build()); }, MovieError::LzmaVersion, -4, false},
        {"tag past the end",
         [] {
             SwfMovie m(10);
             m.tag(tags::kDefineShape3, squareShape(1, 0xFF000000));
             m.showFrame();
             auto b = m.build();
             b.pop_back(); b.pop_back(); // no End tag: a long DefineShape header announcing too much
             // The long header takes 6 bytes and announces 100 more. Cutting the tag to 20 bytes
             // leaves 14 of them, so the tag claims more than the file has.
             auto t = tag(tags::kDefineShape3, std::vector<uint8_t>(100, 0), true);
             t.resize(20);
             b.insert(b.end(), t.begin(), t.end());
             // The file length is set to the real size, so that the tag is the only thing wrong
             // and the error can't be a truncated movie.
             setLength(b, static_cast<uint32_t>(b.size()));
             return b;
         },
         MovieError::TagPastEnd, 0, true},
        {"frame count too high",
         [] { auto b = small(); b[frameCountOffset(b)] = 9; return b; }, MovieError::FrameCountMismatch, 0, false},
        {"frame count too low",
         [] { auto b = small(); b[frameCountOffset(b)] = 1; return b; }, MovieError::FrameCountMismatch, 0, false},
        {"dictionary id twice",
         [] {
             // Both shapes are well formed and differ only in size; the repeated id 1 is the whole
             // fault.
             SwfMovie m(10);
             m.tag(tags::kDefineShape3, squareShape(1, 0xFF000000, 100));
             m.tag(tags::kDefineShape3, squareShape(1, 0xFF000000, 300));
             m.showFrame();
             return m.build();
         },
         MovieError::DuplicateCharacter, 0, false},
    };
    for (const BadCase& c : cases) {
        for (size_t chunk : {size_t(0), size_t(1), size_t(7)}) {
            SCOPED_TRACE(std::string(c.name) + " chunk " + std::to_string(chunk));
            RecordingMovieHost host;
            ScriptPlayer movie(&host);
            feed(movie, c.bytes(), chunk);
            // The sample has three frames, so five advances carry play past its end. The checks
            // come afterwards, which means that an error raised while playing must not displace
            // the first one.
            for (int i = 0; i < 5; ++i) movie.advanceFrame();
            EXPECT_EQ(movie.firstError(), c.error);
            EXPECT_EQ(movie.loadStatus(), c.status);
            // Compares yes or no only: the notice may come more than once.
            EXPECT_EQ(host.invalidCount > 0, c.invalid);
            // Has to stop the test here, because the next line reads the first entry.
            ASSERT_FALSE(movie.diagnostics().empty());
            EXPECT_FALSE(movie.diagnostics().front().message.empty());
        }
    }
}

// Two faults in one movie that both let it load: id 1 is defined with sizes 100 and 300, and the
// header claims 5 frames where the tags show 2.
TEST(LoadBadInput, FirstDefinitionOfAnIdStaysAndTheFrameCountFollowsTheTags) {
    SwfMovie m(10);
    m.tag(tags::kDefineShape3, squareShape(1, 0xFF000000, 100));
    m.tag(tags::kDefineShape3, squareShape(1, 0xFF000000, 300));
    m.showFrame();
    m.showFrame();
    auto b = m.build();
    // The offset is worked out from the bytes because the frame rectangle before it varies in
    // length. Only the low byte is changed, which is enough for a count below 256.
    b[frameCountOffset(b)] = 5;
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, b, 0);
    ASSERT_NE(movie.findCharacter(1), nullptr);
    // 100 is the first shape's size; 300 here would mean that the second definition had replaced
    // it.
    EXPECT_EQ(movie.findCharacter(1)->bounds.xmax, 100);
    EXPECT_EQ(movie.frameCount(), 2);
    // Replaying the definitions on a rewind is not a second definition.
    movie.advanceFrame();
    movie.gotoFrame(0);
    // The stream itself holds one repeat, so the count must be 1. A higher number would mean that
    // the rewind had reported the definitions again.
    int duplicates = 0;
    for (auto& d : movie.diagnostics()) duplicates += d.error == MovieError::DuplicateCharacter;
    EXPECT_EQ(duplicates, 1);
}
