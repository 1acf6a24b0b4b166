/*
 * Feeds SWFStream short byte sequences, some typed by hand and some produced by the SWF writer,
 * and checks the value, the position and the error flag after the reads. Most tests go through
 * Reader, which copies the bytes into a block of their own and attaches a stream to it. Running
 * out of input shows in two ways that the assertions keep apart: some reads set the lasting error
 * flag, while others only report it in their result, such as an incomplete tag or a null string.
 * The last test joins both sides, walking a built movie with the stream and then inflating its
 * compressed form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "player/movie/SWFStream.h"
#include "tests/support/SwfWriter.h"

using coreplayer::ColorTransform;
using coreplayer::MATRIX;
using coreplayer::SoundInfo;
using coreplayer::SRECT;
using coreplayer::SWFStream;
using qeltest::ByteWriter;

namespace {

// Bytes in a heap block of exactly their size, so that AddressSanitizer
// catches any read past them.
struct Exact {
    explicit Exact(const std::vector<uint8_t>& v) : bytes(new uint8_t[v.size() ? v.size() : 1]), size(v.size()) {
        if (!v.empty()) std::memcpy(bytes.get(), v.data(), v.size());
    }
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

struct Reader {
    explicit Reader(const std::vector<uint8_t>& v) : data(v) { s.attach(data.bytes.get(), 0, int32_t(data.size)); }
    // Must stay declared before the stream: members are built in this order and destroyed in
    // reverse, so the block exists before attach and outlives the stream that points into it.
    Exact data;
    SWFStream s;
};

} // namespace

TEST(SWFStreamTagHeader, ShortLongIncompleteAndBad) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t limit; // -1: all bytes
        int result;
        int32_t length;
        int32_t positionAfter;
    };
    // A header is a little-endian word with the code above six length bits: 05 01 is 0x0105, code
    // 4 and length 5. Length bits of 63 announce a four-byte length: 3F 03 is code 12, and the
    // body starts at 6. In the last case the tag would end at 22, within the limit of 100 but past
    // the six bytes present.
    const Case cases[] = {
        {"short form", {0x05, 0x01, 1, 2, 3, 4, 5}, -1, 4, 5, 2},
        {"long form", {0x3F, 0x03, 2, 0, 0, 0, 9, 9}, -1, 12, 2, 6},
        {"long form with fewer than four length bytes", {0x3F, 0x03, 2, 0, 0}, -1, SWFStream::kTagIncomplete, 0, 0},
        {"long length with its top bit set", {0x3F, 0x03, 0, 0, 0, 0x80}, -1, SWFStream::kTagBad, 0, 6},
        {"tag ends one byte beyond the limit", {0x03, 0x01, 1, 2, 3}, 4, SWFStream::kTagIncomplete, 0, 0},
        {"tag ends exactly at the limit", {0x03, 0x01, 1, 2, 3}, 5, 4, 3, 2},
        {"a single byte", {0x03}, -1, SWFStream::kTagIncomplete, 0, 0},
        {"limit beyond the data present", {0x3F, 0x00, 0x10, 0, 0, 0}, 100, SWFStream::kTagIncomplete, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reader r(c.bytes);
        int32_t length = 0;
        int code = r.s.readTagHeader(c.limit < 0 ? int32_t(c.bytes.size()) : c.limit, &length);
        EXPECT_EQ(code, c.result);
        // An incomplete tag leaves the position at the start of its header, so the same read can
        // be repeated; a bad length leaves it after the header. Neither sets the error.
        EXPECT_EQ(r.s.position(), c.positionAfter);
        EXPECT_FALSE(r.s.error());
        if (code >= 0) {
            EXPECT_EQ(length, c.length);
            EXPECT_EQ(r.s.end(), c.positionAfter + c.length);
            EXPECT_EQ(r.s.tagCode(), code);
        }
    }
}

TEST(SWFStreamTagHeader, WriterTagsReadBackInBothForms) {
    std::vector<uint8_t> body(10, 0xAB);
    for (bool forceLong : {false, true}) {
        std::vector<uint8_t> t = qeltest::tag(26, body, forceLong);
        EXPECT_EQ(t.size(), body.size() + (forceLong ? 6 : 2));
        Reader r(t);
        int32_t len = 0;
        EXPECT_EQ(r.s.readTagHeader(int32_t(t.size()), &len), 26);
        EXPECT_EQ(len, 10);
    }
    std::vector<uint8_t> big(100, 1);
    EXPECT_EQ(qeltest::tag(2, big).size(), 106u); // 63 bytes or more always take the long form
}

TEST(SWFStreamTagHeader, BadPositionSetsTheError) {
    Reader r({0x01, 0x00});
    // Beyond the two bytes present. A start outside the data is an error, unlike a tag that is
    // merely cut short.
    r.s.setPosition(5);
    EXPECT_EQ(r.s.readTagHeader(2), SWFStream::kTagBad);
    EXPECT_TRUE(r.s.error());
    r.s.attach(nullptr, 0, 0);
    r.s.setPosition(-1);
    EXPECT_EQ(r.s.readTagHeader(0), SWFStream::kTagBad);
}

TEST(SWFStreamTagHeader, TagRunningPastTheDataIsNeverReadBeyondIt) {
    // A DefineShape tag claiming 40 bytes of which 6 are present.
    std::vector<uint8_t> v = {0xA8, 0x00, 1, 0, 0x50, 0x00, 0x01, 0x02};
    // A8 00 is 0x00A8: code 2 with a length of 40.
    Reader r(v);
    EXPECT_EQ(r.s.readTagHeader(int32_t(v.size())), SWFStream::kTagIncomplete);
    // Reading the partial body anyway (as a broken caller would) is safe:
    // each failed read answers 0 and the error stays set.
    r.s.setEnd(42);
    // The end of 42 is the two header bytes plus the claimed 40. It lies past the eight bytes
    // present, so the reads must be stopped by the size of the data, not by the end.
    r.s.setPosition(2);
    EXPECT_EQ(r.s.readU16(), 1);
    EXPECT_EQ(r.s.readU32(), 0x02010050u);
    EXPECT_FALSE(r.s.error());
    EXPECT_EQ(r.s.readU32(), 0u);
    EXPECT_TRUE(r.s.error());
    EXPECT_EQ(r.s.readU8(), 0u);
    // The results of these two reads aren't checked; they are here to run past the data, where the
    // exactly sized block exposes a stray access.
    SRECT rect;
    r.s.readRect(rect);
    MATRIX m;
    r.s.readMatrix(m);
    uint8_t buf[16];
    EXPECT_EQ(r.s.readBytes(buf, 16), 0);
    EXPECT_EQ(r.s.readString(), nullptr);
    EXPECT_TRUE(r.s.error());
}

TEST(SWFStreamBits, FieldsAcrossByteBoundaries) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<int> widths; // negative: signed field of that width
        // 64 bits wide, so that a signed -1 and an unsigned 0xFFFFFFFF remain different values.
        std::vector<int64_t> values;
    };
    // Fields are taken from the top bit down. In FF 00 FF the first three bits give 7, the next
    // ten are five ones and five zeros, 0x3E0, and the last eleven are three zeros and eight ones,
    // 0x0FF. Signed fields extend their top bit: 101 is -3 and 011 is 3. A 32-bit field that
    // starts inside a byte spans five bytes.
    const Case cases[] = {
        {{0xA5, 0x0F}, {4, 8, 4}, {0xA, 0x50, 0xF}},
        {{0xFF, 0x00, 0xFF}, {3, 10, 11}, {7, 0x3E0, 0x0FF}},
        {{0xA0}, {-3}, {-3}},
        {{0x60}, {-3}, {3}},
        {{0x12, 0x34, 0x56, 0x78, 0x9A}, {32, 8}, {0x12345678, 0x9A}},
        {{0x12, 0x34, 0x56, 0x78, 0x9A}, {4, 32, 4}, {0x1, 0x23456789, 0xA}},
        {{0x80, 0, 0, 0, 0}, {-32}, {INT32_MIN}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xF0}, {1, -31, 4}, {1, -1, 0xF}},
        {{0x12, 0x34}, {0, 8, 0, 8}, {0, 0x12, 0, 0x34}},
        // Past the data the refill supplies zero bits.
        {{0xFF}, {8, 16}, {0xFF, 0}},
    };
    for (const Case& c : cases) {
        Reader r(c.bytes);
        for (size_t i = 0; i < c.widths.size(); ++i) {
            int w = c.widths[i];
            int64_t got = w < 0 ? int64_t(r.s.readSBits(-w)) : int64_t(r.s.readUBits(w));
            EXPECT_EQ(got, c.values[i]) << "case of " << c.bytes.size() << " bytes, field " << i;
        }
    }
}

TEST(SWFStreamBits, WidthZeroLeavesTheBufferAndAlignGivesBackWholeBytes) {
    Reader r({0xC0, 0x11, 0x22, 0x33, 0x44});
    EXPECT_EQ(r.s.readUBits(2), 3u);
    int before = r.s.bitCount();
    EXPECT_EQ(r.s.readUBits(0), 0u);
    EXPECT_EQ(r.s.readSBits(0), 0);
    EXPECT_EQ(r.s.bitCount(), before);
    EXPECT_EQ(r.s.position(), 4); // refilled four bytes ahead
    // Two of the 32 buffered bits are used, leaving 30: three whole bytes go back, taking the
    // position from 4 to 1, and the other six bits are lost.
    r.s.alignToByte();
    EXPECT_EQ(r.s.position(), 1); // the partly used byte is dropped
    EXPECT_EQ(r.s.readU8(), 0x11);
}

TEST(SWFStreamRecords, RectMatrixAndColourTransform) {
    {
        Reader r({0x00, 0x77});
        SRECT rect;
        r.s.readRect(rect);
        EXPECT_EQ(rect.xmin, 0);
        EXPECT_EQ(rect.ymax, 0);
        EXPECT_EQ(r.s.position(), 1); // nbits 0: exactly one byte
    }
    {
        ByteWriter w;
        // The byte after the record shows that the reader stops exactly where the record does.
        w.rect(-20, 11000, -1, 8000).u8(0x5A);
        Reader r(w.take());
        SRECT rect;
        r.s.readRect(rect);
        EXPECT_EQ(rect.xmin, -20);
        EXPECT_EQ(rect.xmax, 11000);
        EXPECT_EQ(rect.ymin, -1);
        EXPECT_EQ(rect.ymax, 8000);
        EXPECT_EQ(r.s.readU8(), 0x5A);
        EXPECT_FALSE(r.s.error());
    }
    {
        Reader r({0x00});
        MATRIX m;
        r.s.readMatrix(m);
        EXPECT_EQ(m.a, 0x10000);
        EXPECT_EQ(m.d, 0x10000);
        EXPECT_EQ(m.b, 0);
        EXPECT_EQ(m.c, 0);
        EXPECT_EQ(m.tx, 0);
        EXPECT_EQ(m.mode, 0u);
        EXPECT_FALSE(r.s.error());
    }
    {
        ByteWriter w;
        // Terms of 1.5, -0.25, 0.125 and -1 all differ, so swapped terms or a missing sign
        // extension would show.
        w.matrix(qeltest::Matrix::general(0x18000, -0x4000, 0x2000, -0x10000, -400, 123)).u8(0xEE);
        Reader r(w.take());
        MATRIX m;
        r.s.readMatrixChecked(m);
        EXPECT_EQ(m.a, 0x18000);
        EXPECT_EQ(m.b, -0x4000);
        EXPECT_EQ(m.c, 0x2000);
        EXPECT_EQ(m.d, -0x10000);
        EXPECT_EQ(m.tx, -400);
        EXPECT_EQ(m.ty, 123);
        EXPECT_EQ(r.s.readU8(), 0xEE);
        EXPECT_FALSE(r.s.error());
    }
    {
        qeltest::CxForm cx;
        cx.hasAdd = true;
        cx.rAdd = 10;
        cx.gAdd = -20;
        cx.bAdd = 30;
        cx.aAdd = -40;
        ByteWriter w;
        w.cxform(cx, true);
        Reader r(w.take());
        ColorTransform ct;
        r.s.readColorTransformChecked(ct, true);
        // Flag 2 stands for add terms and flag 1 for multipliers. A group that is absent keeps its
        // neutral values, 256 for multipliers and 0 for add terms.
        EXPECT_EQ(ct.flags, 2u);
        EXPECT_EQ(ct.rMul, 256);
        EXPECT_EQ(ct.gMul, 256);
        EXPECT_EQ(ct.bMul, 256);
        EXPECT_EQ(ct.aMul, 256);
        EXPECT_EQ(ct.rAdd, 10);
        EXPECT_EQ(ct.gAdd, -20);
        EXPECT_EQ(ct.bAdd, 30);
        EXPECT_EQ(ct.aAdd, -40);
        EXPECT_FALSE(r.s.error());
    }
    {
        qeltest::CxForm cx;
        cx.hasMult = true;
        cx.rMul = 128;
        cx.gMul = 0;
        cx.bMul = -256;
        cx.aMul = 99; // not written without alpha
        ByteWriter w;
        w.cxform(cx, false);
        Reader r(w.take());
        ColorTransform ct;
        r.s.readColorTransform(ct, false);
        EXPECT_EQ(ct.flags, 1u);
        EXPECT_EQ(ct.rMul, 128);
        EXPECT_EQ(ct.gMul, 0);
        EXPECT_EQ(ct.bMul, -256);
        EXPECT_EQ(ct.aMul, 256);
        EXPECT_EQ(ct.rAdd, 0);
    }
}

TEST(SWFStreamRecords, CheckedRecordsPastTheirEndSetTheError) {
    ByteWriter w;
    w.matrix(qeltest::Matrix::scale(0x20000, 0x20000, 5000, 5000));
    std::vector<uint8_t> v = w.take();
    Reader r(v);
    // The whole matrix is present in the block, so it is the lowered end, not the size of the
    // data, that must raise the error.
    r.s.setEnd(2);
    MATRIX m;
    r.s.readMatrixChecked(m);
    EXPECT_TRUE(r.s.error());
    Reader r2({0x80}); // add terms announced, nothing follows within end
    r2.s.setEnd(1);
    ColorTransform ct;
    r2.s.readColorTransformChecked(ct, true);
    EXPECT_FALSE(r2.s.error()); // nbits 0: the record is complete in one byte
    // BF is 10 1111 11: add terms only, 15 bits each. Four of them need 60 bits, and only two are
    // left in the byte.
    Reader r3({0xBF});
    ColorTransform ct3;
    r3.s.readColorTransformChecked(ct3, true);
    EXPECT_TRUE(r3.s.error());
}

TEST(SWFStreamValues, EncodedU32ColoursAndBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t value;
        int32_t consumed;
    };
    // Seven bits per byte, lowest group first, going on while the top bit is set: 80 01 is 0 + (1
    // << 7) = 128. The fifth byte is shifted by 28, so only its low four bits fit and 7F yields
    // 0xF0000000.
    const Case cases[] = {
        {{0x80, 0x01}, 128, 2},
        {{0x7F, 0xFF}, 127, 1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 0xFFFFFFFFu, 5},
        {{0x80, 0x80, 0x80, 0x80, 0x7F, 0x01}, 0xF0000000u, 5},
    };
    for (const Case& c : cases) {
        Reader r(c.bytes);
        EXPECT_EQ(r.s.readEncodedU32(), c.value);
        EXPECT_EQ(r.s.position(), c.consumed);
    }
    Reader r({0x10, 0x20, 0x30, 0x40, 0x50});
    // Bytes come as red, green, blue, alpha, and the pixel holds alpha on top. Without alpha the
    // pixel is opaque.
    EXPECT_EQ(r.s.readRGBAsPixel(true), 0x40102030u);
    EXPECT_EQ(r.s.readRGBAsPixelChecked(false), 0xFF500000u); // two bytes missing read 0
    EXPECT_TRUE(r.s.error());

    Reader b({1, 2, 3, 4, 5, 6});
    b.s.setEnd(4);
    uint8_t out[8] = {};
    // Asking for more than is left shortens the copy and returns the count without setting the
    // error, so callers have to look at the result.
    EXPECT_EQ(b.s.readBytes(out, 8), 4); // lowered to the end
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(b.s.readBytes(out, 0), 0);
    EXPECT_FALSE(b.s.error());
}

TEST(SWFStreamValues, Strings) {
    Reader r({'a', 'b', 0, 'c', 'd'});
    const char* s = r.s.readString();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "ab");
    EXPECT_EQ(r.s.position(), 3);
    EXPECT_EQ(r.s.readString(), nullptr); // no NUL before the end of the data
    EXPECT_EQ(r.s.position(), 5);
    EXPECT_FALSE(r.s.error());

    Reader c({'x', 0, 'y'});
    auto copy = c.s.readStringCopy();
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy.get(), "x");
    EXPECT_FALSE(c.s.readStringCopy());
    EXPECT_TRUE(c.s.error());

    Reader k({'q'});
    // The checked form gives an empty string instead of null when the NUL is missing, so the
    // failure shows only in the error flag.
    EXPECT_STREQ(k.s.readStringChecked(), "");
    EXPECT_TRUE(k.s.error());
    EXPECT_EQ(k.s.position(), 1);
}

TEST(SWFStreamValues, SoundInfoKeepsEightEnvelopePoints) {
    ByteWriter w;
    w.u8(0x30 | 0x0F).u32(100).u32(2000).u16(3).u8(10);
    // Ten points of eight bytes each, two more than SoundInfo keeps. The surplus still has to be
    // passed over, or the next record would start inside it: 12 bytes before the points plus 80
    // make the 92 that the skipping read must consume.
    for (int i = 0; i < 10; ++i) w.u32(uint32_t(i * 1000)).u16(uint32_t(i)).u16(uint32_t(100 + i));
    std::vector<uint8_t> v = w.take();
    Reader r(v);
    SoundInfo info;
    r.s.readSoundInfo(&info);
    EXPECT_EQ(info.syncFlags, 3u);
    EXPECT_EQ(info.inPoint, 100u);
    EXPECT_EQ(info.outPoint, 2000u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 8);
    EXPECT_EQ(info.envelope[7].position44, 7000u);
    EXPECT_EQ(info.envelope[7].rightLevel, 107);
    EXPECT_FALSE(r.s.error());

    Reader skip(v);
    skip.s.readSoundInfo(nullptr);
    EXPECT_EQ(skip.s.position(), int32_t(v.size())); // skipping passes every point
}

TEST(SWFStreamValues, OffsetTable) {
    // Two uint16 entries, then glyph data.
    Reader ok({4, 0, 5, 0, 0xAA, 0xBB});
    // Entries count from the start of the table: 4 and 5 fall within the six bytes, while 9 in the
    // next case does not. Flag 0x08 selects four-byte entries. The check leaves the position where
    // it was.
    EXPECT_TRUE(ok.s.checkOffsetTable(2, 0));
    EXPECT_EQ(ok.s.position(), 0);
    Reader badEntry({4, 0, 9, 0, 0xAA, 0xBB});
    EXPECT_FALSE(badEntry.s.checkOffsetTable(2, 0));
    EXPECT_TRUE(badEntry.s.error());
    Reader wide({8, 0, 0, 0, 9, 0, 0, 0, 1, 2});
    EXPECT_TRUE(wide.s.checkOffsetTable(2, 0x08));
    Reader tooLong({2, 0});
    EXPECT_FALSE(tooLong.s.checkOffsetTable(5, 0));
    Reader empty({1});
    EXPECT_TRUE(empty.s.checkOffsetTable(0, 0));
}

TEST(SWFStreamAttach, SharedBlockAndBounds) {
    Exact data({1, 2, 3, 4, 5, 6, 7, 8});
    SWFStream a;
    a.attach(data.bytes.get(), 0, 6);
    {
        SWFStream b;
        // The second stream shares the block and its count but has its own position, end and
        // error. Its end is lowered to 6, so the last read fails although the memory holds two
        // more bytes.
        b.attachAt(a, 2, 100);
        EXPECT_EQ(b.block(), a.block());
        EXPECT_EQ(a.block()->refCount, 2);
        EXPECT_EQ(b.end(), 6); // lowered to the data present
        EXPECT_EQ(b.readU32(), 0x06050403u);
        EXPECT_EQ(b.readU8(), 0u);
        EXPECT_TRUE(b.error());
    }
    EXPECT_EQ(a.block()->refCount, 1);
    EXPECT_FALSE(a.error());

    SWFStream u;
    // A negative size means the length is unknown, so no real end is available to stop the reads.
    u.attach(data.bytes.get(), 1, -1);
    EXPECT_EQ(u.available(), 0x7FFFFFFF);
    EXPECT_EQ(u.end(), SWFStream::kUnboundedEnd);
    EXPECT_EQ(u.readU8(), 2);
}

TEST(SwfWriterMovie, HeaderOfUncompressedAndZlibMovies) {
    qeltest::SwfMovie movie(10, 11000, 8000, 24 << 8);
    movie.tag(qeltest::tags::kSetBackgroundColor, ByteWriter().rgb(0xFF336699).take());
    movie.showFrame();
    std::vector<uint8_t> fws = movie.build();
    ASSERT_GE(fws.size(), 8u);
    EXPECT_EQ(std::string(fws.begin(), fws.begin() + 3), "FWS");
    EXPECT_EQ(fws[3], 10);
    uint32_t length = fws[4] | fws[5] << 8 | fws[6] << 16 | uint32_t(fws[7]) << 24;
    EXPECT_EQ(length, fws.size());

    Reader r(fws);
    r.s.setPosition(8);
    SRECT frame;
    r.s.readRect(frame);
    EXPECT_EQ(frame.xmax, 11000);
    EXPECT_EQ(frame.ymax, 8000);
    EXPECT_EQ(r.s.readU16(), 24 << 8);
    EXPECT_EQ(r.s.readU16(), 1);
    std::vector<int> codes;
    // The walk skips each body by jumping to the end set by its header. It stops at the End tag,
    // code 0, which build adds by itself, or at a negative result.
    for (int code; (code = r.s.readTagHeader(int32_t(fws.size()))) >= 0;) {
        codes.push_back(code);
        r.s.setPosition(r.s.end());
        if (code == 0) break;
    }
    EXPECT_EQ(codes, (std::vector<int>{9, 1, 0}));

    std::vector<uint8_t> cws = movie.build(qeltest::SwfMovie::Compression::Zlib);
    EXPECT_EQ(std::string(cws.begin(), cws.begin() + 3), "CWS");
    EXPECT_TRUE(std::equal(cws.begin() + 3, cws.begin() + 8, fws.begin() + 3)); // same version and length
    // The first eight bytes are never compressed, and the length in them is that of the
    // uncompressed file, so it gives the room needed here. uncompress sets n to the bytes it
    // wrote, which exposes a body that comes out short.
    std::vector<uint8_t> inflated(fws.size() - 8);
    uLongf n = uLongf(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &n, cws.data() + 8, uLong(cws.size() - 8)), Z_OK);
    EXPECT_EQ(n, inflated.size());
    EXPECT_TRUE(std::equal(inflated.begin(), inflated.end(), fws.begin() + 8));
}
