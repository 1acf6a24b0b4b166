// The value word: integer range, specials, boxed doubles and text.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avm1/ScriptRuntime.h"

using namespace avm1;

// Checks how script values are packed into one word, and how names are interned. Small whole
// numbers sit in the word itself and other numbers are boxed, yet both read back as the same
// number. Special values have fixed words, which are compared exactly here, so a change to the
// packing fails these tests. Interned strings are compared by pointer, so the last test relies on
// one runtime for all its names.
TEST(ScriptAtom, NumbersKeepTheIntegerRangeAndBoxTheRest) {
    ScriptRuntime rt;
    struct Case { double d; bool integer; };
    const double inf = std::numeric_limits<double>::infinity();
    // Integers run from -2^28 to 2^28 - 1, and one step beyond either end is boxed. 4294967303
    // would become 7 if it were cut to 32 bits, so it must be boxed too. Negative zero becomes the
    // integer 0.
    const Case cases[] = {
        {0, true}, {268435455, true}, {-268435456, true}, {268435456, false}, {-268435457, false},
        {1.5, false}, {-0.0, true}, {std::nan(""), false}, {inf, false}, {-inf, false}, {1e300, false},
        {4294967296.0 + 7, false}, {-1, true},
    };
    for (const Case& c : cases) {
        ScriptAtom a = rt.number(c.d);
        EXPECT_EQ(a.isInteger(), c.integer) << c.d;
        EXPECT_TRUE(a.isNumber()) << c.d;
        // NaN is not equal to itself, so it needs a test of its own.
        if (std::isnan(c.d)) {
            EXPECT_TRUE(std::isnan(a.numberValue()));
        } else {
            EXPECT_EQ(a.numberValue(), c.d) << c.d;
        }
    }
    EXPECT_EQ(rt.number(-0.0).word(), 0u); // the all-zero word is the integer 0
    // The value stands above three low bits, which are 0 for an integer.
    EXPECT_EQ(rt.integer(268435455).word(), uintptr_t(268435455) << 3);
    EXPECT_FALSE(rt.integer(268435456).isInteger());
    // The lowest integer must keep its sign when it is shifted back.
    EXPECT_EQ(rt.integer(-268435456).intValue(), -268435456);
}

TEST(ScriptAtom, SpecialWordsAndTheirTests) {
    struct Case { ScriptAtom a; uintptr_t word; bool undef, null, boolean, undefOrNull; };
    // The four words have 2 in their low three bits, the part they share: 10 is 8 + 2, 18 is 16 +
    // 2 and 50 is 48 + 2.
    const Case cases[] = {
        {ScriptAtom::undefined(), 2, true, false, false, true},
        {ScriptAtom::null(), 10, false, true, false, true},
        {ScriptAtom::boolean(false), 18, false, false, true, false},
        {ScriptAtom::boolean(true), 50, false, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.word(), c.word);
        EXPECT_EQ(c.a.isUndefined(), c.undef);
        EXPECT_EQ(c.a.isNull(), c.null);
        EXPECT_EQ(c.a.isBoolean(), c.boolean);
        EXPECT_EQ(c.a.isUndefinedOrNull(), c.undefOrNull);
        EXPECT_FALSE(c.a.isNumber());
        EXPECT_EQ(c.a.kind(), AtomKind::Special);
    }
    // A default atom is undefined and not the all-zero word, which would be the number 0.
    EXPECT_EQ(ScriptAtom().word(), ScriptAtom::kUndefinedWord);
}

TEST(ScriptAtom, InternedNamesFoldCaseAndCacheIndices) {
    ScriptRuntime rt;
    ScriptString* a = rt.intern("Length");
    EXPECT_EQ(a, rt.intern("Length"));
    // Names that differ only in case share one folded string, so they can be matched by comparing
    // pointers. A lower-case name is its own folded form.
    EXPECT_EQ(a->folded, rt.intern("length"));
    EXPECT_EQ(rt.intern("LENGTH")->folded, a->folded);
    EXPECT_EQ(rt.intern("length")->folded, rt.intern("length"));
    EXPECT_EQ(rt.intern(std::u16string(u"\u00c9t\u00e9"))->folded, rt.intern(std::u16string(u"\u00c9t\u00e9")));

    struct Case { const char* text; bool has; int32_t index; };
    // A leading space or sign is accepted, but trailing letters, a fraction or an empty text leave
    // the name without an index.
    const Case cases[] = {{"7", true, 7}, {" 7", true, 7}, {"-3", true, -3}, {"+12", true, 12},
                          {"7a", false, 0}, {"", false, 0}, {"1.5", false, 0}, {"x", false, 0}};
    for (const Case& c : cases) {
        ScriptString* s = rt.intern(c.text);
        EXPECT_EQ(s->hasIndex, c.has) << c.text;
        if (c.has) {
            EXPECT_EQ(s->arrayIndex, c.index) << c.text;
        }
    }
    ScriptAtom str = rt.string("abc");
    EXPECT_EQ(str.kind(), AtomKind::String);
    EXPECT_EQ(rt.name("abc").kind(), AtomKind::Name);
    // A string and a name are different kinds of atom but still equal when their text is.
    EXPECT_TRUE(rt.abstractEquals(str, rt.name("abc")));
}
