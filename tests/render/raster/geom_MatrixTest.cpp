/*
 * Checks the matrix class against exact expected values in both of its element forms, 16.16 fixed
 * point (mode 0) and float (mode 1). Two builders make a matrix in either form, and a small helper
 * pushes a point through a result so that concat order and rounding show up as whole coordinates.
 * Several calls convert their arguments from one form to the other in place, so tests check mode
 * afterwards or build a fresh matrix before the next call. The choice between the scalar and
 * vector concat is process-wide state, so the tests that switch it run in a fixture that switches
 * it back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/Matrix.h"

using namespace coreplayer;

namespace {

// The four elements are raw 16.16 values, so 0x10000 is 1.0 and 0x8000 is 0.5, but tx and ty are
// whole units: tx = 10 moves a point by 10. The trailing 0 is the mode.
MATRIX fixedMatrix(int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx = 0, int32_t ty = 0)
{
    return MATRIX{a, b, c, d, tx, ty, 0};
}

// The translation stays an integer in float form too; only a, b, c and d change representation.
// The list starts in mode 0, and the tests rely on setFloatElements to leave the matrix in float
// form.
MATRIX floatMatrix(float a, float b, float c, float d, int32_t tx = 0, int32_t ty = 0)
{
    MATRIX m{0, 0, 0, 0, tx, ty, 0};
    m.setFloatElements(a, b, c, d);
    return m;
}

SPOINT map(const MATRIX& m, SPOINT p)
{
    SPOINT out;
    MATRIX::transformPoint(m, p, out);
    return out;
}

// Every test leaves the process-wide concat form at its default.
class GeomMatrix : public ::testing::Test {
protected:
    void TearDown() override { MATRIX::setVectorConcat(false); }
};

} // namespace

TEST_F(GeomMatrix, IdentityFollowsThePlayersForm)
{
    MATRIX m;
    MATRIX::setIdentity(m, false);
    EXPECT_EQ(m.a, 0x10000);
    EXPECT_EQ(m.d, 0x10000);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.mode, 0u);
    EXPECT_TRUE(MATRIX::isIdentity(m));
    MATRIX::setIdentity(m, true);
    EXPECT_EQ(m.mode, 1u);
    EXPECT_EQ(m.fa(), 1.0f);
    EXPECT_EQ(m.fd(), 1.0f);
    EXPECT_TRUE(MATRIX::isIdentity(m));
    // m is still in float form here and fixed form is asked for. Moving the origin is enough to
    // make isIdentity false.
    MATRIX::setTranslation(7, -3, m, false);
    EXPECT_EQ(m.tx, 7);
    EXPECT_EQ(m.ty, -3);
    EXPECT_FALSE(MATRIX::isIdentity(m));
}

TEST_F(GeomMatrix, ElementAccessConvertsByForm)
{
    MATRIX m = fixedMatrix(0, 0, 0, 0);
    MATRIX::setValues(m, 0.99999, -0.5, 2.0, 1.0, 3, 4);
    EXPECT_EQ(m.a, 65535); // truncated toward zero
    EXPECT_EQ(m.b, -32768);
    EXPECT_EQ(m.c, 0x20000);
    EXPECT_EQ(m.tx, 3);
    // The value is 1.5 raw units, so truncation would store 1 where rounding stores 2.
    MATRIX::setA(m, 1.5 / 65536.0); // rounded to nearest, ties to even
    EXPECT_EQ(m.a, 2);
    EXPECT_DOUBLE_EQ(MATRIX::getB(m), -0.5);

    MATRIX f = floatMatrix(1, 0, 0, 1);
    MATRIX::setValues(f, 0.1, 0, 0, 3.25, 0, 0);
    EXPECT_EQ(f.fa(), 0.1f);
    EXPECT_DOUBLE_EQ(MATRIX::getD(f), 3.25);
    MATRIX::setC(f, -2.0);
    EXPECT_EQ(f.fc(), -2.0f);

    MATRIX::toFixed(f);
    EXPECT_EQ(f.mode, 0u);
    // 0.1 * 65536 is 6553.6, so the conversion rounds; truncation would give 6553.
    EXPECT_EQ(f.a, 6554);
    EXPECT_EQ(f.c, -0x20000);
    MATRIX::toFixed(f); // already fixed: unchanged
    EXPECT_EQ(f.a, 6554);
    // The way back is checked on c because -2 is exact in 16.16. Element a would return as 6554 /
    // 65536, about 0.100006, and not as 0.1.
    MATRIX::toFloat(f);
    EXPECT_EQ(f.mode, 1u);
    EXPECT_EQ(f.fc(), -2.0f);
    MATRIX::toFloat(f); // already float: unchanged
    EXPECT_EQ(f.fc(), -2.0f);
}

TEST_F(GeomMatrix, RotationsAndScales)
{
    MATRIX r;
    // The angle is in 16.16 degrees, unlike setRotationFloat, which takes plain degrees. A quarter
    // turn must come out with exact zeros and ones, as later tests build on it: it sends (x, y) to
    // (-y, x).
    MATRIX::setRotation(90 * 65536, r);
    EXPECT_EQ(r.a, 0);
    EXPECT_EQ(r.b, 0x10000);
    EXPECT_EQ(r.c, -0x10000);
    EXPECT_EQ(r.d, 0);
    MATRIX rf;
    MATRIX::setRotationFloat(30.0f, rf);
    EXPECT_NEAR(rf.fa(), std::cos(M_PI / 6), 1e-6);
    EXPECT_NEAR(rf.fb(), 0.5, 1e-6);
    // Exact equality holds only if both elements come from one sine value, negated for c.
    EXPECT_EQ(rf.fc(), -rf.fb());
    MATRIX s;
    MATRIX::setScale(0x20000, 0x8000, s);
    EXPECT_EQ(map(s, {3, 3}).x, 6);
    EXPECT_EQ(map(s, {3, 3}).y, 2); // 1.5 rounds upward
    // The two forms treat ties differently: 2.5 becomes 2 here, while the fixed form, which adds
    // half and shifts, would give 3.
    MATRIX::setScaleFloat(0.5f, 0.5f, s);
    EXPECT_EQ(map(s, {3, 5}).x, 2); // 1.5 to even
    EXPECT_EQ(map(s, {3, 5}).y, 2); // 2.5 to even
}

TEST_F(GeomMatrix, FixedTransformRoundsEachProductUpward)
{
    MATRIX half = fixedMatrix(0x8000, 0, 0, 0x8000, 10, 20);
    // Each product is rounded as (p * q + 0x8000) >> 16 before the translation is added. For 1
    // that is 0x10000 >> 16 = 1, giving 11; for -1 it is 0 >> 16 = 0, giving 10, so -0.5 goes up
    // to 0.
    EXPECT_EQ(map(half, {1, 1}).x, 11);
    EXPECT_EQ(map(half, {-1, -1}).x, 10);
    EXPECT_EQ(map(half, {-1, -1}).y, 20);
    MATRIX skew = fixedMatrix(0x10000, 0x8000, 0x8000, 0x10000);
    SPOINT p{1, 1};
    // The new y depends on the old x through b, so a call with the same point as input and output
    // has to read both coordinates before it writes either.
    MATRIX::transformPoint(skew, p, p); // in place
    EXPECT_EQ(p.x, 2);
    EXPECT_EQ(p.y, 2);
}

TEST_F(GeomMatrix, DeltaTransformAndFloatPoints)
{
    MATRIX m = fixedMatrix(0x20000, 0, 0x10000, 0x10000, 100, 100);
    SPOINT out;
    // The delta form leaves out the translation of 100: x is 2 * 3 + 1 * 4 = 10.
    MATRIX::deltaTransformPoint(m, {3, 4}, out);
    EXPECT_EQ(out.x, 10);
    EXPECT_EQ(out.y, 4); // b is zero: no cross term
    MATRIX f = floatMatrix(2, 0, 1, 1, 100, 100);
    FloatPoint fp;
    // Float points are not rounded: x is 2 * 0.25 + 1 * 0.5 + 100 = 101, and y keeps its half.
    MATRIX::transformPointFloat(f, {0.25f, 0.5f}, fp);
    EXPECT_FLOAT_EQ(fp.x, 101.0f);
    EXPECT_FLOAT_EQ(fp.y, 100.5f);
}

TEST_F(GeomMatrix, TransformRect)
{
    SRECT empty;
    SRECT::setEmpty(empty);
    SRECT out;
    // The empty rectangle has to stay empty and not be shifted by 5 like ordinary edges.
    MATRIX::transformRect(fixedMatrix(0x10000, 0, 0, 0x10000, 5, 5), empty, out);
    EXPECT_TRUE(SRECT::isEmpty(out));

    MATRIX r;
    MATRIX::setRotation(90 * 65536, r);
    // SRECT lists xmin, xmax, ymin, ymax. The turn sends y to -x, so y 0..20 becomes x -20..0 and
    // the edges must be sorted again, while x 0..10 becomes y 0..10.
    MATRIX::transformRect(r, SRECT{0, 10, 0, 20}, out);
    EXPECT_EQ(out.xmin, -20);
    EXPECT_EQ(out.xmax, 0);
    EXPECT_EQ(out.ymin, 0);
    EXPECT_EQ(out.ymax, 10);

    // A negative scale swaps the edges.
    MATRIX::transformRect(fixedMatrix(-0x10000, 0, 0, 0x20000, 100, 0), SRECT{0, 10, -1, 2}, out);
    EXPECT_EQ(out.xmin, 90);
    EXPECT_EQ(out.xmax, 100);
    EXPECT_EQ(out.ymin, -2);
    EXPECT_EQ(out.ymax, 4);

    // Float edges round with ties to even: 0.5 gives 0, 2.5 gives 2, 1.5 gives 2 and 3.5 gives 4.
    MATRIX::transformRect(floatMatrix(0.5f, 0, 0, 0.5f), SRECT{1, 5, 3, 7}, out);
    EXPECT_EQ(out.xmin, 0);
    EXPECT_EQ(out.xmax, 2);
    EXPECT_EQ(out.ymin, 2);
    EXPECT_EQ(out.ymax, 4);

    // An axis that wraps around gives the empty rectangle.
    MATRIX::transformRect(fixedMatrix(0x10000, 0, 0, 0x10000, INT32_MAX - 5, 0), SRECT{0, 10, 0, 10}, out);
    // xmin is INT32_MAX - 5, but xmax passes the top of the range and wraps to INT32_MIN + 4,
    // below xmin.
    EXPECT_TRUE(SRECT::isEmpty(out));

    SPOINT p1, p2, p3;
    MATRIX::transformRectCorners(fixedMatrix(0x10000, 0, 0, 0x10000, 1, 2), SRECT{0, 10, 0, 20}, p1, p2, p3);
    EXPECT_EQ(p1.x, 1);
    EXPECT_EQ(p2.x, 11);
    EXPECT_EQ(p3.y, 22);
}

TEST_F(GeomMatrix, TransformDistance)
{
    // A scale of 655 / 65536 is about 0.01, so a distance of 1 would round to 0; it is held at 1
    // so that a thin but non-zero width does not vanish.
    EXPECT_EQ(MATRIX::transformDistance(fixedMatrix(655, 0, 0, 655), 1), 1); // never 0 for w > 0
    EXPECT_EQ(MATRIX::transformDistance(fixedMatrix(655, 0, 0, 655), 0), 0);
    // The length of (100, 100) is 141.4, truncated to 141; times 0.7071 that is 99.7, which rounds
    // to 100. At scale 2 the same steps give 282, then 199.4 and 199.
    EXPECT_EQ(MATRIX::transformDistance(fixedMatrix(0x10000, 0, 0, 0x10000), 100), 100);
    // sqrt truncates (282) before the 1/sqrt(2) factor.
    EXPECT_EQ(MATRIX::transformDistance(fixedMatrix(0x20000, 0, 0, 0x20000), 100), 199);
}

TEST_F(GeomMatrix, ConcatAppliesTheFirstMatrixFirst)
{
    // Both concat forms must agree on order and on exact values such as these; they differ only in
    // rounding and overflow, which the next two tests cover.
    for (bool vector : {false, true}) {
        MATRIX::setVectorConcat(vector);
        MATRIX scale = fixedMatrix(0x20000, 0, 0, 0x20000);
        MATRIX move = fixedMatrix(0x10000, 0, 0, 0x10000, 10, 0);
        MATRIX out;
        // Scale first takes 1 to 2 and then to 12. With the arguments exchanged below, 1 moves to
        // 11 and then doubles to 22.
        MATRIX::concat(scale, move, out);
        EXPECT_EQ(map(out, {1, 0}).x, 12) << vector;
        MATRIX::concat(move, scale, out);
        EXPECT_EQ(map(out, {1, 0}).x, 22) << vector;
        EXPECT_EQ(out.mode, 0u);

        MATRIX r90;
        MATRIX::setRotation(90 * 65536, r90);
        MATRIX::concat(move, r90, out); // (1, 0) -> (11, 0) -> (0, 11)
        EXPECT_EQ(map(out, {1, 0}).x, 0) << vector;
        EXPECT_EQ(map(out, {1, 0}).y, 11) << vector;

        // out may be an input.
        MATRIX::concat(scale, scale, scale);
        EXPECT_EQ(scale.a, 0x40000);
    }
}

TEST_F(GeomMatrix, ConcatFormsRoundDifferently)
{
    // Element a of the result is m1.a * m2.a + m1.b * m2.c. With these values each product is
    // exactly half a raw unit, the smallest case in which rounding twice differs from rounding
    // once.
    MATRIX m1 = fixedMatrix(1, 1, 0, 0x10000);
    MATRIX m2 = fixedMatrix(0x8000, 0, 0x8000, 0x10000);
    MATRIX out;
    MATRIX::concat(m1, m2, out);
    EXPECT_EQ(out.a, 2); // each half product rounds up on its own
    MATRIX::setVectorConcat(true);
    MATRIX::concat(m1, m2, out);
    EXPECT_EQ(out.a, 1); // one rounding of the exact sum
}

TEST_F(GeomMatrix, ConcatTranslationOverflow)
{
    MATRIX m1 = fixedMatrix(0x10000, 0, 0, 0x10000, 2000000000, -2000000000);
    MATRIX m2 = m1;
    MATRIX out;
    // The sum of the translations is 4000000000, beyond int32_t. The vector form saturates at
    // either end, while the scalar form below wraps to -294967296.
    MATRIX::setVectorConcat(true);
    MATRIX::concat(m1, m2, out);
    EXPECT_EQ(out.tx, INT32_MAX);
    EXPECT_EQ(out.ty, INT32_MIN);
    MATRIX::setVectorConcat(false);
    MATRIX::concat(m1, m2, out);
    EXPECT_EQ(out.tx, static_cast<int32_t>(4000000000u)); // the scalar form wraps
}

TEST_F(GeomMatrix, ConcatOfFixedAndFloatConvertsBothInputs)
{
    MATRIX fixedScale = fixedMatrix(0x20000, 0, 0, 0x20000, 4, 0);
    MATRIX floatScale = floatMatrix(0.5f, 0, 0, 0.5f, 1, 0);
    MATRIX out;
    MATRIX::concat(fixedScale, floatScale, out);
    // Mixed forms are resolved by converting the fixed input itself, so the caller's matrix is in
    // float form after the call. Code that reads its raw elements later must check mode first.
    EXPECT_EQ(fixedScale.mode, 1u);
    EXPECT_EQ(fixedScale.fa(), 2.0f);
    EXPECT_EQ(floatScale.mode, 1u);
    EXPECT_EQ(out.mode, 1u);
    EXPECT_EQ(out.fa(), 1.0f);
    // 4 * 0.5 + 1 = 3: the first translation goes through the second matrix before the second
    // translation is added.
    EXPECT_EQ(out.tx, 3);
}

TEST_F(GeomMatrix, ConcatFloatRoundsTheTranslationAsAsked)
{
    const MATRIX m1 = fixedMatrix(0x10000, 0, 0, 0x10000, 5, -5);
    const MATRIX m2 = floatMatrix(0.5f, 0, 0, 0.5f);
    MATRIX out;
    // The translation comes to 2.5 and -2.5. With true, halves go up, giving 3 and -2; with false,
    // ties go to even, giving 2 and -2. Both inputs are const, so unlike concat this call may not
    // convert them.
    EXPECT_EQ(MATRIX::concatFloat(m1, m2, out, true), 1);
    EXPECT_EQ(out.tx, 3);
    EXPECT_EQ(out.ty, -2);
    MATRIX::concatFloat(m1, m2, out, false);
    EXPECT_EQ(out.tx, 2);
    EXPECT_EQ(out.ty, -2);
    EXPECT_EQ(out.mode, 1u);
    EXPECT_EQ(m1.mode, 0u); // inputs left alone
}

TEST_F(GeomMatrix, InvertSingularGivesIdentity)
{
    // The sevens show that a failed inversion still writes out, as an identity, and does not leave
    // the old contents.
    MATRIX out = fixedMatrix(7, 7, 7, 7, 7, 7);
    EXPECT_EQ(MATRIX::invert(fixedMatrix(0, 0, 0, 0, 5, 5), out, false), 0);
    EXPECT_TRUE(MATRIX::isIdentity(out));
    EXPECT_EQ(out.mode, 0u);
    EXPECT_EQ(MATRIX::invert(floatMatrix(0, 0, 0, 2), out, true), 0);
    EXPECT_TRUE(MATRIX::isIdentity(out));
    EXPECT_EQ(out.mode, 1u);
    // 1e-40 is below the smallest normal float, about 1.18e-38, and counts as zero here although
    // it is not equal to 0.
    EXPECT_EQ(MATRIX::invert(floatMatrix(1e-40f, 0, 0, 2), out, false), 0); // subnormal
    // No element is zero in this matrix or the next, but the determinants are: 1 * 1 - 1 * 1 and 1
    // * 4 - 2 * 2.
    EXPECT_EQ(MATRIX::invert(fixedMatrix(0x10000, 0x10000, 0x10000, 0x10000), out, false), 0);
    EXPECT_EQ(MATRIX::invert(floatMatrix(1, 2, 2, 4), out, false), 0);
}

TEST_F(GeomMatrix, InvertFixed)
{
    MATRIX out;
    ASSERT_EQ(MATRIX::invert(fixedMatrix(0x20000, 0, 0, 0x40000, 10, 20), out, false), 1);
    EXPECT_EQ(out.a, 0x8000);
    EXPECT_EQ(out.d, 0x4000);
    // The inverse has to undo the move after the scale, so the translation is divided too: -10 / 2
    // and -20 / 4 are both -5.
    EXPECT_EQ(out.tx, -5);
    EXPECT_EQ(out.ty, -5);

    MATRIX r;
    MATRIX::setRotation(90 * 65536, r);
    r.tx = 100;
    r.ty = 50;
    ASSERT_EQ(MATRIX::invert(r, out, false), 1);
    EXPECT_EQ(out.a, 0);
    EXPECT_EQ(out.b, -0x10000);
    EXPECT_EQ(out.c, 0x10000);
    EXPECT_EQ(out.d, 0);
    // The point (100, 50), where r puts the origin, must come back to (0, 0): x is 1 * 50 - 50 and
    // y is -1 * 100 + 100.
    EXPECT_EQ(out.tx, -50);
    EXPECT_EQ(out.ty, 100);

    // Large and tiny general matrices invert back within rounding.
    const MATRIX cases[] = {
        fixedMatrix(0x30000, 0x8000, -0x4000, 0x20000, 1000, -300),
        fixedMatrix(300, 20, -15, 410, 7, 9),
        fixedMatrix(0x80000, 0x10000, 0x4000, 0x60000, -2000, 3000),
    };
    for (const MATRIX& m : cases) {
        ASSERT_EQ(MATRIX::invert(m, out, false), 1);
        // concat may convert its inputs, so it gets a copy of the const case.
        MATRIX a = m;
        MATRIX product;
        MATRIX::concat(a, out, product);
        // Inverse elements carry rounding errors that the product enlarges; 64 raw units allow
        // about 0.001 around the identity.
        EXPECT_NEAR(product.a, 0x10000, 64);
        EXPECT_NEAR(product.b, 0, 64);
        EXPECT_NEAR(product.c, 0, 64);
        EXPECT_NEAR(product.d, 0x10000, 64);
        EXPECT_NEAR(product.tx, 0, 2);
        EXPECT_NEAR(product.ty, 0, 2);
    }
}

TEST_F(GeomMatrix, InvertFloat)
{
    MATRIX out;
    // The false flag does not make the result fixed: a float input gives a float inverse, read
    // here through fa and fd.
    ASSERT_EQ(MATRIX::invert(floatMatrix(2, 0, 0, 4, 10, 20), out, false), 1);
    EXPECT_EQ(out.fa(), 0.5f);
    EXPECT_EQ(out.fd(), 0.25f);
    EXPECT_EQ(out.tx, -5);
    EXPECT_EQ(out.ty, -5);
    ASSERT_EQ(MATRIX::invert(floatMatrix(0, 1, -1, 0, 100, 50), out, false), 1);
    EXPECT_EQ(out.fb(), -1.0f);
    EXPECT_EQ(out.fc(), 1.0f);
    EXPECT_EQ(out.tx, -50);
    EXPECT_EQ(out.ty, 100);
}

TEST_F(GeomMatrix, MapRectToRect)
{
    MATRIX m;
    // Scales are destination size over source size: 200 / 100 = 2 and 50 / 100 = 0.5. Since y is
    // anchored at ymax, ty is 70 - 100 * 0.5 = 20.
    MATRIX::mapRectToRect(SRECT{0, 100, 0, 100}, SRECT{10, 210, 20, 70}, m, false);
    EXPECT_EQ(m.a, 0x20000);
    EXPECT_EQ(m.d, 0x8000);
    EXPECT_EQ(m.tx, 10);
    EXPECT_EQ(m.ty, 20);
    EXPECT_EQ(map(m, {0, 100}).y, 70); // y anchored at ymax
    MATRIX::mapRectToRect(SRECT{0, 100, 0, 100}, SRECT{10, 210, 20, 70}, m, true);
    EXPECT_EQ(m.fa(), 2.0f);
    EXPECT_EQ(m.fd(), 0.5f);
    EXPECT_EQ(m.tx, 10);
    EXPECT_EQ(m.ty, 20);
    // The source x range has width 0 and counts as 1, which avoids a division by zero; the
    // destination width is 0 as well, so a is 0 / 1. For y the scale is 8 / 1.
    MATRIX::mapRectToRect(SRECT{5, 5, 0, 1}, SRECT{3, 3, 0, 8}, m, false);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.d, 0x80000); // a source narrower than 2 counts as 1
}

TEST_F(GeomMatrix, MapTriangle)
{
    const SPOINT src[3] = {{0, 0}, {1, 0}, {0, 1}};
    const SPOINT dst[3] = {{10, 10}, {12, 10}, {10, 13}};
    MATRIX m;
    // A triangle is treated as a frame: its first point is the translation and the edges to the
    // other two points are the columns (a, b) and (c, d). The result is the inverse of the source
    // frame followed by the destination frame. This source is the unit frame, so the destination
    // edges (2, 0) and (0, 3) appear unchanged.
    MATRIX::mapTriangle(src, dst, m);
    EXPECT_EQ(m.mode, 1u);
    EXPECT_EQ(m.fa(), 2.0f);
    EXPECT_EQ(m.fb(), 0.0f);
    EXPECT_EQ(m.fc(), 0.0f);
    EXPECT_EQ(m.fd(), 3.0f);
    EXPECT_EQ(m.tx, 10);
    EXPECT_EQ(m.ty, 10);
    const SPOINT flat[3] = {{4, 4}, {4, 4}, {4, 4}};
    MATRIX::mapTriangle(flat, dst, m); // inverts to identity: the result is the destination frame
    EXPECT_EQ(m.fa(), 2.0f);
    EXPECT_EQ(m.fd(), 3.0f);
    EXPECT_EQ(m.tx, 10);
}

TEST_F(GeomMatrix, ComparisonsAndShapeTests)
{
    MATRIX a = fixedMatrix(0x10000, 3, -3, 0x10000, 10, 10);
    MATRIX b = fixedMatrix(0x10002, 0, 0, 0xFFFE, 12, 8);
    // The largest difference is 3, in b and c, so the tolerance is inclusive.
    EXPECT_TRUE(MATRIX::equalsFixed(a, b, 3));
    EXPECT_FALSE(MATRIX::equalsFixed(a, b, 1));

    MATRIX f = floatMatrix(1, 0, 0, 1);
    MATRIX g = fixedMatrix(0x10000, 0, 0, 0x10000, 1, 0);
    // The tolerance is in raw 16.16 units, so 100 means about 0.0015 and a translation that is off
    // by 1 fails; 65536 means exactly 1.0 and passes below. The second matrix is converted to the
    // form of the first, which is why h is built fresh.
    EXPECT_FALSE(MATRIX::equalsWithin(f, g, 100)); // translations scaled down too
    EXPECT_EQ(g.mode, 1u);
    MATRIX h = fixedMatrix(0x10000, 0, 0, 0x10000, 1, 0);
    EXPECT_TRUE(MATRIX::equalsWithin(f, h, 65536));
    MATRIX fx = fixedMatrix(0x10000, 0, 0, 0x10000);
    MATRIX fl = floatMatrix(1.0f + 1.0f / 65536, 0, 0, 1);
    EXPECT_TRUE(MATRIX::equalsWithin(fx, fl, 1));
    EXPECT_EQ(fl.mode, 0u);

    MATRIX p = fixedMatrix(0x10000, 0, 0, 0x10000, 5, 5);
    MATRIX q = floatMatrix(1, 0, 0, 1, -5, 0);
    // Translations differ and are ignored. The last argument picks the form for the comparison,
    // and both matrices are converted to it in place: true leaves p in float form, then false
    // turns q to fixed.
    EXPECT_TRUE(MATRIX::linearPartEquals(p, q, 0, true));
    EXPECT_EQ(p.mode, 1u);
    EXPECT_TRUE(MATRIX::linearPartEquals(p, q, 0, false));
    EXPECT_EQ(q.mode, 0u);

    // b and c may be up to 16 raw units from zero, inclusive, whereas a and d need only be
    // positive, however small.
    EXPECT_TRUE(MATRIX::isAxisAlignedPositive(fixedMatrix(5, 16, -16, 7)));
    EXPECT_FALSE(MATRIX::isAxisAlignedPositive(fixedMatrix(5, 17, 0, 7)));
    EXPECT_FALSE(MATRIX::isAxisAlignedPositive(fixedMatrix(-5, 0, 0, 7)));
    EXPECT_TRUE(MATRIX::isAxisAlignedPositive(floatMatrix(2, 1.0f / 8192, 0, 3)));
    // Each element may be off by 16 raw units, and the translation does not count. The float case
    // below is off by 0.001, about 66 raw units.
    EXPECT_TRUE(MATRIX::isNearIdentity(fixedMatrix(0x10010, -16, 16, 0xFFF0, 99, 99)));
    EXPECT_FALSE(MATRIX::isNearIdentity(fixedMatrix(0x10011, 0, 0, 0x10000)));
    EXPECT_FALSE(MATRIX::isNearIdentity(floatMatrix(1.001f, 0, 0, 1)));

    MATRIX quarter;
    MATRIX::setRotation(90 * 65536, quarter);
    // A quarter turn keeps rectangles aligned to the axes, so it does not count as rotated; at 30
    // degrees all four elements are non-zero.
    EXPECT_FALSE(MATRIX::isRotatedOrSkewed(quarter));
    MATRIX r30;
    MATRIX::setRotation(30 * 65536, r30);
    EXPECT_TRUE(MATRIX::isRotatedOrSkewed(r30));
    EXPECT_FALSE(MATRIX::isRotatedOrSkewed(fixedMatrix(2, 0, 0, 3)));
}

TEST_F(GeomMatrix, Decompose)
{
    MATRIX r45;
    MATRIX::setRotation(45 * 65536, r45);
    int32_t scales[2];
    int32_t angle = 0;
    // Starting from true proves that decompose writes the flag and does not just leave it.
    bool skewed = true;
    MATRIX::decompose(r45, scales, &angle, &skewed, 9);
    EXPECT_EQ(scales[0], 65536);
    EXPECT_EQ(scales[1], 65536);
    EXPECT_EQ(angle, 45 * 65536);
    EXPECT_FALSE(skewed);

    MATRIX f = floatMatrix(2, 0, 0, -3);
    MATRIX::decompose(f, scales, &angle, &skewed, 8);
    // Scales are the lengths of the columns, so -3 is reported as 3 and only the skewed flag tells
    // of the flip.
    EXPECT_EQ(scales[0], 0x20000);
    EXPECT_EQ(scales[1], 0x30000);
    EXPECT_EQ(angle, 0);
    EXPECT_TRUE(skewed); // a flip is not a scale and a rotation
    EXPECT_EQ(f.mode, 1u);

    for (int version : {8, 9}) {
        // The columns (1, 0) and (0.5, 1) are not perpendicular, so the shear has to be reported
        // for both version values.
        MATRIX shear = fixedMatrix(0x10000, 0, 0x8000, 0x10000);
        MATRIX::decompose(shear, scales, &angle, &skewed, version);
        EXPECT_TRUE(skewed) << version;
    }
    MATRIX::decompose(fixedMatrix(0x20000, 0, 0, 0x20000, 9, 9), scales, &angle, nullptr, 9);
    EXPECT_EQ(scales[0], 0x20000);
}

TEST_F(GeomMatrix, Interpolate)
{
    MATRIX m1 = fixedMatrix(0x10000, 0, 0, 0x10000);
    MATRIX m2 = fixedMatrix(0x30000, 0, 0, 0x10000, 100, -100);
    MATRIX out;
    // The ratio is 16.16, so 0x8000 is half way: 1 + (3 - 1) / 2 = 2.
    MATRIX::interpolate(m1, m2, 0x8000, out, false);
    EXPECT_EQ(out.a, 0x20000);
    EXPECT_EQ(out.tx, 50);
    EXPECT_EQ(out.ty, -50);
    EXPECT_EQ(out.mode, 0u);
    MATRIX::interpolate(m1, m2, 0x8000, out, true);
    EXPECT_EQ(m1.mode, 1u);
    EXPECT_EQ(out.fa(), 2.0f);
    EXPECT_EQ(out.tx, 50);
    MATRIX f1 = floatMatrix(1, 0, 0, 1);
    MATRIX f2 = floatMatrix(3, 0, 0, 1);
    // The ratio is 2.0, which extrapolates to 1 + 2 * (3 - 1) = 5. With false, the float inputs
    // are converted to fixed in place.
    MATRIX::interpolate(f1, f2, 0x20000, out, false);
    EXPECT_EQ(f1.mode, 0u);
    EXPECT_EQ(out.a, 0x50000); // ratio not clamped
}

TEST(GeomFloatMatrix, ConcatAndInvert)
{
    FloatMatrix scale{2, 0, 0, 3, 1, 1};
    FloatMatrix rot{0, 1, -1, 0, 0, 0};
    FloatMatrix out;
    // The result comes first in this argument list, unlike MATRIX::concat, but the order of effect
    // is the same: scale, then rotate. The move (1, 1) is therefore turned to (-1, 1).
    FloatMatrix::concat(out, scale, rot);
    EXPECT_EQ(out.a, 0.0f);
    EXPECT_EQ(out.b, 2.0f);
    EXPECT_EQ(out.c, -3.0f);
    EXPECT_EQ(out.tx, -1.0f);
    EXPECT_EQ(out.ty, 1.0f);

    FloatMatrix inv;
    EXPECT_TRUE(FloatMatrix::invert(out, inv));
    FloatMatrix id;
    FloatMatrix::concat(id, out, inv);
    EXPECT_FLOAT_EQ(id.a, 1.0f);
    EXPECT_NEAR(id.b, 0.0f, 1e-6);
    EXPECT_NEAR(id.tx, 0.0f, 1e-6);

    // With b and c zero a zero scale is not reported: the call returns true and the element is
    // infinite, where MATRIX::invert returns 0. Only the general case below fails on a zero
    // determinant and yields an identity.
    EXPECT_TRUE(FloatMatrix::invert(FloatMatrix{0, 0, 0, 2, 1, 1}, inv));
    EXPECT_TRUE(std::isinf(inv.a));
    EXPECT_FALSE(FloatMatrix::invert(FloatMatrix{1, 2, 2, 4, 5, 5}, inv));
    EXPECT_EQ(inv.a, 1.0f);
    EXPECT_EQ(inv.tx, 0.0f);
}

TEST(GeomFloatMatrix, MatrixToFloatAndAngles)
{
    FloatMatrix f;
    // Mode 2 is read like fixed form: 0x18000 becomes 1.5, and the translation is taken over
    // without scaling.
    matrixToFloat(f, MATRIX{0x18000, -0x8000, 0, 0x10000, 20, -40, 2});
    EXPECT_EQ(f.a, 1.5f);
    EXPECT_EQ(f.b, -0.5f);
    EXPECT_EQ(f.tx, 20.0f);
    EXPECT_EQ(f.ty, -40.0f);
    MATRIX m{0, 0, 0, 0, 3, 4, 0};
    m.setFloatElements(0.25f, 0, 0, 4);
    matrixToFloat(f, m);
    EXPECT_EQ(f.a, 0.25f);
    EXPECT_EQ(f.d, 4.0f);
    // Whole turns are dropped, so 540 degrees is 180, while a negative angle keeps its sign.
    EXPECT_DOUBLE_EQ(angleToRadians(540), 3.141592653589793);
    EXPECT_DOUBLE_EQ(angleToRadians(-90), -3.141592653589793 / 2);
}
