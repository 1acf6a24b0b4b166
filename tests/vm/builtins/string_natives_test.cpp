// String natives on receiver strings: position clamping, slicing forms,
// code units, comparison and case.
#include "tests/vm/builtins/natives_fixture.h"

#include <cmath>
#include <limits>

namespace nativesTest {
namespace {

// Runs the String natives on short literals, mostly from tables of arguments and expected results.
// The methods take positions as doubles, so the rows cover fractions, NaN, infinities and values
// far outside the string. The underscore forms are called with integer positions and checked on a
// few cases of their own. Where a method may hand back an existing string, the test compares
// pointers and not text.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using StringNatives = NativesFixture;

TEST_F(StringNatives, IndexOfClampsTheStart) {
    // The start is truncated, NaN counts as 0, and the result is clamped to the string: 4.9
    // searches from 4, and -5 from 0. An empty pattern matches at the clamped start, so 10 in
    // "abc" gives 3.
    struct Row {
        const char* subject;
        const char* pattern;
        double start;
        int32_t expected;
    } rows[] = {
        {"abcabc", "b", 0, 1},   {"abcabc", "b", 2, 4},     {"abcabc", "b", -5, 1},  {"abcabc", "b", kNaN, 1},
        {"abcabc", "b", 4.9, 4}, {"abcabc", "b", kInf, -1}, {"abc", "", 10, 3},      {"abc", "", -10, 0},
        {"abc", "d", 0, -1},     {"abc", "abcd", 0, -1},    {"", "", 0, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(str(r.subject)->indexOf(str(r.pattern), r.start), r.expected)
            << r.subject << " / " << r.pattern << " from " << r.start;
    EXPECT_EQ(str("abcabc")->_indexOf(str("c"), 3), 5);
    EXPECT_EQ(str("abcabc")->_indexOf(str("c"), -7), 2);
}

TEST_F(StringNatives, LastIndexOfClampsTheStart) {
    // The start is the last position where a match may begin: from 3.7, cut to 3, the 'b' at 4 is
    // out of reach and the one at 1 is found. NaN means the end of the string, unlike in indexOf.
    // A negative start is not raised to 0: -1 finds nothing even though 'a' is at 0, while -0.5
    // truncates to 0 and finds it.
    struct Row {
        const char* subject;
        const char* pattern;
        double start;
        int32_t expected;
    } rows[] = {
        {"abc", "a", -5, -1},           {"abc", "a", -0.5, 0},       {"abcabc", "b", kNaN, 4},
        {"abcabc", "b", 3.7, 1},        {"abcabc", "b", 2147483647, 4}, {"abcabc", "b", kInf, 4},
        {"abcabc", "", 100, 6},         {"abc", "z", 2, -1},         {"abc", "a", -1, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(str(r.subject)->lastIndexOf(str(r.pattern), r.start), r.expected)
            << r.subject << " / " << r.pattern << " from " << r.start;
    EXPECT_EQ(str("abcabc")->_lastIndexOf(str("a"), 2), 0);
}

TEST_F(StringNatives, CharAtAndCharCodeAtOutOfRange) {
    String* s = str("abc");
    EXPECT_EQ(text(s->charAt(0)), "a");
    EXPECT_EQ(text(s->charAt(2.9)), "c");
    EXPECT_EQ(text(s->charAt(kNaN)), "a");
    // Outside the string charAt gives an empty string, not null, while charCodeAt below gives NaN.
    EXPECT_EQ(s->charAt(3)->length(), 0);
    EXPECT_EQ(s->charAt(-0.5)->length(), 1); // truncates to 0
    EXPECT_EQ(s->charAt(-1)->length(), 0);
    EXPECT_EQ(s->charAt(kInf)->length(), 0);
    // One-unit strings of ASCII are the core's shared ones.
    EXPECT_EQ(s->charAt(1), core->cachedChar('b'));

    EXPECT_TRUE(std::isnan(s->charCodeAt(3)));
    EXPECT_TRUE(std::isnan(s->charCodeAt(-1)));
    EXPECT_EQ(s->charCodeAt(kNaN), 97);
    EXPECT_EQ(s->charCodeAt(1.99), 98);

    // 0x20AC does not fit in eight bits, so the one-unit result has to keep the full 16-bit value.
    uint16_t wide[] = {0x41, 0x20AC};
    String* w = core->newStringUTF16(wide, 2);
    EXPECT_EQ(w->charCodeAt(1), 0x20AC);
    String* euro = w->charAt(1);
    ASSERT_EQ(euro->length(), 1);
    EXPECT_EQ(String::codeUnitAt(euro, 0), 0x20ACu);
}

TEST_F(StringNatives, SliceSubstringSubstr) {
    // slice counts negative positions from the end: (2, -1) on five characters is 2 to 4, "cd".
    // substring turns negatives and NaN into 0 and then swaps reversed bounds: (4, NaN) becomes 0
    // to 4, "abcd". In substr the second number is a length: (-3, 2) starts at 2 and gives "cd",
    // and a negative or NaN length gives "". A length of 2147483647 stops at the end of the
    // string, although start plus length would not fit in 32 bits.
    struct Row {
        const char* op;
        double a, b;
        const char* expected;
    } rows[] = {
        {"slice", 1, 3, "bc"},     {"slice", -2, 2147483647, "de"}, {"slice", -100, 2, "ab"},
        {"slice", 3, 1, ""},       {"slice", kNaN, kNaN, ""},       {"slice", 2, -1, "cd"},
        {"slice", 0, kInf, "abcde"}, {"slice", 1.7, 3.9, "bc"},
        {"substring", 3, 1, "bc"}, {"substring", -5, 2, "ab"},      {"substring", kNaN, 2, "ab"},
        {"substring", 2, 100, "cde"}, {"substring", 4, kNaN, "abcd"},
        {"substr", 1, 2, "bc"},    {"substr", -3, 2, "cd"},         {"substr", 2, -1, ""},
        {"substr", 2, -10, ""},    {"substr", kNaN, 2, "ab"},       {"substr", 1, 2147483647, "bcde"},
        {"substr", 4, kNaN, ""},
    };
    String* s = str("abcde");
    for (const Row& r : rows) {
        // An op that is neither "slice" nor "substring" runs as substr, so a misspelt name in the
        // table would test the wrong method.
        String* out = std::string(r.op) == "slice"       ? s->slice(r.a, r.b)
                      : std::string(r.op) == "substring" ? s->substring(r.a, r.b)
                                                         : s->substr(r.a, r.b);
        EXPECT_EQ(text(out), r.expected) << r.op << "(" << r.a << ", " << r.b << ")";
    }
    EXPECT_EQ(text(s->_slice(-2, 2147483647)), "de");
    EXPECT_EQ(text(s->_substring(4, 1)), "bcd");
    EXPECT_EQ(text(s->_substr(1, 2147483647)), "bcde");
    EXPECT_EQ(text(s->_substr(-2, 1)), "d");
    // The whole range gives the receiver itself.
    EXPECT_EQ(s->slice(0, 2147483647), s);
}

TEST_F(StringNatives, LocaleCompareIsTheUnitDifference) {
    // The first differing units decide: 'a' - 'c' is -2. When one string is a prefix of the other,
    // the difference in length decides, as in the next two checks.
    EXPECT_EQ(str("a")->localeCompare(str("c")->toAtom()), -2);
    EXPECT_EQ(str("ab")->localeCompare(str("a")->toAtom()), 1);
    EXPECT_EQ(str("a")->localeCompare(str("ab")->toAtom()), -1);
    EXPECT_EQ(str("same")->localeCompare(str("same")->toAtom()), 0);
    // 5 converts to "5".
    EXPECT_EQ(str("5")->localeCompare(makeIntAtom(5)), 0);
}

TEST_F(StringNatives, LocaleCompareWithNullAndUndefinedFollowsTheSwitch) {
    // Switch clear: 1 for an empty receiver, else 0.
    EXPECT_EQ(str("")->localeCompare(nullObjectAtom), 1);
    EXPECT_EQ(str("zzz")->localeCompare(undefinedAtom), 0);
    // The level stays in force for the rest of the test, so the checks with the switch clear have
    // to come first.
    setCompatibilityLevel(6);
    // Switch set: compared with "null" / "undefined".
    EXPECT_EQ(str("null")->localeCompare(nullObjectAtom), 0);
    // The first eight units agree, and the ninth gives 68 - 100 = -32.
    EXPECT_EQ(str("undefineD")->localeCompare(undefinedAtom), 'D' - 'd');
}

TEST_F(StringNatives, CaseMapping) {
    String* lower = str("hello world");
    // This compares pointers, so an equal copy would fail the check.
    EXPECT_EQ(lower->toLowerCase(), lower); // nothing changes: the receiver itself
    EXPECT_EQ(text(lower->toUpperCase()), "HELLO WORLD");
    EXPECT_EQ(text(str("MiXeD 42")->toLowerCase()), "mixed 42");
    EXPECT_EQ(str("abc")->get_length(), 3);
}

} // namespace
} // namespace nativesTest
