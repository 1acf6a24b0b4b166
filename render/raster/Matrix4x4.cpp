/*
 * Builds, combines, inverts and takes apart 4x4 float matrices, along with the quaternions used to
 * blend rotations. Points are row vectors: a point multiplies the matrix from the left,
 * translation sits in row 3, and a product a x b applies a first. Builders that take a flag go
 * through one helper, which either replaces the target or appends the new transform after it. The
 * decomposition routines share one orthogonalising step that yields translation, rotation basis
 * and three scales; the shear, Euler and aiming code builds on its result. Mapping routines either
 * keep the resulting w or divide by it, depending on the caller's need.
 */
#include "render/raster/Matrix4x4.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace coreplayer {

namespace {

Matrix4x4 identity()
{
    Matrix4x4 r;
    Matrix4x4::setDiagonal(r, 1.0f);
    return r;
}

Matrix4x4 fromRows(const float v[16])
{
    Matrix4x4 r;
    std::memcpy(r.m, v, sizeof r.m);
    return r;
}

// Flag 1 overwrites m; other values append n, so points go through the old m first and then n.
// Appending also transforms m's translation row.
void setOrAppendMatrix(Matrix4x4& m, const Matrix4x4& n, int flag)
{
    if (flag == 1)
        m = n;
    else
        Matrix4x4::multiply(m, m, n);
}

float det3(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

float det3Rows(const float* r0, const float* r1, const float* r2)
{
    return det3(r0[0], r0[1], r0[2], r1[0], r1[1], r1[2], r2[0], r2[1], r2[2]);
}

float dot4(const float* u, const float* v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2] + u[3] * v[3]; }

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// Divides the row by its xyz length; returns the length (0 when not
// positive), snapped to 1 when within 0.001.
float normaliseRow(float* row)
{
    float s = length3(row);
    // Written as a negated comparison so that a NaN length also takes this exit. The row is then
    // left undivided.
    if (!(s > 0))
        return 0.0f;
    // Column 3 is divided as well, so the whole row stays proportional to its source.
    for (int k = 0; k < 4; ++k)
        row[k] /= s;
    // Just the reported scale is snapped; the row was already divided by the exact length. A
    // length of 1.0005 is returned as 1, which keeps rounding noise out of the scales of a pure
    // rotation.
    if (std::fabs(s - 1.0f) < 0.001f)
        s = 1.0f;
    return s;
}

Vec3 cross(const Vec3& u, const Vec3& v)
{
    return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
}

// (x, y, z, 1) x m.
Vec4 mapPoint(const Matrix4x4& m, float x, float y, float z)
{
    Vec4 r;
    r.x = x * m.m[0][0] + y * m.m[1][0] + z * m.m[2][0] + m.m[3][0];
    r.y = x * m.m[0][1] + y * m.m[1][1] + z * m.m[2][1] + m.m[3][1];
    r.z = x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
    r.w = x * m.m[0][3] + y * m.m[1][3] + z * m.m[2][3] + m.m[3][3];
    return r;
}

// Maps a point in double precision against the float matrix and ignores column 3, so no w is
// produced. The results are gathered in r before being stored, which lets in and out be the same
// array.
void mapPointDouble(const Matrix4x4& m, const double* in, double* out)
{
    double x = in[0], y = in[1], z = in[2];
    double r[3];
    for (int c = 0; c < 3; ++c)
        r[c] = x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Maps by m, then by second when one is given, and divides x, y and z by w. When w is 0 there is
// no finite projection and the undivided values are returned.
Vec4 projectThrough(const Matrix4x4& m, const Matrix4x4* second, float x, float y, float z)
{
    Matrix4x4 n = m;
    if (second)
        Matrix4x4::multiply(n, m, *second);
    Vec4 r = mapPoint(n, x, y, z);
    if (r.w != 0) {
        r.x /= r.w;
        r.y /= r.w;
        r.z /= r.w;
    }
    return r;
}

} // namespace

// memmove keeps this well defined when dst and src are the same matrix.
void Matrix4x4::copy(Matrix4x4& dst, const Matrix4x4& src) { std::memmove(dst.m, src.m, sizeof dst.m); }

void Matrix4x4::setDiagonal(Matrix4x4& m, float v)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = r == c ? v : 0.0f;
}

// Spreads the 2D elements so that x' = a*x + c*y + tx still holds for row vectors: a, b fill row
// 0, c, d fill row 1 and the translation goes to row 3. zScale lands on the z diagonal.
void Matrix4x4::setFromMATRIX(Matrix4x4& m, const MATRIX& mx, float zScale)
{
    float a, b, c, d;
    if (mx.mode == 0 || mx.mode == 2) {
        a = fixedToFloat(mx.a);
        b = fixedToFloat(mx.b);
        c = fixedToFloat(mx.c);
        d = fixedToFloat(mx.d);
    } else if (mx.mode == 1) {
        a = mx.fa();
        b = mx.fb();
        c = mx.fc();
        d = mx.fd();
    } else {
        // An unknown mode leaves m exactly as it was, so a caller cannot count on m being
        // initialised here.
        return;
    }
    const float v[16] = {a, b, 0, 0, c, d, 0, 0, 0, 0, zScale, 0,
                         static_cast<float>(mx.tx), static_cast<float>(mx.ty), 0, 1};
    m = fromRows(v);
}

void Matrix4x4::setFromMATRIXUnitZ(Matrix4x4& m, const MATRIX& mx) { setFromMATRIX(m, mx, 1.0f); }

void Matrix4x4::setFromDoubles(Matrix4x4& m, const double values[16])
{
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = static_cast<float>(values[i]);
}

void Matrix4x4::setOrAppend(Matrix4x4& m, const float values[16], int flag)
{
    setOrAppendMatrix(m, fromRows(values), flag);
}

// Row r of the result is row r of a combined with the rows of b, so a acts on points first.
// Appending is multiply(m, m, n) and prepending is multiply(m, n, m); both depend on the temporary
// t, because out is then also an input.
void Matrix4x4::multiply(Matrix4x4& out, const Matrix4x4& a, const Matrix4x4& b)
{
    Matrix4x4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t.m[r][c] = ((b.m[0][c] * a.m[r][0] + b.m[1][c] * a.m[r][1]) + b.m[2][c] * a.m[r][2]) + b.m[3][c] * a.m[r][3];
    out = t;
}

// Replaces m by its inverse and returns 1, or returns 0 on a zero pivot. Elimination runs on a
// copy, so m is unchanged after a failure.
int Matrix4x4::invert(Matrix4x4& m)
{
    // Gauss-Jordan on [m^T | I]; the inverse is written back transposed.
    float work[4][8];
    float* rows[4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            work[r][c] = m.m[c][r];
            work[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
        rows[r] = work[r];
    }
    for (int col = 0; col < 4; ++col) {
        // Taking the largest remaining entry of the column as pivot limits rounding error and
        // copes with a zero on the diagonal. Row exchanges swap pointers, so later reads must go
        // through rows[] and not work[].
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(rows[r][col]) > std::fabs(rows[pivot][col]))
                pivot = r;
        if (!(rows[pivot][col] != 0))
            return 0;
        std::swap(rows[col], rows[pivot]);
        float* p = rows[col];
        float inv = 1.0f / p[col];
        for (int k = 0; k < 8; ++k)
            p[k] *= inv;
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            float f = rows[r][col];
            if (f == 0)
                continue;
            for (int k = 0; k < 8; ++k)
                rows[r][k] -= f * p[k];
        }
    }
    // The right half holds the inverse of the transpose, which equals the transpose of the
    // inverse; swapping the indices undoes that.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[c][r] = rows[r][4 + c];
    return 1;
}

void Matrix4x4::transpose(Matrix4x4& m)
{
    // Visits the upper triangle alone. Running c over the full row would swap each pair twice and
    // restore the original.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m.m[r][c], m.m[c][r]);
}

float Matrix4x4::determinant(const Matrix4x4& m)
{
    // With zeros in the top three entries of column 3, as in an affine matrix, expansion along
    // that column leaves one term: m[3][3] times the upper 3x3 determinant.
    if (m.m[0][3] == 0 && m.m[1][3] == 0 && m.m[2][3] == 0)
        return m.m[3][3] * det3Rows(m.m[0], m.m[1], m.m[2]);
    return determinantByCofactors(m);
}

float Matrix4x4::determinantByCofactors(const Matrix4x4& m)
{
    // Expansion along column 3, each minor along column 2.
    float det = 0;
    for (int i = 0; i < 4; ++i) {
        if (m.m[i][3] == 0)
            continue;
        int others[3];
        for (int r = 0, n = 0; r < 4; ++r)
            if (r != i)
                others[n++] = r;
        float minor = 0;
        for (int p = 0; p < 3; ++p) {
            int j = others[p];
            if (m.m[j][2] == 0)
                continue;
            // k and l are the two rows left after removing i and j, in ascending order; the
            // alternating signs below depend on that order. For i = 0 and p = 1, others is {1, 2,
            // 3}, so j = 2, k = 1 and l = 3.
            int k = others[p == 0 ? 1 : 0];
            int l = others[p == 2 ? 1 : 2];
            float term = m.m[j][2] * (m.m[k][0] * m.m[l][1] - m.m[k][1] * m.m[l][0]);
            minor += (p % 2 == 0) ? term : -term;
        }
        // Sign of the cofactor at (i, 3).
        det += ((i + 3) % 2 == 0) ? m.m[i][3] * minor : -(m.m[i][3] * minor);
    }
    return det;
}

void Matrix4x4::scale(Matrix4x4& m, float sx, float sy, float sz, int flag)
{
    const float v[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1};
    setOrAppend(m, v, flag);
}

void Matrix4x4::translate(Matrix4x4& m, float x, float y, float z, int flag)
{
    const float v[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    setOrAppend(m, v, flag);
}

namespace {

// Fills r with a rotation in radians about x (0), y (1) or z (2), and returns false with r
// untouched for another axis. A positive angle turns y towards z, z towards x, or x towards y; for
// axis 2 and a quarter turn, (1, 0, 0) maps to (0, 1, 0) up to rounding.
bool axisRotation(int axis, float angle, Matrix4x4& r)
{
    float c = static_cast<float>(std::cos(static_cast<double>(angle)));
    float s = static_cast<float>(std::sin(static_cast<double>(angle)));
    switch (axis) {
    case 0: {
        const float v[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
        r = fromRows(v);
        return true;
    }
    case 1: {
        const float v[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
        r = fromRows(v);
        return true;
    }
    case 2: {
        const float v[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        r = fromRows(v);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Rotates after m, so when appending the translation is turned too. An unknown axis leaves m
// unchanged.
void Matrix4x4::rotateAxis(Matrix4x4& m, int axis, float angle, int flag)
{
    Matrix4x4 r;
    if (axisRotation(axis, angle, r))
        setOrAppendMatrix(m, r, flag);
}

// Rotates before m, in its local space. Row 3 of the rotation is (0, 0, 0, 1), so m's translation
// row is preserved, unlike in rotateAxis when it appends.
void Matrix4x4::prependRotation(Matrix4x4& m, int axis, float angle)
{
    Matrix4x4 r;
    if (axisRotation(axis, angle, r))
        multiply(m, r, m);
}

// Builds the rotation from the axis-angle formula. The axis must have unit length, since it is not
// normalised here and another length would add scaling.
void Matrix4x4::rotationAboutAxis(Matrix4x4& m, float angle, const Vec3& axis, int flag)
{
    // The angle is negated because the terms below are laid out for the opposite turning
    // direction. With axis (0, 0, 1) the entry at row 0, column 1 becomes -s = sin(angle),
    // matching axisRotation for axis 2.
    double c = std::cos(-static_cast<double>(angle));
    double s = std::sin(-static_cast<double>(angle));
    double g = 1.0 - c;
    double x = axis.x, y = axis.y, z = axis.z;
    auto f = [](double v) { return static_cast<float>(v); };
    const float v[16] = {f(x * x * g + c),     f(x * y * g - z * s), f(x * z * g + y * s), 0,
                         f(x * y * g + z * s), f(y * y * g + c),     f(y * z * g - x * s), 0,
                         f(x * z * g - y * s), f(y * z * g + x * s), f(z * z * g + c),     0,
                         0,                    0,                    0,                    1};
    setOrAppend(m, v, flag);
}

// Expects a unit quaternion, as q is not normalised and another length would not give a pure
// rotation. The signs pair with toQuaternion: m[0][1] - m[1][0] equals 4*w*z.
void Matrix4x4::fromQuaternion(Matrix4x4& m, const Quaternion& q, int flag)
{
    float x = q.x, y = q.y, z = q.z, w = q.w;
    const float v[16] = {1 - 2 * (y * y + z * z), 2 * x * y + 2 * w * z,   2 * x * z - 2 * w * y,   0,
                         2 * x * y - 2 * w * z,   1 - 2 * (x * x + z * z), 2 * y * z + 2 * w * x,   0,
                         2 * x * z + 2 * w * y,   2 * y * z - 2 * w * x,   1 - 2 * (x * x + y * y), 0,
                         0,                       0,                       0,                       1};
    setOrAppend(m, v, flag);
}

void Matrix4x4::toQuaternion(Quaternion& q, const Matrix4x4& mm, bool normalise)
{
    const auto& m = mm.m;
    float out[4]; // x, y, z, w
    float tr = m[0][0] + m[1][1] + m[2][2];
    // A positive trace means w is large enough to divide by: r is 2w and the differences across
    // the diagonal give x, y and z. For the identity, tr = 3, r = 2, w = 1 and the rest are 0.
    if (tr > 0) {
        float r = std::sqrt(tr + 1.0f);
        float f = 0.5f / r;
        out[3] = r / 2;
        out[0] = f * (m[1][2] - m[2][1]);
        out[1] = f * (m[2][0] - m[0][2]);
        out[2] = f * (m[0][1] - m[1][0]);
    } else {
        static constexpr int next[3] = {1, 2, 0};
        // With w small or zero, the component with the largest diagonal entry is solved first so
        // that the divisor stays away from zero. A half turn about z has diagonal (-1, -1, 1): i =
        // 2, r = sqrt(1 + 2 + 1) = 2, giving z = 1 and w = 0.
        int i = m[1][1] > m[0][0] ? 1 : 0;
        if (m[2][2] > m[i][i])
            i = 2;
        int j = next[i];
        int k = next[j];
        float r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
        float f = r == 0 ? 0.0f : 0.5f / r;
        out[i] = r / 2;
        out[j] = f * (m[j][i] + m[i][j]);
        out[k] = f * (m[k][i] + m[i][k]);
        out[3] = f * (m[j][k] - m[k][j]);
    }
    if (normalise) {
        float sq = out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3];
        if (sq != 0 && sq != 1) {
            float len = std::sqrt(sq);
            for (float& v : out)
                v /= len;
        }
    }
    q = Quaternion{out[0], out[1], out[2], out[3]};
}

// Blends from q1 at t = 0 to q2 at t = 1, and expects unit quaternions because their dot product
// is used as a cosine.
void quaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2in, float t)
{
    Quaternion q2 = q2in;
    float cosom = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q describe the same rotation, so flipping one of them when the dot product is
    // negative makes the blend take the shorter arc.
    if (cosom < 0) {
        cosom = -cosom;
        q2 = Quaternion{-q2.x, -q2.y, -q2.z, -q2.w};
    }
    float w1, w2;
    // Nearly equal rotations use linear weights, since sinTheta would approach zero as a divisor.
    // Above the threshold, a dot product of 0 with t = 0.5 gives both weights about 0.707.
    if (1.0f - cosom > 0.01f) {
        float theta = std::acos(cosom);
        float sinTheta = std::sin(theta);
        w1 = std::sin((1.0f - t) * theta) / sinTheta;
        w2 = std::sin(t * theta) / sinTheta;
    } else {
        w1 = 1.0f - t;
        w2 = t;
    }
    out = Quaternion{w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z, w1 * q1.w + w2 * q2.w};
}

void quaternionToAxisAngle(const Quaternion& q, Vec4& axis, float& angle)
{
    angle = 2.0f * std::acos(q.w);
    float s = std::sin(angle / 2.0f);
    // A zero sine means no rotation, so the axis is arbitrary; z is chosen to avoid dividing by
    // zero.
    if (s == 0)
        axis = Vec4{0, 0, 0, 1};
    else
        axis = Vec4{q.x / s, q.y / s, q.z / s, 1};
}

// Blends rotation by slerp and translation linearly, writing the result to m. The matrix is
// rebuilt from a quaternion, so m's scale and shear are not carried over. target must be a
// different matrix, because its translation is read after m has been overwritten.
void Matrix4x4::interpolateTowards(Matrix4x4& m, const Matrix4x4& target, float t)
{
    Quaternion q1, q2, q;
    toQuaternion(q1, m, true);
    toQuaternion(q2, target, true);
    quaternionSlerp(q, q1, q2, t);
    // Saved first because fromQuaternion with flag 1 clears the translation row. With old x 10,
    // target x 30 and t = 0.25, the new x is 7.5 + 7.5 = 15.
    float old[3] = {m.m[3][0], m.m[3][1], m.m[3][2]};
    fromQuaternion(m, q, 1);
    m.m[3][3] = 1;
    for (int k = 0; k < 3; ++k)
        m.m[3][k] = t * target.m[3][k] + (1 - t) * old[k];
}

// Splits m by Gram-Schmidt: each of the first three rows loses its components along the earlier
// ones and is then normalised, its length becoming the scale. Returns 0, with the outputs
// untouched, when the upper 3x3 determinant is zero. Rows (2, 0, 0) and (1, 3, 0) give scales 2
// and 3; the removed part of 1 along x is shear, which decomposeWithShear recovers.
int Matrix4x4::decompose(const Matrix4x4& m, Vec4& t, Matrix4x4& b, float s[3])
{
    if (det3Rows(m.m[0], m.m[1], m.m[2]) == 0)
        return 0;
    t = Vec4{m.m[3][0], m.m[3][1], m.m[3][2], 0};
    Matrix4x4 basis;
    float* b0 = basis.m[0];
    float* b1 = basis.m[1];
    float* b2 = basis.m[2];
    for (int k = 0; k < 4; ++k)
        b0[k] = m.m[0][k];
    s[0] = normaliseRow(b0);

    float d01 = dot4(b0, m.m[1]);
    for (int k = 0; k < 4; ++k)
        b1[k] = m.m[1][k] - d01 * b0[k];
    s[1] = normaliseRow(b1);

    float d02 = dot4(b0, m.m[2]);
    float d12 = dot4(b1, m.m[2]);
    for (int k = 0; k < 4; ++k)
        b2[k] = m.m[2][k] - d02 * b0[k] - d12 * b1[k];
    s[2] = normaliseRow(b2);

    basis.m[3][0] = basis.m[3][1] = basis.m[3][2] = 0;
    basis.m[3][3] = 1;
    // A reflection is carried by the last scale.
    if (std::fabs(det3Rows(b0, b1, b2) + 1.0f) <= 1e-5f) {
        // Negating both the scale and the row keeps their product, so the matrix can still be
        // rebuilt while b becomes a proper rotation. For diag(1, 1, -1) the scales end as 1, 1, -1
        // and b as the identity.
        s[2] = -s[2];
        for (int k = 0; k < 3; ++k)
            b2[k] = -b2[k];
    }
    b = basis;
    return 1;
}

// Gives angles in radians for a basis formed by rotating about x, then y, then z, in the
// convention of axisRotation. In that product the entry at row 0, column 2 is -sin(y). Scales and
// translation come straight from decompose, and 0 is returned when it fails.
int Matrix4x4::decomposeEuler(const Matrix4x4& m, Vec4& translation, Vec4& rotation, float scales[3])
{
    Matrix4x4 b;
    if (!decompose(m, translation, b, scales))
        return 0;
    double y = -std::asin(static_cast<double>(b.m[0][2]));
    double x, z;
    if (!std::isnan(std::cos(y))) {
        x = std::atan2(static_cast<double>(b.m[1][2]), static_cast<double>(b.m[2][2]));
        z = std::atan2(static_cast<double>(b.m[0][1]), static_cast<double>(b.m[0][0]));
    } else {
        x = std::atan2(static_cast<double>(b.m[1][0]), static_cast<double>(b.m[1][1]));
        z = 0;
    }
    rotation = Vec4{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 0};
    return 1;
}

// Factors an affine m as scale, b, shear1, shear2, translation, in the order they act on a point.
// The shears put back what decompose projected out: shear1 the part of row 1 along b0, shear2 the
// part of row 2 along b0 and b1.
int Matrix4x4::decomposeWithShear(const Matrix4x4& m, Vec4& t, Matrix4x4& shear2, Matrix4x4& shear1, Matrix4x4& b,
                                  float s[3])
{
    if (!decompose(m, t, b, s))
        return 0;
    const float* b0 = b.m[0];
    const float* b1 = b.m[1];
    const float* b2 = b.m[2];

    Matrix4x4 sh1 = identity();
    // Dividing by s[1] cancels the scale applied ahead of the shear. With rows (2, 0, 0) and (1,
    // 3, 0), u = 1/3, and 3 * (b1 + b0/3) gives back (1, 3, 0).
    float u = dot4(b0, m.m[1]) / s[1];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            sh1.m[i][k] += u * b1[i] * b0[k];

    Matrix4x4 sh2 = identity();
    float v = dot4(b1, m.m[2]);
    float l = dot4(b0, m.m[2]);
    float w = std::sqrt(v * v + l * l) / s[2];
    // w is the shear amount and n its unit direction; without shear there is no direction, and sh2
    // stays the identity.
    if (w != 0) {
        float n[3];
        for (int k = 0; k < 3; ++k)
            n[k] = (l * b0[k] + v * b1[k]) / (s[2] * w);
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                sh2.m[i][k] += w * b2[i] * n[k];
    }
    shear1 = sh1;
    shear2 = sh2;
    return 1;
}

// Tells whether scaling keeps the matrix usable. Factors close to zero are refused, factors all
// above 1 in magnitude are accepted without looking at m, and the rest require m to decompose with
// no scale below the tolerance.
bool Matrix4x4::canScale(const Matrix4x4& m, float sx, float sy, float sz)
{
    const float tiny = 1e-5f;
    if (std::fabs(sx) < tiny || std::fabs(sy) < tiny || std::fabs(sz) < tiny)
        return false;
    if (std::fabs(sx) > 1 && std::fabs(sy) > 1 && std::fabs(sz) > 1)
        return true;
    Vec4 t;
    Matrix4x4 b;
    float s[3];
    if (!decompose(m, t, b, s))
        return false;
    return std::fabs(s[0]) >= tiny && std::fabs(s[1]) >= tiny && std::fabs(s[2]) >= tiny;
}

// Multiplying rows 0 to 2 equals putting a scale matrix in front of m, so the translation row
// stays put. With check set, a refused scale returns 0 and leaves m unchanged.
int Matrix4x4::prependScale(Matrix4x4& m, float sx, float sy, float sz, bool check)
{
    if (check && !canScale(m, sx, sy, sz))
        return 0;
    const float f[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.m[r][c] *= f[r];
    return 1;
}

// Turns m so that its local z axis lies on the line to target, keeping its position, scales and
// shears. Returns 0 without changing m when it cannot be decomposed, when target coincides with
// its position, or when up is parallel to the viewing line.
int Matrix4x4::pointAt(Matrix4x4& m, const Vec3& target, const Vec3& up, int style)
{
    Vec4 t;
    Matrix4x4 shear2, shear1, b;
    float s[3];
    if (!decomposeWithShear(m, t, shear2, shear1, b, s))
        return 0;
    if (t.x == target.x && t.y == target.y && t.z == target.z)
        return 0;
    // Runs from the target to the matrix position, so local +z faces away from the target. From
    // (0, 0, 10) aimed at the origin with up (0, 1, 0), dir is (0, 0, 1), side is (1, 0, 0) and
    // the rotation is the identity.
    Vec3 dir{t.x - target.x, t.y - target.y, t.z - target.z};
    normalize3(dir);
    Vec3 side = cross(up, dir);
    normalize3(side);
    // normalize3 leaves a zero vector alone, so parallel up and dir are still detected here after
    // normalising.
    if (side.x * side.x + side.y * side.y + side.z * side.z < 1e-5f)
        return 0;
    Vec3 upward = cross(dir, side);
    const float rows[16] = {side.x, side.y, side.z, 0, upward.x, upward.y, upward.z, 0,
                            dir.x,  dir.y,  dir.z,  0, 0,        0,        0,        1};
    Matrix4x4 r = fromRows(rows);
    if (style != 0) {
        double ry = -std::asin(static_cast<double>(side.z));
        double rx, rz;
        if (std::fabs(std::cos(ry)) >= 1e-5) {
            rx = std::atan2(static_cast<double>(r.m[1][2]), static_cast<double>(r.m[2][2]));
            rz = std::atan2(static_cast<double>(r.m[0][1]), static_cast<double>(r.m[0][0]));
        } else {
            rx = std::atan2(static_cast<double>(r.m[1][0]), static_cast<double>(r.m[1][1]));
            rz = 0;
        }
        float X = static_cast<float>(rx), Y = static_cast<float>(ry), Z = static_cast<float>(rz);
        // A non-zero style rebuilds the rotation from selected angles only, appended in x, y, z
        // order: styles 1 to 3 drop one axis, 4 to 6 keep one. Other non-zero values leave no
        // rotation.
        r = identity();
        switch (style) {
        case 1: rotateAxis(r, 1, Y, 0); rotateAxis(r, 2, Z, 0); break;
        case 2: rotateAxis(r, 0, X, 0); rotateAxis(r, 2, Z, 0); break;
        case 3: rotateAxis(r, 0, X, 0); rotateAxis(r, 1, Y, 0); break;
        case 4: rotateAxis(r, 2, Z, 0); break;
        case 5: rotateAxis(r, 1, Y, 0); break;
        case 6: rotateAxis(r, 0, X, 0); break;
        default: break;
        }
    }
    Matrix4x4 n = identity();
    n.m[3][0] = t.x;
    n.m[3][1] = t.y;
    n.m[3][2] = t.z;
    // Each product puts a factor in front of n, so the factors go in reverse order of their
    // effect: a point is scaled, rotated, sheared by shear1, then shear2, then translated. Another
    // sequence would not match decomposeWithShear.
    multiply(n, shear2, n);
    multiply(n, shear1, n);
    multiply(n, r, n);
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 4; ++c)
            n.m[row][c] *= s[row];
    m = n;
    return 1;
}

// Sets w to z, so the later division shrinks x and y with distance. fieldOfView is the full
// horizontal angle in radians and must not be zero, as its half-angle sine is a divisor. For width
// 200, height 100 and a quarter-turn angle, e is about 1, the y factor about 2 and the result
// about 200.
float Matrix4x4::perspective(Matrix4x4& m, float width, float height, float fieldOfView, int flag)
{
    double half = static_cast<double>(fieldOfView) / 2;
    float e = static_cast<float>(std::cos(half) / std::sin(half));
    const float v[16] = {e, 0, 0, 0, 0, e * (width / height), 0, 0, 0, 0, 1, 1, 0, 0, 0, 0};
    setOrAppend(m, v, flag);
    return width * e;
}

void normalize3(Vec3& v)
{
    // Summing in double keeps large components from overflowing: 1e30 squared does not fit a
    // float. A zero vector is returned unchanged.
    double sq = static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y + static_cast<double>(v.z) * v.z;
    if (sq == 0)
        return;
    double inv = 1.0 / std::sqrt(sq);
    v.x = static_cast<float>(v.x * inv);
    v.y = static_cast<float>(v.y * inv);
    v.z = static_cast<float>(v.z * inv);
}

void Matrix4x4::transformPoint3(const Matrix4x4& m, Vec4& out, const Vec3& p) { out = mapPoint(m, p.x, p.y, p.z); }

// Divides just x and y; z and w are returned as mapped, so the caller can still see depth and
// detect w = 0.
void Matrix4x4::projectPoint(const Matrix4x4& m, Vec4& out, const Vec3& p)
{
    Vec4 r = mapPoint(m, p.x, p.y, p.z);
    if (r.w != 0) {
        r.x /= r.w;
        r.y /= r.w;
    }
    out = r;
}

// Treats the point as lying in the plane z = 0 and rounds the projected position to integers.
// second, when given, is applied after m and before the division.
void Matrix4x4::projectPoint2D(const Matrix4x4& m, const SPOINT& p, SPOINT& out, const Matrix4x4* second)
{
    Vec4 r = projectThrough(m, second, static_cast<float>(p.x), static_cast<float>(p.y), 0.0f);
    out = SPOINT{roundToInt32(r.x), roundToInt32(r.y)};
}

void Matrix4x4::projectPoint3D(const Matrix4x4& m, const Vec3& v, int32_t out[3], const Matrix4x4* second)
{
    Vec4 r = projectThrough(m, second, v.x, v.y, v.z);
    out[0] = roundToInt32(r.x);
    out[1] = roundToInt32(r.y);
    out[2] = roundToInt32(r.z);
}

// Reads three floats at the start of each stride-sized record and writes four packed floats per
// point, with w not divided out. memcpy lets the records have any alignment.
void Matrix4x4::transformPointsStrided(const Matrix4x4& m, const void* points, size_t stride, int count, float* out)
{
    const unsigned char* p = static_cast<const unsigned char*>(points);
    for (int i = 0; i < count; ++i, p += stride) {
        float xyz[3];
        std::memcpy(xyz, p, sizeof xyz);
        Vec4 r = mapPoint(m, xyz[0], xyz[1], xyz[2]);
        out[4 * i + 0] = r.x;
        out[4 * i + 1] = r.y;
        out[4 * i + 2] = r.z;
        out[4 * i + 3] = r.w;
    }
}

void Matrix4x4::transformVectors4(const Matrix4x4& m, const float* src, float* dst, int count)
{
    for (int i = 0; i < count; ++i) {
        // Copying the vector first allows src and dst to be the same array.
        const float v[4] = {src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]};
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] = v[0] * m.m[0][c] + v[1] * m.m[1][c] + v[2] * m.m[2][c] + v[3] * m.m[3][c];
    }
}

// Works on packed x, y, z triples; using one array for input and output relies on mapPointDouble
// reading a point fully before storing it.
void Matrix4x4::transformPointsInPlace(const Matrix4x4& m, double* values, int count)
{
    for (int i = 0; i < count; ++i)
        mapPointDouble(m, values + 3 * i, values + 3 * i);
}

void Matrix4x4::transformPoints(const Matrix4x4& m, const double* src, double* dst, int count)
{
    for (int i = 0; i < count; ++i)
        mapPointDouble(m, src + 3 * i, dst + 3 * i);
}

} // namespace coreplayer
