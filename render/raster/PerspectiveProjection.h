#pragma once
// The camera of a 3D display object or of the stage (field of view,
// projection centre, focal length) with the 4x4 matrices derived from it, and
// the projection of a surface's rectangle into a convex device polygon,
// clipped against the near plane and a guard band. Device units are pixels
// times the anti-aliasing factor (the projection's scale).
#include <cstdint>

#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"
#include "render/raster/Matrix4x4.h"

namespace coreplayer {

struct PerspectiveProjection {
    Matrix4x4 projection{};
    float scale = 4;
    int32_t halfWidth = 1000, halfHeight = 1000;
    float centreX = 250, centreY = 250;
    float centreDeviceX = 1000, centreDeviceY = 1000;
    double fieldOfView = 0.9599310885968813; // 55 degrees
    float focalLength = 0;
    Matrix4x4 projectionNoCentre{};
    float minZ = 0, maxZ = 0;
    bool computed = false;

    // 55 degrees over a 10000 x 10000 twips viewport at scale 4.
    PerspectiveProjection();
    // fieldOfView in degrees; the centre is the viewport's middle.
    PerspectiveProjection(double degrees, const MATRIX& device, float scale, const SRECT& viewportTwips);
    PerspectiveProjection(const PerspectiveProjection& o);
    PerspectiveProjection& operator=(const PerspectiveProjection&) = default;
    virtual ~PerspectiveProjection() = default;

    // Nothing while computed is set.
    void computeMatrices(int32_t widthTwips, int32_t heightTwips, float scale, const MATRIX& device);
};

// Vertices: x, y, z, w.
struct ProjectedVertex {
    float v[4];
};

constexpr int kMaxPolygonVertices = 10;
constexpr float kGuardBand = 16382.0f;

// The rectangle's corners (getPoint 0 to 3) as (x, y, 0) points.
void rectToPolygon(const SRECT& r, ProjectedVertex out[4]);
// One clipping pass keeping coordinate[axis] >= limit (Min) or <= limit
// (Max); returns the new count (at most kMaxPolygonVertices).
int clipPolygonMin(float limit, int axis, const ProjectedVertex* in, int n, ProjectedVertex* out);
int clipPolygonMax(float limit, int axis, const ProjectedVertex* in, int n, ProjectedVertex* out);
// Through the projection, x and y divided by w when w != 0.
void projectPolygon(const PerspectiveProjection& p, ProjectedVertex* v, int n);
// Bounds aligned outward to whole pixels; widens the projection's z range.
// Returns the guard mask (bit 0 min x, 1 max x, 2 min y, 3 max y outside).
int polygonDeviceBounds(const ProjectedVertex* v, int n, SRECT& out, PerspectiveProjection& p, float guard);

// The source rectangle through worldMatrix and the projection into device
// units; false (out empty) when nothing is visible. polygon, when given,
// receives the clipped projected polygon (kMaxPolygonVertices entries).
bool projectRect(PerspectiveProjection& p, const Matrix4x4& worldMatrix, const SRECT& source, SRECT& out,
                 ProjectedVertex* polygon = nullptr, int* vertexCount = nullptr);

} // namespace coreplayer
