/*
 * Checks fixed-point trigonometry, the bit patterns of special doubles, rounding, and the integer
 * noise and random functions. Angles and results are 16.16 fixed-point numbers, with angles in
 * degrees. Many expectations are exact integers, so a more precise formula can fail them just as a
 * wrong one does; only the comparisons with the standard library allow a tolerance. The random
 * generator keeps its state in the caller's object, which is why copies of it can be run side by
 * side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "player/kit/NumericHelpers.h"

using namespace coreplayer;

namespace {

// Valid for -32768 to 32767 degrees; anything beyond overflows the 32-bit product.
constexpr int32_t deg(int32_t d) { return d * 65536; }

} // namespace

TEST(NumericTrig, SineAndCosineAtKeyAngles)
{
    struct Case {
        int32_t angle;
        int32_t sine;
        int32_t cosine;
    };
    // Sine of 30 degrees is 0.5 * 65536 = 32768, and its cosine 0.8660 * 65536 rounds to 56756.
    // The negative angles and 450 check that whole turns are removed correctly.
    const Case cases[] = {
        {0, 0, 65536},          {deg(30), 32768, 56756}, {deg(90), 65536, 0},    {deg(180), 0, -65536},
        {deg(-90), -65536, 0},  {deg(270), -65536, 0},   {deg(360), 0, 65536},   {deg(-360), 0, 65536},
        {deg(450), 65536, 0},   {deg(-180), 0, -65536},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedSin(c.angle, 16, 16), c.sine) << c.angle;
        EXPECT_EQ(fixedCos(c.angle, 16, 16), c.cosine) << c.angle;
    }
}

TEST(NumericTrig, TablePointsMatchTheLibrary)
{
    // At every quarter degree the table is read without interpolation.
    for (int i = -1440; i <= 1440; ++i) {
        double r = i * 0.25 * 3.14159265358979323846 / 180.0;
        int32_t a = i * 16384;
        EXPECT_NEAR(fixedSin(a, 16, 16), std::lround(std::sin(r) * 65536), 1) << i;
        EXPECT_NEAR(fixedCos(a, 16, 16), std::lround(std::cos(r) * 65536), 1) << i;
    }
}

TEST(NumericTrig, InterpolationBetweenTablePointsIsAQuarterStep)
{
    // 0.125 degrees: a straight-line interpolation would give 143; the
    // shift the player uses gives a quarter of the interpolated part.
    EXPECT_EQ(fixedSin(8192, 16, 16), 36);
}

TEST(NumericTrig, ExtremeAnglesDoNotOverflow)
{
    EXPECT_GE(fixedSin(INT32_MIN, 16, 16), -65536);
    EXPECT_LE(fixedSin(INT32_MAX, 16, 16), 65536);
    EXPECT_GE(fixedCos(INT32_MIN, 16, 16), -65536);
    EXPECT_LE(fixedCos(INT32_MAX, 16, 16), 65536);
}

TEST(NumericTrig, ArcTangentEdgeCases)
{
    // Both arguments zero give 90 degrees (90 * 65536 = 5898240), unlike std::atan2, which returns
    // 0. For y = 0 and a negative x the result is +180 degrees.
    EXPECT_EQ(fixedAtan2(0, 0, 16, 16), 5898240);
    EXPECT_EQ(fixedAtan2(-3, 0, 16, 16), -5898240);
    EXPECT_EQ(fixedAtan2(0, -1, 16, 16), 11796480);
    EXPECT_EQ(fixedAtan2(0, 5, 16, 16), 0);
    EXPECT_EQ(fixedAtan2(65536, 65536, 16, 16), 2949120);
    EXPECT_EQ(fixedAtan2(-1, -1, 16, 16), -8847360);
    EXPECT_EQ(fixedAtan2(1, -1, 16, 16), 8847360);
    // A huge ratio saturates (to 1/32768 of a quarter turn's tangent) instead
    // of wrapping to the other sign.
    EXPECT_GT(fixedAtan2(INT32_MAX, 1, 16, 16), 89 * 65536);
    EXPECT_LT(fixedAtan2(INT32_MIN, 1, 16, 16), -89 * 65536);
    EXPECT_GT(fixedAtan2(INT32_MAX, 3, 16, 16), 89 * 65536);
}

TEST(NumericTrig, ArcTangentIsOddInY)
{
    // Ratios whose last bit needs rounding, on both sides of the x axis.
    for (int32_t y = 1; y < 5000; y += 7) {
        for (int32_t x : {3, 7, 11, 1000, -3, -7, -1000}) {
            int32_t up = fixedAtan2(y, x, 16, 16);
            int32_t down = fixedAtan2(-y, x, 16, 16);
            EXPECT_EQ(down, -up) << y << "," << x;
        }
    }
}

TEST(NumericTrig, ArcTangentTracksTheLibrary)
{
    for (int y = -1000; y <= 1000; y += 37) {
        for (int x = -1000; x <= 1000; x += 41) {
            if (x == 0)
                continue;
            double expected = std::atan2(y, x) * 180.0 / 3.14159265358979323846;
            double got = fixedAtan2(y, x, 16, 16) / 65536.0;
            if (y == 0 && x < 0)
                expected = 180.0;
            EXPECT_NEAR(got, expected, 0.002) << y << "," << x;
        }
    }
}

TEST(NumericBits, NaNAndInfinityWords)
{
    uint64_t nanBits = 0;
    double n = nanValue();
    std::memcpy(&nanBits, &n, sizeof nanBits);
    EXPECT_EQ(nanBits, 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(positiveInfinity(), std::numeric_limits<double>::infinity());

    // The low word comes first, the high word second. Infinity needs an all-ones exponent and a
    // zero fraction; a single fraction bit, even in the low word, makes the value a NaN, so both
    // words have to be examined.
    EXPECT_EQ(infinitySign(0, 0x7FF00000u), 1);
    EXPECT_EQ(infinitySign(0, 0xFFF00000u), -1);
    EXPECT_EQ(infinitySign(0xFFFFFFFFu, 0x7FFFFFFFu), 0);
    EXPECT_EQ(infinitySign(0, 0x3FF00000u), 0);
    EXPECT_FALSE(isNaNWords(0, 0x7FF00000u));
    EXPECT_TRUE(isNaNWords(1, 0x7FF00000u));
    EXPECT_TRUE(isNaNWords(0, 0xFFF80000u));
    EXPECT_FALSE(isNaNWords(0, 0x3FF00000u));
}

TEST(NumericBits, StrictEquality)
{
    double inf = positiveInfinity();
    EXPECT_TRUE(doubleEqualsStrict(inf, inf));
    EXPECT_TRUE(doubleEqualsStrict(-inf, -inf));
    EXPECT_FALSE(doubleEqualsStrict(inf, -inf));
    EXPECT_FALSE(doubleEqualsStrict(nanValue(), nanValue()));
    // Comparing bits would fail twice: the two zeros differ in their sign bit yet count as equal,
    // while identical NaNs do not.
    EXPECT_TRUE(doubleEqualsStrict(0.0, -0.0));
    EXPECT_TRUE(doubleEqualsStrict(1.5, 1.5));
    EXPECT_FALSE(doubleEqualsStrict(1.5, 2.5));
}

TEST(NumericRounding, RemainderTruncationAndRounding)
{
    EXPECT_TRUE(std::isnan(fmodOrNaN(5, 0)));
    EXPECT_EQ(fmodOrNaN(5, 3), 2);
    EXPECT_EQ(fmodOrNaN(-5, 3), -2);
    EXPECT_EQ(truncateToward0(-2.5), -2);
    EXPECT_EQ(truncateToward0(2.5), 2);
    EXPECT_TRUE(std::signbit(truncateToward0(-0.0)));
    EXPECT_TRUE(std::isnan(truncateToward0(nanValue())));
    // Ties go up, not away from zero as with std::round: -2.5 + 0.5 = -2 stays, while -2.6 + 0.5 =
    // -2.1 goes down to -3.
    EXPECT_EQ(roundHalfUp(-2.5), -2);
    EXPECT_EQ(roundHalfUp(2.5), 3);
    EXPECT_EQ(roundHalfUp(-2.6), -3);
}

TEST(NumericRounding, PowerOfTwo)
{
    // Results stay between 2 and 2^31. Above 2^31 the next power does not fit in 32 bits, so the
    // result is smaller than the argument.
    const struct {
        uint32_t n, expected;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {1025, 2048}, {0x80000000u, 0x80000000u},
                 {0xFFFFFFFFu, 0x80000000u}};
    for (const auto& c : cases)
        EXPECT_EQ(roundUpToPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(NumericNoise, HashValues)
{
    EXPECT_EQ(intNoiseHash(0), 1235843709);
    EXPECT_EQ(intNoiseHash(1), -288242957);
    EXPECT_EQ(intNoiseHash(-7), 39690513);
    EXPECT_EQ(intNoiseHash(INT32_MIN), intNoiseHash(INT32_MIN));
}

TEST(NumericRandom, SeedsFromTheClockAndRepeatsFromAState)
{
    TRandomFast r;
    // The first call fills in state, taps and max. The seed comes from the clock, so only the
    // range of the value can be checked.
    int32_t first = TRandomFast::next(r);
    EXPECT_NE(r.state, 0u);
    EXPECT_EQ(r.taps, 0x48000000u);
    EXPECT_EQ(r.max, 0x7FFFFFFFu);
    EXPECT_GE(first, 0);

    TRandomFast a{12345, 0x48000000u, 0x7FFFFFFFu};
    TRandomFast b = a;
    for (int i = 0; i < 100; ++i) {
        int32_t va = TRandomFast::next(a);
        EXPECT_EQ(va, TRandomFast::next(b));
        EXPECT_GE(va, 0);
    }
    // One step of the register: odd state shifts and takes the taps.
    TRandomFast c{3, 0x48000000u, 0x7FFFFFFFu};
    // State 3 is odd: 3 >> 1 = 1, and the taps make it 0x48000001. The multiplication and hash
    // shape only the returned value, not the stored state.
    EXPECT_EQ(TRandomFast::next(c), intNoiseHash(static_cast<int32_t>(((3u >> 1) ^ 0x48000000u) * 71u)) & 0x7FFFFFFF);
    EXPECT_EQ(c.state, (3u >> 1) ^ 0x48000000u);
}
