// Loaded JPEG XR files become one-frame movies whose bitmap character is
// the file (inside DefineBitsJPEG4 for a script Loader, DefineBitsJPEG2 and a
// filled shape for older content); a movie of the test writers may carry a
// JPEG XR file in its JPEG bitmap tags. The files come from JxrEncApp.
#include <gtest/gtest.h>

#include "player/movie/CharacterDef.h"
#include "render/bitmap/BitmapCharacter.h"
#include "tests/player/movie/movie_TestMovies.h"
#include "tests/render/bitmap/JxrReference.h"

using namespace qeltest;
using coreplayer::MovieError;
using coreplayer::ScriptPlayer;

namespace {

// The cases are made once per process: the initialiser of dir runs on the first call and later
// calls return the same string. problem is static and declared ahead of dir because that one run
// fills it; a plain local would be blank when a second test reports the failure. ADD_FAILURE
// doesn't stop the caller, so each test also asserts that the result isn't empty.
const std::string& jxrDir() {
    static std::string problem;
    static const std::string dir = makeJxrCases(problem);
    if (dir.empty()) ADD_FAILURE() << problem;
    return dir;
}

// The pixels of a bitmap character, decoded from its tag as the player does.
std::vector<uint32_t> characterPixels(coreplayer::CharacterDef* c, int32_t& w, int32_t& h) {
    std::vector<uint32_t> words;
    // A null character, another kind or fewer than 8 bytes gives an empty vector and leaves w and
    // h as the caller set them. The length check also keeps dataLength - 8 from going negative and
    // turning into a huge size_t below.
    if (!c || c->kind != coreplayer::kCharBitmap || c->dataLength < 8) return words;
    std::string error;
    auto bitmap = coreplayer::decodeBitmapCharacter(c->tag, c->data + 8, size_t(c->dataLength - 8), nullptr, 0, error);
    EXPECT_NE(bitmap, nullptr) << error;
    if (bitmap) coreplayer::bitmapWords(*bitmap, words, w, h);
    return words;
}

// Brings the reference pixels into the word form that characterPixels returns, so the two vectors
// compare directly. Four bytes make one word: a 37 x 21 image has 3108 bytes and gives 777 words.
std::vector<uint32_t> premultiplied(const std::vector<uint8_t>& rgba) {
    std::vector<uint32_t> words(rgba.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) words[i] = premultipliedWord(&rgba[4 * i]);
    return words;
}

} // namespace

TEST(MovieSyntheticJpegXr, LoadedFilesBecomeMoviesThatShowThem) {
    ASSERT_FALSE(jxrDir().empty());
    struct Case {
        const char* file;
        bool loader;
        int contextVersion;
        // A Loader's movie is at least version 9, so context 8 gives 9 while 11 stays 11; without
        // a Loader, 8 stays 8.
        int movieVersion;
        uint16_t tag;
    } cases[] = {
        {"bgra_planar", true, 8, 9, 90},
        {"bgr24", true, 11, 11, 90},
        {"bgra_interleaved", false, 8, 8, 21},
        {"gray8", false, 10, 10, 21},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const std::vector<uint8_t> file = readFile(jxrDir() + "/" + k.file + ".jxr");
        const std::vector<uint32_t> want = premultiplied(readFile(jxrDir() + "/" + k.file + ".rgba"));
        // The same file arrives whole, byte by byte and in pieces of 333. Each pass has its own
        // host and player, so no character or log line carries over.
        for (size_t chunk : {size_t(0), size_t(1), size_t(333)}) {
            RecordingMovieHost host;
            ScriptPlayer movie(&host);
            movie.setImageContext(k.contextVersion, k.loader);
            feed(movie, file, chunk);
            EXPECT_EQ(movie.contentKind(), ScriptPlayer::kJpegXr);
            EXPECT_EQ(movie.firstError(), MovieError::None);
            EXPECT_EQ(movie.version(), k.movieVersion);
            EXPECT_EQ(movie.isAS3(), k.loader);
            // The stage is the image's size in twips.
            EXPECT_EQ(movie.frameRect().xmax, 37 * 20);
            EXPECT_EQ(movie.frameRect().ymax, 21 * 20);
            coreplayer::CharacterDef* bitmap = movie.findCharacter(1);
            // The next line dereferences the pointer. A failure here leaves the whole test, so the
            // remaining chunk sizes and files don't run.
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->tag, k.tag);
            int32_t w = 0, h = 0;
            EXPECT_EQ(characterPixels(bitmap, w, h), want);
            EXPECT_EQ(w, 37);
            EXPECT_EQ(h, 21);
            const std::string placed = joined(host.linesWith("place"));
            // The bitmap is character 1 either way, but the log shows 65524 for a Loader and
            // otherwise 2, the shape filled with the bitmap.
            EXPECT_NE(placed.find(k.loader ? "place p1 d1 c65524" : "place p1 d1 c2"), std::string::npos) << placed;
        }
    }
}

TEST(MovieSyntheticJpegXr, ContentVersionLimitsAndDamage) {
    ASSERT_FALSE(jxrDir().empty());
    const std::vector<uint8_t> wide = readFile(jxrDir() + "/bgr24_4000.jxr");
    struct Case {
        const char* name;
        // The damaged entry keeps the four opening bytes of a JPEG XR container; the offset after
        // them reads 0x09090909, far beyond its 12 bytes.
        std::vector<uint8_t> data;
        int contextVersion;
        bool shown;
        MovieError error;
    } cases[] = {
        // 4000 pixels are beyond version 9 content's 2880, within version 11's 8192.
        {"wide for version 9", wide, 9, false, MovieError::UnknownContent},
        {"wide for version 11", wide, 11, true, MovieError::None},
        // JPEG XR is recognised for version 8 content and later only.
        {"version 7", wide, 7, false, MovieError::UnknownContent},
        {"damaged container", {0x49, 0x49, 0xBC, 0x01, 9, 9, 9, 9, 9, 9, 9, 9}, 10, false, MovieError::UnknownContent},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        RecordingMovieHost host;
        ScriptPlayer movie(&host);
        movie.setImageContext(k.contextVersion, true);
        feed(movie, k.data, 1000);
        EXPECT_EQ(movie.firstError(), k.error);
        EXPECT_EQ(movie.findCharacter(1) != nullptr, k.shown);
        if (k.shown) {
            // 4000 pixels make 80000 twips, so the accepted image keeps its full width.
            EXPECT_EQ(movie.frameRect().xmax, 4000 * 20);
        }
    }
}

TEST(MovieSyntheticJpegXr, JpegBitmapTagsOfAWrittenMovieCarryJpegXrFiles) {
    ASSERT_FALSE(jxrDir().empty());
    const std::vector<uint8_t> file = readFile(jxrDir() + "/bgra_interleaved.jxr");
    const std::vector<uint32_t> want = premultiplied(readFile(jxrDir() + "/bgra_interleaved.rgba"));
    ByteWriter jpeg2, jpeg3;
    jpeg2.u16(1).bytes(file);
    // Tag 35 carries a length between the id and the image, after which alpha data may follow.
    // Here the length is the whole file and nothing follows, so both tags must decode to the same
    // pixels.
    jpeg3.u16(2).u32(static_cast<uint32_t>(file.size())).bytes(file);
    SwfMovie m(10);
    m.tag(21, jpeg2.take()).tag(35, jpeg3.take()).showFrame();
    RecordingMovieHost host;
    ScriptPlayer movie(&host);
    feed(movie, encode(m, Form::Fws), 100);
    EXPECT_EQ(movie.firstError(), MovieError::None);
    for (uint16_t id : {1, 2}) {
        SCOPED_TRACE(id);
        int32_t w = 0, h = 0;
        // A character that is missing comes back as an empty vector and fails this comparison, so
        // no null check is needed first.
        EXPECT_EQ(characterPixels(movie.findCharacter(id), w, h), want);
    }
}
