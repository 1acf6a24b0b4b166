/*
 * Projects flat objects with 3D matrices onto the stage and maps stage points back. Matrices
 * multiply up the parent chain in pixels, and the nearest projection on that chain supplies the
 * centre and focal length. planeHomography folds both into one 3x3 map of the object's z = 0
 * plane, on which the bounds and stage-to-local code build. While a DrawRoot3DScope lives, the
 * matrix chain stops at the drawn object and the draw's clip can replace the stage size.
 * set3DMatrix also refreshes the flat 2D matrix and invalidates the cached angles.
 */
#include "player/movie/Display3D.h"

#include "player/movie/DisplayHost.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace coreplayer {

namespace {

constexpr double kDegrees = 57.29577951308232;
// In radians, about 55 degrees; used when no object on the parent chain has a projection.
constexpr double kDefaultFieldOfView = 0.9599310885968813;

int32_t clampedTwips(double v)
{
    // Handled first because NaN would pass through clamp, and converting it to int32_t is
    // undefined. NaN gives 0, an infinity the matching limit.
    if (!std::isfinite(v))
        return std::isnan(v) ? 0 : (v > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min());
    double r = std::nearbyint(v);
    return static_cast<int32_t>(std::clamp(r, -2147483647.0, 2147483647.0));
}

void identity4(double m[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r][c] = r == c ? 1 : 0;
}

// out = a x b (row vectors: a first).
void multiply4(const double a[4][4], const double b[4][4], double out[4][4])
{
    // Built in a temporary so out may be a or b, which concatenatedMatrix3D relies on.
    double t[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            t[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
    std::memcpy(out, t, sizeof t);
}

// The object's own matrix in pixels.
void ownMatrix(const SObject& o, double m[4][4])
{
    if (const SObjectTransform3D* t = o.transform3D()) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = t->matrix.m[r][c];
        // The translation row is held in twips, 20 to the pixel.
        for (int c = 0; c < 3; ++c)
            m[3][c] /= 20.0;
        return;
    }
    // A 2D matrix sets only x and y terms, so z passes through unchanged; tx 200 becomes 10
    // pixels.
    identity4(m);
    m[0][0] = MATRIX::getA(o.matrix);
    m[0][1] = MATRIX::getB(o.matrix);
    m[1][0] = MATRIX::getC(o.matrix);
    m[1][1] = MATRIX::getD(o.matrix);
    m[3][0] = o.matrix.tx / 20.0;
    m[3][1] = o.matrix.ty / 20.0;
}

bool isListRoot(const SObject& o) { return o.displayList && o.displayList->getRoot() == &o; }

// The draw in progress, on the thread that draws (draws run on the main
// thread, and a draw inside a draw keeps the outer one to restore).
const DrawRoot3DScope* gDrawRoot = nullptr;

} // namespace

DrawRoot3DScope::DrawRoot3DScope(const SObject* a, double w, double h)
    : drawn(a), clipWidth(w), clipHeight(h), outer(gDrawRoot)
{
    // Scopes form a stack through outer, so they must end in the reverse order of their start.
    gDrawRoot = this;
}

DrawRoot3DScope::~DrawRoot3DScope() { gDrawRoot = outer; }

// Multiplies the matrices from o upward, each parent on the right, so a point goes through o's
// matrix first. The drawn object and the list root are left out; when o is either of them, the
// result is the identity.
void concatenatedMatrix3D(const SObject& o, double out[4][4])
{
    identity4(out);
    int guard = 0;
    const SObject* drawn = gDrawRoot ? gDrawRoot->drawn : nullptr;
    for (const SObject* a = &o; a && a != drawn && !isListRoot(*a) && guard < 4096; a = a->parent, ++guard) {
        double m[4][4];
        ownMatrix(*a, m);
        multiply4(out, m, out);
    }
}

void stageViewportPixels(const SObject& o, double& width, double& height)
{
    width = height = 500;
    DisplayList* list = o.displayList;
    if (!list)
        return;
    if (!list->stageSurface().hasTarget) {
        // Not laid out yet (script before the first frame is shown): the
        // stage's size as the player tells it, the root movie's frame.
        double w = 0, h = 0;
        if (list->host() && list->host()->stagePixelSize(w, h) && w > 0 && h > 0 && std::isfinite(w) &&
            std::isfinite(h)) {
            width = w;
            height = h;
        }
        return;
    }
    // Device units over the view's scale, without rounding to twips.
    const SRECT& v = list->stageSurface().viewport;
    const MATRIX& view = list->viewMatrix();
    // The length of each axis vector gives the scale even when the view is rotated. A viewport
    // 22000 wide at scale 2 is 22000 / 2 / 20 = 550 pixels.
    double sx = std::hypot(MATRIX::getA(view), MATRIX::getB(view));
    double sy = std::hypot(MATRIX::getC(view), MATRIX::getD(view));
    if (!(sx > 0) || !(sy > 0))
        return;
    double w = (v.xmax - v.xmin) / sx / 20.0, h = (v.ymax - v.ymin) / sy / 20.0;
    // The view's fixed-point scale is not exact: the visible stage is taken
    // in whole pixels.
    w = std::nearbyint(w);
    h = std::nearbyint(h);
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
        width = w;
        height = h;
    }
}

StageProjection projectionFor(const SObject& o)
{
    double w, h;
    stageViewportPixels(o, w, h);
    // Drawn off the stage: the draw's clip is where the projection lies.
    if (gDrawRoot && !(o.displayList && o.displayList->stageSurface().hasTarget))
        w = gDrawRoot->clipWidth, h = gDrawRoot->clipHeight;
    StageProjection p;
    double fov = kDefaultFieldOfView;
    p.centreX = w / 2;
    p.centreY = h / 2;
    int guard = 0;
    // The nearest object with its own projection wins, o included. Its width counts only when
    // positive; otherwise the stage or clip width still sets the focal length.
    for (const SObject* a = &o; a && guard < 4096; a = a->parent, ++guard) {
        if (const SObjectProjection* own = a->ownProjection()) {
            if (own->viewWidth > 0)
                w = own->viewWidth;
            fov = own->fieldOfView;
            p.centreX = own->centreX;
            p.centreY = own->centreY;
            break;
        }
    }
    // The distance at which width w fills the field of view: 500 pixels at the default angle gives
    // 250 / 0.5206, about 480.
    p.focalLength = (w / 2) / std::tan(fov / 2);
    return p;
}

// Builds a row-major map from (x, y, 1) on the object's plane to the stage, before division by the
// third result. A transformed point lands at x = (f * X + centreX * Z) / (f * W + Z). With f 480,
// centreX 250, X 350, Z 480 and W 1 that is 288000 / 960 = 300; at Z 0 it stays at 350.
void planeHomography(const SObject& o, double h[9])
{
    double m[4][4];
    concatenatedMatrix3D(o, m);
    StageProjection p = projectionFor(o);
    const double f = p.focalLength;
    // Rows 0, 1 and 3 of m carry x, y and 1 of a point of the plane z = 0.
    const int rows[3] = {0, 1, 3};
    for (int k = 0; k < 3; ++k) {
        const double* r = m[rows[k]];
        h[0 + k] = f * r[0] + p.centreX * r[2];
        h[3 + k] = f * r[1] + p.centreY * r[2];
        h[6 + k] = f * r[3] + r[2];
    }
}

// Divides the cofactors by the determinant. out must not be m, since elements of m are still read
// after out is partly written.
bool invert3x3(const double m[9], double out[9])
{
    double c00 = m[4] * m[8] - m[5] * m[7];
    double c01 = m[5] * m[6] - m[3] * m[8];
    double c02 = m[3] * m[7] - m[4] * m[6];
    double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    if (!(det != 0) || !std::isfinite(det))
        return false;
    double inv = 1.0 / det;
    out[0] = c00 * inv;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * inv;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * inv;
    out[3] = c01 * inv;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * inv;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * inv;
    out[6] = c02 * inv;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * inv;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * inv;
    // A tiny determinant can overflow the reciprocal or the products, so the results are tested as
    // well.
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(out[i]))
            return false;
    return true;
}

void multiply3x3(const double a[9], const double b[9], double out[9])
{
    double r[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
    std::memcpy(out, r, sizeof r);
}

namespace {

// One Sutherland-Hodgman pass keeping the points where side(x, y) >= 0; side
// is affine in the points' coordinates, so the crossings interpolate
// linearly.
template <typename Side>
int clipPolygon(const double* xs, const double* ys, int n, double* ox, double* oy, Side side)
{
    // ox and oy must not be the input arrays: one edge can write two points, so the output can run
    // ahead of the reading. Points beyond kMax are dropped.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        int j = i + 1 == n ? 0 : i + 1;
        double si = side(xs[i], ys[i]), sj = side(xs[j], ys[j]);
        bool in = si >= 0, nextIn = sj >= 0;
        if (in && m < ProjectedPlanePolygon::kMax) {
            ox[m] = xs[i];
            oy[m++] = ys[i];
        }
        if (in != nextIn && m < ProjectedPlanePolygon::kMax) {
            // One side is negative and the other is not, so the divisor is not 0: sides 3 and -1
            // give t = 0.75.
            double t = si / (si - sj);
            ox[m] = xs[i] + (xs[j] - xs[i]) * t;
            oy[m++] = ys[i] + (ys[j] - ys[i]) * t;
        }
    }
    return m;
}

} // namespace

// Clips a local rectangle at the near plane, projects it, then clips the result to the guard band.
// lx, ly, px and py pair up by index over localCount; x and y form a separate polygon over count.
// If the guard band leaves nothing, count stays 0 although localCount is set.
bool projectPlaneRect(const double h[9], double x0, double y0, double x1, double y1, double nearW, double guard,
                      ProjectedPlanePolygon& out)
{
    out.count = out.localCount = 0;
    if (!(x0 < x1) || !(y0 < y1))
        return false;
    const double cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
    // Must come before the division: a point with w below 0 would land mirrored on the stage, and
    // one at 0 has no position.
    int n = clipPolygon(cx, cy, 4, out.lx, out.ly,
                        [&](double x, double y) { return h[6] * x + h[7] * y + h[8] - nearW; });
    if (n < 3)
        return false;
    for (int i = 0; i < n; ++i) {
        double w = h[6] * out.lx[i] + h[7] * out.ly[i] + h[8];
        // On the near plane w may fall a rounding short of nearW.
        w = std::max(w, nearW);
        out.px[i] = (h[0] * out.lx[i] + h[1] * out.ly[i] + h[2]) / w;
        out.py[i] = (h[3] * out.lx[i] + h[4] * out.ly[i] + h[5]) / w;
        if (!std::isfinite(out.px[i]) || !std::isfinite(out.py[i]))
            return false;
    }
    out.localCount = n;
    // The guard band, one side at a time.
    double ax[ProjectedPlanePolygon::kMax], ay[ProjectedPlanePolygon::kMax];
    int m = n;
    std::memcpy(ax, out.px, sizeof(double) * size_t(n));
    std::memcpy(ay, out.py, sizeof(double) * size_t(n));
    // The sides keep x >= -guard, x <= guard, y >= -guard and y <= guard in turn; side 3 has axis
    // 1 and sign -1, which tests guard - y.
    for (int side = 0; side < 4; ++side) {
        const int axis = side >> 1;
        const double sign = side & 1 ? -1.0 : 1.0;
        double bx[ProjectedPlanePolygon::kMax], by[ProjectedPlanePolygon::kMax];
        m = clipPolygon(ax, ay, m, bx, by,
                        [&](double x, double y) { return guard + sign * (axis == 0 ? x : y); });
        std::memcpy(ax, bx, sizeof(double) * size_t(m));
        std::memcpy(ay, by, sizeof(double) * size_t(m));
        if (m < 3)
            return false;
    }
    out.count = m;
    std::memcpy(out.x, ax, sizeof(double) * size_t(m));
    std::memcpy(out.y, ay, sizeof(double) * size_t(m));
    return true;
}

bool polygonBounds(const ProjectedPlanePolygon& p, double& x0, double& y0, double& x1, double& y1)
{
    if (p.count < 3)
        return false;
    x0 = x1 = p.x[0];
    y0 = y1 = p.y[0];
    for (int i = 1; i < p.count; ++i) {
        x0 = std::min(x0, p.x[i]);
        x1 = std::max(x1, p.x[i]);
        y0 = std::min(y0, p.y[i]);
        y1 = std::max(y1, p.y[i]);
    }
    return x0 < x1 && y0 < y1;
}

// For an unscaled depth row, w equals focalLength at z 0, so this plane lies at z = -0.95 *
// focalLength: with 480, w is 24 and z is -456.
double nearPlaneW(const SObject& o) { return projectionFor(o).focalLength / 20; }

bool has3DInTree(const SObject& o)
{
    bool found = false;
    walkSubtree(&o, [&](const SObject* n) {
        // After a hit, later visits leave at once so found is not overwritten. o itself is
        // examined even when marked removed, unlike its descendants.
        if (found || (n != &o && n->has(SObject::kRemoved)))
            return false;
        found = n->is3D();
        return !found;
    });
    return found;
}

namespace {

constexpr double kStageGuard = 1 << 20; // stage pixels

void addStageBounds3D(const SObject& root, bool strokes, bool& any, double b[4])
{
    walkSubtree(&root, [&](const SObject* node) {
        if (node->has(SObject::kRemoved))
            return false;
        const SObject& o = *node;
        SRECT r;
        SRECT::setEmpty(r);
        o.getCharacterBounds(strokes, r);
        if (!SRECT::isEmpty(r) && r.xmin < r.xmax && r.ymin < r.ymax) {
            double h[9];
            planeHomography(o, h);
            ProjectedPlanePolygon p;
            double x0, y0, x1, y1;
            if (projectPlaneRect(h, r.xmin / 20.0, r.ymin / 20.0, r.xmax / 20.0, r.ymax / 20.0, nearPlaneW(o), kStageGuard,
                                 p) &&
                polygonBounds(p, x0, y0, x1, y1)) {
                // The first polygon sets the box; taking minima with the initial zeros would
                // stretch it to the origin.
                if (!any) {
                    b[0] = x0, b[1] = y0, b[2] = x1, b[3] = y1;
                    any = true;
                } else {
                    b[0] = std::min(b[0], x0), b[1] = std::min(b[1], y0);
                    b[2] = std::max(b[2], x1), b[3] = std::max(b[3], y1);
                }
            }
        }
        return true;
    });
}

} // namespace

bool stageBounds3D(const SObject& o, bool strokes, double& x0, double& y0, double& x1, double& y1)
{
    bool any = false;
    double b[4] = {0, 0, 0, 0};
    addStageBounds3D(o, strokes, any, b);
    // Back to twips; all four are 0 when the result is false.
    x0 = b[0] * 20, y0 = b[1] * 20, x1 = b[2] * 20, y1 = b[3] * 20;
    return any;
}

bool inside3D(const SObject& o)
{
    int guard = 0;
    for (const SObject* a = &o; a && guard < 4096; a = a->parent, ++guard)
        if (a->is3D())
            return true;
    return false;
}

// The forward map for a point with depth, in pixels; for z 0 it agrees with planeHomography. A
// point level with or behind the camera gives false and leaves sx and sy alone.
bool localToStage3D(const SObject& o, double x, double y, double z, double& sx, double& sy)
{
    double m[4][4];
    concatenatedMatrix3D(o, m);
    StageProjection p = projectionFor(o);
    double v[4];
    for (int c = 0; c < 4; ++c)
        v[c] = x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c];
    double w = p.focalLength * v[3] + v[2];
    if (!(w > 0) || !std::isfinite(w))
        return false;
    sx = (p.focalLength * v[0] + p.centreX * v[2]) / w;
    sy = (p.focalLength * v[1] + p.centreY * v[2]) / w;
    return std::isfinite(sx) && std::isfinite(sy);
}

bool stageToLocal3D(const SObject& o, double sx, double sy, double& lx, double& ly)
{
    double h[9], inv[9];
    planeHomography(o, h);
    // This needs the true inverse, not one up to scale: its third result is 1 / w of the forward
    // map, so the sign tells front from behind.
    if (!invert3x3(h, inv))
        return false;
    double u = inv[0] * sx + inv[1] * sy + inv[2];
    double v = inv[3] * sx + inv[4] * sy + inv[5];
    double w = inv[6] * sx + inv[7] * sy + inv[8];
    // w > 0: the point of the plane lies in front of the camera.
    if (!(w > 0))
        return false;
    lx = u / w;
    ly = v / w;
    return std::isfinite(lx) && std::isfinite(ly);
}

bool refresh3DCache(SObject& o)
{
    SObjectTransform3D* t = o.transform3D();
    if (!t)
        return false;
    Vec4 translation, rotation;
    float scales[3];
    if (!Matrix4x4::decomposeEuler(t->matrix, translation, rotation, scales))
        return false;
    t->rotation[0] = rotation.x * kDegrees;
    t->rotation[1] = rotation.y * kDegrees;
    t->rotation[2] = rotation.z * kDegrees;
    for (int k = 0; k < 3; ++k)
        t->scale[k] = scales[k];
    t->cacheValid = true;
    return true;
}

// Rebuilds the matrix from the cached values: scale, then the x, y and z rotations, then the old
// translation, which the cache does not hold.
void recompose3D(SObject& o)
{
    SObjectTransform3D* t = o.transform3D();
    if (!t)
        return;
    Matrix4x4 m;
    Matrix4x4::scale(m, static_cast<float>(t->scale[0]), static_cast<float>(t->scale[1]),
                     static_cast<float>(t->scale[2]), 1);
    for (int axis = 0; axis < 3; ++axis)
        Matrix4x4::rotateAxis(m, axis, static_cast<float>(t->rotation[axis] / kDegrees), 0);
    for (int c = 0; c < 3; ++c)
        m.m[3][c] = t->matrix.m[3][c];
    // Saved here because set3DMatrix clears the mark.
    bool valid = t->cacheValid;
    o.set3DMatrix(m);
    // The cached values are the ones just composed.
    o.transform3D()->cacheValid = valid;
}

// ---- SObject ------------------------------------------------------------------

SObjectTransform3D& SObject::ensure3D()
{
    if (!aux().transform3D) {
        auto t = std::make_unique<SObjectTransform3D>();
        Matrix4x4::setFromMATRIX(t->matrix, matrix, 1.0f);
        writableAux().transform3D = std::move(t);
        markChanged(kChangeGeneral);
    }
    return *writableAux().transform3D;
}

void SObject::set3DMatrix(const Matrix4x4& m)
{
    SObjectTransform3D& t = ensure3D();
    t.matrix = m;
    t.cacheValid = false;
    // The 2D paths (bounds, nested drawing) see the matrix without depth.
    MATRIX flat;
    MATRIX::setIdentity(flat, true);
    MATRIX::setValues(flat, m.m[0][0], m.m[0][1], m.m[1][0], m.m[1][1], clampedTwips(m.m[3][0]),
                      clampedTwips(m.m[3][1]));
    setMatrix(flat);
    markChanged(kChangeGeneral);
}

// Leaves the 2D matrix untouched, so flattened values written by set3DMatrix stay in effect.
void SObject::drop3D()
{
    if (!aux().transform3D)
        return;
    writableAux().transform3D.reset();
    markChanged(kChangeGeneral);
}

SObjectProjection& SObject::ensureProjection()
{
    if (!aux().projection) {
        writableAux().projection = std::make_unique<SObjectProjection>();
        markChanged(kChangeGeneral);
    }
    return *writableAux().projection;
}

// With it gone, projectionFor goes on to the next ancestor that has one, or else to the defaults.
void SObject::dropProjection()
{
    if (!aux().projection)
        return;
    writableAux().projection.reset();
    markChanged(kChangeGeneral);
}

} // namespace coreplayer
