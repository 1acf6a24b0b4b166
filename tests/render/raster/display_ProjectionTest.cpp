#include <gtest/gtest.h>

#include <cmath>

#include "render/raster/PerspectiveProjection.h"

using namespace coreplayer;

namespace {

// Independent pinhole model in double: device x = e * hw * X / Z + centre.
struct Pinhole {
    double e, hw, hh, cx, cy;
    void map(double X, double Y, double Z, double& x, double& y) const
    {
        x = e * hw * X / Z + cx;
        y = e * hw * Y / Z + cy; // y scale e * hw / hh times hh
    }
};

Matrix4x4 rotateYThenPush(double degrees, float z, float tx = 0, float ty = 0)
{
    Matrix4x4 m;
    Matrix4x4::setIdentity(m);
    Matrix4x4::rotateAxis(m, 1, float(degrees * M_PI / 180), 1);
    Matrix4x4::translate(m, tx, ty, z, 0);
    return m;
}

TEST(DisplayProjection, DefaultCameraAndItsMatrices)
{
    PerspectiveProjection p;
    EXPECT_EQ(p.halfWidth, 1000);
    EXPECT_EQ(p.halfHeight, 1000);
    EXPECT_FALSE(p.computed) << "the first use recomputes";
    EXPECT_NEAR(p.focalLength, 1000.0 / std::tan(0.9599310885968813 / 2), 0.01);
    // A point on the optical axis at the focal distance lands on the centre.
    Vec4 o;
    Matrix4x4::transformPoint3(p.projection, o, Vec3{0, 0, p.focalLength});
    EXPECT_NEAR(o.x / o.w, p.centreDeviceX, 1e-3);
    EXPECT_NEAR(o.y / o.w, p.centreDeviceY, 1e-3);
    // A second computation does nothing while the matrices are valid.
    p.computed = true;
    MATRIX id;
    MATRIX::setIdentity(id, false);
    p.computeMatrices(400, 400, 4, id);
    EXPECT_EQ(p.halfWidth, 1000);
}

TEST(DisplayProjection, ProjectedRectanglesMatchAPinholeModel)
{
    MATRIX id;
    MATRIX::setIdentity(id, false);
    PerspectiveProjection p(55, id, 4, SRECT{0, 8000, 0, 6000});
    p.computed = false;
    p.computeMatrices(8000, 6000, 4, id);
    const double e = std::cos(p.fieldOfView / 2) / std::sin(p.fieldOfView / 2);
    Pinhole ph{e, double(p.halfWidth), double(p.halfHeight), p.centreDeviceX, p.centreDeviceY};
    struct Case {
        double degrees;
        float push, tx, ty;
        SRECT r;
    } cases[] = {
        {0, 0, 0, 0, {-200, 200, -100, 100}},
        {30, 0, 0, 0, {-400, 400, -300, 300}},
        {-50, 500, 120, -80, {0, 600, 0, 200}},
        {70, 1500, -300, 40, {-100, 900, -50, 450}},
    };
    for (const Case& c : cases) {
        Matrix4x4 world = rotateYThenPush(c.degrees, p.focalLength + c.push, c.tx, c.ty);
        SRECT out;
        ASSERT_TRUE(projectRect(p, world, c.r, out)) << c.degrees;
        // Corners through the world matrix's rows, then the pinhole model.
        double minx = 1e9, maxx = -1e9, miny = 1e9, maxy = -1e9;
        for (double X : {double(c.r.xmin), double(c.r.xmax)})
            for (double Y : {double(c.r.ymin), double(c.r.ymax)}) {
                double w[3];
                for (int k = 0; k < 3; ++k)
                    w[k] = X * world.m[0][k] + Y * world.m[1][k] + world.m[3][k];
                double x, y;
                ph.map(w[0], w[1], w[2], x, y);
                minx = std::min(minx, x), maxx = std::max(maxx, x);
                miny = std::min(miny, y), maxy = std::max(maxy, y);
            }
        // The rotation really turns the rectangle out of the plane.
        if (c.degrees != 0) {
            EXPECT_NE(world.m[0][2], 0.0f);
        }
        // Bounds are aligned outward to whole pixels (4 units).
        EXPECT_LE(out.xmin, minx + 0.5) << c.degrees;
        EXPECT_GT(out.xmin, minx - 4.5) << c.degrees;
        EXPECT_GE(out.xmax, maxx - 0.5) << c.degrees;
        EXPECT_LT(out.xmax, maxx + 4.5) << c.degrees;
        EXPECT_LE(out.ymin, miny + 0.5) << c.degrees;
        EXPECT_GT(out.ymin, miny - 4.5) << c.degrees;
        EXPECT_GE(out.ymax, maxy - 0.5) << c.degrees;
        EXPECT_LT(out.ymax, maxy + 4.5) << c.degrees;
        EXPECT_EQ(out.xmin % 4, 0);
        EXPECT_EQ(out.ymax % 4, 0);
    }
}

TEST(DisplayProjection, NearPlaneAndGuardBandClipping)
{
    PerspectiveProjection p;
    MATRIX id;
    MATRIX::setIdentity(id, false);
    p.computeMatrices(10000, 10000, 4, id);
    SRECT out;
    // Behind the near plane: nothing to see.
    Matrix4x4 behind = rotateYThenPush(0, -100);
    EXPECT_FALSE(projectRect(p, behind, SRECT{-100, 100, -100, 100}, out));
    EXPECT_TRUE(SRECT::isEmpty(out));
    // Edge-on (rotated 90 degrees about y, at the axis): a degenerate sliver.
    Matrix4x4 edge = rotateYThenPush(90, p.focalLength);
    ProjectedVertex poly[kMaxPolygonVertices];
    int n = 0;
    projectRect(p, edge, SRECT{-100, 100, 0, 0}, out, poly, &n);
    EXPECT_TRUE(SRECT::isEmpty(out)) << "a zero-height source shows nothing";
    // Crossing the near plane: clipped to a polygon with finite bounds.
    Matrix4x4 crossing = rotateYThenPush(80, p.focalLength / 20 + 10);
    ASSERT_TRUE(projectRect(p, crossing, SRECT{-2000, 2000, -200, 200}, out, poly, &n));
    EXPECT_GE(n, 3);
    EXPECT_LE(n, kMaxPolygonVertices);
    for (int i = 0; i < n; ++i)
        EXPECT_GE(poly[i].v[3], p.focalLength / 20 - 1e-3) << "every vertex in front of the near plane";
    // Far larger than the guard band: bounds stay inside it.
    Matrix4x4 close = rotateYThenPush(0, p.focalLength / 10);
    ASSERT_TRUE(projectRect(p, close, SRECT{-100000, 100000, -100000, 100000}, out));
    EXPECT_GE(out.xmin, -16384);
    EXPECT_LE(out.xmax, 16384);
    EXPECT_GE(out.ymin, -16384);
    EXPECT_LE(out.ymax, 16384);
}

TEST(DisplayProjection, ClipPassesKeepTheInsideAndCrossAtTheLimit)
{
    ProjectedVertex square[4] = {{{0, 0, 0, 1}}, {{10, 0, 0, 1}}, {{10, 10, 0, 1}}, {{0, 10, 0, 1}}};
    ProjectedVertex out[kMaxPolygonVertices];
    struct Case {
        float limit;
        bool max;
        int expected;
    } cases[] = {{5, false, 4}, {5, true, 4}, {0, false, 4}, {-1, true, 0}, {11, false, 0}};
    for (const Case& c : cases) {
        int n = c.max ? clipPolygonMax(c.limit, 0, square, 4, out) : clipPolygonMin(c.limit, 0, square, 4, out);
        EXPECT_EQ(n, c.expected) << c.limit << c.max;
        for (int i = 0; i < n; ++i) {
            if (c.max) {
                EXPECT_LE(out[i].v[0], c.limit);
            } else {
                EXPECT_GE(out[i].v[0], c.limit);
            }
        }
    }
}

} // namespace
