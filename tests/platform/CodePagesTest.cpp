/*
 * Checks conversion between Unicode text and legacy code pages in both directions, against byte
 * strings written out by hand. The converters hand back C buffers that the tests own through CText
 * and UText, and str and ustr copy these into strings for comparison. The system code page is
 * shared state: toSystemCodePage and fromSystemCodePage follow it unless told to use Latin-1, so
 * the fixture puts it back after each test.
 */
#include "platform/base/CodePages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The buffers go back through std::free; the default deleter of unique_ptr would call delete,
// which must not be paired with malloc memory.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using CText = std::unique_ptr<char, FreeDeleter>;
using UText = std::unique_ptr<char16_t, FreeDeleter>;

// A null result shows as "<null>", so a test expecting "" fails on null instead of crashing.
// Reading stops at the first zero byte, which is why UTF-16 bytes are compared with an explicit
// length further down.
std::string str(const CText& t) { return t ? std::string(t.get()) : std::string("<null>"); }
std::u16string ustr(const UText& t) { return t ? std::u16string(t.get()) : u"<null>"; }

// Restores the system code page setting after each test.
class CodePagesTest : public ::testing::Test {
protected:
    // TearDown also runs after a fatal assertion, so a body may leave any page set.
    void SetUp() override { saved_ = getSystemCodePage(); }
    void TearDown() override { setSystemCodePage(saved_); }
    int32_t saved_ = kCodePageMacRoman;
};

TEST_F(CodePagesTest, RoundTripsThroughLegacyPages) {
    struct Case {
        int32_t page;
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {1252, u"caf\u00e9 \u20ac", "caf\xe9 \x80"},
        {10000, u"caf\u00e9", "caf\x8e"},
        {932, u"\u3042A", "\x82\xa0" "A"},
        {936, u"\u4e2d", "\xd6\xd0"},
        {28595, u"\u0416", "\xb6"},
        {20866, u"\u0416", "\xf6"},
        {65001, u"\u00e9\U0001F600", "\xc3\xa9\xf0\x9f\x98\x80"},
        {37, u"A", "\xc1"},
    };
    for (const Case& c : cases) {
        size_t len = 0;
        CText bytes(utf16ToCodePage(c.text.c_str(), c.page, &len));
        EXPECT_EQ(str(bytes), c.bytes) << "page " << c.page;
        // The length counts bytes without the terminator: the 932 case gives 3 for two characters.
        EXPECT_EQ(len, c.bytes.size()) << "page " << c.page;
        UText back(codePageToUTF16(c.bytes.c_str(), c.page));
        EXPECT_EQ(ustr(back), c.text) << "page " << c.page;
    }
}

TEST_F(CodePagesTest, StatefulPageReturnsToInitialState) {
    CText bytes(utf16ToCodePage(u"a\u3042b", 50220));
    // ESC $ B switches to the two-byte set, $" is the kana, and ESC ( B returns to ASCII. Without
    // the switch back, the b would be read as half of a two-byte character.
    EXPECT_EQ(str(bytes), "a\x1b$B$\"\x1b(Bb");
    UText back(codePageToUTF16(bytes.get(), 50220));
    EXPECT_EQ(ustr(back), u"a\u3042b");
}

TEST_F(CodePagesTest, UTF16PagesKeepByteOrderAndTerminator) {
    size_t len = 0;
    CText le(utf16ToCodePage(u"A\u20ac", kCodePageUTF16LE, &len));
    // Fatal on mismatch, because the next check reads the four text bytes and a two-byte
    // terminator from the buffer.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(std::string(le.get(), 6), std::string("A\0\xac\x20\0\0", 6));
    CText be(utf16ToCodePage(u"A\u20ac", kCodePageUTF16BE, &len));
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(std::string(be.get(), 6), std::string("\0A\x20\xac\0\0", 6));

    // No length is passed, so the end has to be found at a zero unit. Stopping at a zero byte
    // would cut the text inside the A.
    UText fromLe(codePageToUTF16(le.get(), kCodePageUTF16LE));
    EXPECT_EQ(ustr(fromLe), u"A\u20ac");
    UText fromBe(codePageToUTF16(be.get(), kCodePageUTF16BE));
    EXPECT_EQ(ustr(fromBe), u"A\u20ac");
    // An odd trailing byte is not half a unit.
    UText odd(codePageToUTF16("A\0B", 3, kCodePageUTF16LE));
    EXPECT_EQ(ustr(odd), u"A");
}

TEST_F(CodePagesTest, MissingCharactersBecomeTheLossByte) {
    // Lenient encoding: one "?" per character the page lacks, a surrogate
    // pair and a lone surrogate included.
    CText latin(utf16ToCodePage(u"a\u4e2db\U0001F600c\xd800", 28591));
    EXPECT_EQ(str(latin), "a?b?c?");
    CText cp1252(utf16ToCodePage(u"\u0416x", 1252));
    EXPECT_EQ(str(cp1252), "?x");
    // Unknown pages are MacRoman.
    CText unknown(utf16ToCodePage(u"\u00e9", 4242));
    EXPECT_EQ(str(unknown), "\x8e");
    // Null text gives a null result in this direction, while codePageToUTF16 turns null into an
    // empty string.
    EXPECT_EQ(utf16ToCodePage(nullptr, 1252), nullptr);
}

TEST_F(CodePagesTest, InvalidBytesAreReadAsUTF8) {
    // Strict decoding: a byte pair Shift-JIS does not define makes the whole
    // text read as UTF-8.
    UText sjis(codePageToUTF16("\xc3\xa9\x82", 932));
    EXPECT_EQ(ustr(sjis), u"\u00e9\u0082");
    UText ascii(codePageToUTF16("ok\xc3\xa9", 20127));
    EXPECT_EQ(ustr(ascii), u"ok\u00e9");
    // Malformed UTF-8 in the fallback: stray continuation bytes keep their
    // value and a cut-off sequence ends the text.
    UText stray(codePageToUTF16("\x85\xe2\x82", 65001));
    // 85 is a stray continuation byte and is kept; E2 82 lacks its third byte and adds nothing.
    EXPECT_EQ(ustr(stray), u"\u0085");
    UText empty(codePageToUTF16(nullptr, 1252));
    EXPECT_EQ(ustr(empty), u"");
}

TEST_F(CodePagesTest, Windows1252DefinesEveryByte) {
    UText undefinedBytes(codePageToUTF16("\x81\x8d\x8f\x90\x9d\x80", 1252));
    // The first five bytes have no character in 1252 and come out as control characters of the
    // same value, so they do not trigger the UTF-8 fallback. The last byte shows that its
    // neighbours keep their table meaning.
    EXPECT_EQ(ustr(undefinedBytes), u"\u0081\u008d\u008f\u0090\u009d\u20ac");
}

TEST_F(CodePagesTest, SystemCodePageSetting) {
    EXPECT_EQ(getSystemCodePage(), kCodePageMacRoman);
    setSystemCodePage(932);
    EXPECT_EQ(getSystemCodePage(), 932);
    EXPECT_EQ(getSystemEncoding(), kSystemEncodingJapanese);
    setSystemCodePage(54321);
    // An unknown page resets the setting to MacRoman; it does not leave 932 in place.
    EXPECT_EQ(getSystemCodePage(), kCodePageMacRoman);
    EXPECT_EQ(getSystemEncoding(), kSystemEncodingRoman);
    setSystemCodePage(kCodePageUTF16LE);
    // The converters accept the UTF-16 pages, but the system setting does not.
    EXPECT_EQ(getSystemCodePage(), kCodePageMacRoman);
    setSystemCodePage(936);
    EXPECT_EQ(getSystemEncoding(), kSystemEncodingChineseSimplified);
    setSystemCodePage(1251);
    EXPECT_EQ(getSystemEncoding(), kSystemEncodingOther);
}

TEST_F(CodePagesTest, ToSystemCodePageLatin1) {
    struct Case {
        const char* in;
        std::string out;
    };
    // The Latin-1 form really writes 1252, as the euro sign and the OE ligature show. A two-byte
    // sequence folds by its bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    const Case cases[] = {
        {"\xe2\x82\xac", "\x80"},          // euro sign
        {"\xc3\xa9t\xc3\xa9", "\xe9t\xe9"}, // two-byte forms fold
        {"\xc5\x92", "\x8c"},              // OE ligature from the 0x80 row
        {"\xd0\x96", "?"},                 // outside the page
        {"\xf0\x9f\x98\x80!", "?!"},       // four-byte sequence skipped whole
        {"a\xc3", "a?"},                   // cut-off sequence
        {"a\xe2\x82", "a?"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        CText out(toSystemCodePage(c.in, true));
        EXPECT_EQ(str(out), c.out) << c.in;
    }
    CText empty(toSystemCodePage(nullptr, true));
    EXPECT_EQ(str(empty), "");
}

TEST_F(CodePagesTest, ToSystemCodePageUsesTheSetting) {
    CText mac(toSystemCodePage("caf\xc3\xa9", false));
    EXPECT_EQ(str(mac), "caf\x8e");
    // Text the page cannot hold gives an empty string.
    CText lost(toSystemCodePage("\xe4\xb8\xad", false));
    // One missing character empties the whole result here, where the Latin-1 form would put "?" in
    // its place.
    EXPECT_EQ(str(lost), "");
    setSystemCodePage(932);
    CText sjis(toSystemCodePage("\xe3\x81\x82", false));
    EXPECT_EQ(str(sjis), "\x82\xa0");
}

TEST_F(CodePagesTest, FromSystemCodePageByType) {
    struct Case {
        const char* in;
        int32_t type;
        bool latin1;
        std::string out;
    };
    const Case cases[] = {
        {"\xe9", kTextTypeLatin1, false, "\xc3\xa9"},
        {"\x80", kTextTypeLatin1, false, "\xe2\x82\xac"},
        {"\x81", kTextTypeLatin1, false, "\xc2\x81"},
        {"\x8e", kTextTypeSystem, false, "\xc3\xa9"},
        {"\x8e", kTextTypeSystemOrLatin1, false, "\xc3\xa9"},
        {"\x8e", kTextTypeSystemOrLatin1, true, "\xc5\xbd"},
        {"\x8e", kTextTypeLatin1Alt, false, "\xc5\xbd"},
        {"ascii", kTextTypeSystem, false, "ascii"},
        {"\xe9", 7, false, ""},
        {"abc", 2, false, ""},
        {"", kTextTypeLatin1, false, ""},
    };
    for (const Case& c : cases) {
        CText out(fromSystemCodePage(c.in, c.type, c.latin1));
        EXPECT_EQ(str(out), c.out) << "type " << c.type;
    }
    CText none(fromSystemCodePage(nullptr, kTextTypeLatin1, false));
    EXPECT_EQ(str(none), "");
}

TEST_F(CodePagesTest, FromSystemCodePageInvalidForThePage) {
    setSystemCodePage(932);
    CText good(fromSystemCodePage("\x82\xa0", kTextTypeSystem, false));
    EXPECT_EQ(str(good), "\xe3\x81\x82");
    CText bad(fromSystemCodePage("\x82", kTextTypeSystem, false));
    // A lone lead byte gives an empty string; unlike codePageToUTF16, this path does not read the
    // text again as UTF-8.
    EXPECT_EQ(str(bad), "");
}

} // namespace
