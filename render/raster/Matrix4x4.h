#pragma once
// 4x4 single-precision matrices for 3D transforms. Points are row vectors
// multiplied on the left (p' = p x M); rows 0-2 are the images of the x, y
// and z axes and row 3 the translation, so A x B applies A first.
//
// Builders take a final flag: 1 sets the matrix to the new transform, any
// other value appends it (M = M x N, the new transform applied after).

#include <cstddef>
#include <cstdint>

#include "render/raster/Matrix.h"

namespace coreplayer {

struct Vec3 {
    float x;
    float y;
    float z;
};

struct Vec4 {
    float x;
    float y;
    float z;
    float w;
};

// (x, y, z, w)
using Quaternion = Vec4;

struct Matrix4x4 {
    float m[4][4];

    static void copy(Matrix4x4& dst, const Matrix4x4& src);
    static void setDiagonal(Matrix4x4& m, float v);
    static void setIdentity(Matrix4x4& m) { setDiagonal(m, 1.0f); }
    // Modes 0 and 2 (fixed) and 1 (float); any other mode leaves m unchanged.
    static void setFromMATRIX(Matrix4x4& m, const MATRIX& mx, float zScale);
    static void setFromMATRIXUnitZ(Matrix4x4& m, const MATRIX& mx);
    static void setFromDoubles(Matrix4x4& m, const double values[16]);
    static void setOrAppend(Matrix4x4& m, const float values[16], int flag);

    // out = a x b; out may alias a or b.
    static void multiply(Matrix4x4& out, const Matrix4x4& a, const Matrix4x4& b);
    // In place; returns 0 and leaves m unchanged when singular.
    static int invert(Matrix4x4& m);
    static void transpose(Matrix4x4& m);
    static float determinant(const Matrix4x4& m);
    static float determinantByCofactors(const Matrix4x4& m);

    static void scale(Matrix4x4& m, float sx, float sy, float sz, int flag);
    static void translate(Matrix4x4& m, float x, float y, float z, int flag);
    // axis 0 x, 1 y, 2 z; angle in radians; other axis codes do nothing.
    static void rotateAxis(Matrix4x4& m, int axis, float angle, int flag);
    static void prependRotation(Matrix4x4& m, int axis, float angle);
    // The axis is used as given (callers normalise it).
    static void rotationAboutAxis(Matrix4x4& m, float angle, const Vec3& axis, int flag);
    static void fromQuaternion(Matrix4x4& m, const Quaternion& q, int flag);
    static void toQuaternion(Quaternion& q, const Matrix4x4& m, bool normalise);
    // Slerps the rotation toward target and lerps the translation; scale and
    // shear are not kept.
    static void interpolateTowards(Matrix4x4& m, const Matrix4x4& target, float t);

    // Translation, orthonormal basis (rows 0-2) and three scales; 0 for a
    // singular matrix.
    static int decompose(const Matrix4x4& m, Vec4& translation, Matrix4x4& basis, float scales[3]);
    // Euler angles (x, y, z, 0) in radians.
    static int decomposeEuler(const Matrix4x4& m, Vec4& translation, Vec4& rotation, float scales[3]);
    static int decomposeWithShear(const Matrix4x4& m, Vec4& translation, Matrix4x4& shear2, Matrix4x4& shear1,
                                  Matrix4x4& basis, float scales[3]);

    // Rows 0-2 scaled by sx, sy, sz; with check set only when canScale
    // allows. Returns 1 when applied.
    static int prependScale(Matrix4x4& m, float sx, float sy, float sz, bool check);
    static bool canScale(const Matrix4x4& m, float sx, float sy, float sz);
    // Turns m toward target keeping its position, shear and scales; 0 when
    // the target is at m's position or up is parallel to the direction.
    static int pointAt(Matrix4x4& m, const Vec3& target, const Vec3& up, int style);
    // Returns width * cot(fieldOfView / 2).
    static float perspective(Matrix4x4& m, float width, float height, float fieldOfView, int flag);

    static void transformPoint3(const Matrix4x4& m, Vec4& out, const Vec3& p);
    // x and y divided by w when w != 0.
    static void projectPoint(const Matrix4x4& m, Vec4& out, const Vec3& p);
    // Through m x second (identity when null), divided by w, rounded.
    static void projectPoint2D(const Matrix4x4& m, const SPOINT& p, SPOINT& out, const Matrix4x4* second);
    static void projectPoint3D(const Matrix4x4& m, const Vec3& v, int32_t out[3], const Matrix4x4* second);
    // Points of three floats, stride bytes apart, to four floats each.
    static void transformPointsStrided(const Matrix4x4& m, const void* points, size_t stride, int count, float* out);
    // src and dst may be the same array.
    static void transformVectors4(const Matrix4x4& m, const float* src, float* dst, int count);
    static void transformPointsInPlace(const Matrix4x4& m, double* values, int count);
    static void transformPoints(const Matrix4x4& m, const double* src, double* dst, int count);
};

void normalize3(Vec3& v);
void quaternionSlerp(Quaternion& out, const Quaternion& q1, const Quaternion& q2, float t);
// The axis record's fourth float is set to 1.
void quaternionToAxisAngle(const Quaternion& q, Vec4& axis, float& angle);

} // namespace coreplayer
