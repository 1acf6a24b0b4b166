// Atoms: tagging and boxing at the edges of the integer range, conversions of
// each primitive kind, the 32-bit wraps and strict equality across kinds.
#include "vm_fixture.h"

#include "vm/Atom.h"
#include "vm/AtomConversions.h"

#include <cmath>
#include <limits>

namespace skarvelTest {
namespace {

using AtomTest = VmFixture;

struct Obj : public ScriptableBase {
    Atom atom() const { return pointerToAtom(this, kObjectType); }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The low three bits are the tag: 5 is 0b0101 and 13 is 0b1101, so false and true share tag 5 and
// differ in bit 3.
TEST_F(AtomTest, SpecialWordsAndNullKinds) {
    EXPECT_EQ(undefinedAtom, 4u);
    EXPECT_EQ(falseAtom, 5u);
    EXPECT_EQ(trueAtom, 13u);
    // The words 1, 2 and 3 are pointer tags over a zero address. The kind tests must reject them,
    // so a true isObject, isString or isNamespace also means a non-null pointer.
    for (Atom n : {Atom(1), Atom(2), Atom(3)}) {
        EXPECT_TRUE(isNull(n));
        EXPECT_FALSE(isObject(n) || isString(n) || isNamespace(n));
    }
    EXPECT_FALSE(isNull(undefinedAtom));
    EXPECT_TRUE(isNullOrUndefined(undefinedAtom));
}

TEST_F(AtomTest, IntegerBoxingAtTheRangeEdges) {
    // An integer atom holds -2^28 through 2^28 - 1. The table takes both ends and the first value
    // past each, so 268435455 stays an integer while 268435456 becomes a boxed double.
    struct Case {
        int32_t v;
        bool integer;
    } cases[] = {
        {0, true},          {-1, true},          {(1 << 28) - 1, true},          {-(1 << 28), true},
        {1 << 28, false},   {-(1 << 28) - 1, false}, {INT32_MAX, false},        {INT32_MIN, false},
    };
    for (const Case& c : cases) {
        Atom a = intToAtom(gc, c.v);
        EXPECT_EQ(isInteger(a), c.integer) << c.v;
        EXPECT_EQ(isDouble(a), !c.integer) << c.v;
        EXPECT_EQ(atomToNumber(a), double(c.v)) << c.v;
        EXPECT_EQ(atomToInt32(a), c.v) << c.v;
        if (c.integer) {
            EXPECT_EQ(atomInt(a), c.v);
        }
    }
    // The unsigned path has the same upper limit, 0x0FFFFFFF. 0xFFFFFFFF must be boxed as
    // 4294967295.0; going through int32_t would turn it into the integer atom for -1.
    struct UCase {
        uint32_t v;
        bool integer;
    } ucases[] = {{0, true}, {0x0FFFFFFF, true}, {0x10000000, false}, {0xFFFFFFFF, false}};
    for (const UCase& c : ucases) {
        Atom a = uintToAtom(gc, c.v);
        EXPECT_EQ(isInteger(a), c.integer) << c.v;
        EXPECT_EQ(atomToNumber(a), double(c.v)) << c.v;
        EXPECT_EQ(atomToUint32(a), c.v) << c.v;
    }
}

TEST_F(AtomTest, DoubleBoxingKeepsNegativeZeroNaNAndFractionsOnTheHeap) {
    // Whole doubles in the integer range become integer atoms; comparing the words shows that the
    // result is not a box.
    EXPECT_EQ(doubleToAtom(gc, 3.0), makeIntAtom(3));
    EXPECT_EQ(doubleToAtom(gc, -268435456.0), makeIntAtom(-(1 << 28)));
    // Each value misses a condition for an integer atom: 268435456.0 and -268435457.0 are one step
    // outside the range, 0.5 has a fraction, and -0.0 would lose its sign as integer 0.
    for (double d : {-0.0, kNaN, 0.5, -2.5, 268435456.0, -268435457.0, kInf, -kInf, 1e300, 5e-324}) {
        Atom a = doubleToAtom(gc, d);
        ASSERT_TRUE(isDouble(a)) << d;
        double back = atomDouble(a);
        if (std::isnan(d))
            EXPECT_TRUE(std::isnan(back));
        else
            EXPECT_EQ(back, d);
        // -0.0 == 0.0 holds, so the equality check above cannot see a lost sign; signbit can.
        EXPECT_EQ(std::signbit(back), std::signbit(d));
    }
}

TEST_F(AtomTest, ToNumberOfEachPrimitiveKind) {
    // Null gives 0 but undefined gives NaN. Strings lose their outer spaces and are parsed, so an
    // empty string counts as 0 and text that is no number gives NaN.
    struct Case {
        Atom a;
        double expected;
    } cases[] = {
        {nullObjectAtom, 0},
        {nullStringAtom, 0},
        {undefinedAtom, kNaN},
        {falseAtom, 0},
        {trueAtom, 1},
        {makeIntAtom(-42), -42},
        {doubleToAtom(gc, 2.25), 2.25},
        {latin1("12.5")->toAtom(), 12.5},
        {latin1("  -7 ")->toAtom(), -7},
        {latin1("abc")->toAtom(), kNaN},
        {latin1("")->toAtom(), 0},
    };
    for (const Case& c : cases) {
        double v = atomToNumber(c.a);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(v)) << c.a;
        else
            EXPECT_EQ(v, c.expected) << c.a;
    }
    EXPECT_EQ(numberAtom(gc, nullObjectAtom), makeIntAtom(0));
    EXPECT_EQ(numberAtom(gc, trueAtom), makeIntAtom(1));
    EXPECT_EQ(numberAtom(gc, latin1("8")->toAtom()), makeIntAtom(8));
    Atom half = numberAtom(gc, latin1("0.5")->toAtom());
    ASSERT_TRUE(isDouble(half));
    EXPECT_EQ(atomDouble(half), 0.5);
    Atom d = doubleToAtom(gc, 1.5);
    // An atom that is already a number comes back as the same word; a copied box would have
    // another address and fail here.
    EXPECT_EQ(numberAtom(gc, d), d);
}

TEST_F(AtomTest, ToStringOfEachPrimitiveKind) {
    // INT32_MIN lies outside the integer atom range, so its row starts from a boxed double and
    // must still print plain digits. Negative zero prints without its sign, and 1e21 appears in
    // exponent form.
    struct Case {
        Atom a;
        const char* text;
    } cases[] = {
        {nullObjectAtom, "null"},
        {nullNsAtom, "null"},
        {undefinedAtom, "undefined"},
        {falseAtom, "false"},
        {trueAtom, "true"},
        {makeIntAtom(-268435456), "-268435456"},
        {doubleToAtom(gc, 0.1), "0.1"},
        {doubleToAtom(gc, 1e21), "1e+21"},
        {doubleToAtom(gc, -0.0), "0"},
        {doubleToAtom(gc, kNaN), "NaN"},
        {doubleToAtom(gc, -kInf), "-Infinity"},
        {intToAtom(gc, INT32_MIN), "-2147483648"},
    };
    for (const Case& c : cases) {
        String* s = atomToString(core, c.a);
        ASSERT_NE(s, nullptr) << c.text;
        EXPECT_EQ(narrow(s), c.text);
    }
    String* str = latin1("same");
    EXPECT_EQ(atomToString(core, str->toAtom()), str);
    Obj* o = new (gc) Obj();
    EXPECT_EQ(atomToString(core, o->atom()), nullptr) << "objects are converted by the core";
}

TEST_F(AtomTest, ToBooleanOfEachKind) {
    Obj* o = new (gc) Obj();
    // Strings are judged by being empty or not, never by numeric value: "0" is true although it
    // converts to 0. Among numbers, zero, negative zero and NaN are false.
    struct Case {
        Atom a;
        bool expected;
    } cases[] = {
        {nullObjectAtom, false},
        {nullStringAtom, false},
        {undefinedAtom, false},
        {falseAtom, false},
        {trueAtom, true},
        {makeIntAtom(0), false},
        {makeIntAtom(-1), true},
        {doubleToAtom(gc, kNaN), false},
        {doubleToAtom(gc, -0.0), false},
        {doubleToAtom(gc, 0.25), true},
        {latin1("")->toAtom(), false},
        {latin1("0")->toAtom(), true},
        {o->atom(), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(atomToBoolean(c.a), c.expected) << c.a;
        EXPECT_EQ(booleanAtom(c.a), booleanToAtom(c.expected));
    }
}

TEST_F(AtomTest, Int32AndUint32WrapModulo2To32) {
    // The fraction is cut toward zero, then the value is reduced modulo 2^32 and read as signed.
    // So 4294967296.5 becomes 2^32 and gives 0, while 2147483648.0 gives INT32_MIN. 1e20 leaves
    // 1661992960, which is below 2^31 and stays positive. NaN and the infinities have no remainder
    // and give 0.
    struct Case {
        double d;
        int32_t i;
    } cases[] = {
        {4294967296.5, 0},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MAX},
        {2147483647.9, INT32_MAX},
        {-2147483648.9, INT32_MIN},
        {4294967297.0, 1},
        {-4294967297.0, -1},
        {9007199254740994.0, 2},
        {4611686018427388928.0, 1024},    // 2^62 + 1024
        {-4611686018427388928.0, -1024},
        {9223372036854774784.0, -1024},   // the largest double below 2^63
        {-9223372036854774784.0, 1024},
        {9223372036854775808.0, 0},       // 2^63 and beyond: the remainder form
        {-9223372036854775808.0, 0},
        {1e20, 1661992960},
        {-1e20, -1661992960},
        {3.9, 3},
        {-3.9, -3},
        {-0.0, 0},
        {kNaN, 0},
        {kInf, 0},
        {-kInf, 0},
        {1.7e308, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doubleToInt32(c.d), c.i) << c.d;
        EXPECT_EQ(doubleToUint32(c.d), uint32_t(c.i)) << c.d;
        // None of the rows fits an integer atom, so this exercises atomToInt32 on a boxed double
        // each time.
        EXPECT_EQ(atomToInt32(doubleToAtom(gc, c.d)), c.i) << c.d;
    }
    EXPECT_EQ(doubleToUint32(-1.0), 4294967295u);
    EXPECT_EQ(atomToInt32(trueAtom), 1);
    EXPECT_EQ(atomToInt32(undefinedAtom), 0);
    EXPECT_EQ(atomToInt32(latin1("4294967298")->toAtom()), 2);
    EXPECT_EQ(atomToUint32(makeIntAtom(-1)), 4294967295u);
}

TEST_F(AtomTest, TypeofNames) {
    Obj* o = new (gc) Obj();
    // The namespace row tags an Obj pointer, not a real Namespace, so its name has to come from
    // the tag alone. A null string is "object", not "string".
    struct Case {
        Atom a;
        const char* name;
    } cases[] = {
        {nullObjectAtom, "object"}, {nullStringAtom, "object"},       {undefinedAtom, "undefined"},
        {trueAtom, "boolean"},      {makeIntAtom(7), "number"},       {doubleToAtom(gc, 0.5), "number"},
        {latin1("x")->toAtom(), "string"},
        {pointerToAtom(o, kNamespaceType), "object"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(typeOfName(c.a), c.name) << c.a;
    EXPECT_EQ(typeOfName(o->atom()), nullptr) << "an object's name depends on its traits";
}

TEST_F(AtomTest, StrictEqualityAcrossKinds) {
    Obj* o1 = new (gc) Obj();
    Obj* o2 = new (gc) Obj();
    Atom nan = doubleToAtom(gc, kNaN);
    String* a1 = latin1("ab");
    String* a2 = String::concat(core, latin1("a"), latin1("b"));
    // allocDoubleAtom boxes 1.0 where doubleToAtom would give an integer atom, so that row
    // compares two encodings of one number. The nan row passes the same word twice and must still
    // be unequal, which rules out a plain word comparison for doubles.
    struct Case {
        Atom a, b;
        bool equal;
    } cases[] = {
        {nullObjectAtom, nullStringAtom, true},
        {nullObjectAtom, undefinedAtom, false},
        {undefinedAtom, undefinedAtom, true},
        {makeIntAtom(1), allocDoubleAtom(gc, 1.0), true},
        {makeIntAtom(0), doubleToAtom(gc, -0.0), true},
        {doubleToAtom(gc, 1.5), doubleToAtom(gc, 1.5), true},
        {nan, nan, false},
        {a1->toAtom(), a2->toAtom(), true},
        {a1->toAtom(), latin1("ba")->toAtom(), false},
        {latin1("1")->toAtom(), makeIntAtom(1), false},
        {trueAtom, makeIntAtom(1), false},
        {falseAtom, falseAtom, true},
        {trueAtom, falseAtom, false},
        {o1->atom(), o1->atom(), true},
        {o1->atom(), o2->atom(), false},
        {o1->atom(), nullObjectAtom, false},
        {undefinedAtom, doubleToAtom(gc, kNaN), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strictEquals(c.a, c.b), booleanToAtom(c.equal)) << c.a << " " << c.b;
        EXPECT_EQ(strictEquals(c.b, c.a), booleanToAtom(c.equal)) << "symmetric: " << c.a << " " << c.b;
    }
}

} // namespace
} // namespace skarvelTest
