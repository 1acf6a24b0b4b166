#pragma once
// The 2D affine matrix record (MATRIX) with its fixed/float dual form, and the
// plain six-float matrix used for exact intermediate work (FloatMatrix).
//
// A point maps as x' = a*x + c*y + tx, y' = b*x + d*y + ty. The linear part is
// either 16.16 fixed point or the bits of four floats, depending on `mode`
// (1 = float, anything else = fixed). Several operations convert matrices
// handed to them in place; callers rely on that and on nothing else changing.

#include <bit>
#include <cstdint>

#include "render/raster/Geometry.h"

namespace coreplayer {

struct FloatMatrix;

struct MATRIX {
    // 16.16 fixed elements, or the bit patterns of floats when mode == 1
    // (read and written through fa()..fd() / setFloatElements()).
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t tx; // integer translation in both forms
    int32_t ty;
    uint32_t mode; // 1 float; 0 and 2 fixed (2: fill pixel matrices, see fills)

    static constexpr int32_t kFixedOne = 0x10000;

    bool isFloat() const { return mode == 1; }
    float fa() const { return std::bit_cast<float>(a); }
    float fb() const { return std::bit_cast<float>(b); }
    float fc() const { return std::bit_cast<float>(c); }
    float fd() const { return std::bit_cast<float>(d); }
    // Stores float elements and sets mode 1 (translation unchanged).
    void setFloatElements(float fa, float fb, float fc, float fd);

    // `useFloat` is the player's answer to useFloatMatrices (false when there
    // is no player).
    static void setIdentity(MATRIX& m, bool useFloat);
    static void setTranslation(int32_t tx, int32_t ty, MATRIX& m, bool useFloat);
    static void setScale(int32_t sx, int32_t sy, MATRIX& m);
    static void setScaleFloat(float sx, float sy, MATRIX& m);
    static void setRotation(int32_t angle, MATRIX& m); // 16.16 degrees
    static void setRotationFloat(float degrees, MATRIX& m);
    static void setValues(MATRIX& m, double a, double b, double c, double d, int32_t tx, int32_t ty);

    static double getA(const MATRIX& m);
    static double getB(const MATRIX& m);
    static double getC(const MATRIX& m);
    static double getD(const MATRIX& m);
    static void setA(MATRIX& m, double v);
    static void setB(MATRIX& m, double v);
    static void setC(MATRIX& m, double v);
    static void setD(MATRIX& m, double v);

    static void toFloat(MATRIX& m);
    static void toFixed(MATRIX& m);

    // Scale-and-translate matrix mapping src onto dst (x anchored at xmin, y
    // at ymax).
    static void mapRectToRect(const SRECT& src, const SRECT& dst, MATRIX& m, bool useFloat);
    // Float matrix mapping three points onto three points.
    static void mapTriangle(const SPOINT src[3], const SPOINT dst[3], MATRIX& m);

    static void transformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out);
    static void transformPointFloat(const MATRIX& m, const FloatPoint& p, FloatPoint& out);
    static void deltaTransformPoint(const MATRIX& m, const SPOINT& p, SPOINT& out);
    static void transformRect(const MATRIX& m, const SRECT& r, SRECT& out);
    static void transformRectCorners(const MATRIX& m, const SRECT& r, SPOINT& p1, SPOINT& p2, SPOINT& p3);
    // Length that a width w becomes under the matrix; at least 1 when w > 0.
    static int32_t transformDistance(const MATRIX& m, int32_t w);

    // out maps first by m1, then by m2. Inputs not in float form are converted
    // in place when either one is float. out may alias either input.
    static void concat(MATRIX& m1, MATRIX& m2, MATRIX& out);
    // All-float product of copies of the inputs; translation summed in float
    // then rounded (floor(v + 0.5) when roundHalfUp is set). Returns 1.
    static int concatFloat(const MATRIX& m1, const MATRIX& m2, MATRIX& out, bool roundHalfUp);
    // Returns 1, or 0 when m is singular (out = identity). out must not be m.
    static int invert(const MATRIX& m, MATRIX& out, bool useFloat);

    static bool isIdentity(const MATRIX& m);
    static bool equalsFixed(const MATRIX& m1, const MATRIX& m2, int32_t tol);
    static bool equalsFloat(const MATRIX& m1, const MATRIX& m2, double tol);
    // Converts m2 in place to m1's form first.
    static bool equalsWithin(const MATRIX& m1, MATRIX& m2, int32_t tol);
    // Converts both in place to the player's form; translation ignored.
    static bool linearPartEquals(MATRIX& m1, MATRIX& m2, int32_t tol, bool useFloat);
    static bool isAxisAlignedPositive(const MATRIX& m);
    static bool isNearIdentity(const MATRIX& m);
    static bool isRotatedOrSkewed(const MATRIX& m);

    // scales[2] in 16.16, *angle in 16.16 degrees; *skewed (when given) tells
    // whether scale+rotation fails to reproduce the matrix.
    static void decompose(const MATRIX& m, int32_t scales[2], int32_t* angle, bool* skewed, int swfVersion);
    // ratio 16.16; inputs converted in place to the player's form.
    static void interpolate(MATRIX& m1, MATRIX& m2, int32_t ratio, MATRIX& out, bool useFloat);

    // Process-wide choice of the concat arithmetic, set once by the
    // rasteriser's one-time set-up before concurrent use.
    static void setVectorConcat(bool enabled);
    static bool vectorConcat();
};

struct FloatMatrix {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;

    static void setIdentity(FloatMatrix& m);
    // out maps first by m1, then by m2. out may alias either input.
    static void concat(FloatMatrix& out, const FloatMatrix& m1, const FloatMatrix& m2);
    // false (out = identity) when singular; a diagonal matrix with a zero
    // element gives infinite elements and succeeds.
    static bool invert(const FloatMatrix& m, FloatMatrix& out);
};

// Float form of a MATRIX (fixed elements * 2^-16, translation as float twips).
void matrixToFloat(FloatMatrix& out, const MATRIX& m);

// fmod(degrees, 360) in radians.
double angleToRadians(double degrees);

} // namespace coreplayer
