/*
 * Decides whether an object is drawn through a nine-slice grid and maps points, rectangles,
 * lengths and fills through it. A mapping carries a point in three steps: the inner matrix into
 * the sliced object's space, one of nine region matrices into its parent's space, and the outer
 * matrix to device space. The grid may be the object's own or, for a shape, its parent's;
 * buildScale9Mapping computes the region matrices and getScale9Mapping picks between the two
 * sources. The same grid and bounds tests guard both the building and the scale9GridFits check.
 */
#include "player/movie/Scale9Mapping.h"

#include <cmath>

#include "player/movie/SObject.h"

namespace coreplayer {

// A point on the grid's left or top line counts as outside the centre, and so does one on the
// right or bottom line: with a grid of 100..300 on both axes, (100, 200) is column 0, row 1,
// region 3.
int Scale9Mapping::regionOf(int32_t x, int32_t y) const
{
    int col = x <= grid.xmin ? 0 : (x < grid.xmax ? 1 : 2);
    int row = y <= grid.ymin ? 0 : (y < grid.ymax ? 1 : 2);
    return row * 3 + col;
}

namespace {

bool shapeLike(const SObject* o) { return o->characterKind == SObject::kShape || o->characterKind == SObject::kMorphShape; }

bool isTextKind(int32_t k)
{
    return k == SObject::kStaticText || k == SObject::kEditText || k == SObject::kTextLine;
}

} // namespace

// The object's own character bounds and those of its direct children (under
// their matrices from SWF 12, untransformed before).
void scale9ContentBounds(const SObject* o, SRECT& out)
{
    SRECT::setEmpty(out);
    if (!isTextKind(o->characterKind))
        o->getCharacterBounds(true, out);
    for (const SObject* c = o->firstChild; c; c = c->nextSibling) {
        if (isTextKind(c->characterKind))
            continue;
        SRECT cb;
        SRECT::setEmpty(cb);
        c->getCharacterBounds(true, cb);
        // A child without a thread is mapped by its matrix whatever its version.
        if (c->swfVersion >= 12 || !c->thread) {
            SRECT mapped;
            MATRIX::transformRect(c->matrix, cb, mapped);
            cb = mapped;
        }
        rectUnion(out, out, cb);
    }
}

// An object's own grid takes precedence; the parent's grid counts just for shapes. Nothing is
// added to out when the sliced object has no content bounds.
void widenForScale9(const SObject& o, const MATRIX& parentMatrix, const MATRIX& objectMatrix, SRECT& out)
{
    const SObject* sliced = nullptr;
    const MATRIX* m = nullptr;
    if (!SRECT::isEmpty(o.aux().scale9Grid)) {
        sliced = &o;
        m = &objectMatrix;
    } else if (shapeLike(&o) && o.parent && !SRECT::isEmpty(o.parent->aux().scale9Grid)) {
        sliced = o.parent;
        m = &parentMatrix;
    } else {
        return;
    }
    SRECT b, d;
    scale9ContentBounds(sliced, b);
    if (SRECT::isEmpty(b))
        return;
    MATRIX::transformRect(*m, b, d);
    rectUnion(out, out, d);
}

namespace {

// The parent's object-to-device matrix from the child's: the child's own
// matrix taken back out (false when it cannot be undone).
bool parentOf(const SObject& o, const MATRIX& objectToDevice, MATRIX& out)
{
    // objectToDevice applies o.matrix first and the parent's way second, so putting the inverse of
    // o.matrix in front cancels the first step.
    MATRIX inverse;
    if (!MATRIX::invert(o.matrix, inverse, true))
        return false;
    MATRIX device = objectToDevice;
    MATRIX::concat(inverse, device, out);
    return true;
}

} // namespace

bool scale9SlicedObject(const SObject& o, const MATRIX& objectToDevice, const SObject*& sliced,
                        MATRIX& slicedToDevice)
{
    if (!SRECT::isEmpty(o.aux().scale9Grid)) {
        sliced = &o;
        slicedToDevice = objectToDevice;
        return true;
    }
    if (!shapeLike(&o) || !o.parent || SRECT::isEmpty(o.parent->aux().scale9Grid))
        return false;
    sliced = o.parent;
    return parentOf(o, objectToDevice, slicedToDevice);
}

const Scale9Mapping* scale9MappingFor(const SObject& o, const MATRIX& objectToDevice, Scale9Mapping& parentStorage,
                                      Scale9Mapping& out)
{
    const SObject* sliced = nullptr;
    MATRIX slicedDevice, outer;
    if (!scale9SlicedObject(o, objectToDevice, sliced, slicedDevice) || !parentOf(*sliced, slicedDevice, outer))
        return nullptr;
    if (sliced == &o)
        return getScale9Mapping(&o, outer, out, nullptr);
    const Scale9Mapping* parent = getScale9Mapping(sliced, outer, parentStorage, nullptr);
    if (!parent)
        return nullptr;
    // Here o has no grid of its own, so out becomes a copy of the parent's mapping with o's matrix
    // added to its inner step.
    return getScale9Mapping(&o, slicedDevice, out, parent);
}

namespace {

bool positiveAxisAligned(const MATRIX& m)
{
    if (m.isFloat()) {
        const float eps = 1.0f / 4096;
        return std::fabs(m.fb()) <= eps && std::fabs(m.fc()) <= eps && m.fa() > 0 && m.fd() > 0;
    }
    // Sixteen units of 16.16 fixed point are 1/4096, the same tolerance as in the float case.
    return absU32(m.b) <= 16 && absU32(m.c) <= 16 && m.a > 0 && m.d > 0;
}

// Scaled positions of one axis: the margins keep their size unless the
// scaled extent is too small for them, then they shrink in proportion.
void axisPositions(int32_t p0, int32_t p3, int32_t lo, int32_t hi, int32_t out[4])
{
    int32_t p1 = p0 + lo, p2 = p3 - hi;
    // From 0 to 100 with margins 80 and 120, p1 = 80 and p2 = -20 cross; the ratio 100/200 halves
    // the margins and both lines land on 40.
    if (p2 < p1 + 1) {
        int32_t ratio = fixedDivide(p3 - p0, lo + hi);
        p1 = p0 + fixedMultiply(lo, ratio);
        p2 = p3 - fixedMultiply(hi, ratio);
    }
    out[0] = p0;
    out[1] = p1;
    out[2] = p2;
    out[3] = p3;
}

} // namespace

namespace {

// The grid's margins inside the content bounds b; false when the grid is
// empty, the content is, or the grid does not lie strictly inside it.
bool gridMargins(const SObject* object, const SRECT& grid, SRECT& b, int32_t& left, int32_t& right, int32_t& top,
                 int32_t& bottom)
{
    if (SRECT::isEmpty(grid) || grid.xmax < grid.xmin + 1 || grid.ymax < grid.ymin + 1)
        return false;
    scale9ContentBounds(object, b);
    if (SRECT::isEmpty(b))
        return false;
    left = grid.xmin - b.xmin;
    right = b.xmax - grid.xmax;
    top = grid.ymin - b.ymin;
    bottom = b.ymax - grid.ymax;
    // A margin of 0 fails too, so the sum of margins that axisPositions divides by is positive.
    return left > 0 && right > 0 && top > 0 && bottom > 0;
}

} // namespace

bool scale9GridFits(const SObject* object, const SRECT& grid)
{
    SRECT b;
    int32_t left, right, top, bottom;
    return gridMargins(object, grid, b, left, right, top, bottom);
}

bool buildScale9Mapping(Scale9Mapping& mapping, const SObject* object, const SRECT& grid)
{
    mapping.grid = grid;
    if (SRECT::isEmpty(grid) || grid.xmax < grid.xmin + 1 || grid.ymax < grid.ymin + 1)
        return false;
    MATRIX m = object->matrix;
    if (!positiveAxisAligned(m))
        return false;
    SRECT b;
    int32_t left, right, top, bottom;
    if (!gridMargins(object, grid, b, left, right, top, bottom))
        return false;
    MATRIX scale = m;
    // Translation is left out here so that the positions are pure scaled extents. For content
    // 0..1000, grid 200..800 and scale 2, the x positions are 0, 200, 1800 and 2000: the margins
    // stay 200 wide and the middle 600 stretches to 1600.
    scale.tx = scale.ty = 0;
    SPOINT lo, hi;
    MATRIX::transformPoint(scale, SPOINT{b.xmin, b.ymin}, lo);
    MATRIX::transformPoint(scale, SPOINT{b.xmax, b.ymax}, hi);
    int32_t xs[4], ys[4];
    axisPositions(lo.x, hi.x, left, right, xs);
    axisPositions(lo.y, hi.y, top, bottom, ys);
    // The object's translation rides on the region matrices, so the outer
    // matrix is its parent's way to device space.
    for (int i = 0; i < 4; ++i) {
        xs[i] = wrapAdd(xs[i], m.tx);
        ys[i] = wrapAdd(ys[i], m.ty);
    }
    const int32_t sx[4] = {b.xmin, grid.xmin, grid.xmax, b.xmax};
    const int32_t sy[4] = {b.ymin, grid.ymin, grid.ymax, b.ymax};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            SRECT src{sx[col], sx[col + 1], sy[row], sy[row + 1]};
            SRECT dst{xs[col], xs[col + 1], ys[row], ys[row + 1]};
            MATRIX::mapRectToRect(src, dst, mapping.regionMatrices[row * 3 + col], true);
        }
    }
    return true;
}

Scale9Mapping* getScale9Mapping(const SObject* object, const MATRIX& transformMatrix, Scale9Mapping& out,
                                const Scale9Mapping* parentMapping)
{
    const Scale9Mapping* applicable = parentMapping && shapeLike(object) ? parentMapping : nullptr;
    const SRECT& grid = object->aux().scale9Grid;
    if (SRECT::isEmpty(grid)) {
        if (!applicable)
            return nullptr;
        out = *applicable;
        MATRIX first = object->matrix;
        // The shape's matrix goes in front of the inner step, bringing its points into the space
        // the grid is given in.
        MATRIX::concat(first, out.innerMatrix, out.innerMatrix);
        return &out;
    }
    SRECT::setEmpty(out.grid);
    for (MATRIX& m : out.regionMatrices)
        MATRIX::setIdentity(m, false);
    out.outerMatrix = transformMatrix;
    MATRIX::setIdentity(out.innerMatrix, false);
    if (buildScale9Mapping(out, object, grid))
        return &out;
    // The grid could not be used: the result is then the caller's parent mapping itself (or null),
    // not out, so it lives as long as that mapping does.
    return const_cast<Scale9Mapping*>(applicable);
}

// The region is chosen after the inner matrix, since the grid is in the sliced object's space. p
// is read before out is written, so both may be the same point, as in scale9MapRect.
void scale9MapPoint(const Scale9Mapping& m, const SPOINT& p, SPOINT& out)
{
    SPOINT q;
    MATRIX::transformPoint(m.innerMatrix, p, q);
    MATRIX::transformPoint(m.regionMatrices[m.regionOf(q.x, q.y)], q, q);
    MATRIX::transformPoint(m.outerMatrix, q, out);
}

void scale9MapPointFloat(const Scale9Mapping& m, const FloatPoint& p, FloatPoint& out)
{
    FloatPoint q;
    MATRIX::transformPointFloat(m.innerMatrix, p, q);
    // Rounding first allows the integer grid test: an x of 100.4 counts as 100 and falls left of a
    // grid starting at 100.
    int region = m.regionOf(roundToInt32(q.x), roundToInt32(q.y));
    MATRIX::transformPointFloat(m.regionMatrices[region], q, q);
    MATRIX::transformPointFloat(m.outerMatrix, q, out);
}

void scale9MapRect(const Scale9Mapping& m, const SRECT& r, SRECT& out)
{
    if (SRECT::isEmpty(r)) {
        SRECT::setEmpty(out);
        return;
    }
    SRECT acc;
    SRECT::setEmpty(acc);
    for (int i = 0; i < 4; ++i) {
        SPOINT c;
        SRECT::getPoint(c, r, i);
        scale9MapPoint(m, c, c);
        rectUnionPoint(acc, c);
    }
    out = acc;
}

void scale9MapFillCorners(const Scale9Mapping& m, const SRECT& r, SPOINT& p0, SPOINT& p1, SPOINT& p2)
{
    scale9MapPoint(m, SPOINT{r.xmin, r.ymin}, p0);
    scale9MapPoint(m, SPOINT{r.xmax, r.ymin}, p1);
    scale9MapPoint(m, SPOINT{r.xmin, r.ymax}, p2);
}

bool scale9FillMatrix(const Scale9Mapping& m, const MATRIX& plain, const SRECT& bounds, MATRIX& out)
{
    if (SRECT::isEmpty(bounds) || bounds.xmax <= bounds.xmin || bounds.ymax <= bounds.ymin)
        return false;
    SRECT from, to;
    MATRIX::transformRect(plain, bounds, from);
    scale9MapRect(m, bounds, to);
    // Both rectangles need a real width and height, because the stretch is their ratio: a fill
    // that is 100 wide under plain and 250 wide under the mapping is stretched by 2.5.
    if (SRECT::isEmpty(from) || SRECT::isEmpty(to) || from.xmax <= from.xmin || from.ymax <= from.ymin ||
        to.xmax <= to.xmin || to.ymax <= to.ymin)
        return false;
    MATRIX stretch, object = plain;
    MATRIX::mapRectToRect(from, to, stretch, true);
    MATRIX::concat(object, stretch, out);
    return true;
}

int32_t scale9MapLength(const Scale9Mapping& m, int32_t length)
{
    // The region matrices are left out, so a length comes out the same in any slice.
    MATRIX inner = m.innerMatrix, outer = m.outerMatrix, both;
    MATRIX::concat(inner, outer, both);
    return MATRIX::transformDistance(both, length);
}

} // namespace coreplayer
