/*
 * Checks helpers for C strings: copying, searching, prefix skipping, comparison without case, and
 * number parsing, some also for UTF-16. Searches and prefix skips return a pointer into the text
 * they were given, or null when there is no match, while the copying helpers return new text. Most
 * of the cases concern null arguments, bytes above 127 and input that stops being valid partway.
 */
#include "player/kit/CStringLibrary.h"

#include <gtest/gtest.h>

#include "KitTestSupport.h"

using namespace coreplayer;
using kittest::HeapText;

namespace {

TEST(CStringLibrary, DuplicateAndConcat) {
    EXPECT_EQ(duplicateCString(nullptr), nullptr);
    EXPECT_EQ(duplicateChars(nullptr, 3), nullptr);
    EXPECT_EQ(kittest::str(HeapText(duplicateChars("abcdef", 3))), "abc");
    EXPECT_EQ(kittest::str(HeapText(concatCStrings("ab", "cd"))), "abcd");
    EXPECT_EQ(concatCStrings("ab", nullptr), nullptr);
    EXPECT_EQ(concatCStrings(nullptr, "cd"), nullptr);
}

TEST(CStringLibrary, Search) {
    const char* t = "a/b/c\xE9";
    EXPECT_EQ(findChar(t, '/'), t + 1);
    EXPECT_EQ(findChar(t, 0), nullptr); // the terminator is never found
    // The byte 0xE9 is 233 unsigned and 233 - 256 = -23 signed. A caller passing 0xE9 as an int
    // finds nothing, as the next check shows.
    EXPECT_EQ(findChar(t, -23), t + 5); // bytes compare as signed
    EXPECT_EQ(findChar(t, 0xE9), nullptr);
    EXPECT_EQ(findLastChar(t, '/'), t + 3);
    EXPECT_EQ(findLastChar("", '/'), nullptr);
    const char* lead = "/x";
    // A match at the very first character: the backward search has to include index 0.
    EXPECT_EQ(findLastChar(lead, '/'), lead);
    EXPECT_EQ(findSubstring(t, ""), t);
    EXPECT_EQ(findSubstring(t, nullptr), t);
    EXPECT_EQ(findSubstring(t, "b/"), t + 2);
    EXPECT_EQ(findSubstring(t, "zz"), nullptr);
}

TEST(CStringLibrary, Prefixes) {
    const char* t = "HTTP://x";
    EXPECT_EQ(skipPrefix(t, "HTTP:"), t + 5);
    EXPECT_EQ(skipPrefix(t, "http:"), nullptr);
    EXPECT_EQ(skipPrefixNoCase(t, "http:"), t + 5);
    // Agrees as far as "http:/" and then differs; a partial match yields null, not the place where
    // it stopped.
    EXPECT_EQ(skipPrefixNoCase(t, "http:/x/"), nullptr);
    EXPECT_EQ(skipPrefix(nullptr, "a"), nullptr);
    EXPECT_EQ(skipPrefix(t, nullptr), nullptr);
    const char16_t* u = u"Xmlns:a";
    EXPECT_EQ(skipPrefixUTF16(u, "Xml"), u + 3);
    EXPECT_EQ(skipPrefixUTF16(u, "xml"), nullptr);
    EXPECT_EQ(skipPrefixNoCaseUTF16(u, "XMLNS"), u + 5);
    // A unit above 255 never matches, even one whose low byte would.
    const char16_t wide[] = {0x141, 'b', 0};
    EXPECT_EQ(skipPrefixNoCaseUTF16(wide, "A"), nullptr);
}

TEST(CStringLibrary, CaseInsensitiveCompare) {
    EXPECT_EQ(compareNoCase("Hello", "hELLO"), 0);
    // '_' is 0x5F, between 'A' (0x41) and 'a' (0x61), so folding to upper case would turn this
    // order round.
    EXPECT_LT(compareNoCase("_", "a"), 0); // folding goes to lower case
    EXPECT_GT(compareNoCase("b", "A"), 0);
    EXPECT_LT(compareNoCase("ab", "abc"), 0);
    EXPECT_EQ(compareNoCaseN("ABCx", "abcy", 3), 0);
    EXPECT_NE(compareNoCaseN("ABCx", "abcy", 4), 0);
    EXPECT_EQ(compareNoCaseN("x", "y", 0), 0);
    EXPECT_GT(compareNoCase("\xE9", "\xC9"), 0); // non-ASCII bytes keep their case
    EXPECT_TRUE(equalsNoCase("Ab", "aB"));
    // Two nulls are not equal here, so this cannot serve to compare optional strings.
    EXPECT_FALSE(equalsNoCase(nullptr, nullptr));
    EXPECT_TRUE(equalsCased("Ab", "Ab", 1));
    EXPECT_FALSE(equalsCased("Ab", "ab", 1));
    // The last argument selects the comparison: nonzero respects case, 0 ignores it.
    EXPECT_TRUE(equalsCased("Ab", "ab", 0));
    EXPECT_FALSE(equalsCased("Ab", nullptr, 0));
}

// Parsing takes an optional minus and then digits, up to the first other character; a plus sign or
// a leading space gives 0. Values too large keep their low 32 bits: 4294967297 is 2^32 + 1 and
// gives 1.
TEST(CStringLibrary, ParseDecimal) {
    struct Case { const char* in; int32_t want; };
    const Case cases[] = {
        {"-12ab", -12}, {"+5", 0}, {" 5", 0}, {"", 0}, {"2147483647", 2147483647},
        {"2147483648", INT32_MIN}, {"4294967297", 1}, {"-0", 0}, {"-", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseDecimalInt(c.in), c.want) << c.in;
    EXPECT_EQ(parseDecimalInt(nullptr), 0);
    EXPECT_EQ(parseDecimalIntUTF16(u"-42x"), -42);
}

TEST(CStringLibrary, HexDigits) {
    // Only the low four bits count: 0x1A gives the digit for 0xA.
    EXPECT_EQ(hexDigitChar(0x1A), 'A');
    EXPECT_EQ(hexDigitChar(9), '9');
    EXPECT_EQ(hexDigitValue('f'), 15);
    EXPECT_EQ(hexDigitValue('F'), 15);
    EXPECT_EQ(hexDigitValue('g'), -1);
    EXPECT_TRUE(isHexDigit('0'));
    EXPECT_FALSE(isHexDigit('G'));
    // A marker value: parseHexPair returns how many digits it accepted and writes out only when
    // both are good, 4 * 16 + 10 = 0x4A.
    uint8_t out = 0x55;
    EXPECT_EQ(parseHexPair('x', '1', &out), 0);
    EXPECT_EQ(parseHexPair('4', 'z', &out), 1);
    EXPECT_EQ(out, 0x55);
    EXPECT_EQ(parseHexPair('4', 'a', &out), 2);
    EXPECT_EQ(out, 0x4A);
}

} // namespace
