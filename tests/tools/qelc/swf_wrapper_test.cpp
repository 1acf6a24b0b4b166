/*
 * Wraps sample ABC blocks into movies, reads them back and compares what went in with what comes
 * out. The round trip runs uncompressed and compressed, checking first the raw header bytes and
 * then the tags, blocks and symbols that the reader reports. Defective input has to end in an
 * AbcError. The disassembler is fed both a bare block and a compressed movie, and its text is
 * searched for known fragments.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "tests/tools/qelc/AbcTestBlocks.h"
#include "tools/qelc/AbcError.h"
#include "tools/qelc/AbcReader.h"
#include "tools/qelc/AbcWriter.h"
#include "tools/qelc/Disassembler.h"
#include "tools/qelc/SwfWrapper.h"

namespace qelc::swf {
namespace {

std::vector<uint8_t> sampleAbc() { return abc::writeAbc(abc::testing::sampleBlock()); }

TEST(SwfWrapper, WritesHeaderAndTagsInBothForms) {
    for (bool compress : {false, true}) {
        SwfOptions o;
        o.compress = compress;
        o.version = 19;
        o.widthPx = 320;
        o.heightPx = 240;
        o.documentClass = "demo.Thing";
        std::vector<AbcBlock> blocks = {{"frame1", sampleAbc(), kLazyInitialize}, {"second", sampleAbc(), 0}};
        std::vector<uint8_t> bytes = wrapSwf(blocks, o);
        ASSERT_GE(bytes.size(), 8u);
        EXPECT_EQ(compress ? 'C' : 'F', bytes[0]);
        EXPECT_EQ('W', bytes[1]);
        EXPECT_EQ('S', bytes[2]);
        EXPECT_EQ(19, bytes[3]);
        // The length is little-endian. The top byte is widened to unsigned first, since shifting a
        // byte of 0x80 or more by 24 as an int would reach the sign bit.
        uint32_t fileLength = bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24);
        // In a compressed movie the field gives the length after unpacking, so it can be compared
        // with the byte count only in the plain form.
        if (!compress) {
            EXPECT_EQ(bytes.size(), fileLength);
        }

        SwfMovie movie = readSwf(bytes);
        EXPECT_EQ(fileLength, movie.fileLength);
        EXPECT_EQ(0, movie.frame.xmin);
        // The frame is stored in twips, 20 to a pixel: 320 pixels become 6400.
        EXPECT_EQ(320 * 20, movie.frame.xmax);
        EXPECT_EQ(240 * 20, movie.frame.ymax);
        // The rate is 8.8 fixed point, so 24 frames per second are stored as 6144.
        EXPECT_EQ(24 << 8, movie.frameRate88);
        EXPECT_EQ(1, movie.frameCount);
        std::vector<uint16_t> codes;
        for (const SwfTag& t : movie.tags) codes.push_back(t.code);
        EXPECT_EQ((std::vector<uint16_t>{kTagFileAttributes, kTagDoABC2, kTagDoABC2, kTagSymbolClass, kTagShowFrame,
                                         kTagEnd}),
                  codes);
        ASSERT_EQ(4u, movie.tags[0].body.size());
        EXPECT_EQ(kFileAttributeAbc, movie.tags[0].body[0]);

        std::vector<AbcBlock> back = abcBlocks(movie);
        ASSERT_EQ(2u, back.size());
        EXPECT_EQ("frame1", back[0].name);
        EXPECT_EQ(kLazyInitialize, back[0].flags);
        EXPECT_EQ(0u, back[1].flags);
        EXPECT_EQ(blocks[0].bytes, back[0].bytes);
        EXPECT_NO_THROW(abc::readAbc(back[1].bytes));

        std::vector<SymbolClassEntry> symbols = symbolClasses(movie);
        ASSERT_EQ(1u, symbols.size());
        EXPECT_EQ(0, symbols[0].id);
        EXPECT_EQ("demo.Thing", symbols[0].name);
    }
}

TEST(SwfWrapper, ShortTagsUseTheShortHeader) {
    SwfOptions o;
    std::vector<uint8_t> bytes = wrapSwf({}, o);
    // RECT of 550x400 px: nbits 15 → 65 bits → 9 bytes; then rate and count.
    size_t tags = 8 + 9 + 4;
    ASSERT_GT(bytes.size(), tags + 2);
    // A short tag header packs the code above a 6-bit length into two bytes; here the length is
    // the 4 bytes of the attributes body.
    EXPECT_EQ((kTagFileAttributes << 6) | 4, bytes[tags] | (bytes[tags + 1] << 8));
    SwfMovie movie = readSwf(bytes);
    // FileAttributes, ShowFrame and End remain when there are neither blocks nor a document class.
    EXPECT_EQ(3u, movie.tags.size());  // no SymbolClass without a document class
}

TEST(SwfWrapper, RejectsDefectiveMovies) {
    std::vector<uint8_t> good = wrapSwf({{"a", sampleAbc(), 1}}, SwfOptions{});
    // Returns true for an AbcError alone; an exception of another type escapes and fails the test.
    auto fails = [](std::vector<uint8_t> b) {
        try {
            readSwf(b);
        } catch (const AbcError&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(fails({'X', 'W', 'S', 10, 8, 0, 0, 0}));
    EXPECT_TRUE(fails({'F', 'W', 'S', 0, 8, 0, 0, 0}));              // version 0
    EXPECT_TRUE(fails({'F', 'W', 'S', 10, 4, 0, 0, 0}));             // length below 8
    EXPECT_TRUE(fails({'C', 'W', 'S', 10, 0, 0, 0, 0x10, 1, 2, 3}));  // garbage zlib, huge claim
    std::vector<uint8_t> cut(good.begin(), good.end() - 5);
    EXPECT_TRUE(fails(cut));
    // The result is left unchecked on purpose of the loop's claim: a prefix may be read or refused
    // with AbcError, but must not crash or throw anything else.
    for (size_t n = 0; n < good.size(); ++n) fails(std::vector<uint8_t>(good.begin(), good.begin() + n));
}

TEST(SwfWrapper, DisassemblerDumpsAbcAndSwf) {
    std::vector<uint8_t> abcBytes = sampleAbc();
    std::ostringstream a;
    EXPECT_TRUE(disassemble(abcBytes, a));
    std::string text = a.str();
    EXPECT_NE(std::string::npos, text.find("abc version 46.16"));
    EXPECT_NE(std::string::npos, text.find("package:\"demo\"::Thing extends package:\"\"::Object"));
    EXPECT_NE(std::string::npos, text.find("constructsuper argc=0"));
    EXPECT_NE(std::string::npos, text.find("\"compute\" (a:package:\"\"::int, b:package:\"\"::String = \"dflt\""));

    SwfOptions o;
    o.compress = true;
    o.documentClass = "demo.Thing";
    std::ostringstream s;
    EXPECT_TRUE(disassemble(wrapSwf({{"main", abcBytes, 1}}, o), s));
    EXPECT_NE(std::string::npos, s.str().find("symbol 0 \"demo.Thing\""));
    EXPECT_NE(std::string::npos, s.str().find("returnvoid"));

    std::ostringstream bad;
    // Three bytes cannot hold the four-byte version, so the call returns false and puts the error
    // into the output text.
    EXPECT_FALSE(disassemble({0x10, 0x00, 0x2E}, bad));
    EXPECT_NE(std::string::npos, bad.str().find("error: Error #1107"));
}

}  // namespace
}  // namespace qelc::swf
