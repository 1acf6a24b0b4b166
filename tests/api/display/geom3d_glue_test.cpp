// Matrix3D, Vector3D, PerspectiveProjection and Utils3D from script, held
// against double-precision references computed here with column vectors
// (rawData element i is row i % 4, column i / 4).
#include "tests/api/display/bridge_harness.h"

#include <cmath>
#include <map>
#include <sstream>

namespace bridgeTest {
namespace {

constexpr double kPi = 3.141592653589793;

// Holds the elements in rawData order, column after column, while at() takes row and column: at(0,
// 3), the x translation, is e[12], and at(3, 0) is e[3].
struct M4 {
    double e[16];
    double& at(int r, int c) { return e[c * 4 + r]; }
    double at(int r, int c) const { return e[c * 4 + r]; }
};

M4 identity() {
    M4 m{};
    for (int i = 0; i < 4; ++i)
        m.at(i, i) = 1;
    return m;
}

// With column vectors the right-hand factor acts first: mul(a, b) applies b and then a. Appending
// an operation therefore puts it on the left and prepending puts it on the right. The result must
// start zeroed because the products are summed into it.
M4 mul(const M4& a, const M4& b) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.at(i, j) += a.at(i, k) * b.at(k, j);
    return r;
}

// Takes values in rawData order, so each group of four in a call is a column and not a row. Fewer
// than 16 values leave the rest zero; there must not be more, as the index is not checked.
M4 raw(std::initializer_list<double> v) {
    M4 m{};
    int i = 0;
    for (double x : v)
        m.e[i++] = x;
    return m;
}

// The offsets go in the last column, which is elements 12, 13 and 14 of the raw data.
M4 translation(double x, double y, double z) {
    M4 m = identity();
    m.at(0, 3) = x;
    m.at(1, 3) = y;
    m.at(2, 3) = z;
    return m;
}

M4 scaling(double x, double y, double z) {
    M4 m = identity();
    m.at(0, 0) = x;
    m.at(1, 1) = y;
    m.at(2, 2) = z;
    return m;
}

// Right-handed rotation about the normalised axis (Rodrigues).
M4 rotation(double degrees, double x, double y, double z) {
    // The axis may have any length but zero, which would divide by zero and fill the matrix with
    // NaN. For (1, 2, 3) the length is the root of 14, about 3.742.
    double len = std::sqrt(x * x + y * y + z * z);
    x /= len;
    y /= len;
    z /= len;
    // A check of the signs: 90 degrees about z gives c = 0 and s = 1, so at(1, 0) is 1 and at(0,
    // 1) is -1, which turns the x axis onto the y axis.
    double t = degrees * kPi / 180, c = std::cos(t), s = std::sin(t), g = 1 - c;
    M4 m = identity();
    m.at(0, 0) = c + g * x * x;
    m.at(0, 1) = g * x * y - s * z;
    m.at(0, 2) = g * x * z + s * y;
    m.at(1, 0) = g * x * y + s * z;
    m.at(1, 1) = c + g * y * y;
    m.at(1, 2) = g * y * z - s * x;
    m.at(2, 0) = g * x * z - s * y;
    m.at(2, 1) = g * y * z + s * x;
    m.at(2, 2) = c + g * z * z;
    return m;
}

M4 transpose(const M4& m) {
    M4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.at(i, j) = m.at(j, i);
    return r;
}

// Gauss-Jordan in double.
M4 inverse(const M4& m) {
    // The left half starts as m and the right half as the identity. Row operations turn the left
    // half into the identity, which leaves the inverse in the right half. The matrix must be
    // invertible, since a singular one ends in a division by zero.
    double a[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            a[i][j] = j < 4 ? m.at(i, j) : (j - 4 == i);
    for (int c = 0; c < 4; ++c) {
        // Takes the row with the largest absolute value in this column, from the diagonal down.
        // This avoids a zero on the diagonal of an invertible matrix and keeps rounding errors
        // small.
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c]))
                p = r;
        for (int j = 0; j < 8; ++j)
            std::swap(a[c][j], a[p][j]);
        // Copied before the loop because the loop overwrites a[c][c] with 1 on its way; dividing
        // by the element itself would leave the later columns unscaled. The factor f below is
        // copied for the same reason, as its element becomes 0.
        double d = a[c][c];
        for (int j = 0; j < 8; ++j)
            a[c][j] /= d;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            double f = a[r][c];
            for (int j = 0; j < 8; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    M4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.at(i, j) = a[i][j + 4];
    return out;
}

double det(const M4& m) {
    // Laplace along the first row with 3x3 minors.
    double d = 0;
    for (int c = 0; c < 4; ++c) {
        double minor[9];
        int k = 0;
        // Collects rows 1 to 3 without column c, row by row: for c = 1 these are columns 0, 2 and
        // 3, in that order.
        for (int r = 1; r < 4; ++r)
            for (int cc = 0; cc < 4; ++cc)
                if (cc != c)
                    minor[k++] = m.at(r, cc);
        double m3 = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                    minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                    minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
        // The signs along the first row alternate as +, -, +, -.
        d += ((c % 2) ? -1 : 1) * m.at(0, c) * m3;
    }
    return d;
}

// Expects four components and does not divide by the resulting w; callers that need a projected
// point do that themselves.
std::vector<double> apply(const M4& m, const std::vector<double>& v) {
    std::vector<double> r(4, 0);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            r[i] += m.at(i, k) * v[k];
    return r;
}

std::vector<double> values(const M4& m) { return std::vector<double>(m.e, m.e + 16); }

// Only x, y and z are measured and scaled. The fourth component passes through unchanged, and the
// first three must not all be zero.
std::vector<double> normalised(std::vector<double> v) {
    double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] /= len;
    return v;
}

// Quaternion (x, y, z, w) of a rotation by an angle about a unit axis.
std::vector<double> axisQuaternion(double radians, double x, double y, double z) {
    // A quaternion carries half the angle: 90 degrees about z gives (0, 0, 0.7071, 0.7071).
    double s = std::sin(radians / 2);
    return {x * s, y * s, z * s, std::cos(radians / 2)};
}

// The Hamilton product with w stored last. Like mul(), it applies b first and then a, so rotations
// can be chained in the same order in both forms.
std::vector<double> qmul(const std::vector<double>& a, const std::vector<double>& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1], a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3], a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}

// "label n n n ..." lines; numbers only from the first token that parses.
std::map<std::string, std::vector<double>> parse(const std::vector<std::string>& lines) {
    // Keyed by label, so when a label is traced twice the later line replaces the earlier one. A
    // label without numbers still gets an entry, with an empty vector.
    std::map<std::string, std::vector<double>> out;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        std::string label, token;
        in >> label;
        std::vector<double> v;
        while (in >> token) {
            char* end = nullptr;
            double d = std::strtod(token.c_str(), &end);
            // A token counts only if all of it is a number. Words are skipped, and so are lists
            // joined by commas: "0,0,0,0" stops at its first comma. Such texts are checked against
            // the raw trace instead.
            if (end && *end == 0)
                v.push_back(d);
        }
        out[label] = v;
    }
    return out;
}

using Geom3DGlueTest = BridgeFixture;

// Each traced label is matched with a reference computed by the helpers above, from the same
// inputs but along a separate path in double precision. The tolerances leave room for results that
// the player rounds to less than that.
TEST_F(Geom3DGlueTest, MatrixVectorAndProjectionResultsMatchDoubleReferences) {
    startCore();
    loadMovie("Geom3DOps");
    frames(1);
    auto got = parse(lines);

    // An affine matrix: its last row is 0, 0, 0, 1, so w stays 1 for the points transformed by it.
    // Its translation is (7, -3, 11), the value expected for the position.
    const M4 a = raw({2, 0.5, -1, 0, 0.25, 3, 0.75, 0, 1, -0.5, 1.5, 0, 7, -3, 11, 1});
    // Elements 3, 7, 11 and 15 form a last row of 0.1, -0.2, 0.05 and 1.5, so w depends on the
    // point and the perspective divide is exercised.
    const M4 b = raw({0.8, -0.6, 0, 0.1, 0.6, 0.8, 0, -0.2, 0, 0, 1, 0.05, -4, 9, 2, 1.5});
    // The chain grows by one operation at a time and a copy is kept after each, so a failure
    // points to the first step that went wrong. The order of these lines matters, as each result
    // builds on the one before.
    M4 chain = rotation(30, 1, 0, 0);
    const M4 rotX30 = chain;
    chain = mul(rotation(45, 1, 2, 3), chain);
    const M4 rotAxis = chain;
    // Turning about a pivot reads from right to left: move (5, 6, 7) to the origin, rotate, then
    // move it back.
    chain = mul(mul(translation(5, 6, 7), mul(rotation(90, 0, 0, 1), translation(-5, -6, -7))), chain);
    const M4 rotPivot = chain;
    chain = mul(chain, rotation(-60, 0, 1, 0));
    const M4 prependRot = chain;
    chain = mul(scaling(2, 3, 4), chain);
    const M4 appendScale = chain;
    chain = mul(chain, scaling(0.5, -1, 2));
    const M4 prependScale = chain;
    chain = mul(chain, translation(1, 2, 3));
    const M4 prependTranslation = chain;
    // No copy is taken here; the finished chain itself is the reference for appendTranslation2.
    chain = mul(translation(-4, 5, -6), chain);

    // Components combine as scale first, then the turns about x, y and z, then the translation.
    // The angles are in radians and rotation() takes degrees, hence the conversions. The three
    // round trips must arrive at this same matrix.
    const M4 recomposed = mul(translation(3, -4, 5),
                              mul(rotation(1.2 * 180 / kPi, 0, 0, 1),
                                  mul(rotation(-0.5 * 180 / kPi, 0, 1, 0),
                                      mul(rotation(0.3 * 180 / kPi, 1, 0, 0), scaling(2, 0.5, 1.5)))));
    // The same three turns in the same order as in the matrix above, without scale or translation,
    // which a quaternion does not hold.
    std::vector<double> q = qmul(axisQuaternion(1.2, 0, 0, 1),
                                 qmul(axisQuaternion(-0.5, 0, 1, 0), axisQuaternion(0.3, 1, 0, 0)));
    // q and -q stand for the same rotation, so an element by element comparison needs one of them
    // chosen. The form with w not below 0 is used, which also keeps the angle taken from it
    // between 0 and pi.
    if (q[3] < 0)
        for (double& x : q)
            x = -x;
    // Since w is the cosine of half the angle, acos gives the angle, and dividing x, y and z by
    // the sine of that half recovers the unit axis. That works only for a real turn; with no
    // rotation the sine would be 0.
    double angle = 2 * std::acos(q[3]), sinHalf = std::sin(angle / 2);

    // Worked through, x is 0.8 * 5 + 0.6 * 6 - 4 = 3.6 and w is 0.5 - 1.2 + 0.35 + 1.5 = 1.15, so
    // the projected x is 3.6 / 1.15, about 3.13. The expected fourth value is w itself, undivided.
    auto pv = apply(b, {5, 6, 7, 1});
    auto p1 = apply(b, {1, 2, 3, 1}), p2 = apply(b, {4, 5, 6, 1});
    auto tv1 = apply(a, {1, 2, 3, 1}), tv2 = apply(a, {-4, 0.5, 6, 1});
    // The delta form ignores translation, so its reference is this result less the whole last
    // column of b, w included.
    auto bt = apply(b, {1.5, -2, 3, 1});
    // Both interpolation references are written out directly as a turn about z followed by a
    // translation, so no interpolation code is repeated on this side.
    M4 interp = mul(translation(5, 15, -10), rotation(35, 0, 0, 1));
    M4 clamped = mul(translation(20, 30, -40), rotation(110, 0, 0, 1));

    // The tolerance scales with the expected value but never drops below its own size: at 1e-9,
    // the focal length of about 480 may be off by 4.8e-7, while a value of 0 may be off by 1e-9. A
    // tolerance of 0 asks for exact equality.
    struct Case {
        const char* label;
        std::vector<double> want;
        double tolerance; // relative to max(1, |want|)
    } cases[] = {
        {"identity", values(identity()), 0},
        {"appendTranslation", values(translation(10, -20, 5)), 0},
        {"rotX30", values(rotX30), 1e-6},
        {"rotAxis123", values(rotAxis), 1e-6},
        {"rotPivot", values(rotPivot), 1e-5},
        {"prependRotY", values(prependRot), 1e-5},
        {"appendScale", values(appendScale), 1e-5},
        {"prependScale", values(prependScale), 1e-5},
        {"prependTranslation", values(prependTranslation), 1e-5},
        {"appendTranslation2", values(chain), 1e-5},
        {"append", values(mul(b, a)), 1e-6},
        {"prepend", values(mul(a, b)), 1e-6},
        {"inverseA", values(inverse(a)), 1e-5},
        {"inverseB", values(inverse(b)), 1e-5},
        {"detA", {det(a)}, 1e-6},
        {"detB", {det(b)}, 1e-6},
        {"transpose", values(transpose(a)), 0},
        {"transformVector", bt, 1e-6},
        {"deltaTransformVector", {bt[0] - b.e[12], bt[1] - b.e[13], bt[2] - b.e[14], bt[3] - b.e[15]}, 1e-6},
        {"transformVectors", {tv1[0], tv1[1], tv1[2], tv2[0], tv2[1], tv2[2]}, 1e-6},
        {"transformVectorsInPlace", {tv1[0], tv1[1], tv1[2], tv2[0], tv2[1], tv2[2], 100}, 1e-6},
        {"position", {7, -3, 11, 0}, 0},
        {"recomposed", values(recomposed), 1e-5},
        {"decompose.eulerAngles.t", {3, -4, 5, 0}, 1e-6},
        {"decompose.eulerAngles.r", {0.3, -0.5, 1.2, 0}, 1e-5},
        {"decompose.eulerAngles.s", {2, 0.5, 1.5, 0}, 1e-5},
        {"decompose.quaternion.r", q, 1e-5},
        {"decompose.quaternion.s", {2, 0.5, 1.5, 0}, 1e-5},
        {"decompose.axisAngle.r", {q[0] / sinHalf, q[1] / sinHalf, q[2] / sinHalf, angle}, 1e-5},
        {"roundTrip.eulerAngles", values(recomposed), 1e-5},
        {"roundTrip.quaternion", values(recomposed), 1e-5},
        {"roundTrip.axisAngle", values(recomposed), 1e-5},
        {"mirroredScale", {2, 2, -2, 0}, 1e-6},
        {"nearOneScale", {1, 1, 1, 0}, 0},
        {"interpolate", values(interp), 1e-5},
        {"interpolateClamped", values(clamped), 1e-5},
        {"pointAt.at", normalised({-60, 60, 170, 0}), 1e-5},
        {"pointAt.position", {10, 20, 30, 0}, 1e-6},
        {"cross", {-22, -13.5, 10, 1}, 0},
        {"add", {2, 6, 12.5, 0}, 0},
        {"normalize", {13}, 0},
        {"normalized", {3.0 / 13, 4.0 / 13, 12.0 / 13, 2}, 1e-12},
        {"project", {1.5, 2, 6, 2}, 0},
        {"angle", {kPi / 2, 0}, 1e-12},
        {"zero", {0}, 0},
        {"projection", {55, 250 / std::tan(27.5 * kPi / 180)}, 1e-9},
        {"focal250", {90}, 1e-9},
        {"toMatrix3D", {250, 0, 0, 0, 0, 250, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}, 1e-9},
        {"projectVector.identity", {5, 6, 7, 1}, 0},
        {"projectVector.B", {pv[0] / pv[3], pv[1] / pv[3], pv[2] / pv[3], pv[3]}, 1e-6},
        {"projectVectors", {p1[0] / p1[3], p1[1] / p1[3], p2[0] / p2[3], p2[1] / p2[3]}, 1e-6},
        {"projectVectors.uvts", {0.25, 0.75, 1 / p1[3], 0.5, 0.5, 1 / p2[3]}, 1e-6},
        {"pointTowards0", values(translation(1, 2, 3)), 1e-6},
        {"pointTowards1.at", normalised({39, -32, 97, 0}), 1e-5},
    };
    for (const Case& c : cases) {
        // Must come before got[] is used, which would quietly add an empty entry for a missing
        // label. The size check after it keeps the element loop inside both vectors.
        ASSERT_TRUE(got.count(c.label)) << c.label << "\n" << joined();
        const std::vector<double>& v = got[c.label];
        ASSERT_EQ(v.size(), c.want.size()) << c.label;
        for (size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.want[i], c.tolerance * std::max(1.0, std::fabs(c.want[i])))
                << c.label << " element " << i;
    }
    // The texts beside the numbers.
    const std::string all = joined();
    // These parts are lost in parse(), so they are searched for in the whole trace. Only their
    // presence is checked, not their order.
    for (const char* text : {"invertA true\n", "invertB true\n", "recompose true\n", "centre (x=10, y=20)\n",
                             "equals true false true false\n", "zero 0 Vector3D(0, 0, 0)\n",
                             "projectVectors7 4 6 0,0,0,0\n"})
        EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
    // For (3, 4, 12) the squares 9 + 16 + 144 make 169, whose root is the length 13. The text ends
    // without a line break, so further digits may follow 12.33.
    EXPECT_NE(all.find("v3 13 169 11 Vector3D(3, 4, 12) 12.33"), std::string::npos) << all;
}


// Besides the errors, the trace pins down which bad input does not throw: a NaN scale is accepted
// where a zero one is refused, a singular inversion returns false, and arrays of the wrong length
// leave an identity matrix. "projection kept 55" shows that the refused values did not replace the
// earlier field of view, whose limits 0 and 180 are both excluded.
TEST_F(Geom3DGlueTest, BadInputGivesTheErrorsAndLeavesValuesAlone) {
    startCore();
    loadMovie("Geom3DErrors");
    frames(1);
    EXPECT_EQ(joined(),
              "scaleZero 2183 ArgumentError\n"
              "prependScaleZero 2183 ArgumentError\n"
              "scaleNaN ok\n"
              "appendNull 2007 TypeError\n"
              "rotationNullAxis 2007 TypeError\n"
              "transformNull 2007 TypeError\n"
              "decomposeNull 2007 TypeError\n"
              "decomposeBad 2187 Error\n"
              "copyRowBad 2004 ArgumentError\n"
              "copyRawDataFrom5 2004 ArgumentError\n"
              "copyRawDataFrom4 ok\n"
              "copyRawDataFromNull 2007 TypeError\n"
              "after copy 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\n"
              "recomposeShortQuaternion 2004 ArgumentError\n"
              "recomposeTwo false\n"
              "invertSingular false true\n"
              "invertNaN false det NaN\n"
              "huge Infinity NaN false\n"
              "wrongLength 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
              "shortConstructor 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
              "singularUnowned 0\n"
              "pointAtNull 2007 TypeError\n"
              "pointAtOwnPosition 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\n"
              "fov180 2182 ArgumentError\n"
              "fov0 2182 ArgumentError\n"
              "fovNaN 2182 ArgumentError\n"
              "focal0 2186 ArgumentError\n"
              "focalInfinity 2186 ArgumentError\n"
              "centreNull 2007 TypeError\n"
              "projection kept 55\n"
              "utils3DNew 2012 ArgumentError\n"
              "projectVectorNull 2007 TypeError\n"
              "projectVectorsNull 2007 TypeError\n"
              "pointTowardsNull 2007 TypeError\n"
              "interpolateNull 2007 TypeError\n");
}

// Follows one trace through 2D, 3D and back, so later lines depend on the state left by earlier
// ones. The rotationY line agrees with rotation() above: at 30 degrees element 2 is -0.5, element
// 8 is 0.5 and the cosines are 0.8660. Scales of 0 and NaN both read back as the same tiny value
// above zero. After the errors 2189 and 2188 the "kept" line shows the old position still in
// place. For the child, f is about 433.01, so 55 * 433.01 / 453.01 gives the 52.5718 expected.
TEST_F(Geom3DGlueTest, DisplayObjectsTakeA3DTransform) {
    startCore();
    loadMovie("Display3DProps");
    frames(1);
    // The projection of the last lines: 60 degrees over the 500-pixel
    // square of an object off the stage, centred on (0, 0); the child at
    // (55, 0, 20) shows at 55 f / (f + 20) with f = 250 / tan(30 degrees).
    EXPECT_EQ(joined(),
              "2d 0 0 0 1 true true\n"
              "3d true true 1.0000,0,0,0,0,1.0000,0,0,0,0,1.0000,0,10.0000,20.0000,100.0000,1.0000\n"
              "rotationY 30.0000 0.0000 0.0000 0.8660,0,-0.5000,0,0,1.0000,0,0,0.5000,0,0.8660,0,10.0000,20.0000,100.0000,1.0000\n"
              "rotation 45.0000 45.0000\n"
              "scaleX0 1.175494351e-36\n"
              "scaleXNaN 1.175494351e-36\n"
              "scales 2.0000 1.0000 3.0000\n"
              "moved 12 20 0\n"
              "same true\n"
              "pushed 5 6 7 0 1\n"
              "pulled Vector3D(5, 6, 9)\n"
              "secondOwner 2189\n"
              "singularRawData 2188\n"
              "kept Vector3D(5, 6, 9) 5\n"
              "singularAssigned 2188\n"
              "t stays 2d true\n"
              "assigned 1 2 3 90.0000\n"
              "back to 2d true 0 Vector3D(1, 2, 3)\n"
              "2d again true 3 4 0 Vector3D(5, 6, 9)\n"
              "detached 3\n"
              "null matrix true true\n"
              "relative2d null\n"
              "relative 1.0000,0,0,0,0,1.0000,0,0,0,0,1.0000,0,5.0000,0,20.0000,1.0000\n"
              "relativeNull 2007\n"
              "globalToLocal3D2d 2004\n"
              "local3DNull 2007\n"
              "projection null\n"
              "own 90 (x=0, y=0)\n"
              "bound 60.0000\n"
              "local3DToGlobal 52.5718 0.0000\n"
              "roundTrip 0.0000 0.0000 0 1\n"
              "localToGlobal 62.1303 10.0000\n"
              "behind null null\n"
              "huge Infinity null\n"
              "removed null\n");
}

} // namespace
} // namespace bridgeTest
