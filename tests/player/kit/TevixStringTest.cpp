#include "player/kit/TevixString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "KitTestSupport.h"
#include "player/kit/CStringLibrary.h"

using coreplayer::TevixString;
using kittest::HeapText;

namespace {

TEST(TevixString, EmptyAssignmentUsesSharedLiteralThenGrowsTo257) {
    TevixString s;
    s.assignChars("", -1);
    EXPECT_TRUE(s.isSharedEmpty());
    EXPECT_EQ(s.capacity(), 1);
    s.appendChar('x');
    EXPECT_EQ(s.capacity(), 257);
    EXPECT_STREQ(s.c_str(), "x");
    EXPECT_EQ(s.c_str()[0], 'x');
    EXPECT_EQ(TevixString::kEmptyLiteral[0], 0); // the literal was never written
}

TEST(TevixString, GrowthRuleBelowAndAbove1K) {
    TevixString a;
    a.assignChars(std::string(1000, 'a').c_str(), -1);
    EXPECT_EQ(a.capacity(), 1001);
    a.appendChar('b');
    EXPECT_EQ(a.capacity(), 1257);
    EXPECT_EQ(a.length(), 1001);

    TevixString b;
    b.initWithCapacity(2048);
    b.appendChars(std::string(2047, 'z').c_str(), 2047); // 2047 + 1 + 1024
    EXPECT_EQ(b.capacity(), 3072);
    b.appendChar('y'); // 2048 + 1 < 3072: no growth
    EXPECT_EQ(b.capacity(), 3072);
    EXPECT_EQ(b.length(), 2048);

    TevixString c; // one byte at length 2047, capacity 2048
    c.initWithCapacity(2048);
    for (int i = 0; i < 2047; ++i) c.appendChar('c');
    EXPECT_EQ(c.capacity(), 2048);
    c.appendChar('d');
    EXPECT_EQ(c.capacity(), 2047 + 1 + 1024);
    EXPECT_EQ(c.length(), 2048);

    TevixString d; // a null record allocates on the first append
    d.appendChars("abc", 3);
    EXPECT_EQ(d.capacity(), 3 + 257);
}

TEST(TevixString, AssignNeverShrinksAndHonoursMaximum) {
    TevixString s("hello world");
    int32_t cap = s.capacity();
    s.assignChars("hi there", 2);
    EXPECT_STREQ(s.c_str(), "hi");
    EXPECT_EQ(s.capacity(), cap);
    s.assignChars("abc", 7); // maximum not below length takes the whole text
    EXPECT_STREQ(s.c_str(), "abc");
    s.assignChars("abc", -5);
    EXPECT_STREQ(s.c_str(), "abc");
}

TEST(TevixString, AssignAndAppendFromOwnBuffer) {
    TevixString s("abcdef");
    s.assignChars(s.c_str() + 2, -1);
    EXPECT_STREQ(s.c_str(), "cdef");
    for (int i = 0; i < 10; ++i) s.appendCString(s.c_str()); // forces regrowth from itself
    EXPECT_EQ(s.length(), 4 << 10);
    EXPECT_EQ(std::string(s.c_str()).substr(0, 8), "cdefcdef");
    TevixString t("xy");
    t.assignChars(std::string(400, 'q').c_str(), -1);
    t.assignChars(t.c_str() + 100, 3);
    EXPECT_STREQ(t.c_str(), "qqq");
}

TEST(TevixString, SubstringBounds) {
    TevixString src("abcdef");
    struct Case { int start, end; const char* want; };
    const Case cases[] = {
        {0, -1, "abcdef"}, {1, 3, "bcd"}, {5, 5, "f"},
        {-1, 2, nullptr}, {6, 6, nullptr}, {2, 6, nullptr}, {3, 2, nullptr},
    };
    for (const Case& c : cases) {
        TevixString s;
        s.initSubstring(src, c.start, c.end);
        if (c.want) {
            EXPECT_STREQ(s.c_str(), c.want) << c.start << "," << c.end;
        } else {
            EXPECT_TRUE(s.isNull()) << c.start << "," << c.end;
            EXPECT_EQ(s.capacity(), 0);
        }
    }
    TevixString none;
    TevixString fromNull;
    fromNull.initSubstring(none, 0, -1);
    EXPECT_TRUE(fromNull.isNull());
}

TEST(TevixString, CopyNullClearsTarget) {
    TevixString target("text");
    TevixString null;
    target.copyFrom(null);
    EXPECT_TRUE(target.isNull());
    TevixString copy(TevixString("abc"));
    EXPECT_STREQ(copy.c_str(), "abc");
    const TevixString& same = copy;
    copy = same; // self-assignment keeps the text
    EXPECT_STREQ(copy.c_str(), "abc");
}

TEST(TevixString, TruncateAndCharCodeAt) {
    TevixString s("abc\xE9");
    s.truncate(-1);
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(s.charCodeAt(3), -23);
    EXPECT_EQ(s.charCodeAt(0), 'a');
    EXPECT_TRUE(std::isnan(s.charCodeAt(4)));
    EXPECT_TRUE(std::isnan(s.charCodeAt(-1)));
    s.truncate(2);
    EXPECT_STREQ(s.c_str(), "ab");
    s.truncate(5);
    EXPECT_EQ(s.length(), 2);
}

TEST(TevixString, EqualityAndOrderingOfNullAndEmpty) {
    TevixString null, empty, a("a"), b("b"), a2("a");
    empty.assignChars("", -1);
    EXPECT_FALSE(null.equals(empty));
    EXPECT_FALSE(empty.equals(null));
    EXPECT_TRUE(null.equals(TevixString()));
    EXPECT_TRUE(a.equals(a2));
    EXPECT_FALSE(null.lessThan(empty));
    EXPECT_FALSE(empty.lessThan(null));
    EXPECT_TRUE(null.lessThan(a));
    EXPECT_FALSE(a.lessThan(null));
    EXPECT_TRUE(a.lessThan(b));
    EXPECT_FALSE(a.lessThan(a));
    EXPECT_TRUE(a.equalsCString("a"));
    EXPECT_TRUE(null.equalsCString(nullptr));
    EXPECT_FALSE(empty.equalsCString(nullptr));
}

TEST(TevixString, CaseFoldingOnlyTouchesAsciiLetters) {
    TevixString s("Abc-\xC9z_");
    s.toUpperCase();
    EXPECT_STREQ(s.c_str(), "ABC-\xC9Z_");
    s.toLowerCase();
    EXPECT_STREQ(s.c_str(), "abc-\xC9z_");
}

TEST(TevixString, AppendIntRadixesAndPadding) {
    struct Case { int32_t v; int radix; const char* want; };
    const Case cases[] = {
        {0, 10, "0"}, {-5, 10, "-5"}, {INT32_MIN, 10, "-2147483648"}, {-1, 16, "ffffffff"},
        {255, 2, "11111111"}, {35, 36, "z"}, {7, 1, ""}, {7, 37, ""},
    };
    for (const Case& c : cases) {
        TevixString s;
        s.appendInt(c.v, c.radix);
        EXPECT_STREQ(s.c_str() ? s.c_str() : "", c.want) << c.v << " r" << c.radix;
    }
    TevixString p;
    p.appendIntPadded(-5, 3);
    EXPECT_STREQ(p.c_str(), "0-5");
    p.clear();
    p.appendIntPadded(42, 0);
    EXPECT_STREQ(p.c_str(), "42");
}

TEST(TevixString, FormatterDirectives) {
    TevixString s;
    s.format("%d%%", 7);
    EXPECT_STREQ(s.c_str(), "7%");
    s.format("a%qb");
    EXPECT_STREQ(s.c_str(), "ab");
    s.format("%2|%2|%2", 5, 123, -1);
    EXPECT_STREQ(s.c_str(), "05|123|-1");
    s.format("%p %x %x", 255, -1, 0);
    EXPECT_STREQ(s.c_str(), "0xff ffffffff 0");
    s.format("%b%b%c%s|%s|%3", 1, 0, 'Q', "str", static_cast<const char*>(nullptr), "xyzw");
    EXPECT_STREQ(s.c_str(), "tfQstr||xyz");
    s.format("[%e]%f %f %f", 0.5, 1e21, -0.0);
    EXPECT_STREQ(s.c_str(), "[]0.5 1e+21 0");
    s.format("trailing %");
    EXPECT_STREQ(s.c_str(), "trailing ");
    s.format(nullptr);
    EXPECT_TRUE(s.isNull());
    s.assignCString("x=");
    s.appendFormat("%d,%s", -12, "y");
    EXPECT_STREQ(s.c_str(), "x=-12,y");
}

TEST(TevixString, AppendEscaped) {
    struct Case { const char* in; int plus; const char* want; };
    const Case cases[] = {
        {"a b", 1, "a+b"},
        {"a b", 0, "a%20b"},
        {"x-y_z.~!", 0, "x%2Dy%5Fz%2E%7E%21"},
        {"\xC3\xA9", 0, "%C3%A9"},
        {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        TevixString s;
        s.appendEscaped(c.in, 6, c.plus, 0);
        if (c.want) EXPECT_STREQ(s.c_str(), c.want) << c.in;
        else EXPECT_TRUE(s.isNull());
    }
    TevixString s;
    s.appendEscaped(nullptr, 6, 0, 0);
    EXPECT_TRUE(s.isNull());
}

// Decoding with parseHexPair restores every byte that appendEscaped wrote.
TEST(TevixString, EscapedTextDecodesBack) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    TevixString s;
    s.appendEscaped(all.c_str(), 6, 1, 0);
    std::string decoded;
    const char* p = s.c_str();
    while (*p) {
        uint8_t byte = 0;
        if (*p == '%' && coreplayer::parseHexPair(p[1], p[2], &byte) == 2) {
            decoded += static_cast<char>(byte);
            p += 3;
        } else {
            decoded += *p == '+' ? ' ' : *p;
            ++p;
        }
    }
    EXPECT_EQ(decoded, all);
    EXPECT_EQ(s.length(), 62 + 1 + 3 * (255 - 62 - 1)); // letters and digits, '+', the rest escaped
}

TEST(TevixString, AppendEscapedThroughSystemCodePage) {
    // MacRoman: U+00E9 is the byte 0x8E. Version 5 content keeps the bytes.
    TevixString mac, old;
    mac.appendEscaped("\xC3\xA9!", 6, 0, 1);
    old.appendEscaped("\xC3\xA9!", 5, 0, 1);
    EXPECT_STREQ(mac.c_str(), "%8E%21");
    EXPECT_STREQ(old.c_str(), "%C3%A9%21");
}

TEST(TevixString, UrlEncodeMultiByte) {
    struct Case { const char* in; int strict; const char* want; };
    const Case cases[] = {
        {"a b/\xC3\xA9", 0, "a b/%C3%A9"},
        {"a b/\xC3\xA9", 1, "a%20b%2F%C3%A9"},
        {"A-z.0", 1, "A-z.0"},
        {"\xE2\x82\xAC", 1, "%E2%82%AC"},
        {"x\xE2\x82", 0, "x%E2%82"}, // cut-off sequence: only the bytes present
        {"\x85z", 0, "\x85z"},          // stray continuation byte is a single byte
    };
    for (const Case& c : cases) {
        TevixString s(c.in);
        HeapText out(coreplayer::urlEncodeMultiByte(s, c.strict));
        EXPECT_EQ(kittest::str(out), c.want) << c.in;
    }
    TevixString empty("");
    EXPECT_EQ(coreplayer::urlEncodeMultiByte(empty, 0), nullptr);
}

} // namespace

TEST(TevixString, HexBytesAppendHighDigitFirstInUpperCase) {
    struct Case {
        uint8_t b;
        const char* text;
    } cases[] = {{0x00, "00"}, {0x0F, "0F"}, {0xA5, "A5"}, {0xFF, "FF"}, {0x10, "10"}};
    for (const Case& c : cases) {
        coreplayer::TevixString s;
        s.appendHexByte(c.b);
        EXPECT_STREQ(s.c_str(), c.text);
    }
    coreplayer::TevixString run;
    for (uint8_t b : {0xDEu, 0xADu, 0xBEu, 0xEFu})
        run.appendHexByte(b);
    EXPECT_STREQ(run.c_str(), "DEADBEEF");
}
