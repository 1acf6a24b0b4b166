// UTF-16 <-> UTF-8 conversion, strict and lenient, and the one-sequence
// decoder and encoder.
#include "vm/UnicodeUtils.h"

#include <gtest/gtest.h>

#include <vector>

using skarvel::UnicodeUtils;

namespace {

// Converts in two steps: a call with a null buffer measures, and a second call with exactly that
// much room must return the same count. A failed measurement gives five 0xFF bytes, which cannot
// occur in UTF-8 and so match no real result.
std::vector<uint8_t> toUtf8(std::vector<uint16_t> u) {
    int32_t n = UnicodeUtils::Utf16ToUtf8(u.data(), int32_t(u.size()), nullptr, 0);
    if (n < 0)
        return {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The extra element keeps data() non-null when n is 0; a null buffer would turn the second
    // call into another measurement. The room passed on is still n.
    std::vector<uint8_t> out(size_t(n) + 1);
    EXPECT_EQ(UnicodeUtils::Utf16ToUtf8(u.data(), int32_t(u.size()), out.data(), n), n);
    out.resize(size_t(n));
    return out;
}

// Works like toUtf8 in the other direction. Failure comes back as three 0xFFFF units, the value
// that kFail16 gives to the table below.
std::vector<uint16_t> toUtf16(std::vector<uint8_t> b, bool strict) {
    int32_t n = UnicodeUtils::Utf8ToUtf16(b.data(), int32_t(b.size()), nullptr, 0, strict);
    if (n < 0)
        return {0xFFFF, 0xFFFF, 0xFFFF};
    std::vector<uint16_t> out(size_t(n) + 1);
    EXPECT_EQ(UnicodeUtils::Utf8ToUtf16(b.data(), int32_t(b.size()), out.data(), n, strict), n);
    out.resize(size_t(n));
    return out;
}

const std::vector<uint16_t> kFail16{0xFFFF, 0xFFFF, 0xFFFF};

} // namespace

// A surrogate without a partner becomes U+FFFD, the bytes EF BF BD, and the unit after it is
// examined afresh. In D800 D83D DE00 the first unit is therefore replaced while the other two
// still form a pair.
TEST(unicode_Utf16ToUtf8, PairsLoneSurrogatesAndMeasuring) {
    EXPECT_EQ(toUtf8({0xD83D, 0xDE00}), (std::vector<uint8_t>{0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(toUtf8({0xDC00}), (std::vector<uint8_t>{0xEF, 0xBF, 0xBD}));
    EXPECT_EQ(toUtf8({0xD800, 0x0041}), (std::vector<uint8_t>{0xEF, 0xBF, 0xBD, 0x41})) << "the A is kept";
    EXPECT_EQ(toUtf8({0x41, 0xD800}), (std::vector<uint8_t>{0x41, 0xEF, 0xBF, 0xBD})) << "a high surrogate at the end";
    EXPECT_EQ(toUtf8({0xD800, 0xD83D, 0xDE00}), (std::vector<uint8_t>{0xEF, 0xBF, 0xBD, 0xF0, 0x9F, 0x98, 0x80}));
    uint16_t mixed[] = {0x0041, 0x00E9, 0x4E2D};
    // One, two and three bytes for the three units make 6, so the 5-byte buffer below is one
    // short.
    EXPECT_EQ(UnicodeUtils::Utf16ToUtf8(mixed, 3, nullptr, 0), 6);
    uint8_t small[5];
    EXPECT_EQ(UnicodeUtils::Utf16ToUtf8(mixed, 3, small, 5), -1) << "no room is a failure";
}

TEST(unicode_Utf8ToUtf16, StrictAndLenientTable) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint16_t> strict, lenient;
    } cases[] = {
        {{0x41, 0xC3, 0xA9}, {0x41, 0xE9}, {0x41, 0xE9}},
        {{0xED, 0xA0, 0x80}, {0xD800}, {0xD800}},
        {{0xC0, 0x80}, kFail16, {0xC0, 0x80}},
        {{0xF4, 0x90, 0x80, 0x80}, {0xD800, 0xDC00}, {0xD800, 0xDC00}},
        {{0xF8, 0x88, 0x80, 0x80, 0x80}, kFail16, {0xF8, 0x88, 0x80, 0x80, 0x80}},
        {{0x80}, kFail16, {0x80}},
        {{0xE2, 0x82}, kFail16, {0xE2, 0x82}},
        {{0xF0, 0x9F, 0x98}, kFail16, {0xF0, 0x9F, 0x98}},
        {{0xE0, 0x80, 0x80}, kFail16, {0xE0, 0x80, 0x80}},
        {{0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}, {0xD83D, 0xDE00}},
    };
    // Where strict mode refuses the input, lenient mode passes the bytes of the bad sequence
    // through as one unit each: E2 82 becomes 0x00E2 0x0082.
    for (const Case& c : cases) {
        EXPECT_EQ(toUtf16(c.in, true), c.strict);
        EXPECT_EQ(toUtf16(c.in, false), c.lenient);
    }
    uint8_t two[] = {0x41, 0x42};
    uint16_t one[1];
    // Lenient mode forgives bad sequences, not a short buffer: two units do not fit into one.
    EXPECT_EQ(UnicodeUtils::Utf8ToUtf16(two, 2, one, 1, false), -1);
}

// The decoder returns the number of bytes it used, or 0 when there is no valid sequence. The last
// argument permits sequences of four bytes and more.
TEST(unicode_Utf8DecodeEncode, SequencesAndLongForms) {
    uint32_t cp = 0;
    const uint8_t e9[] = {0xC3, 0xA9};
    EXPECT_EQ(UnicodeUtils::Utf8Decode(e9, 2, cp, false), 2);
    EXPECT_EQ(cp, 0xE9u);
    EXPECT_EQ(UnicodeUtils::Utf8Decode(e9, 1, cp, false), 0) << "truncated";
    const uint8_t cont[] = {0x80};
    EXPECT_EQ(UnicodeUtils::Utf8Decode(cont, 1, cp, true), 0);
    // The long-form permission does not cover overlong encodings: C0 80 would be 0 written in two
    // bytes.
    const uint8_t overlong[] = {0xC0, 0x80};
    EXPECT_EQ(UnicodeUtils::Utf8Decode(overlong, 2, cp, true), 0);
    const uint8_t four[] = {0xF0, 0x9F, 0x98, 0x80};
    EXPECT_EQ(UnicodeUtils::Utf8Decode(four, 4, cp, false), 0) << "four bytes need the long-form permission";
    EXPECT_EQ(UnicodeUtils::Utf8Decode(four, 4, cp, true), 4);
    EXPECT_EQ(cp, 0x1F600u);

    // Every length round-trips through the encoder and the decoder.
    for (int32_t c : {0, 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xFFFF, 0x10000, 0x1FFFFF, 0x200000, 0x3FFFFFF,
                      0x4000000, 0x7FFFFFFF}) {
        // Six bytes is the longest form, needed for 0x7FFFFFFF. The values in the list lie at the
        // edges where the length changes, plus a surrogate.
        uint8_t buf[6];
        int32_t n = UnicodeUtils::Utf8Encode(c, buf);
        ASSERT_GT(n, 0);
        uint32_t back = 0;
        EXPECT_EQ(UnicodeUtils::Utf8Decode(buf, n, back, true), n) << c;
        EXPECT_EQ(back, uint32_t(c));
    }
    uint8_t buf[6];
    EXPECT_EQ(UnicodeUtils::Utf8Encode(-1, buf), 0);
    EXPECT_EQ(UnicodeUtils::Utf8Encode(0x7FFFFFFF, buf), 6);
    // The lead byte of a six-byte form is 0xFC plus the top bit of the value: 0x7FFFFFFF >> 30 is
    // 1, which gives 0xFD.
    EXPECT_EQ(buf[0], 0xFD);
}
