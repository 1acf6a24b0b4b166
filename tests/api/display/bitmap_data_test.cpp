// BitmapData from script, over movies compiled from movies/BitmapData*.as:
// the lines their traces give.
#include "tests/api/display/bridge_harness.h"

namespace bridgeTest {
namespace {

// Runs script movies in a core and compares the text they trace after one frame with one expected
// string, so the order and spelling of the lines count as much as the values. The steps keep one
// order: start the core, load the movie, advance a frame, read joined(). Tests with a single run
// make these calls in place; tests over several content versions go through linesAt, once for each
// version. Script errors are part of the text, shown by their number and mostly with their class.
class BitmapDataScriptTest : public BridgeFixture {
protected:
    // The trace of a movie run afresh as content of a version.
    std::string linesAt(int version, const char* movie) {
        // The versions of one test loop share a single fixture object, so each run restarts before
        // it starts a core of its own.
        restart();
        // The version is a setting of the core, so it is given at the start, before any content
        // loads.
        startCore([&](coreplayer::PlayerAvmSettings& s) { s.swfVersion = version; });
        loadMovie(movie);
        frames(1);
        return joined();
    }
};

TEST_F(BitmapDataScriptTest, MembersAndErrors) {
    startCore();
    loadMovie("BitmapDataScript");
    frames(1);
    // Byte and word forms must agree: getPixels gives 8 bytes for two pixels, 255,16,32,48 and
    // 128,255,0,0, which are the words ff102030 and 80ff0000 that getVector gives. In
    // little-endian order the first pixel reads 48,32,16,255, after the byte 7 already there. The
    // png line holds the start of the PNG signature, 137 and then 80, 78, 71 run together; ffd8
    // and ffd9 are the JPEG start and end markers. After disposal, reads fail with 2015 but a
    // second dispose does not.
    EXPECT_EQ(joined(),
              "-- construction\n"
              "3x2 true (x=0, y=0, w=3, h=2) ffffffff\n"
              "opaque fill ffff0000 false\n"
              "transparent fill 80ff0000\n"
              "zero width: 2015 ArgumentError Error #2015\n"
              "negative: 2015 ArgumentError Error #2015\n"
              "huge: 2015 ArgumentError Error #2015\n"
              "channels 1248\n"
              "-- pixels\n"
              "80ff0000 ff0000\n"
              "setPixel on alpha 0: 0\n"
              "alpha 0 stores 0: 0\n"
              "outside 0 0 0\n"
              "opaque ignores alpha ff203040\n"
              "fillRect null: 2007 TypeError Error #2007\n"
              "fillRect clipped ff00ff00 0\n"
              "floodFill ff ffffff 0\n"
              "scroll 111111 111111 222222\n"
              "-- transfers\n"
              "getPixels 8 255,16,32,48,128,255,0,0\n"
              "little-endian after a byte 7,48,32,16,255\n"
              "getVector 2 ff102030 80ff0000\n"
              "setPixels short: 2030 EOFError Error #2030\n"
              "rows kept ff0000ff 40ffffff ff00ff00 0\n"
              "setVector short: 2006 RangeError Error #2006\n"
              "unchanged ff0000ff\n"
              "setVector ffabcdef 0\n"
              "setVector null: 2007 TypeError Error #2007\n"
              "-- copies\n"
              "copyPixels to (0,1) ff0000 0\n"
              "edges 0 and 2 ff0000 ff\n"
              "copyPixels null source: 2007 TypeError Error #2007\n"
              "copyPixels null rect: 2007 TypeError Error #2007\n"
              "copyPixels null point: 2007 TypeError Error #2007\n"
              "alpha source merged ff7f8000\n"
              "copyChannel alpha to red ffff3456\n"
              "merge ff7f00ff\n"
              "compare equal 0 widths -3 heights -4\n"
              "compare diff ffe00020 0\n"
              "alpha only 7fffffff\n"
              "paletteMap ff000100\n"
              "threshold 1 ff0000ff ffff0000\n"
              "threshold =: 2005 ArgumentError Error #2005\n"
              "threshold null op: 2007 TypeError Error #2007\n"
              "-- effects\n"
              "histogram 4 1111 0\n"
              "noise 300..10 ffffff ffffff\n"
              "noise repeats true\n"
              "flat perlin ff7f7f7f\n"
              "colorBounds (x=1, y=1, w=3, h=2) none (x=0, y=0, w=0, h=0)\n"
              "dissolve 0 12 ffffff 0\n"
              "dissolve negative: 2027 RangeError Error #2027\n"
              "colorTransform 7f9007\n"
              "hitTest point true false\n"
              "hitTest rect true false\n"
              "hitTest bitmap false true\n"
              "hitTest plain object: 2005 ArgumentError Error #2005\n"
              "hitTest no second point: 2007 TypeError Error #2007\n"
              "locked writes land ffffffff\n"
              "-- drawing\n"
              "identity true\n"
              "scaled ff0000 ff00 ff\n"
              "half alpha ff7f0000\n"
              "clipped 0 ff00 0\n"
              "into itself 112233 0\n"
              "display object ffff0000 ff00ff00 0\n"
              "draw plain object: 2005 ArgumentError Error #2005\n"
              "draw blend name: 2008 ArgumentError Error #2008\n"
              "draw quality: 2004 ArgumentError Error #2004\n"
              "-- encoding\n"
              "png 137 807871 true\n"
              "after existing bytes 1 137 80\n"
              "jpeg ffd8 ... ffd9\n"
              "jpeg quality 101: 2006 RangeError Error #2006\n"
              "plain compressor: 2004 ArgumentError Error #2004\n"
              "rect outside: 2006 ArgumentError Error #2006\n"
              "null rect: 2007 TypeError Error #2007\n"
              "null compressor: 2007 TypeError Error #2007\n"
              "-- disposal\n"
              "clone independent ffffffff ff00ff00\n"
              "width: 2015 ArgumentError Error #2015\n"
              "getPixel32: 2015 ArgumentError Error #2015\n"
              "dispose again: no error\n"
              "as a source: 2015 ArgumentError Error #2015\n"
              "clone: 2015 ArgumentError Error #2015\n"
              "clone still there 2\n");
}

TEST_F(BitmapDataScriptTest, SizeLimitsFollowTheContentVersion) {
    struct Case {
        int version;
        const char* line;
    };
    // Each line holds nine results in the order the movie tries its sizes: ok, or the error number
    // 2015. A newer version accepts all that an older one did: one size for 9, five for 10, seven
    // for 13. The sizes are not ranked by one limit, since version 10 refuses the fifth and
    // accepts the sixth.
    const Case cases[] = {
        {9, "ok 2015 2015 2015 2015 2015 2015 2015 2015"},
        {10, "ok ok ok ok 2015 ok 2015 2015 2015"},
        {13, "ok ok ok ok ok ok ok 2015 2015"},
    };
    for (const Case& c : cases) {
        // Names the version in a failure message; EXPECT_EQ does not stop the loop, so the other
        // versions still run.
        SCOPED_TRACE(c.version);
        EXPECT_EQ(linesAt(c.version, "BitmapDataSizes"), std::string(c.line) + "\n");
    }
}

using BitmapObjectTest = BridgeFixture;

// Pixel snapping names are case-sensitive: auto is the value first shown, while Auto is refused
// with 2008. A refused name or null must leave the old value, hence "still always" after the two
// errors.
TEST_F(BitmapObjectTest, OptionsErrorsAndBounds) {
    startCore();
    loadMovie("BitmapObjects");
    frames(1);
    EXPECT_EQ(joined(),
              "empty null auto false 0x0\n"
              "shown true never true 30x20\n"
              "bounds (x=5, y=0, w=30, h=20)\n"
              "Auto: 2008 ArgumentError\n"
              "null snapping: 2007 TypeError\n"
              "still always\n"
              "resized 4x6\n"
              "none 0x0 null\n"
              "disposed: 2015 ArgumentError\n"
              "disposed in constructor: 2015 ArgumentError\n"
              "shares pixels ff0000\n");
}

TEST_F(BitmapDataScriptTest, ApplyFilterAndFilterRects) {
    startCore();
    loadMovie("BitmapDataFilters");
    frames(1);
    // The displacement lines differ by a shift of two entries. With the centred map, entry i is 16
    // * i, from 0 to 112; displaced, it is 16 * (i - 2), held at 0 for the first two, so the last
    // entry is 80.
    EXPECT_EQ(joined(),
              "blur rect (x=0, y=2, w=9, h=6)\n"
              "clipped first (x=-2, y=-1, w=9, h=7)\n"
              "matrix rect (x=1, y=1, w=3, h=3)\n"
              "matrix ff00ff00 ff00ff00 ff0000ff ff0000ff\n"
              "blur centre below opaque true, neighbours true true, far 0\n"
              "into itself ff0000 ff0000 ff00 0\n"
              "displaced 0,0,0,16,32,48,64,80\n"
              "centred map 0,16,32,48,64,80,96,112\n"
              "null source: 2007 TypeError\n"
              "null rect: 2007 TypeError\n"
              "null point: 2007 TypeError\n"
              "null filter: 2007 TypeError\n"
              "shader filter: 2077 IllegalOperationError\n"
              "rect null rect: 2007 TypeError\n"
              "rect null filter: 2007 TypeError\n"
              "disposed source: 2015 ArgumentError\n"
              "disposed target: 2015 ArgumentError\n"
              "disposed rect: 2015 ArgumentError\n");
}

// JPEG's side limit is the encoder's: a bitmap wider than it is refused
// with Error 3699 where the content's version allows such a bitmap.
TEST_F(BitmapDataScriptTest, JpegRefusesImagesWiderThanItsFormat) {
    struct Case {
        int version;
        const char* lines;
    };
    // The two widths stand on either side of the limit: 65500 encodes both ways, 65501 fails only
    // as JPEG. Its PNG success shows that the bitmap itself was made, so the 3699 comes from
    // encoding and not from construction.
    const Case cases[] = {
        {13, "65500: jpeg true png true\n65501: jpeg 3699 Error png true\n"},
        // Older content cannot make such a bitmap at all.
        {10, "65500: construction 2015\n65501: construction 2015\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // These expected texts carry their own newlines, one after each width, so nothing is
        // appended here.
        EXPECT_EQ(linesAt(c.version, "BitmapDataJpegLimit"), c.lines);
    }
}

} // namespace
} // namespace bridgeTest
