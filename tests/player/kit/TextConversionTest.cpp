/*
 * Checks the conversions between UTF-8, UTF-16 and one- or two-byte code pages, including
 * malformed, cut-off and null input. The helpers decode and encode run the buffer functions into a
 * scratch vector, while countUnits passes a null output to measure only. Results of the heap
 * functions go through the kittest helpers so that they can be compared as strings. Several
 * expected values are lenient results that a strict converter would not give, so swapping in a
 * library converter would fail here.
 */
#include "player/kit/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "platform/base/CodePages.h"

using namespace coreplayer;
using kittest::HeapText;
using kittest::HeapUnits;

namespace {

// Even a capacity of zero gets one element, so data() points at real storage. The string is cut at
// the returned count; a count beyond what was written would bring the # filler into the
// comparison.
std::u16string decode(const std::string& bytes, int32_t capacity) {
    std::vector<char16_t> out(static_cast<size_t>(capacity > 0 ? capacity : 1), u'#');
    int32_t n = utf8ToUTF16Buffer(bytes.data(), static_cast<int32_t>(bytes.size()), out.data(), capacity);
    return std::u16string(out.data(), static_cast<size_t>(n));
}

int32_t countUnits(const std::string& bytes) {
    return utf8ToUTF16Buffer(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr, 0);
}

TEST(TextConversion, DecodeUTF8Table) {
    struct Case { std::string in; std::u16string want; };
    // Decoding is plain arithmetic: C3 A9 gives 0xC3 * 64 + 0xA9 - 0x3080 = 0xE9, the constant
    // removing the marker bits of both bytes at once. The same sum turns C3 and ( into 0x68. The
    // euro literal is split because b is a hex digit and would join the escape.
    const Case cases[] = {
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        {"\xED\xA0\x80", u"\uFFFD"},                 // encoded surrogate
        {std::string("\xC0\x80", 2), std::u16string(1, u'\0')}, // overlong accepted
        {"\x85", u"\u0085"},                         // stray continuation byte
        {"\xC3(", std::u16string(1, static_cast<char16_t>(0xC3 * 64 + '(' - 0x3080))}, // no 10xxxxxx check
        {"\xF4\x90\x80\x80", u"\uFFFD"},             // above U+10FFFF
        {"\xF8\x88\x80\x80\x80", u"\uFFFD"},         // five-byte form
        {"\xFC\x84\x80\x80\x80\x80", u"\uFFFD"},     // six-byte form wraps mod 2^32
        {"a\xE2\x82\xAC" "b", u"a\u20ACb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.in, 16), c.want) << c.in;
        EXPECT_EQ(countUnits(c.in), static_cast<int32_t>(c.want.size())) << c.in;
    }
}

TEST(TextConversion, DecodeCutOffAndOverflow) {
    // Measuring reports 0 although two units decode before the cut, whereas the writing call below
    // returns 3: a, b and the stored 0. A measured 0 therefore does not mean that there is nothing
    // to write.
    EXPECT_EQ(countUnits("ab\xC3"), 0);
    // A cut-off last sequence ends the text with a written 0 unit.
    std::u16string cut = decode("ab\xC3", 4);
    EXPECT_EQ(cut, std::u16string(u"ab\0", 3));
    EXPECT_EQ(decode("\xC3", 1), u""); // no room for the terminator: empty result
    // Output overflow: first unit 0, result 0.
    std::vector<char16_t> out(2, u'#');
    EXPECT_EQ(utf8ToUTF16Buffer("abc", 3, out.data(), 2), 0);
    EXPECT_EQ(out[0], 0);
    // A pair needs two units.
    std::vector<char16_t> one(1, u'#');
    EXPECT_EQ(utf8ToUTF16Buffer("\xF0\x9F\x98\x80", 4, one.data(), 1), 0);
    // Cut-off sequence when the buffer is already full: never written past the end.
    std::vector<char16_t> full(3, u'#');
    // The vector holds three units but the call is told two, which makes full[2] a guard: a and b
    // use up the room, and a closing 0 written without a bounds check would land there.
    EXPECT_EQ(utf8ToUTF16Buffer("ab\xE2\x82", 4, full.data(), 2), 0);
    EXPECT_EQ(full[2], u'#');
    EXPECT_EQ(utf8ToUTF16Buffer(nullptr, 3, out.data(), 2), 0);
    EXPECT_EQ(utf8ToUTF16Buffer("a", 0, out.data(), 2), 0);
}

std::string encode(const std::u16string& units, int32_t capacity) {
    std::vector<char> out(static_cast<size_t>(capacity > 0 ? capacity : 1), '#');
    int32_t n = utf16ToUTF8Buffer(units.data(), static_cast<int32_t>(units.size()), out.data(), capacity);
    return std::string(out.data(), static_cast<size_t>(n));
}

TEST(TextConversion, EncodeUTF8Table) {
    struct Case { std::u16string in; std::string want; };
    // Lone halves are treated differently: 0xDC00 goes through the three-byte form unchanged,
    // while 0xD800 becomes U+FFFD and the unit after it is kept. A full pair is joined first:
    // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which takes four bytes.
    const Case cases[] = {
        {u"\xDC00", "\xED\xB0\x80"},              // lone low surrogate encoded as itself
        {u"\xD800", "\xEF\xBF\xBD"},              // lone high surrogate
        {u"\xD800x", "\xEF\xBF\xBDx"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {u"A\u00E9\u20AC", "A\xC3\xA9\xE2\x82\xAC"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.in, 16), c.want);
    // Size bound: 1/2/3 bytes per unit, 6 for a pair.
    const std::u16string mixed = u"A\u00E9\u20AC\xD83D\xDE00";
    // With a null output the encoder gives an upper bound, not the exact size: the pair counts as
    // two units of three bytes, so the sum is 12 where the encoded text takes 10.
    EXPECT_EQ(utf16ToUTF8Buffer(mixed.data(), static_cast<int32_t>(mixed.size()), nullptr, 0), 1 + 2 + 3 + 6);
    // Overflow: first byte 0, result 0.
    std::vector<char> out(4, '#');
    EXPECT_EQ(utf16ToUTF8Buffer(u"\u20AC\u20AC", 2, out.data(), 4), 0);
    EXPECT_EQ(out[0], 0);

    char buf[4];
    EXPECT_EQ(encodeUTF8Char(0x110000, 0, buf, buf + 4), 3); // U+FFFD
    EXPECT_EQ(std::string(buf, 3), "\xEF\xBF\xBD");
    EXPECT_EQ(encodeUTF8Char(0xD83D, 0xDE00, buf, buf + 4), 4);
    EXPECT_EQ(encodeUTF8Char(0xD83D, 0xDE00, buf, buf + 3), 0);
}

TEST(TextConversion, HeapConversions) {
    EXPECT_EQ(kittest::ustr(HeapUnits(utf8ToUTF16("x\x85\xC3\xA9"))), u"x\u0085\u00E9");
    EXPECT_EQ(kittest::ustr(HeapUnits(utf8ToUTF16(""))), u"");
    EXPECT_EQ(utf8ToUTF16(nullptr), nullptr);
    EXPECT_EQ(utf8ToUTF16("\xC3"), nullptr); // a non-empty text that yields no units
    EXPECT_EQ(kittest::ustr(HeapUnits(utf8ToUTF16("ab\xE2\x82"))), u"ab");
    std::string longText(1000, 'a');
    longText += "\xC3\xA9";
    HeapUnits wide(utf8ToUTF16(longText.c_str()));
    EXPECT_EQ(utf16Length(wide.get()), 1001);

    EXPECT_EQ(kittest::str(HeapText(utf16ToUTF8(u"\u00E9t\u00E9", false))), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(utf16ToUTF8(nullptr, false))), "");
    // On a little-endian machine these units hold swapped bytes, 0x4100 standing for 0x0041.
    // Passing true makes the function swap them back before encoding.
    const char16_t bigEndian[] = {0x4100, 0xE900, 0};
    EXPECT_EQ(kittest::str(HeapText(utf16ToUTF8(bigEndian, true))), "A\xC3\xA9");
}

TEST(TextConversion, ByteOrderMarks) {
    struct Case { const char* in; int want; };
    // The detector gets no length, so the terminating zero has to stop it: FE alone and EF BB
    // alone end before their mark is complete and fall back. The first literal is split because A
    // is a hex digit.
    const Case cases[] = {
        {"\xFF\xFE" "A", kEncodingUTF16LE}, {"\xFE\xFF", kEncodingUTF16BE}, {"\xEF\xBB\xBFx", kEncodingUTF8},
        {"\xFE", kEncodingSystemOrLatin1}, {"", kEncodingSystemOrLatin1}, {"\xEF\xBB", kEncodingSystemOrLatin1},
    };
    for (const Case& c : cases) EXPECT_EQ(detectByteOrderMark(c.in), c.want) << c.in;
    EXPECT_EQ(detectByteOrderMark(nullptr), kEncodingSystemOrLatin1);
    const char feZero[] = {'\xFE', 0, 0};
    EXPECT_EQ(detectByteOrderMark(feZero), kEncodingSystemOrLatin1);
}

TEST(TextConversion, ConvertToUTF8ByEncoding) {
    const char le[] = {'A', 0, '\xE9', 0, 0, 0};
    const char be[] = {0, 'A', 0, '\xE9', 0, 0};
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(le, kEncodingUTF16LE, 0))), "A\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(be, kEncodingUTF16BE, 0))), "A\xC3\xA9");
    // A bounded read of an odd count stops at the last whole unit.
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(le, kEncodingUTF16LE, 0, 3))), "A");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(le, kEncodingUTF16LE, 0, 1))), "");
    const char zeros[] = {0, 0, 'x', 0};
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(zeros, kEncodingUTF16LE, 0))), "");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8("abc", kEncodingUTF8, 0))), "abc");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8("abc", kEncodingUTF8, 0, 2))), "ab");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8(nullptr, kEncodingUTF8, 0))), "");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8("abc", 9, 0))), "");
    // Windows-1252 (type 3): 0x80 is the euro sign, 0xE9 is U+00E9.
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8("\x80\xE9", kEncodingLatin1, 0))), "\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(convertToUTF8("", kEncodingLatin1, 0))), "");
}

TEST(TextConversion, VersionHelpers) {
    // The version number decides: at 5 the byte passes through, at 6 it becomes UTF-8.
    // textToNativeForVersion works the other way round, leaving text alone at 6 and reducing C3 A9
    // to E9 at 5. normaliseVariableText converts at 6 when its last argument is 1, but not when it
    // is 0.
    EXPECT_EQ(kittest::str(HeapText(textToUTF8ForVersion("\xE9", 5, kEncodingLatin1, 0))), "\xE9");
    EXPECT_EQ(kittest::str(HeapText(textToUTF8ForVersion("\xE9", 6, kEncodingLatin1, 0))), "\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(textToNativeForVersion("\xC3\xA9", 6, 0))), "\xC3\xA9");
    EXPECT_EQ(kittest::str(HeapText(textToNativeForVersion("\xC3\xA9", 5, 1))), "\xE9");
    EXPECT_EQ(kittest::str(HeapText(normaliseVariableText(nullptr, 6, 1))), "");
    EXPECT_EQ(kittest::str(HeapText(normaliseVariableText("a=b", 6, 1))), "a=b");
    EXPECT_EQ(kittest::str(HeapText(normaliseVariableText("\xE9", 5, 1))), "\xE9");
    EXPECT_EQ(kittest::str(HeapText(normaliseVariableText("\xE9", 6, 0))), "\xE9");
    EXPECT_EQ(kittest::str(HeapText(normaliseVariableText("\xE9", 6, 1))), "\xC3\xA9");
}

TEST(TextConversion, UTF16Helpers) {
    EXPECT_EQ(utf16Length(u"abc"), 3);
    EXPECT_EQ(wideTextLength(nullptr), 0);
    EXPECT_LT(utf16Compare(u"ab", u"abc"), 0);
    EXPECT_GT(utf16Compare(u"\uFFFF", u"a"), 0); // units compare unsigned
    EXPECT_EQ(utf16CompareN(u"abcx", u"abcy", 3), 0);
    EXPECT_EQ(utf16CompareNoCaseN(u"ABcx", u"abCy", 3), 0);
    // These two letters differ only in case yet compare unequal, and the in-place functions below
    // leave U+00E9 alone: case rules reach the ASCII letters but not these.
    EXPECT_NE(utf16CompareNoCaseN(u"\u00C9", u"\u00E9", 1), 0);
    char16_t text[] = u"aB\u00E9z";
    utf16ToUpperInPlace(text);
    EXPECT_EQ(std::u16string(text), u"AB\u00E9Z");
    utf16ToLowerInPlace(text);
    EXPECT_EQ(std::u16string(text), u"ab\u00E9z");
    char16_t copy[8];
    EXPECT_EQ(std::u16string(utf16Copy(copy, u"xyz")), u"xyz");
    EXPECT_TRUE(isUTF16CodePage(1200));
    EXPECT_TRUE(isUTF16CodePage(1201));
    EXPECT_FALSE(isUTF16CodePage(65001));
    EXPECT_EQ(kittest::ustr(HeapUnits(copyUTF16ForCodePage(u"\x0102", 1201))), u"\x0201");
    EXPECT_EQ(kittest::ustr(HeapUnits(copyUTF16ForCodePage(u"\x0102", 1200))), u"\x0102");
    EXPECT_TRUE(isAsciiText("plain"));
    EXPECT_FALSE(isAsciiText("caf\xC3\xA9"));
}

TEST(TextConversion, DoubleByteLeadBytes) {
    const char bytes[] = "\x82\xA0" "A";
    // The bytes 82 A0 become the one unit 0x82A0, which is the code page value itself and not a
    // Unicode character. Under Roman neither byte leads, so each gets its own unit.
    HeapUnits japanese(codePageBytesToUnitsForEncoding(bytes, 0, 3, kSystemEncodingJapanese));
    EXPECT_EQ(kittest::ustr(japanese), u"\x82A0" "A");
    HeapUnits roman(codePageBytesToUnitsForEncoding(bytes, 0, 3, kSystemEncodingRoman));
    EXPECT_EQ(kittest::ustr(roman), u"\x0082\x00A0" "A");
    // A lead byte that is the last byte is dropped.
    HeapUnits cut(codePageBytesToUnitsForEncoding(bytes, 0, 1, kSystemEncodingJapanese));
    EXPECT_EQ(kittest::ustr(cut), u"");
    HeapUnits middle(codePageBytesToUnitsForEncoding("xA\xB0\xA1z", 1, 3, kSystemEncodingKorean));
    EXPECT_EQ(kittest::ustr(middle), u"A\xB0A1");

    struct Case { int32_t enc; uint8_t b; bool lead; };
    const Case cases[] = {
        {kSystemEncodingJapanese, 0x81, true}, {kSystemEncodingJapanese, 0xA0, false},
        {kSystemEncodingJapanese, 0xFC, true}, {kSystemEncodingJapanese, 0xFD, false},
        {kSystemEncodingChineseTraditional, 0xF9, true}, {kSystemEncodingChineseTraditional, 0xFA, false},
        {kSystemEncodingKorean, 0xFE, true}, {kSystemEncodingChineseSimplified, 0xA0, false},
        {kSystemEncodingRoman, 0x81, false},
    };
    for (const Case& c : cases) EXPECT_EQ(isLeadByteForEncoding(c.enc, c.b), c.lead) << c.enc << " " << int(c.b);
    // The default device profile is MacRoman: no lead bytes.
    EXPECT_FALSE(isDoubleByteSystemEncoding());
    // 0x82 is a lead byte in Japanese, so this answer depends on the profile in force and not on
    // the byte alone.
    EXPECT_FALSE(isLeadByte(0x82));

    const char16_t units[] = {0x82A0, 'A', 0xFF, 0};
    // A unit above 0xFF is written as two bytes, high byte first, and the others as one, so three
    // units give four bytes.
    EXPECT_EQ(kittest::str(HeapText(codePageUnitsToBytes(units, 0, 3))), "\x82\xA0" "A\xFF");
    EXPECT_EQ(kittest::str(HeapText(codePageUnitsToBytes(units, 1, 1))), "A");
}

} // namespace

