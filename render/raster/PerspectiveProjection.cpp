/*
 * Builds the matrices of a perspective camera and uses them to turn a flat rectangle in 3D into a
 * clipped device polygon with its bounds. computeMatrices reads the field of view and the centre
 * fields, so these have to be set before it runs. projectRect takes the corners through the world
 * matrix, clips them at the near plane, projects them, and clips again at those guard band sides
 * the polygon crosses. Vertices travel in plain arrays, while the z range gathers in the
 * projection itself.
 */
#include "render/raster/PerspectiveProjection.h"

#include <algorithm>
#include <cmath>

namespace coreplayer {

PerspectiveProjection::PerspectiveProjection()
{
    MATRIX id;
    MATRIX::setIdentity(id, false);
    computeMatrices(10000, 10000, 4, id);
    // Cleared again after the build, so the next computeMatrices call replaces these defaults
    // instead of returning at once.
    computed = false;
}

PerspectiveProjection::PerspectiveProjection(double degrees, const MATRIX& device, float s, const SRECT& vp)
{
    fieldOfView = degrees * 0.017453292519943295;
    int32_t w = vp.xmax - vp.xmin, h = vp.ymax - vp.ymin;
    // Twips are twentieths of a pixel, so dividing by 40 gives half the size in pixels: a width of
    // 11000 gives 275, or 1100 device units at scale 4.
    centreX = w / 40.0f;
    centreY = h / 40.0f;
    centreDeviceX = centreX * s;
    centreDeviceY = centreY * s;
    computeMatrices(w, h, s, device);
    computed = false;
    minZ = maxZ = 0;
}

PerspectiveProjection::PerspectiveProjection(const PerspectiveProjection& o)
    : scale(o.scale), halfWidth(o.halfWidth), halfHeight(o.halfHeight), centreX(o.centreX), centreY(o.centreY),
      centreDeviceX(o.centreDeviceX), centreDeviceY(o.centreDeviceY), fieldOfView(o.fieldOfView),
      focalLength(o.focalLength), minZ(o.minZ), maxZ(o.maxZ)
{
    Matrix4x4::copy(projection, o.projection);
    Matrix4x4::copy(projectionNoCentre, o.projectionNoCentre);
    MATRIX id;
    MATRIX::setIdentity(id, false);
    int32_t w = static_cast<int32_t>(2.0f * halfWidth / scale * 20), h = static_cast<int32_t>(2.0f * halfHeight / scale * 20);
    computeMatrices(w, h, scale, id);
    computed = false;
}

void PerspectiveProjection::computeMatrices(int32_t widthTwips, int32_t heightTwips, float s, const MATRIX& device)
{
    if (computed)
        return;
    halfWidth = static_cast<int32_t>(static_cast<int64_t>(widthTwips * s) / 40);
    halfHeight = static_cast<int32_t>(static_cast<int64_t>(heightTwips * s) / 40);
    if (halfWidth == 0)
        halfWidth = 1;
    if (halfHeight == 0)
        halfHeight = 1;
    const float e = static_cast<float>(std::cos(fieldOfView / 2) / std::sin(fieldOfView / 2));
    Matrix4x4::setDiagonal(projection, 0);
    projection.m[0][0] = e;
    // The later scaling by halfHeight turns this into e * halfWidth, the same focal length as for
    // x, so a non-square viewport does not stretch the picture.
    projection.m[1][1] = e * halfWidth / halfHeight;
    projection.m[2][2] = 1;
    // Copies z into w. The last diagonal entry stays 0, so w is z itself, and dividing by it makes
    // distant points shrink towards the centre.
    projection.m[2][3] = 1;
    focalLength = halfWidth * e;
    scale = s;
    Matrix4x4::copy(projectionNoCentre, projection);

    MATRIX V;
    MATRIX::setIdentity(V, true);
    MATRIX::setScaleFloat(float(halfWidth), float(halfHeight), V);
    MATRIX dev = device;
    MATRIX::concat(V, dev, V);
    Matrix4x4 W;
    Matrix4x4::setFromMATRIXUnitZ(W, V);
    // The centre joins the translation row in units of the half sizes. That row is multiplied by
    // w, so the later division by w cancels the factor and leaves a shift that does not depend on
    // depth.
    const float kx = centreDeviceX / halfWidth, ky = centreDeviceY / halfHeight;
    for (int c = 0; c < 4; ++c)
        W.m[3][c] += kx * W.m[0][c] + ky * W.m[1][c];
    Matrix4x4::multiply(projection, projection, W);
    Matrix4x4 S;
    Matrix4x4::setIdentity(S);
    S.m[0][0] = float(halfWidth);
    S.m[1][1] = float(halfHeight);
    Matrix4x4::multiply(projectionNoCentre, projectionNoCentre, S);
    computed = true;
}

void rectToPolygon(const SRECT& r, ProjectedVertex out[4])
{
    for (int i = 0; i < 4; ++i) {
        SPOINT p;
        SRECT::getPoint(p, r, i);
        out[i] = ProjectedVertex{{float(p.x), float(p.y), 0, 1}};
    }
}

namespace {

// One Sutherland-Hodgman pass: an edge emits its start vertex if inside, then the crossing point
// if its ends lie on different sides, which keeps the vertex order. out must not overlap in. A
// convex polygon gains at most one vertex per pass, so four corners and five planes give up to 9.
template <typename Inside>
int clipPolygon(float limit, int axis, const ProjectedVertex* in, int n, ProjectedVertex* out, Inside inside)
{
    int count = 0;
    // Takes the outside end first whichever way the edge runs, so both directions give the same
    // point. The ends lie on different sides, so the divisor is not 0. With limit 100, outside 60
    // and inside 160, t is 0.4.
    auto cross = [&](const ProjectedVertex& o, const ProjectedVertex& i) {
        float t = std::fabs((limit - o.v[axis]) / (i.v[axis] - o.v[axis]));
        ProjectedVertex c{};
        for (int k = 0; k < 3; ++k)
            c.v[k] = o.v[k] + (i.v[k] - o.v[k]) * t;
        c.v[axis] = limit;
        c.v[3] = 1;
        return c;
    };
    for (int k = 0; k < n; ++k) {
        const ProjectedVertex& q = in[k];
        const ProjectedVertex& r = in[(k + 1) % n];
        bool qi = inside(q.v[axis]), ri = inside(r.v[axis]);
        if (qi && count < kMaxPolygonVertices)
            out[count++] = q;
        if (qi != ri && count < kMaxPolygonVertices)
            out[count++] = qi ? cross(r, q) : cross(q, r);
    }
    return count;
}

} // namespace

int clipPolygonMin(float limit, int axis, const ProjectedVertex* in, int n, ProjectedVertex* out)
{
    return clipPolygon(limit, axis, in, n, out, [limit](float v) { return v >= limit; });
}

int clipPolygonMax(float limit, int axis, const ProjectedVertex* in, int n, ProjectedVertex* out)
{
    return clipPolygon(limit, axis, in, n, out, [limit](float v) { return v <= limit; });
}

void projectPolygon(const PerspectiveProjection& p, ProjectedVertex* v, int n)
{
    for (int i = 0; i < n; ++i) {
        Vec4 o;
        Matrix4x4::transformPoint3(p.projection, o, Vec3{v[i].v[0], v[i].v[1], v[i].v[2]});
        if (o.w != 0) {
            o.x /= o.w;
            o.y /= o.w;
        }
        v[i] = ProjectedVertex{{o.x, o.y, o.z, o.w}};
    }
}

int polygonDeviceBounds(const ProjectedVertex* v, int n, SRECT& out, PerspectiveProjection& p, float guard)
{
    if (n <= 0) {
        SRECT::setEmpty(out);
        return 0;
    }
    float x0 = v[0].v[0], x1 = x0, y0 = v[0].v[1], y1 = y0;
    for (int i = 0; i < n; ++i) {
        x0 = std::min(x0, v[i].v[0]), x1 = std::max(x1, v[i].v[0]);
        y0 = std::min(y0, v[i].v[1]), y1 = std::max(y1, v[i].v[1]);
        p.minZ = std::min(p.minZ, v[i].v[2]);
        p.maxZ = std::max(p.maxZ, v[i].v[2]);
    }
    int mask = (x0 < -guard ? 1 : 0) | (x1 > guard ? 2 : 0) | (y0 < -guard ? 4 : 0) | (y1 > guard ? 8 : 0);
    int32_t a = std::max(1, roundToInt32(p.scale));
    // Aligned outward to multiples of the factor (a power of two).
    auto down = [a](float f) { return roundToInt32(f) & -a; };
    // With a = 4, a value of 5 goes down to 4 and up to 8, and -5 goes down to -8, because the
    // mask rounds towards minus infinity.
    auto up = [a](float f) { return wrapAdd(roundToInt32(f), a - 1) & -a; };
    out = SRECT{down(x0), up(x1), down(y0), up(y1)};
    return mask;
}

bool projectRect(PerspectiveProjection& p, const Matrix4x4& world, const SRECT& source, SRECT& out,
                 ProjectedVertex* polygon, int* vertexCount)
{
    SRECT::setEmpty(out);
    if (vertexCount)
        *vertexCount = 0;
    if (SRECT::isEmpty(source) || source.xmin == source.xmax || source.ymin == source.ymax)
        return false;
    ProjectedVertex a[kMaxPolygonVertices], b[kMaxPolygonVertices];
    ProjectedVertex corners[4];
    rectToPolygon(source, corners);
    for (ProjectedVertex& c : corners) {
        Vec4 o;
        Matrix4x4::transformPoint3(world, o, Vec3{c.v[0], c.v[1], c.v[2]});
        c = ProjectedVertex{{o.x, o.y, o.z, o.w}};
    }
    // Has to come before the division by w: a point behind the eye would come out mirrored, and
    // one at z = 0 has no projection.
    int n = clipPolygonMin(p.focalLength / 20, 2, corners, 4, a);
    projectPolygon(p, a, n);
    SRECT bounds;
    int mask = polygonDeviceBounds(a, n, bounds, p, kGuardBand);
    ProjectedVertex* cur = a;
    ProjectedVertex* other = b;
    const struct {
        int bit;
        bool max;
        float limit;
        int axis;
    } passes[] = {{1, false, -kGuardBand, 0}, {2, true, kGuardBand, 0}, {4, false, -kGuardBand, 1}, {8, true, kGuardBand, 1}};
    for (const auto& pass : passes) {
        if (!(mask & pass.bit))
            continue;
        n = pass.max ? clipPolygonMax(pass.limit, pass.axis, cur, n, other) : clipPolygonMin(pass.limit, pass.axis, cur, n, other);
        std::swap(cur, other);
    }
    if (polygon) {
        std::copy(cur, cur + n, polygon);
        if (vertexCount)
            *vertexCount = n;
    }
    if (n == 0)
        return false;
    polygonDeviceBounds(cur, n, out, p, kGuardBand);
    // The polygon and its count may already be filled in here, so callers go by the return value.
    if (out.xmin == out.xmax || out.ymin == out.ymax) {
        SRECT::setEmpty(out);
        return false;
    }
    return true;
}

} // namespace coreplayer
