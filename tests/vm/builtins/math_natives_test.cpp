// Math natives: min/max with rest arguments and signed zeros, the two-argument
// forms under the compatibility switch, rounding, abs and the generator.
#include "tests/vm/builtins/natives_fixture.h"

#include "vm/builtins/MathClass.h"

#include <cmath>
#include <limits>

namespace nativesTest {
namespace {

// Checks the Math natives as static functions on plain doubles, with rest arguments passed as an
// array of atoms and a count. Results go through a comparison stricter than ==, since much of what
// is tested is the sign of a zero or a NaN result. The generator is driven through its own state
// struct, so its seed can be set and read between steps.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Two NaNs count as equal, whatever their sign, and zeros must agree in sign: 0.0 == -0.0 holds in
// C++, but here the pair is rejected.
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

using MathNatives = NativesFixture;

TEST_F(MathNatives, MinAndMaxWithRest) {
    // The block's defaults for missing arguments are +inf (min) and -inf (max).
    EXPECT_TRUE(same(MathClass::mathMin(core, kInf, kInf, nullptr, 0), kInf));
    EXPECT_TRUE(same(MathClass::mathMax(core, -kInf, -kInf, nullptr, 0), -kInf));
    Atom rest[] = {makeIntAtom(-3), core->doubleToAtom(0.5), makeIntAtom(9)};
    EXPECT_TRUE(same(MathClass::mathMin(core, 1, 2, rest, 3), -3));
    EXPECT_TRUE(same(MathClass::mathMax(core, 1, 2, rest, 3), 9));
    // Strings in the rest convert with ToNumber.
    Atom text[] = {core->newStringLatin1("-7")->toAtom()};
    EXPECT_TRUE(same(MathClass::mathMin(core, 1, 2, text, 1), -7));
    // Signed zeros: min prefers -0, max +0, in either order.
    EXPECT_TRUE(same(MathClass::mathMin(core, 0.0, -0.0, nullptr, 0), -0.0));
    EXPECT_TRUE(same(MathClass::mathMin(core, -0.0, 0.0, nullptr, 0), -0.0));
    EXPECT_TRUE(same(MathClass::mathMax(core, -0.0, 0.0, nullptr, 0), 0.0));
    EXPECT_TRUE(same(MathClass::mathMax(core, 0.0, -0.0, nullptr, 0), 0.0));
    Atom zeros[] = {core->doubleToAtom(-0.0)};
    // The -0 sits only in the rest, so the zero rule has to hold there as well as between the two
    // fixed arguments.
    EXPECT_TRUE(same(MathClass::mathMin(core, 0.0, 0.0, zeros, 1), -0.0));
}

TEST_F(MathNatives, NaNStopsTheScanBeforeLaterConversions) {
    // A rest value that would fail to convert if it were reached.
    Atom never = core->newStringLatin1("12")->toAtom();
    Atom rest[] = {core->doubleToAtom(kNaN), never};
    EXPECT_TRUE(std::isnan(MathClass::mathMin(core, 1, 2, rest, 2)));
    // rest + 1 leaves out the NaN element, so here the NaN comes from the second fixed argument,
    // and in the next check from the first.
    EXPECT_TRUE(std::isnan(MathClass::mathMax(core, 1, kNaN, rest + 1, 1)));
    EXPECT_TRUE(std::isnan(MathClass::mathMax(core, kNaN, 5, rest + 1, 1)));
    Atom undef[] = {undefinedAtom};
    EXPECT_TRUE(std::isnan(MathClass::mathMin(core, 1, 2, undef, 1)));
}

TEST_F(MathNatives, TwoArgumentFormsAndTheSignedZeroSwitch) {
    // With the switch clear, two zeros give the second argument for min and max alike: (-0, 0)
    // yields +0 twice and (0, -0) yields -0 twice. With it set, min gives -0 and max +0 in either
    // order.
    struct Row {
        double x, y;
        bool signedZero;
        double min, max;
    } rows[] = {
        {-0.0, 0.0, false, 0.0, 0.0},  {0.0, -0.0, false, -0.0, -0.0}, {-0.0, 0.0, true, -0.0, 0.0},
        {0.0, -0.0, true, -0.0, 0.0},  {1, 2, false, 1, 2},            {kNaN, 1, false, kNaN, kNaN},
        {1, kNaN, false, kNaN, kNaN},  {-kInf, kInf, true, -kInf, kInf},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(same(MathClass::twoArgMin(r.x, r.y, r.signedZero), r.min)) << r.x << " " << r.y;
        EXPECT_TRUE(same(MathClass::twoArgMax(r.x, r.y, r.signedZero), r.max)) << r.x << " " << r.y;
    }
}

TEST_F(MathNatives, RoundAndAbs) {
    // Halves round towards positive infinity: 2.5 gives 3, but -2.5 gives -2. Inputs such as -0.4
    // that round to zero must give +0, because the comparison would refuse -0.
    struct Row {
        double in, round;
    } rows[] = {{2.5, 3}, {-2.5, -2}, {-0.5, 0.0}, {-0.4, 0.0}, {0.49, 0}, {-3.7, -4}, {kInf, kInf}, {kNaN, kNaN}};
    for (const Row& r : rows)
        EXPECT_TRUE(same(MathClass::mathRound(r.in), r.round)) << r.in;
    EXPECT_TRUE(same(MathClass::mathAbs(-0.0), 0.0));
    EXPECT_TRUE(same(MathClass::mathAbs(-kInf), kInf));
    // The sign is tested directly because same() ignores the sign of a NaN.
    EXPECT_FALSE(std::signbit(MathClass::mathAbs(-kNaN)));
}

TEST_F(MathNatives, GeneratorStaysInRangeAndFollowsTheShiftRegister) {
    MathClass::RandomState s;
    s.seed = 1;
    // Seed 1: the low bit feeds the mask back in.
    MathClass::stepRandom(s);
    EXPECT_EQ(s.seed, 0x48000000u);
    // The low bit of 0x48000000 is clear, so this step is a plain shift right by one.
    MathClass::stepRandom(s);
    EXPECT_EQ(s.seed, 0x24000000u);
    s.seed = 0xDEADBEEFu;
    int32_t previous = -1;
    int32_t repeats = 0;
    for (int i = 0; i < 10000; i++) {
        int32_t v = MathClass::stepRandom(s);
        ASSERT_GE(v, 0);
        // The largest int32_t, 2^31 - 1, scales to just below 1, so the result can't reach 1.0.
        double r = double(v) * 0x1p-31;
        ASSERT_LT(r, 1.0);
        repeats += v == previous;
        previous = v;
        // A zero seed would stay zero for good: shifting gives zero again, and no low bit is left
        // to feed the mask in.
        ASSERT_NE(s.seed, 0u);
    }
    EXPECT_LT(repeats, 3);
}

} // namespace
} // namespace nativesTest
