/*
 * Exercises 4x4 float matrices that act on row vectors, with the translation in row 3. For
 * rotateAxis, scale and translate, a final argument of 0 appends the operation after what the
 * matrix already does; the calls with 1 all start from an identity matrix. The tests build inputs
 * with rows, identity and sample, then check products, inverses, decompositions, quaternions and
 * projection. Results that involve rounding go through a tolerance, while memcmp is used where a
 * refused call must leave its matrix untouched or an aliased call must match bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "render/raster/Matrix4x4.h"

using namespace coreplayer;

namespace {

// Fills the matrix row by row, so the sixth value (i = 5) lands in m[1][1]. The list must not
// exceed 16 values, or the row index leaves the array.
Matrix4x4 rows(std::initializer_list<float> v)
{
    Matrix4x4 m;
    int i = 0;
    for (float f : v)
        m.m[i / 4][i % 4] = f, ++i;
    return m;
}

Matrix4x4 identity()
{
    Matrix4x4 m;
    Matrix4x4::setIdentity(m);
    return m;
}

// A tolerance of 0 demands equal values, yet still accepts -0 for 0, which memcmp would not.
void expectNear(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-5f)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

// Combines rotation, uneven scale and translation, in that order, so the tests using it see a full
// affine matrix whose determinant is 2 * 3 * 0.5 = 3.
Matrix4x4 sample()
{
    Matrix4x4 m = identity();
    Matrix4x4::rotateAxis(m, 0, 0.3f, 1);
    Matrix4x4::rotateAxis(m, 1, -0.7f, 0);
    Matrix4x4::scale(m, 2, 3, 0.5f, 0);
    Matrix4x4::translate(m, 10, -20, 5, 0);
    return m;
}

} // namespace

TEST(Geom3D, FromMATRIX)
{
    Matrix4x4 m;
    Matrix4x4::setFromMATRIXUnitZ(m, MATRIX{0x10000, 0, 0, 0x10000, 20, 0, 0});
    expectNear(m, rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 0, 0, 1}), 0);

    MATRIX f{0, 0, 0, 0, -5, 7, 0};
    // After this call the first four elements are read as floats, so 0.5 arrives unscaled, while
    // the translation remains the integers -5 and 7. The 3 passed below ends up in m[2][2].
    f.setFloatElements(0.5f, 0.25f, -1, 2);
    Matrix4x4::setFromMATRIX(m, f, 3);
    expectNear(m, rows({0.5f, 0.25f, 0, 0, -1, 2, 0, 0, 0, 0, 3, 0, -5, 7, 0, 1}), 0);

    Matrix4x4::setFromMATRIX(m, MATRIX{0x8000, 0, 0, 0x8000, 0, 0, 2}, 1);
    EXPECT_EQ(m.m[0][0], 0.5f);
    Matrix4x4 before = m;
    Matrix4x4::setFromMATRIX(m, MATRIX{0x10000, 0, 0, 0x10000, 1, 1, 3}, 1);
    EXPECT_EQ(0, std::memcmp(&before, &m, sizeof m)); // unknown mode: unchanged

    const double d[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16.1};
    Matrix4x4::setFromDoubles(m, d);
    EXPECT_EQ(m.m[1][2], 7.0f);
    EXPECT_EQ(m.m[3][3], 16.1f);
}

TEST(Geom3D, ProductOrderSetOrAppend)
{
    Matrix4x4 m = identity();
    Matrix4x4::scale(m, 2, 2, 2, 1);
    Matrix4x4::translate(m, 10, 0, 0, 0); // appended: scale first, then move
    Vec4 p;
    Matrix4x4::transformPoint3(m, p, Vec3{1, 1, 1});
    EXPECT_EQ(p.x, 12.0f);
    EXPECT_EQ(p.y, 2.0f);
    EXPECT_EQ(p.w, 1.0f);

    // Prepending acts on the point first: (1, 0, 0) turns to (0, 1, 0), scales to (0, 2, 0) and
    // then moves to (10, 2, 0).
    Matrix4x4::prependRotation(m, 2, static_cast<float>(M_PI / 2)); // rotate before scaling
    Matrix4x4::transformPoint3(m, p, Vec3{1, 0, 0});
    EXPECT_NEAR(p.x, 10.0f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);

    Matrix4x4 a = sample(), b = identity();
    Matrix4x4::rotateAxis(b, 2, 1.0f, 1);
    Matrix4x4 ab;
    Matrix4x4::multiply(ab, a, b);
    Matrix4x4::multiply(a, a, b); // aliasing the output
    EXPECT_EQ(0, std::memcmp(&ab, &a, sizeof a));

    Matrix4x4 before = identity();
    Matrix4x4 r = before;
    Matrix4x4::rotateAxis(r, 3, 1.0f, 1); // unknown axis: nothing
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
}

TEST(Geom3D, AxisRotationsMatchTheArbitraryAxisForm)
{
    for (int axis = 0; axis < 3; ++axis) {
        Matrix4x4 a = identity(), b = identity();
        Matrix4x4::rotateAxis(a, axis, 0.8f, 1);
        Vec3 v{axis == 0 ? 1.0f : 0.0f, axis == 1 ? 1.0f : 0.0f, axis == 2 ? 1.0f : 0.0f};
        Matrix4x4::rotationAboutAxis(b, 0.8f, v, 1);
        expectNear(a, b);
    }
    // The loop above would still pass if both forms turned the wrong way, so this fixes the
    // direction: a quarter turn about z takes +x to +y.
    Matrix4x4 z = identity();
    Matrix4x4::rotateAxis(z, 2, static_cast<float>(M_PI / 2), 1);
    Vec4 p;
    Matrix4x4::transformPoint3(z, p, Vec3{1, 0, 0});
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
}

TEST(Geom3D, InverseAndDeterminant)
{
    Matrix4x4 m = sample();
    Matrix4x4 inv = m;
    ASSERT_EQ(Matrix4x4::invert(inv), 1);
    Matrix4x4 product;
    Matrix4x4::multiply(product, m, inv);
    expectNear(product, identity(), 1e-5f);

    Matrix4x4 singular = sample();
    // A zero row makes the determinant zero; invert must report 0 and leave the input bytes alone.
    singular.m[2][0] = singular.m[2][1] = singular.m[2][2] = singular.m[2][3] = 0;
    Matrix4x4 copy = singular;
    EXPECT_EQ(Matrix4x4::invert(singular), 0);
    EXPECT_EQ(0, std::memcmp(&copy, &singular, sizeof copy));

    EXPECT_NEAR(Matrix4x4::determinant(m), 3.0f, 1e-4); // 2 * 3 * 0.5, rotations keep 1
    Matrix4x4 diag = rows({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
    EXPECT_EQ(Matrix4x4::determinant(diag), 24.0f);
    EXPECT_EQ(Matrix4x4::determinantByCofactors(diag), 24.0f);
    // The last column is not 0, 0, 0, 1, so neither determinant routine can get by with the upper
    // 3x3 part. Transposing keeps the value 13.
    Matrix4x4 general = rows({1, 2, 3, 4, 0, 1, 5, 2, 2, 0, 1, 1, 1, 1, 0, 3});
    EXPECT_NEAR(Matrix4x4::determinant(general), Matrix4x4::determinantByCofactors(general), 1e-4);
    EXPECT_NEAR(Matrix4x4::determinantByCofactors(general), 13.0f, 1e-4);
    EXPECT_EQ(Matrix4x4::determinantByCofactors(identity()), 1.0f);

    Matrix4x4 t = general;
    Matrix4x4::transpose(t);
    EXPECT_EQ(t.m[0][3], 1.0f);
    EXPECT_EQ(t.m[3][0], 4.0f);
    EXPECT_NEAR(Matrix4x4::determinantByCofactors(t), 13.0f, 1e-4);
}

TEST(Geom3D, DecomposeSnapsNearUnitScales)
{
    Matrix4x4 m = identity();
    Matrix4x4::scale(m, 1.0005f, 1.0005f, 1.0005f, 1);
    Vec4 t;
    Matrix4x4 basis;
    float s[3];
    ASSERT_EQ(Matrix4x4::decompose(m, t, basis, s), 1);
    EXPECT_EQ(s[0], 1.0f);
    EXPECT_EQ(s[1], 1.0f);
    EXPECT_EQ(s[2], 1.0f);

    Matrix4x4 mirror = identity();
    // Row lengths alone would give 2, 3, 4 and lose the mirroring; the negative determinant is
    // what reveals it.
    Matrix4x4::scale(mirror, 2, 3, -4, 1);
    Matrix4x4::translate(mirror, 1, 2, 3, 0);
    ASSERT_EQ(Matrix4x4::decompose(mirror, t, basis, s), 1);
    EXPECT_FLOAT_EQ(s[0], 2);
    EXPECT_FLOAT_EQ(s[1], 3);
    EXPECT_FLOAT_EQ(s[2], -4); // the reflection goes to the last scale
    EXPECT_FLOAT_EQ(basis.m[2][2], 1);
    EXPECT_EQ(t.x, 1.0f);
    EXPECT_EQ(t.z, 3.0f);
    EXPECT_EQ(t.w, 0.0f);

    Matrix4x4 flat = identity();
    flat.m[1][1] = 0;
    EXPECT_EQ(Matrix4x4::decompose(flat, t, basis, s), 0);
    Vec4 rot;
    EXPECT_EQ(Matrix4x4::decomposeEuler(flat, t, rot, s), 0);
}

TEST(Geom3D, EulerAnglesAndShear)
{
    Matrix4x4 m = identity();
    Matrix4x4::rotateAxis(m, 0, 0.5f, 1);
    Vec4 t, rot;
    float s[3];
    ASSERT_EQ(Matrix4x4::decomposeEuler(m, t, rot, s), 1);
    EXPECT_NEAR(rot.x, 0.5f, 1e-6);
    EXPECT_NEAR(rot.y, 0.0f, 1e-6);
    EXPECT_NEAR(rot.z, 0.0f, 1e-6);
    Matrix4x4::rotateAxis(m, 2, 0.25f, 0);
    ASSERT_EQ(Matrix4x4::decomposeEuler(m, t, rot, s), 1);
    EXPECT_NEAR(rot.z, 0.25f, 1e-5);

    // A pure rotation has no shear, so both shear matrices must come back as identity.
    Matrix4x4 shear2, shear1, basis;
    ASSERT_EQ(Matrix4x4::decomposeWithShear(m, t, shear2, shear1, basis, s), 1);
    expectNear(shear1, identity());
    expectNear(shear2, identity());

    // A sheared matrix rebuilds from its parts: scales x basis x shear1 x shear2.
    Matrix4x4 sheared = rows({1, 0, 0, 0, 0.5f, 1, 0, 0, 0.25f, 0.3f, 2, 0, 4, 5, 6, 1});
    ASSERT_EQ(Matrix4x4::decomposeWithShear(sheared, t, shear2, shear1, basis, s), 1);
    // Multiplying row r by s[r] equals putting a scale matrix in front of the basis. The
    // translation is written only after both shear products, so that they do not act on it.
    Matrix4x4 rebuilt = basis;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            rebuilt.m[r][c] *= s[r];
    Matrix4x4::multiply(rebuilt, rebuilt, shear1);
    Matrix4x4::multiply(rebuilt, rebuilt, shear2);
    rebuilt.m[3][0] = t.x;
    rebuilt.m[3][1] = t.y;
    rebuilt.m[3][2] = t.z;
    expectNear(rebuilt, sheared, 1e-5f);
}

TEST(Geom3D, QuaternionsRoundTrip)
{
    // The last angle is almost pi, where the quaternion's w is nearly zero and a conversion that
    // divides by w alone would lose its precision.
    for (float angle : {0.3f, 2.0f, 3.1415926f}) {
        for (int axis = 0; axis < 3; ++axis) {
            Matrix4x4 m = identity();
            Matrix4x4::rotateAxis(m, axis, angle, 1);
            Quaternion q;
            Matrix4x4::toQuaternion(q, m, true);
            Matrix4x4 back = identity();
            Matrix4x4::fromQuaternion(back, q, 1);
            expectNear(back, m, 1e-5f);
            Vec4 ax;
            float a;
            quaternionToAxisAngle(q, ax, a);
            // Negating both axis and angle describes the same rotation, so the sign of the angle
            // is left open.
            EXPECT_NEAR(std::fabs(a), angle, 1e-3) << axis;
            EXPECT_EQ(ax.w, 1.0f);
        }
    }
    Vec4 ax;
    float a;
    // With no rotation the sine of the half angle is zero, so dividing by it to find an axis would
    // give NaN.
    quaternionToAxisAngle(Quaternion{0, 0, 0, 1}, ax, a);
    EXPECT_EQ(ax.x, 0.0f);
    EXPECT_EQ(a, 0.0f);
}

TEST(Geom3D, Slerp)
{
    Quaternion q1{0, 0, 0, 1};
    Quaternion q2{0.01f, 0, 0, 0.99995f};
    Quaternion out;
    // Spherical weights divide by the sine of the angle between the inputs, which vanishes here.
    // The expected w is the plain average 0.999975, without renormalising.
    quaternionSlerp(out, q1, q2, 0.5f); // nearly equal: linear
    EXPECT_FLOAT_EQ(out.x, 0.005f);
    EXPECT_FLOAT_EQ(out.w, 0.5f + 0.99995f * 0.5f);

    float h = std::sqrt(0.5f);
    quaternionSlerp(out, q1, Quaternion{0, 0, h, h}, 0.5f); // 90 degrees about z
    EXPECT_NEAR(out.z, std::sin(M_PI / 8), 1e-5);
    EXPECT_NEAR(out.w, std::cos(M_PI / 8), 1e-5);

    // The dot product with q1 is negative; blending without flipping a sign would take the long
    // way round, through 270 degrees.
    quaternionSlerp(out, q1, Quaternion{0, 0, -h, -h}, 0.5f); // the same rotation, negated
    EXPECT_NEAR(out.z, std::sin(M_PI / 8), 1e-5);
    EXPECT_NEAR(out.w, std::cos(M_PI / 8), 1e-5);
}

TEST(Geom3D, InterpolateTowards)
{
    Matrix4x4 m = identity();
    Matrix4x4 target = identity();
    Matrix4x4::rotateAxis(target, 2, static_cast<float>(M_PI / 2), 1);
    Matrix4x4::translate(target, 10, 0, 0, 0);
    // Rotation and translation are blended separately. Averaging the elements would give a first
    // row of (0.5, 0.5, 0), which is shorter than 1, instead of a true 45 degree turn.
    Matrix4x4::interpolateTowards(m, target, 0.5f);
    Matrix4x4 expected = identity();
    Matrix4x4::rotateAxis(expected, 2, static_cast<float>(M_PI / 4), 1);
    Matrix4x4::translate(expected, 5, 0, 0, 0);
    expectNear(m, expected, 1e-5f);
}

TEST(Geom3D, ScalesGuardedByCanScale)
{
    Matrix4x4 m = sample();
    EXPECT_FALSE(Matrix4x4::canScale(m, 1, 1e-6f, 1));
    EXPECT_TRUE(Matrix4x4::canScale(m, 2, 3, 4));
    EXPECT_TRUE(Matrix4x4::canScale(m, 0.5f, 1, 1));
    Matrix4x4 flat = identity();
    flat.m[0][0] = 0;
    EXPECT_FALSE(Matrix4x4::canScale(flat, 0.5f, 1, 1));
    // Growing is allowed even though row 0 is all zero, while the 0.5 above is refused on the same
    // matrix.
    EXPECT_TRUE(Matrix4x4::canScale(flat, 2, 2, 2));

    Matrix4x4 s = identity();
    s.m[0][3] = 1;
    EXPECT_EQ(Matrix4x4::prependScale(s, 2, 3, 4, true), 1);
    EXPECT_EQ(s.m[0][0], 2.0f);
    EXPECT_EQ(s.m[0][3], 2.0f); // all four components
    EXPECT_EQ(s.m[2][2], 4.0f);
    EXPECT_EQ(s.m[3][3], 1.0f);
    // With the last argument true, a refused scale returns 0 and changes nothing; with false the
    // zero factor is applied anyway.
    EXPECT_EQ(Matrix4x4::prependScale(s, 0, 1, 1, true), 0);
    EXPECT_EQ(s.m[0][0], 2.0f);
    EXPECT_EQ(Matrix4x4::prependScale(s, 0, 1, 1, false), 1);
    EXPECT_EQ(s.m[0][0], 0.0f);
}

TEST(Geom3D, PointAt)
{
    Matrix4x4 m = identity();
    Matrix4x4::translate(m, 1, 2, 3, 1);
    Matrix4x4 before = m;
    // A target at the matrix's own position gives no direction, so the call returns 0.
    EXPECT_EQ(Matrix4x4::pointAt(m, Vec3{1, 2, 3}, Vec3{0, 1, 0}, 0), 0);
    EXPECT_EQ(0, std::memcmp(&before, &m, sizeof m));
    EXPECT_EQ(Matrix4x4::pointAt(m, Vec3{1, 10, 3}, Vec3{0, 1, 0}, 0), 0); // up along the direction
    EXPECT_EQ(0, std::memcmp(&before, &m, sizeof m));

    // The negative z side is the one that faces the target: (1, 2, -7) lies straight along it from
    // (1, 2, 3). For the same reason a target on +x below puts -2 in m[2][0].
    ASSERT_EQ(Matrix4x4::pointAt(m, Vec3{1, 2, -7}, Vec3{0, 1, 0}, 0), 1);
    expectNear(m, before, 1e-6f); // already facing it

    Matrix4x4 s = identity();
    Matrix4x4::scale(s, 2, 2, 2, 1);
    ASSERT_EQ(Matrix4x4::pointAt(s, Vec3{10, 0, 0}, Vec3{0, 1, 0}, 0), 1);
    EXPECT_NEAR(s.m[2][0], -2.0f, 1e-5); // the z axis turned to the target's side, scale kept
    EXPECT_NEAR(s.m[0][2], 2.0f, 1e-5);
    EXPECT_NEAR(s.m[1][1], 2.0f, 1e-5);

    Matrix4x4 y = identity();
    ASSERT_EQ(Matrix4x4::pointAt(y, Vec3{10, 0, 0}, Vec3{0, 1, 0}, 5), 1); // y rotation only
    EXPECT_NEAR(y.m[1][1], 1.0f, 1e-5);
    EXPECT_NEAR(std::fabs(y.m[2][0]), 1.0f, 1e-5);
}

TEST(Geom3D, PerspectiveAndProjection)
{
    Matrix4x4 m = identity();
    float focal = Matrix4x4::perspective(m, 400, 200, static_cast<float>(M_PI / 2), 1);
    EXPECT_NEAR(focal, 400.0f, 1e-3);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(m.m[1][1], 2.0f, 1e-6);
    // These two elements make w equal to the point's z. At depth 4, the scaled (10, 20) therefore
    // becomes (2.5, 5), and at depth 0 there is nothing to divide by.
    EXPECT_EQ(m.m[2][3], 1.0f);
    EXPECT_EQ(m.m[3][3], 0.0f);

    Vec4 out;
    Matrix4x4::projectPoint(m, out, Vec3{10, 10, 0}); // w = 0: undivided
    EXPECT_NEAR(out.x, 10.0f, 1e-5);
    EXPECT_NEAR(out.y, 20.0f, 1e-5);
    EXPECT_EQ(out.w, 0.0f);
    Matrix4x4::projectPoint(m, out, Vec3{10, 10, 4});
    EXPECT_NEAR(out.x, 2.5f, 1e-5);
    EXPECT_NEAR(out.y, 5.0f, 1e-5);
    EXPECT_NEAR(out.z, 4.0f, 1e-5);

    Matrix4x4 t = identity();
    Matrix4x4::translate(t, 0.5f, -0.5f, 0, 1);
    SPOINT p;
    Matrix4x4::projectPoint2D(t, SPOINT{2, 3}, p, nullptr);
    EXPECT_EQ(p.x, 2); // 2.5 to even
    EXPECT_EQ(p.y, 2);
    Matrix4x4 twice = identity();
    Matrix4x4::scale(twice, 2, 2, 2, 1);
    // The extra matrix acts after t and before rounding: (2 + 0.5) * 2 = 5. Rounding first would
    // give 4.
    Matrix4x4::projectPoint2D(t, SPOINT{2, 3}, p, &twice);
    EXPECT_EQ(p.x, 5);
    EXPECT_EQ(p.y, 5);
    int32_t p3[3];
    Matrix4x4::projectPoint3D(t, Vec3{1, 1, 7.6f}, p3, &twice);
    EXPECT_EQ(p3[0], 3);
    EXPECT_EQ(p3[1], 1);
    EXPECT_EQ(p3[2], 15);
}

TEST(Geom3D, BatchTransforms)
{
    Matrix4x4 m = identity();
    Matrix4x4::translate(m, 1, 2, 3, 1);
    struct Vertex {
        float xyz[3];
        float extra;
    } verts[2] = {{{0, 0, 0}, 9}, {{1, 1, 1}, 9}};
    float out[8];
    // The stride steps over extra, whose 9 must not leak into the output; out is packed four
    // floats per point, with w = 1.
    Matrix4x4::transformPointsStrided(m, verts, sizeof(Vertex), 2, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], 1.0f);
    EXPECT_EQ(out[4], 2.0f);
    EXPECT_EQ(out[6], 4.0f);

    // With w = 0 the translation has no effect, so the first vector keeps x = 1 while the second
    // moves to 2. Source and destination are the same array.
    float v[8] = {1, 0, 0, 0, 1, 0, 0, 1}; // a direction and a point
    Matrix4x4::transformVectors4(m, v, v, 2);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[4], 2.0f);
    EXPECT_EQ(v[6], 3.0f);

    double pts[6] = {0, 0, 0, 1, 1, 1};
    double dst[6];
    Matrix4x4::transformPoints(m, pts, dst, 2);
    EXPECT_EQ(dst[5], 4.0);
    // Starting again from pts also shows that the call above left its source unmodified: pts[0]
    // ends at 1, not 2.
    Matrix4x4::transformPointsInPlace(m, pts, 2);
    EXPECT_EQ(pts[0], 1.0);
    EXPECT_EQ(pts[4], 3.0);

    Vec3 n{3, 0, 4};
    normalize3(n);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    EXPECT_FLOAT_EQ(n.z, 0.8f);
    // A zero vector has no direction and must stay zero, as dividing by its length would give NaN.
    Vec3 zero{0, 0, 0};
    normalize3(zero);
    EXPECT_EQ(zero.x, 0.0f);
}
