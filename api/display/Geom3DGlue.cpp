/*
 * Does the arithmetic behind script 3D matrices and carries 3D placement and projection between
 * script and the display tree. Matrices act on row vectors: translation sits in row 3, and the
 * left factor of a product applies first. Script works in pixels while a display node's matrix
 * holds twips, 20 to the pixel, so translations are scaled at that border. A node's rotation and
 * scale are edited through cached values from which its matrix is recomposed, so the cache must be
 * valid before one axis changes. Compound results are read one number per call: split fills a
 * buffer that part reads, while projected points are worked out again for each component.
 */
#include "api/display/Geom3DGlue.h"

#include "api/display/BitmapNatives.h"
#include "api/display/DisplayObjects.h"
#include "player/PlayerAvmCore.h"
#include "player/movie/Display3D.h"
#include "player/movie/ScriptPlayer.h"
#include "player/movie/DisplayList.h"
#include "player/movie/HitTest.h"
#include "player/movie/RenderPass.h"
#include "player/movie/SObject.h"

#include "vm/MethodEnv.h"
#include "vm/Toplevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace skarvel;

namespace coreplayer {

namespace {

constexpr double kPi = 3.141592653589793;

// Views the four rows as 16 consecutive floats, so index i is m[i / 4][i % 4]: index 13 is
// m[3][1], the y translation.
float* flat(Matrix4x4& m) { return &m.m[0][0]; }

Matrix4x4 identityMatrix()
{
    Matrix4x4 m;
    Matrix4x4::setIdentity(m);
    return m;
}

Matrix4x4 translation(double x, double y, double z)
{
    Matrix4x4 t;
    Matrix4x4::translate(t, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1);
    return t;
}

} // namespace

// Takes degrees and normalises the axis first, so its length has no influence on the result: (0,
// 0, 5) turns exactly as (0, 0, 1) does. 180 degrees goes on as 3.14159 radians.
void rotationMatrix(Matrix4x4& out, double degrees, double ax, double ay, double az)
{
    Vec3 axis{static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az)};
    normalize3(axis);
    Matrix4x4::rotationAboutAxis(out, static_cast<float>(degrees * kPi / 180.0), axis, 1);
}

Matrix3DClass::Matrix3DClass(VTable* cvtable) : ClassClosure(cvtable)
{
    createInstanceProc = createInstanceOf<Matrix3DObject>;
    createDefaultPrototype();
}

// Starts as the identity, so a new matrix maps each point to itself until script fills it in.
Matrix3DObject::Matrix3DObject(VTable* ivtable, ScriptObject* delegate) : ScriptObject(ivtable, delegate)
{
    Matrix4x4::setIdentity(matrix);
}

// An index outside 0 to 15 reads as 0; setElement ignores a write to one.
double Matrix3DObject::element(int32_t i) { return i >= 0 && i < 16 ? flat(matrix)[i] : 0.0; }

void Matrix3DObject::setElement(int32_t i, double value)
{
    if (i >= 0 && i < 16)
        flat(matrix)[i] = static_cast<float>(value);
}

void Matrix3DObject::copyMatrix(Matrix3DObject* from)
{
    if (from)
        matrix = from->matrix;
}

// In column-vector terms append is M := other * M and prepend M := M *
// other; for row vectors the factors swap.
void Matrix3DObject::multiplyBy(Matrix3DObject* other, bool append)
{
    if (!other)
        return;
    // Copied first so that a matrix multiplied by itself does not have this factor overwritten
    // while the product is being stored.
    Matrix4x4 o = other->matrix;
    if (append)
        Matrix4x4::multiply(matrix, matrix, o);
    else
        Matrix4x4::multiply(matrix, o, matrix);
}

void Matrix3DObject::translateBy(double x, double y, double z, bool append)
{
    // Appending moves points after the existing transform, so with a fourth column of 0, 0, 0, 1
    // the offset simply adds to row 3. Prepending must go through the product, because the
    // existing rotation and scale then act on the offset: prepending x 5 to a scale of 2 moves by
    // 10.
    if (append) {
        matrix.m[3][0] += static_cast<float>(x);
        matrix.m[3][1] += static_cast<float>(y);
        matrix.m[3][2] += static_cast<float>(z);
        return;
    }
    Matrix4x4::multiply(matrix, translation(x, y, z), matrix);
}

void Matrix3DObject::scaleBy(double x, double y, double z, bool append)
{
    Matrix4x4 s;
    Matrix4x4::scale(s, static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), 1);
    if (append)
        Matrix4x4::multiply(matrix, matrix, s);
    else
        Matrix4x4::multiply(matrix, s, matrix);
}

void Matrix3DObject::rotateBy(double degrees, double ax, double ay, double az, bool pivot, double px, double py,
                              double pz, bool append)
{
    Matrix4x4 r;
    // Content before SWF 11 turns about the axis as given, unnormalised.
    auto* flags = dynamic_cast<const PlayerCompatibilityFlags*>(core()->currentCompatibilityFlags());
    // Without compatibility flags the axis is normalised, as for newer content.
    if (!flags || (flags->playerWord & PlayerCompatibilityFlags::kNormalisedRotationAxes)) {
        rotationMatrix(r, degrees, ax, ay, az);
    } else {
        Vec3 axis{static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az)};
        Matrix4x4::rotationAboutAxis(r, static_cast<float>(degrees * kPi / 180.0), axis, 1);
    }
    // With a pivot the turn becomes: move the pivot to the origin, rotate, move back. Turning 180
    // degrees about z with pivot (10, 0, 0) takes x 12 to 2, then -2, then 8, while the pivot
    // itself stays at 10.
    if (pivot) {
        // T(pivot) R T(-pivot) for column vectors.
        Matrix4x4 around = translation(-px, -py, -pz);
        Matrix4x4::multiply(around, around, r);
        Matrix4x4::multiply(r, around, translation(px, py, pz));
    }
    if (append)
        Matrix4x4::multiply(matrix, matrix, r);
    else
        Matrix4x4::multiply(matrix, r, matrix);
}

// A matrix that is not finite, or whose inverse is not, has none.
bool Matrix3DObject::invertMatrix()
{
    auto finite = [](const Matrix4x4& m) {
        for (const auto& row : m.m)
            for (float v : row)
                if (!std::isfinite(v))
                    return false;
        return true;
    };
    // Worked on a copy, so a failed inversion leaves the object's matrix as it was.
    Matrix4x4 m = matrix;
    // The second finite test catches an inversion that reports success but whose elements
    // overflowed.
    if (!finite(m) || !Matrix4x4::invert(m) || !finite(m))
        return false;
    matrix = m;
    return true;
}

void Matrix3DObject::setIdentity() { Matrix4x4::setIdentity(matrix); }

void Matrix3DObject::transposeMatrix() { Matrix4x4::transpose(matrix); }

double Matrix3DObject::get_det() { return Matrix4x4::determinant(matrix); }

// One component of the point times the matrix, computed in single precision. With delta the point
// counts as a direction and row 3 is left out: under a translation of x 5, x 2 maps to 7 as a
// point and to 2 as a delta. Component 3 is the fourth coordinate; no component is divided by it.
double Matrix3DObject::mapComponent(double x, double y, double z, int32_t k, bool delta)
{
    if (k < 0 || k > 3)
        return 0;
    float fx = static_cast<float>(x), fy = static_cast<float>(y), fz = static_cast<float>(z);
    float v = fx * matrix.m[0][k] + fy * matrix.m[1][k] + fz * matrix.m[2][k];
    if (!delta)
        v += matrix.m[3][k];
    return v;
}

// Splits the matrix into parts_, to be read afterwards through part: 0 to 2 translation, 4 to 7
// rotation, 8 to 10 scale. Style 0 gives Euler angles, 2 a quaternion, and other styles an axis
// with its angle in slot 7. Slots a style does not use stay 0.
bool Matrix3DObject::split(int32_t style)
{
    // Cleared on each call so that a failed split, or a style with three rotation values, cannot
    // show numbers from the previous one.
    std::memset(parts_, 0, sizeof parts_);
    parts_[0] = matrix.m[3][0];
    parts_[1] = matrix.m[3][1];
    parts_[2] = matrix.m[3][2];
    Vec4 t;
    Matrix4x4 basis;
    float scales[3];
    // A singular upper 3x3: translation only, no rotation, zero scales.
    if (!Matrix4x4::decompose(matrix, t, basis, scales))
        return false;
    // Stored before the Euler branch, which passes the scales array to a second decomposition.
    for (int k = 0; k < 3; ++k)
        parts_[8 + k] = scales[k];
    if (style == 0) {
        Vec4 rotation;
        Matrix4x4::decomposeEuler(matrix, t, rotation, scales);
        parts_[4] = rotation.x;
        parts_[5] = rotation.y;
        parts_[6] = rotation.z;
        return true;
    }
    Quaternion q;
    Matrix4x4::toQuaternion(q, basis, false);
    if (style == 2) {
        parts_[4] = q.x;
        parts_[5] = q.y;
        parts_[6] = q.z;
        parts_[7] = q.w;
        return true;
    }
    Vec4 axis;
    float angle;
    quaternionToAxisAngle(q, axis, angle);
    parts_[4] = axis.x;
    parts_[5] = axis.y;
    parts_[6] = axis.z;
    parts_[7] = angle;
    return true;
}

double Matrix3DObject::part(int32_t i) { return i >= 0 && i < 12 ? parts_[i] : 0.0; }

// Builds the matrix from its parts and answers 0, or 1 for a refused quaternion, in which case the
// old matrix stays. The q values are Euler angles, an axis with its angle in qw, or a quaternion,
// depending on style.
int32_t Matrix3DObject::build(int32_t style, double tx, double ty, double tz, double qx, double qy, double qz,
                              double qw, double sx, double sy, double sz)
{
    Matrix4x4 r;
    if (style == 1) {
        // The angle arrives in radians but rotationMatrix expects degrees, hence the conversion.
        rotationMatrix(r, qw * 180.0 / kPi, qx, qy, qz);
    } else if (style == 2) {
        float x = static_cast<float>(qx), y = static_cast<float>(qy), z = static_cast<float>(qz),
              w = static_cast<float>(qw);
        float sq = x * x + y * y + z * z + w * w;
        // Accepts only a quaternion of unit length: (0, 0, 0.6, 0.8) sums to 1 and passes, (0, 0,
        // 1, 1) sums to 2 and is refused. Written as a negated range so that NaN, which fails both
        // comparisons, is refused too.
        if (!(sq >= 0.99999f && sq <= 1.00001f))
            return 1;
        Matrix4x4::fromQuaternion(r, Quaternion{x, y, z, w}, 1);
    } else {
        // x rotation first, then y, then z.
        r = identityMatrix();
        Matrix4x4::rotateAxis(r, 0, static_cast<float>(qx), 0);
        Matrix4x4::rotateAxis(r, 1, static_cast<float>(qy), 0);
        Matrix4x4::rotateAxis(r, 2, static_cast<float>(qz), 0);
    }
    // Scale first, then rotation, then translation.
    Matrix4x4 m;
    Matrix4x4::scale(m, static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(sz), 1);
    Matrix4x4::multiply(m, m, r);
    // Written after the product, since a translation already present in the left factor would be
    // rotated along with the scale.
    m.m[3][0] = static_cast<float>(tx);
    m.m[3][1] = static_cast<float>(ty);
    m.m[3][2] = static_cast<float>(tz);
    m.m[3][3] = 1;
    matrix = m;
    return 0;
}

bool Matrix3DObject::aim(double px, double py, double pz, double ax, double ay, double az, double ux, double uy,
                         double uz)
{
    // Aimed at the position with the world's up (0, -1, 0), then turned so
    // that the object's own `at` direction (not its z axis) points there.
    Matrix4x4 m = matrix;
    Vec3 target{static_cast<float>(px), static_cast<float>(py), static_cast<float>(pz)};
    if (!Matrix4x4::pointAt(m, target, Vec3{0, -1, 0}, 0))
        return false;
    // Starting from the identity leaves l a pure rotation with no translation, which is what lets
    // its transpose serve as its inverse.
    Matrix4x4 l = identityMatrix();
    Vec3 at{static_cast<float>(ax), static_cast<float>(ay), static_cast<float>(az)};
    Vec3 up{static_cast<float>(ux), static_cast<float>(uy), static_cast<float>(uz)};
    if (!Matrix4x4::pointAt(l, at, up, 0))
        return false;
    // M * L^-1 for column vectors, L^-1 = L^T: for rows L^T comes first.
    Matrix4x4::transpose(l);
    Matrix4x4::multiply(m, l, m);
    for (const auto& row : m.m)
        for (float v : row)
            if (!std::isfinite(v))
                return false;
    matrix = m;
    return true;
}

void Matrix3DObject::blend(Matrix3DObject* from, Matrix3DObject* to, double percent)
{
    if (!from || !to)
        return;
    // Both ends are read before this matrix is written, so it may itself be either of them. The
    // percent is passed on without clamping.
    Matrix4x4 m = from->matrix;
    Matrix4x4::interpolateTowards(m, to->matrix, static_cast<float>(percent));
    matrix = m;
}

// ---- DisplayObject's 3D side ----------------------------------------------------

namespace {

constexpr double kTinyScale = 1.175494351e-36;

// The record with its cached values valid (false: the matrix cannot be
// split, the caller reads rotation 0 and scale 1).
bool cached(SObject& n)
{
    SObjectTransform3D* t = n.transform3D();
    return t && (t->cacheValid || refresh3DCache(n));
}

} // namespace

// Reads one 3D property by code: 0, 1 and 22 are x, y and z; 2, 3 and 26 the scales; 23, 24 and 25
// the rotations, with 10 a second name for the z rotation. Without a node the scales read 1 and
// the rest 0. A node with no 3D record answers from the 2D getters, and its z values are the
// neutral ones.
double DisplayObjectObject::get3D(int32_t code)
{
    SObject* n = node();
    if (!n)
        return code == 2 || code == 3 || code == 26 ? 1.0 : 0.0;
    SObjectTransform3D* t = n->transform3D();
    if (!t) {
        switch (code) {
        case 0: return get_x();
        case 1: return get_y();
        case 2: return get_scaleX();
        case 3: return get_scaleY();
        case 10:
        case 25: return get_rotation();
        case 26: return 1.0;
        default: return 0.0;
        }
    }
    switch (code) {
    // Twips to pixels: a stored 2000 reads as 100.
    case 0: return t->matrix.m[3][0] / 20.0;
    case 1: return t->matrix.m[3][1] / 20.0;
    case 22: return t->matrix.m[3][2] / 20.0;
    case 10:
    case 23:
    case 24:
    case 25: {
        int axis = code == 10 ? 2 : code - 23;
        return cached(*n) ? t->rotation[axis] : 0.0;
    }
    case 2:
    case 3:
    case 26: {
        int axis = code == 26 ? 2 : code - 2;
        return cached(*n) ? t->scale[axis] : 1.0;
    }
    default: return 0.0;
    }
}

// Writes one property, using the same codes as get3D. On a flat object the codes that also exist
// in 2D go to the 2D setters and leave it flat; codes 22 to 26, and -1, give it a 3D record. Code
// -1 does nothing beyond that.
void DisplayObjectObject::set3D(int32_t code, double value)
{
    SObject* n = node();
    if (!n)
        return;
    SObjectTransform3D* t = n->transform3D();
    const bool makes3D = code == -1 || (code >= 22 && code <= 26);
    if (!t && !makes3D) {
        switch (code) {
        case 0: set_x(value); return;
        case 1: set_y(value); return;
        case 2: set_scaleX(value); return;
        case 3: set_scaleY(value); return;
        case 10: set_rotation(value); return;
        default: return;
        }
    }
    t = &n->ensure3D();
    n->flags |= SObject::kScriptTransformed;
    if (code == -1)
        return;
    if (code == 0 || code == 1 || code == 22) {
        if (std::isnan(value))
            value = 0;
        Matrix4x4 m = t->matrix;
        m.m[3][code == 22 ? 2 : code] = static_cast<float>(value * 20);
        // Moving an object changes neither its rotation nor its scale, so the validity flag is
        // carried across set3DMatrix. A cache that was stale stays stale.
        bool valid = t->cacheValid;
        n->set3DMatrix(m);
        n->transform3D()->cacheValid = valid;
        return;
    }
    // Needed before a single axis is replaced: recompose3D rebuilds from the whole record, so the
    // other rotations and scales must be current.
    if (!cached(*n)) {
        // A matrix that cannot be split starts again from no rotation and
        // unit scales.
        t->rotation[0] = t->rotation[1] = t->rotation[2] = 0;
        t->scale[0] = t->scale[1] = t->scale[2] = 1;
        t->cacheValid = true;
    }
    if (code == 10 || (code >= 23 && code <= 25)) {
        if (!std::isfinite(value))
            value = 0;
        t->rotation[code == 10 ? 2 : code - 23] = value;
    } else if (code == 2 || code == 3 || code == 26) {
        // Kept invertible: zero and tiny scales become the smallest normal.
        if (std::isnan(value))
            value = 0;
        if (std::fabs(value) < kTinyScale)
            value = kTinyScale;
        t->scale[code == 26 ? 2 : code - 2] = value;
    } else {
        return;
    }
    recompose3D(*n);
}

// With chain the walk goes on through the parents, so a flat object inside a 3D one also answers
// true; without it only the object itself is tested.
bool DisplayObjectObject::is3DObject(bool chain)
{
    for (SObject* n = node(); n; n = chain ? n->parent : nullptr)
        if (n->is3D())
            return true;
    return false;
}

double DisplayObjectObject::matrix3DPart(bool concatenated, int32_t i)
{
    SObject* n = node();
    if (!n || i < 0 || i > 15)
        return 0;
    if (concatenated) {
        double m[4][4];
        concatenatedMatrix3D(*n, m);
        return m[i / 4][i % 4];
    }
    SObjectTransform3D* t = n->transform3D();
    // With no 3D record the elements are those of the identity: the diagonal indices 0, 5, 10 and
    // 15 are exactly the multiples of 5.
    if (!t)
        return i % 5 == 0 ? 1.0 : 0.0;
    double v = t->matrix.m[i / 4][i % 4];
    // Only the translation, elements 12 to 14, is a length and needs converting from twips;
    // element 15 is not.
    return i >= 12 && i <= 14 ? v / 20.0 : v;
}

void DisplayObjectObject::take3DMatrix(Matrix3DObject* m)
{
    SObject* n = node();
    if (!n || !m)
        return;
    // Scaled in a copy so that the script's matrix keeps its pixels: a translation of 5 is stored
    // on the node as 100.
    Matrix4x4 twips = m->matrix;
    for (int c = 0; c < 3; ++c)
        twips.m[3][c] *= 20.0f;
    n->set3DMatrix(twips);
    n->flags |= SObject::kScriptTransformed;
}

void DisplayObjectObject::drop3DMatrix()
{
    if (SObject* n = node()) {
        n->drop3D();
        n->flags |= SObject::kScriptTransformed;
    }
}

bool DisplayObjectObject::hasProjection()
{
    SObject* n = node();
    return n && n->ownProjection();
}

namespace {

// The root movie's stage size in pixels, else the stage's visible size.
void stageSize(ScriptObject* object, SObject& n, double& w, double& h)
{
    auto* core = static_cast<PlayerAvmCore*>(object->core());
    const PlayerAvmSettings& settings = core->settings();
    ScriptPlayer* root = settings.host ? settings.host->findLevel(0) : nullptr;
    int32_t width = 0, height = 0;
    if (root && root->getFrameSize(&width, &height) && width > 0 && height > 0) {
        w = width;
        h = height;
        return;
    }
    stageViewportPixels(n, w, h);
}

} // namespace

// Parts 0, 1 and 2 are the field of view and the centre's x and y, all 0 without an own
// projection. Part 3 is half the view width and always has an answer, falling back to the stage
// viewport: a width of 550 gives 275.
double DisplayObjectObject::projectionPart(int32_t k)
{
    SObject* n = node();
    if (!n)
        return 0;
    const SObjectProjection* p = n->ownProjection();
    if (k == 3) {
        if (p && p->viewWidth > 0)
            return p->viewWidth / 2;
        double w, h;
        stageViewportPixels(*n, w, h);
        return w / 2;
    }
    if (!p)
        return 0;
    return k == 0 ? p->fieldOfView : k == 1 ? p->centreX : k == 2 ? p->centreY : 0;
}

void DisplayObjectObject::setProjection(double fieldOfView, double centreX, double centreY)
{
    SObject* n = node();
    if (!n)
        return;
    SObjectProjection& p = n->ensureProjection();
    // An angle outside the open range 0 to pi, or NaN, keeps the previous field of view; the
    // centre is still taken.
    if (fieldOfView > 0 && fieldOfView < kPi)
        p.fieldOfView = fieldOfView;
    p.centreX = static_cast<float>(centreX);
    p.centreY = static_cast<float>(centreY);
    n->markChanged(SObject::kChangeGeneral);
}

void DisplayObjectObject::makeProjection(bool on)
{
    SObject* n = node();
    if (!n)
        return;
    if (!on) {
        n->dropProjection();
        return;
    }
    // A projection that already exists keeps its values; only a new one is centred. On a 550 by
    // 400 stage the centre becomes (275, 200).
    if (n->ownProjection())
        return;
    double w, h;
    stageSize(this, *n, w, h);
    SObjectProjection& p = n->ensureProjection();
    p.centreX = w / 2;
    p.centreY = h / 2;
    p.viewWidth = w;
    p.viewHeight = h;
}

void DisplayObjectObject::copyProjection(DisplayObjectObject* from)
{
    SObject* n = node();
    SObject* source = from ? from->node() : nullptr;
    if (!n || !source || source == n)
        return;
    // A source without its own projection changes nothing here: the target's projection is not
    // dropped.
    if (const SObjectProjection* p = source->ownProjection()) {
        n->ensureProjection() = *p;
        n->markChanged(SObject::kChangeGeneral);
    }
}

// One coordinate of the mapped point, x for k 0 and y otherwise. NaN tells the caller that there
// is no node or that the point has no image on the stage; stageToPlanePart reports failure the
// same way.
double DisplayObjectObject::localToStagePart(double x, double y, double z, int32_t k)
{
    SObject* n = node();
    double sx, sy;
    if (!n || !localToStage3D(*n, x, y, z, sx, sy))
        return std::nan("");
    return k == 0 ? sx : sy;
}

double DisplayObjectObject::stageToPlanePart(double x, double y, int32_t k)
{
    SObject* n = node();
    double lx, ly;
    if (!n || !stageToLocal3D(*n, x, y, lx, ly))
        return std::nan("");
    return k == 0 ? lx : ly;
}

// Tests a point in stage pixels, either against the actual shapes or against an upright box round
// the projected bounds. The box can be hit where a tilted object shows nothing, since it encloses
// all four corners.
bool hitTestPoint3D(SObject& n, double x, double y, bool shapeFlag)
{
    if (shapeFlag) {
        // The shapes in the plane of each 3D object on the way down.
        static ShapeCharacterHitSource source;
        static HitTester tester(source);
        MATRIX view;
        if (n.displayList)
            view = n.displayList->viewMatrix();
        else
            MATRIX::setIdentity(view, false);
        // Clamped before rounding so that the twips fit in 32 bits: x 1e9 would be 2e10 twips and
        // is held at 2e9.
        SPOINT stage{static_cast<int32_t>(std::lround(std::clamp(x * 20, -2e9, 2e9))),
                     static_cast<int32_t>(std::lround(std::clamp(y * 20, -2e9, 2e9)))};
        SPOINT device;
        MATRIX::transformPoint(view, stage, device);
        return tester.hitTestPoint(n, device, true);
    }
    // The box of the projected corners of the subtree's local bounds.
    SRECT local;
    renderLocalTreeBounds(n, local);
    if (SRECT::isEmpty(local))
        return false;
    const double xs[2] = {local.xmin / 20.0, local.xmax / 20.0}, ys[2] = {local.ymin / 20.0, local.ymax / 20.0};
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    for (double lx : xs)
        for (double ly : ys) {
            double sx, sy;
            // One corner that cannot be projected makes the whole test a miss, because the box
            // would be incomplete.
            if (!localToStage3D(n, lx, ly, 0, sx, sy))
                return false;
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            minY = std::min(minY, sy);
            maxY = std::max(maxY, sy);
        }
    // The edges count as inside, so a box projected to zero width can still be hit exactly on its
    // line.
    return x >= minX && x <= maxX && y >= minY && y <= maxY;
}

} // namespace coreplayer

int32_t geom_runningSwfVersion(MethodEnv* env) { return coreplayer::runningSwfVersion(env->core()); }
