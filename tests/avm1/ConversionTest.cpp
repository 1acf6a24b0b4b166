// Value conversions and their SWF-version rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "avm1/ScriptRuntime.h"

using namespace avm1;

namespace {

// Checks how script values turn into numbers, booleans, text and 32-bit integers, and when two
// values count as equal. Where the rules depend on the SWF version, a test walks a table and
// builds a runtime for the version of each row. Tests that need toString or valueOf from the
// Object prototype install the Object natives first. The NaN constant serves both as an input and
// as the mark of an expected NaN.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN is not equal to itself, so an expected NaN needs isnan. Other numbers are compared exactly,
// without a tolerance; that comparison treats -0 and 0 as equal.
void expectSameNumber(double got, double want, const std::string& what) {
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    } else {
        EXPECT_EQ(got, want) << what;
    }
}

} // namespace

TEST(Conversion, TextToNumberByVersion) {
    struct Case { const char* text; int version; double want; };
    // Leading blanks, tabs and line breaks are skipped, but a trailing blank makes the text NaN.
    // An exponent without digits is ignored, so "1e+" is 1. Hexadecimal wraps to 32 signed bits,
    // which makes 0xFFFFFFFF -1, and it takes no sign. A leading 0 means octal only when the
    // digits allow it: "017" is 15, but "08" is 8. In SWF 4 the second point of "1.2.3" is passed
    // over, giving 1.23.
    const Case cases[] = {
        {"12", 7, 12}, {" 12", 7, 12}, {"12 ", 7, kNaN}, {"\t\r\n3", 6, 3}, {"\v3", 7, kNaN},
        {"-2.5", 7, -2.5}, {"+ 1", 7, kNaN}, {".5", 7, 0.5}, {"5.", 7, 5}, {"1e", 7, 1}, {"1e+", 7, 1},
        {"1e3", 7, 1000}, {"25E-1", 7, 2.5}, {"1.2.3", 7, kNaN}, {"", 7, kNaN}, {"abc", 6, kNaN},
        {"0x1A", 7, 26}, {"0X1a", 6, 26}, {"-0x10", 7, kNaN}, {"0x", 7, kNaN}, {"0xFFFFFFFF", 7, -1},
        {"017", 7, 15}, {"-017", 7, -15}, {"08", 7, 8}, {"0", 7, 0},
        // Before SWF 6 there are no hexadecimal or octal forms.
        {"017", 5, 17}, {"0x1A", 5, kNaN},
        // SWF 4 code parses loosely and fails to 0.
        {"1.2.3", 4, 1.23}, {"abc", 4, 0}, {"", 4, 0}, {"0x1A", 4, 0}, {"7px", 4, 7},
    };
    for (const Case& c : cases) {
        // The version is a constructor argument, so each row needs a runtime of its own.
        ScriptRuntime rt(c.version);
        expectSameNumber(rt.toNumber(rt.string(c.text)), c.want,
                         std::string(c.text) + " in SWF " + std::to_string(c.version));
    }
}

TEST(Conversion, SpecialsToNumber) {
    // The flag matters for undefined below SWF 7: in version 6 undefined gives 0 without it and
    // NaN with it. In version 7 the result is NaN even when the flag is false.
    struct Case { ScriptAtom v; int content, root; bool undefinedIsNaN; double want; };
    const Case cases[] = {
        {ScriptAtom::undefined(), 7, 7, false, kNaN}, {ScriptAtom::null(), 7, 7, false, kNaN},
        {ScriptAtom::undefined(), 6, 6, false, 0}, {ScriptAtom::null(), 6, 6, false, 0},
        {ScriptAtom::undefined(), 6, 6, true, kNaN}, {ScriptAtom::undefined(), 4, 4, true, kNaN},
        {ScriptAtom::undefined(), 4, 4, false, 0}, {ScriptAtom::boolean(true), 7, 7, false, 1},
        {ScriptAtom::boolean(false), 7, 7, false, 0},
    };
    for (const Case& c : cases) {
        ScriptRuntime rt(c.content, c.root);
        expectSameNumber(rt.toNumber(c.v, c.undefinedIsNaN), c.want,
                         "word " + std::to_string(c.v.word()) + " SWF " + std::to_string(c.content));
    }
}

TEST(Conversion, ToBooleanByVersion) {
    struct Case { const char* text; int version; bool want; };
    // Up to SWF 6 the text becomes a number first: "0x10" is 16 and so true, "abc" is NaN and so
    // false. In the SWF 7 rows only the length counts, which makes even "0" and "false" true.
    const Case cases[] = {{"0", 6, false}, {"abc", 6, false}, {"1", 6, true}, {"0x10", 6, true},
                          {"", 6, false}, {"0", 7, true}, {"abc", 7, true}, {"", 7, false},
                          {"false", 7, true}, {"2", 4, true}};
    for (const Case& c : cases) {
        ScriptRuntime rt(c.version);
        EXPECT_EQ(rt.toBoolean(rt.string(c.text)), c.want) << c.text << " SWF " << c.version;
    }
    ScriptRuntime rt;
    EXPECT_FALSE(rt.toBoolean(rt.number(kNaN)));
    EXPECT_FALSE(rt.toBoolean(rt.number(-0.0)));
    // A fraction counts as true; cutting the number to an integer first would turn 0.25 into 0 and
    // give false.
    EXPECT_TRUE(rt.toBoolean(rt.number(0.25)));
    EXPECT_FALSE(rt.toBoolean(ScriptAtom::undefined()));
    EXPECT_FALSE(rt.toBoolean(ScriptAtom::null()));
    EXPECT_TRUE(rt.toBoolean(rt.objectValue(rt.newObject())));
}

TEST(Conversion, ToStringByVersion) {
    // Values are made by a function because rt.number and rt.integer need the runtime of the row.
    // A lambda without captures converts to this plain pointer.
    struct Case { ScriptAtom (*make)(ScriptRuntime&); int version; const char* want; };
    // The double 0.1 + 0.2 is slightly more than 0.3, so the text "0.3" shows that the last digits
    // are rounded away. The sign of a NaN and of a zero is dropped, while that of an infinity is
    // kept.
    const Case cases[] = {
        {[](ScriptRuntime&) { return ScriptAtom::undefined(); }, 6, ""},
        {[](ScriptRuntime&) { return ScriptAtom::undefined(); }, 7, "undefined"},
        {[](ScriptRuntime&) { return ScriptAtom::null(); }, 6, "null"},
        {[](ScriptRuntime&) { return ScriptAtom::boolean(true); }, 4, "1"},
        {[](ScriptRuntime&) { return ScriptAtom::boolean(false); }, 4, "0"},
        {[](ScriptRuntime&) { return ScriptAtom::boolean(true); }, 5, "true"},
        {[](ScriptRuntime& rt) { return rt.number(1.5); }, 7, "1.5"},
        {[](ScriptRuntime& rt) { return rt.number(0.1 + 0.2); }, 7, "0.3"},
        {[](ScriptRuntime& rt) { return rt.number(-0.0); }, 7, "0"},
        {[](ScriptRuntime& rt) { return rt.number(1e21); }, 7, "1e+21"},
        {[](ScriptRuntime& rt) { return rt.number(-kNaN); }, 7, "NaN"},
        {[](ScriptRuntime& rt) { return rt.number(-std::numeric_limits<double>::infinity()); }, 7, "-Infinity"},
        {[](ScriptRuntime& rt) { return rt.integer(-268435456); }, 7, "-268435456"},
        {[](ScriptRuntime& rt) { return rt.number(2147483648.0); }, 7, "2147483648"},
    };
    for (const Case& c : cases) {
        ScriptRuntime rt(c.version);
        EXPECT_EQ(rt.toUtf8(c.make(rt)), c.want) << "SWF " << c.version;
    }
}

TEST(Conversion, ObjectsToTextAndNumber) {
    ScriptRuntime bare;
    // Without an Object prototype there is no toString to call.
    EXPECT_EQ(bare.toUtf8(bare.objectValue(bare.newObject())), "[type Object]");
    EXPECT_EQ(bare.toUtf8(bare.objectValue(bare.newHostFunction(
                  [](ScriptRuntime&, ScriptAtom, std::span<const ScriptAtom>) { return ScriptAtom::undefined(); }))),
              "[type Function]");

    ScriptRuntime rt(7);
    installObjectNatives(rt);
    ScriptObject* o = rt.newObject();
    EXPECT_EQ(rt.toUtf8(rt.objectValue(o)), "[object Object]");
    // valueOf gives the object itself, so it has no primitive number.
    EXPECT_TRUE(std::isnan(rt.toNumber(rt.objectValue(o))));
    // What valueOf returns need not be a number: the text " 42" goes through the text rules in
    // turn, which skip the leading blank and give 42.
    rt.setMember(o, "valueOf", rt.objectValue(rt.newHostFunction(
                     [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.string(" 42"); })));
    EXPECT_EQ(rt.toNumber(rt.objectValue(o)), 42);
    rt.setMember(o, "toString", rt.number(3)); // not callable: the default text
    EXPECT_EQ(rt.toUtf8(rt.objectValue(o)), "[type Object]");

    // Wrapping a text gives an object of kind String that still converts back to its characters
    // and answers length, 7 for "wrapped".
    ScriptObject* s = rt.toScriptObject(rt.string("wrapped"));
    EXPECT_EQ(s->kind(), ObjectKind::String);
    EXPECT_EQ(rt.toUtf8(rt.objectValue(s)), "wrapped");
    EXPECT_EQ(rt.toInt32(rt.getMember(s, "length")), 7);
}

TEST(Conversion, DoubleToInt32WrapsModulo32Bits) {
    struct Case { double x; int32_t want; };
    // The fraction is cut towards zero, then multiples of 4294967296 are taken off until the value
    // fits: 4294967295 becomes -1 and -2147483649 becomes 2147483647. NaN and infinity give 0. The
    // smallest int is written as a subtraction because 2147483648 itself does not fit an int.
    const Case cases[] = {{kNaN, 0}, {std::numeric_limits<double>::infinity(), 0}, {-1.5, -1}, {1.9, 1},
                          {2147483648.0, -2147483647 - 1}, {4294967295.0, -1}, {4294967296.0 + 5, 5},
                          {-4294967297.0, -1}, {-2147483649.0, 2147483647}, {-0.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(doubleToInt32(c.x), c.want) << c.x;
}

TEST(Conversion, AbstractEquality) {
    ScriptRuntime rt(7);
    installObjectNatives(rt);
    ScriptObject* o = rt.newObject();
    // This valueOf lets the object equal the number 5 in the table, while comparing it with
    // another object still goes by identity.
    rt.setMember(o, "valueOf", rt.objectValue(rt.newHostFunction(
                     [](ScriptRuntime& r, ScriptAtom, std::span<const ScriptAtom>) { return r.integer(5); })));
    struct Case { ScriptAtom a, b; bool want; };
    // Null and undefined equal each other, but undefined does not equal false. Mixed pairs compare
    // as numbers, so "1.0" equals 1 and "1" equals true. Two texts compare by their characters,
    // whether made by string or by name.
    const Case cases[] = {
        {ScriptAtom::null(), ScriptAtom::undefined(), true},
        {ScriptAtom::undefined(), ScriptAtom::boolean(false), false},
        {rt.integer(1), rt.string("1"), true},
        {rt.string("1.0"), rt.number(1), true},
        {ScriptAtom::boolean(true), rt.integer(1), true},
        {rt.string("1"), ScriptAtom::boolean(true), true},
        {rt.number(kNaN), rt.number(kNaN), false},
        {rt.number(1.5), rt.number(1.5), true},
        {rt.string("a"), rt.name("a"), true},
        {rt.string("a"), rt.string("b"), false},
        {rt.objectValue(o), rt.integer(5), true},
        {rt.objectValue(o), rt.objectValue(rt.newObject()), false},
        {rt.objectValue(o), rt.objectValue(o), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rt.abstractEquals(cases[i].a, cases[i].b), cases[i].want) << "case " << i;
}
