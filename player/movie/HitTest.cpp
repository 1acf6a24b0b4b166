#include "player/movie/HitTest.h"

#include "player/movie/Display3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "player/movie/CharacterDef.h"
#include "player/movie/DisplayHost.h"
#include "player/movie/DrawCommandList.h"
#include "player/movie/DisplayList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderPass.h"
#include "player/movie/Scale9Mapping.h"
#include "player/movie/SObject.h"
#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/GraphicsCommands.h"
#include "render/raster/LineStroker.h"
#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"

namespace coreplayer {

namespace {

constexpr int32_t kTouchRadiusPixels = 40;

ButtonHitArea gButtonHitArea = nullptr;
SpriteHitArea gSpriteHitArea = nullptr;
// Device units the cheap box grows by, beyond any rounding of the bounds.
constexpr double kQuickMargin = 16.0;

bool rectHolds(const SRECT& r, SPOINT p)
{
    return !SRECT::isEmpty(r) && p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

// m := own then parent (a local point maps by own first).
void childMatrix(const MATRIX& own, const MATRIX& parent, MATRIX& out)
{
    MATRIX a = own, b = parent;
    MATRIX::concat(a, b, out);
}

// Nodes without a record of their own have the defaults: no clip depth.
// A sprite (or a loaded movie's root) of a timeline whose script set
// buttonMode behaves as a button for the pointer.
bool actsAsButton(const SObject& o)
{
    return (o.characterKind == SObject::kSprite || o.characterKind == SObject::kLoadedMovie) && o.thread &&
           (o.inputFlags & SObject::kButtonMode);
}

inline uint16_t clipDepthOf(const SObject& o)
{
    return o.hasPrivateAux() ? o.aux().clipDepth : 0;
}

// The records of a button's character, through its list's host.
bool buttonPartsOf(const SObject& b, std::vector<ButtonPart>& out)
{
    const DisplayList* l = b.displayList;
    return b.characterKind == SObject::kButton && b.character && l && l->host() &&
           l->host()->buttonParts(b.character, b.swfVersion, out);
}

// A node standing for one record of a button, for its bounds and shape;
// it owns nothing and leaves the list alone when it goes.
struct PartNode : SObject {
    PartNode(const SObject& button, const ButtonPart& p)
    {
        character = p.character;
        characterKind = p.facts.kind;
        swfVersion = p.facts.swfVersion;
        strokeFlags = p.facts.strokeFlags;
        shapeBounds = p.facts.shapeBounds;
        edgeBounds = p.facts.edgeBounds;
        depth = button.depth + p.depth;
        thread = button.thread;
        flags = SObject::kVisible;
        matrix = p.matrix;
        displayList = button.displayList;
    }
    ~PartNode() override
    {
        character = nullptr;
        thread = nullptr;
        displayList = nullptr;
    }
};

bool isTextKind(int32_t kind)
{
    return kind == SObject::kStaticText || kind == SObject::kEditText || kind == SObject::kTextLine;
}

bool isContainer(const SObject& o)
{
    switch (o.characterKind) {
    case SObject::kSprite:
    case SObject::kLoadedMovie:
    case SObject::kTimelineRoot:
    case SObject::kNoCharacter:
        return true;
    default:
        return o.firstChild != nullptr && o.characterKind != SObject::kButton;
    }
}

// Whether an edge of a clip outline, walked from a to b, crosses the row of
// p at or right of it; rows count from an edge's upper end and stop short of
// its lower end, level edges never cross.
bool crossesAtOrRight(SPOINT a, SPOINT b, SPOINT p)
{
    if (a.y == b.y)
        return false;
    if (a.y > b.y)
        std::swap(a, b);
    if (p.y < a.y || p.y >= b.y)
        return false;
    if (p.x <= a.x && p.x <= b.x)
        return true;
    const int64_t x = int64_t(b.x) - (int64_t(a.x) - b.x) * (int64_t(b.y) - p.y) / (int64_t(a.y) - b.y);
    return p.x <= x;
}

// Device units per pixel of the list a scrolled surface is drawn on.
int64_t scrollAaFactor(const RasterTarget& s)
{
    return std::max<int64_t>(1, s.displayList ? s.displayList->getAntialiasFactor() : s.aaFactor);
}

// The content of a scrolled object is drawn moved by whole pixels (the
// scroll as m takes it, truncated): points are mapped by the same move so
// that they hit what is drawn.
void applyHitScrollOffset(const SObject& o, MATRIX& m)
{
    const RasterTarget* s = o.hasPrivateAux() ? o.aux().cacheSurface : nullptr;
    if (s && s->hasScrollRect)
        applyScrollOffset(o, m, int32_t(scrollAaFactor(*s)));
}

// An object with a scrollRect shows its content moved by the rectangle's
// origin and cut to its size: a point outside that area misses the object
// and all below it; inside, m becomes the matrix the content is drawn under.
// The area is the clip's extent about the object's origin, widened to whole
// pixels and placed where the surface is, edges included; when the surface is drawn rotated or skewed the point must also
// lie inside the clip's outline by an even-odd count of its four sides.
bool scrollRectAdmits(const SObject& o, MATRIX& m, SPOINT p)
{
    const RasterTarget* s = o.hasPrivateAux() ? o.aux().cacheSurface : nullptr;
    if (!s || !s->hasScrollRect)
        return true;
    const int64_t w = int64_t(s->scrollRect.xmax) - s->scrollRect.xmin;
    const int64_t h = int64_t(s->scrollRect.ymax) - s->scrollRect.ymin;
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX)
        return false;
    const SPOINT local[4] = {{0, 0}, {int32_t(w), 0}, {int32_t(w), int32_t(h)}, {0, int32_t(h)}};
    SPOINT corner[4];
    SRECT box;
    SRECT::setEmpty(box);
    for (int i = 0; i < 4; ++i) {
        MATRIX::transformPoint(m, local[i], corner[i]);
        rectUnionPoint(box, SPOINT{corner[i].x - m.tx, corner[i].y - m.ty});
    }
    // The surface's place: its extent about the object's origin widened to
    // whole pixels, its corner snapped down to a whole pixel (factors are
    // powers of two).
    const int64_t f = scrollAaFactor(*s);
    const int64_t x0 = int64_t(box.xmin) & -f, y0 = int64_t(box.ymin) & -f;
    const int64_t x1 = (int64_t(box.xmax) + f - 1) & -f, y1 = (int64_t(box.ymax) + f - 1) & -f;
    const int64_t left = (int64_t(m.tx) + x0) & -f, top = (int64_t(m.ty) + y0) & -f;
    if (p.x < left || p.x > left + (x1 - x0) || p.y < top || p.y > top + (y1 - y0))
        return false;
    // Drawn through its cacheAsBitmapMatrix, the surface is turned by that
    // matrix and placed upright.
    const MATRIX* drawn = o.getCachedBitmap() ? o.getCacheAsBitmapMatrix() : nullptr;
    if (MATRIX::isRotatedOrSkewed(drawn ? *drawn : m)) {
        int crossings = 0;
        for (int i = 0; i < 4; ++i)
            crossings += crossesAtOrRight(corner[i], corner[(i + 1) % 4], p) ? 1 : 0;
        if ((crossings & 1) == 0)
            return false;
    }
    applyHitScrollOffset(o, m);
    return true;
}

// Whether p lies in the box that holds r under m, grown by margin: the box
// of the transformed centre and the transformed half extents.
bool quickHolds(const SRECT& r, const MATRIX& m, double margin, SPOINT p)
{
    if (SRECT::isEmpty(r))
        return false;
    double a, b, c, d;
    if (m.isFloat()) {
        a = m.fa(); b = m.fb(); c = m.fc(); d = m.fd();
    } else {
        constexpr double k = 1.0 / 65536.0;
        a = m.a * k; b = m.b * k; c = m.c * k; d = m.d * k;
    }
    const double cx = 0.5 * (static_cast<double>(r.xmin) + r.xmax), cy = 0.5 * (static_cast<double>(r.ymin) + r.ymax);
    const double hx = 0.5 * (static_cast<double>(r.xmax) - r.xmin), hy = 0.5 * (static_cast<double>(r.ymax) - r.ymin);
    const double ex = std::fabs(a) * hx + std::fabs(c) * hy + margin;
    const double ey = std::fabs(b) * hx + std::fabs(d) * hy + margin;
    return std::fabs(p.x - (a * cx + c * cy + m.tx)) <= ex && std::fabs(p.y - (b * cx + d * cy + m.ty)) <= ey;
}

} // namespace

void setButtonHitArea(ButtonHitArea f)
{
    gButtonHitArea = f;
}

void setSpriteHitArea(SpriteHitArea f)
{
    gSpriteHitArea = f;
}

bool pointInEdges(const REdge* edges, int32_t x, int32_t y)
{
    return hitTestEdges(edges, x, y);
}

void NearestPointSearch::offer(SPOINT p)
{
    const int32_t dx = std::abs(p.x - point.x);
    const int32_t dy = std::abs(p.y - point.y);
    if (dx >= bestDistance || dy >= bestDistance)
        return;
    const float d2 = static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy);
    const int32_t d = static_cast<int32_t>(std::sqrt(d2));
    if (d < bestDistance) {
        bestDistance = d;
        nearest = p;
    }
}

bool findNearestEdgeEndpoint(const REdge* edges, NearestPointSearch& search)
{
    bool found = false;
    int64_t best = static_cast<int64_t>(search.bestDistance) * search.bestDistance;
    for (const REdge* e = edges; e; e = e->next) {
        const SPOINT ends[2] = {{e->x1, e->y1}, {e->x2, e->y2}};
        for (const SPOINT& q : ends) {
            const int64_t dx = q.x - search.point.x, dy = q.y - search.point.y;
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 > 0 && d2 < best) {
                best = d2;
                found = true;
                search.offer(q);
            }
        }
    }
    return found;
}

void TouchTargetSearch::init(SPOINT p, int32_t rx, int32_t ry, const SRECT& clipRect)
{
    point = p;
    radiusX = rx;
    radiusY = ry;
    radius = rx > ry ? rx : ry;
    bestDistance = radius;
    clip = clipRect;
    target = nullptr;
    nearObject = nullptr;
}

void TouchTargetSearch::offer(SObject* o, const NearestPointSearch& near)
{
    if (bestDistance <= 0 || near.bestDistance >= bestDistance)
        return;
    if (!SRECT::isEmpty(clip) && !rectHolds(clip, near.nearest))
        return;
    nearObject = o;
    nearPoint = near.nearest;
    bestDistance = near.bestDistance;
}

void TouchTargetSearch::merge(SObject* o, const TouchTargetSearch& other)
{
    if (other.nearObject && bestDistance >= other.bestDistance) {
        nearObject = o;
        bestDistance = other.bestDistance;
        nearPoint = other.nearPoint;
        target = other.target;
    }
}

bool ShapeCharacterHitSource::buildHitEdges(const SObject& o, const MATRIX& deviceMatrix, REdgeAllocator& allocator,
                                            ShapeDrawing& out)
{
    bool any = false;
    // Hit where it is drawn: through a nine-slice grid when one applies.
    Scale9Mapping parentScale9, ownScale9;
    const Scale9Mapping* scale9 = scale9MappingFor(o, deviceMatrix, parentScale9, ownScale9);
    // A drawing made by script (the object's command list).
    if (o.hasPrivateAux() && o.aux().graphics) {
        CommandListOptions options;
        options.allocator = &allocator;
        options.matrix = deviceMatrix;
        options.scale9 = scale9;
        options.aaFactor = o.antialiasFactor();
        options.version = o.getSWFVersion();
        options.edgesOnly = true;
        drawCommandList(*o.aux().graphics, out, options);
        any = out.edges != nullptr;
    }
    // A bitmap is hit over its whole rectangle (its pixels' size, whatever
    // their alpha), where it is drawn; one without pixels is never hit.
    if (o.bitmapState || o.characterKind == SObject::kBitmap || o.characterKind == SObject::kBitmapImage) {
        RenderNodeDrawer* drawer = renderContentDrawer(o);
        SRECT r;
        SRECT::setEmpty(r);
        if (drawer)
            drawer->bounds(o, r);
        if (SRECT::isEmpty(r))
            return any;
        auto* colour = new RColor(nullptr);
        colour->shapeNext = out.colours;
        out.colours = colour;
        const SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmax, r.ymax}, {r.xmin, r.ymax}};
        SPOINT device[4];
        for (int i = 0; i < 4; ++i)
            MATRIX::transformPoint(deviceMatrix, corners[i], device[i]);
        for (int i = 0; i < 4; ++i)
            addCurveEdge(device[i], device[(i + 1) & 3], colour, 1, false, &out.edges, nullptr, &allocator);
        return true;
    }
    const CharacterDef* def = o.character;
    if (o.characterKind != SObject::kShape || !def || def->kind != kCharShape || !def->data || def->dataLength <= 0)
        return (next && next->buildHitEdges(o, deviceMatrix, allocator, out)) || any;
    // A shape whose drawing script cleared is its commands only.
    if (o.characterCleared)
        return any;
    const int code = def->tag;
    ShapeParser parser(nullptr, def->data, 0, def->dataLength, deviceMatrix);
    parser.rgba = code == 32 || code == 83;
    parser.lineStyleMode = code == 83 ? 2 : 0;
    parser.windingRule = code == 83 && (def->kindData.shape.flags & 4) != 0;
    parser.objectAAFactor = o.antialiasFactor();
    if (scale9)
        parser.setScale9(scale9);
    CurveEdgeBuilder strokeEdges(&allocator, o.getSWFVersion(), &out.edges);
    LineStroker stroker(&strokeEdges, o.antialiasFactor(), 0, 0x300);
    ShapeEdgeOptions options;
    options.allocator = &allocator;
    options.contentVersion = o.getSWFVersion();
    options.strokes = &stroker;
    if (!buildShapeEdges(parser, out, options, true, false) || parser.reader.error()) {
        out.release(allocator);
        return false;
    }
    return true;
}

void getHitAreaBounds(const SObject& o, SRECT& out, bool allStates)
{
    SRECT::setEmpty(out);
    if (!o.displayList)
        return;
    MATRIX device;
    HitTester::deviceMatrix(o, device);
    switch (o.characterKind) {
    case SObject::kButton: {
        std::vector<ButtonPart> parts;
        if (!buttonPartsOf(o, parts))
            return;
        for (const ButtonPart& p : parts) {
            if (!allStates && !(p.states & 8))
                continue;
            PartNode n(o, p);
            SRECT b;
            SRECT::setEmpty(b);
            if (allStates && !isTextKind(n.characterKind)) {
                n.getCharacterBounds(true, b);
            } else {
                MATRIX m;
                childMatrix(p.matrix, device, m);
                n.boundsUnderMatrix(m, b);
            }
            rectUnion(out, out, b);
        }
        return;
    }
    case SObject::kSprite:
    case SObject::kLoadedMovie:
        if (allStates) {
            MATRIX identity;
            MATRIX::setIdentity(identity, o.matrix.isFloat());
            o.getTreeBounds(identity, out, false, false, false);
        } else {
            o.getTransformedBounds(out, true, false);
        }
        return;
    case SObject::kEditText: {
        SRECT b;
        SRECT::setEmpty(b);
        o.getCharacterBounds(true, b);
        if (!SRECT::isEmpty(b))
            MATRIX::transformRect(device, b, out);
        return;
    }
    default:
        return;
    }
}

// ---- HitTester --------------------------------------------------------------

HitTester::HitTester(HitShapeSource& source) : source_(source), allocator_(std::make_unique<REdgeAllocator>()) {}

HitTester::~HitTester() = default;

void HitTester::deviceMatrix(const SObject& o, MATRIX& out) { deviceMatrixUnder(o, nullptr, out); }

void HitTester::baseView(const SObject& top, const SObject* stand, MATRIX& out)
{
    // A tree on no list stands where `stand`'s list puts the stage.
    if (!top.displayList && stand)
        while (stand->parent)
            stand = stand->parent;
    if (top.displayList)
        out = top.displayList->viewMatrix();
    else if (stand && stand->displayList)
        out = stand->displayList->viewMatrix();
    else
        MATRIX::setIdentity(out, false);
}

void HitTester::deviceMatrixUnder(const SObject& o, const SObject* stand, MATRIX& out)
{
    const SObject* chain[256];
    int n = 0;
    for (const SObject* a = &o; a && n < 256; a = a->parent)
        chain[n++] = a;
    baseView(*chain[n - 1], stand, out);
    for (int i = n - 1; i >= 0; --i) {
        childMatrix(chain[i]->matrix, out, out);
        applyHitScrollOffset(*chain[i], out);
    }
}

bool HitTester::hitShape(const SObject& o, const MATRIX& m, SPOINT p, NearestPointSearch* near)
{
    SRECT b;
    if (o.characterKind == SObject::kTextLine) {
        // Text lines answer with their box, never through a near search.
        o.boundsUnderMatrix(m, b);
        return !near && !SRECT::isEmpty(b) && rectHolds(b, p);
    }
    if (o.characterKind == SObject::kEditText) {
        // A text field's shape is its box, tested in its own space so that a
        // turned field is hit where it is drawn.
        if (near)
            return false;
        MATRIX inv;
        if (!MATRIX::invert(m, inv, m.isFloat()))
            return false;
        SPOINT local;
        MATRIX::transformPoint(inv, p, local);
        o.getCharacterBounds(false, b);
        return rectHolds(b, local);
    }
    const bool drawnByScript = o.hasPrivateAux() && o.aux().graphics;
    // A shape in a sliced sprite is not where its matrix alone puts it.
    const bool inGrid = o.parent && !SRECT::isEmpty(o.parent->aux().scale9Grid);
    if (topmostFirst && !near && o.characterKind == SObject::kShape && !(o.strokeFlags & 2) && !drawnByScript &&
        !inGrid && SRECT::isEmpty(o.aux().scale9Grid)) {
        // A cheap box that holds the exact bounds of a shape character; the
        // edges decide anyway. A Shape drawn by script has no character
        // bounds: its drawing's bounds below decide.
        if (!quickHolds(o.shapeBounds, m, kQuickMargin, p))
            return false;
        o.boundsUnderMatrix(m, b);
    } else {
        if (o.characterKind != SObject::kShape && SRECT::isEmpty(o.shapeBounds) && SRECT::isEmpty(o.edgeBounds) &&
            !drawnByScript)
            return false;
        o.boundsUnderMatrix(m, b);
        if (drawnByScript && !SRECT::isEmpty(o.aux().graphics->bounds)) {
            // A script drawing: its own bounds, grown by a device pixel.
            SRECT g;
            MATRIX::transformRect(m, o.aux().graphics->bounds, g);
            const int32_t f = o.antialiasFactor();
            g = SRECT{g.xmin - f, g.xmax + f, g.ymin - f, g.ymax + f};
            if (SRECT::isEmpty(b))
                b = g;
            else
                rectUnion(b, b, g);
        }
    }
    if (!SRECT::isEmpty(b)) {
        // Drawn through a nine-slice grid, parts stretch past the plain
        // bounds, within the sliced object's.
        const SObject* sliced = nullptr;
        MATRIX slicedDevice;
        if (scale9SlicedObject(o, m, sliced, slicedDevice)) {
            SRECT c, d;
            scale9ContentBounds(sliced, c);
            if (!SRECT::isEmpty(c)) {
                MATRIX::transformRect(slicedDevice, c, d);
                rectUnion(b, b, d);
            }
        }
    }
    if (SRECT::isEmpty(b))
        return false;
    const bool inBounds = rectHolds(b, p);
    bool nearBounds = false;
    if (near && !inBounds) {
        // Grown so that a small shape is reachable from the whole radius.
        const int32_t hx = (b.xmax - b.xmin) / 2, hy = (b.ymax - b.ymin) / 2;
        const int32_t gx = near->radius - hx > 0 ? near->radius - hx : 0;
        const int32_t gy = near->radius - hy > 0 ? near->radius - hy : 0;
        nearBounds = rectHolds(SRECT{b.xmin - gx, b.xmax + gx, b.ymin - gy, b.ymax + gy}, p);
    }
    if (!inBounds && !nearBounds)
        return false;
    ShapeDrawing drawing;
    if (!source_.buildHitEdges(o, m, *allocator_, drawing))
        return false;
    const bool hit = inBounds && pointInEdges(drawing.edges, p.x, p.y);
    if (near)
        findNearestEdgeEndpoint(drawing.edges, *near);
    drawing.release(*allocator_);
    return hit;
}

bool HitTester::hitButtonArea(const SObject& button, const MATRIX& m, SPOINT p, NearestPointSearch* near)
{
    std::vector<ButtonPart> parts;
    if (!buttonPartsOf(button, parts))
        return false;
    for (const ButtonPart& part : parts) {
        if (!(part.states & 8))
            continue;
        PartNode n(button, part);
        MATRIX pm;
        childMatrix(part.matrix, m, pm);
        if (hitShape(n, pm, p, near))
            return true;
    }
    return false;
}

SObject* HitTester::afterClipLayer(SObject* layer, bool holds)
{
    if (holds)
        return layer->nextSibling;
    const int32_t limit = clipDepthOf(*layer);
    SObject* s = layer->nextSibling;
    while (s && s->depth <= limit)
        s = s->nextSibling;
    return s;
}

bool HitTester::clipLayerHolds(SObject& layer, const MATRIX& parent, SPOINT p)
{
    Walk w;
    w.p = p;
    w.inMask = true;
    return hitSubtree(layer, parent, w, true, nullptr);
}

bool HitTester::maskAllows(const SObject& o, SPOINT p)
{
    const SObject* mask = o.hasPrivateAux() ? o.aux().maskPartner : nullptr;
    if (!mask || o.has(SObject::kIsMask))
        return true;
    MATRIX pm;
    if (mask->parent)
        deviceMatrix(*mask->parent, pm);
    else if (mask->displayList)
        pm = mask->displayList->viewMatrix();
    else
        MATRIX::setIdentity(pm, false);
    return clipLayerHolds(const_cast<SObject&>(*mask), pm, p);
}

namespace {

// Puts a walk's point back when a 3D object's test ends.
template <typename Walk>
struct PlanePointGuard {
    explicit PlanePointGuard(Walk& walk) : w(walk), p(walk.p), inPlane(walk.inPlane) {}
    ~PlanePointGuard()
    {
        w.p = p;
        w.inPlane = inPlane;
    }
    PlanePointGuard(const PlanePointGuard&) = delete;
    PlanePointGuard& operator=(const PlanePointGuard&) = delete;
    Walk& w;
    SPOINT p;
    bool inPlane;
};

int32_t clampedUnits(double v)
{
    return static_cast<int32_t>(std::clamp(std::nearbyint(v), -2147483647.0, 2147483647.0));
}

} // namespace

bool HitTester::enterPlane(SObject& o, Walk& w, MATRIX& m) const
{
    if (!w.inPlane)
        w.device = w.p;
    MATRIX view, inverse;
    if (o.displayList)
        view = o.displayList->viewMatrix();
    else
        MATRIX::setIdentity(view, false);
    if (!MATRIX::invert(view, inverse, true))
        return false;
    FloatPoint device{static_cast<float>(w.device.x), static_cast<float>(w.device.y)}, stage;
    MATRIX::transformPointFloat(inverse, device, stage);
    double lx, ly;
    if (!stageToLocal3D(o, stage.x / 20.0, stage.y / 20.0, lx, ly))
        return false;
    w.p = SPOINT{clampedUnits(lx * 20), clampedUnits(ly * 20)};
    w.inPlane = true;
    MATRIX::setIdentity(m, false);
    return true;
}

bool HitTester::hitSubtree(SObject& o, const MATRIX& parent, Walk& w, bool includeInvisible, SObject** result)
{
    HitNestingScope nesting;
    if (!nesting.ok())
        return false;
    if (!o.has(SObject::kVisible) && !includeInvisible)
        return false;
    if (&o == w.exclude || (o.has(SObject::kIsMask) && !w.inMask))
        return false;
    if (!maskAllows(o, w.p))
        return false;
    MATRIX m;
    place(o.matrix, parent, m);
    if (o.is3D()) {
        PlanePointGuard<Walk> guard(w);
        return enterPlane(o, w, m) && scrollRectAdmits(o, m, w.p) && hitTree(o, m, w, includeInvisible, result);
    }
    return scrollRectAdmits(o, m, w.p) && hitTree(o, m, w, includeInvisible, result);
}

bool HitTester::hitTree(SObject& o, const MATRIX& m, Walk& w, bool includeInvisible, SObject** result)
{
    // Asked only whether anything is hit: the first hit answers.
    const bool anyHit = !result && !w.all && topmostFirst;
    bool any = false;
    bool own;
    if (w.buttonsOnly) {
        // A button-like sprite answers as a whole, as a clip layer does.
        Walk whole;
        whole.p = w.p;
        whole.inMask = true;
        own = actsAsButton(o) && hitTree(o, m, whole, true, nullptr);
    } else {
        own = hitShape(o, m, w.p, nullptr);
    }
    if (own) {
        any = true;
        if (anyHit)
            return true;
        if (result)
            *result = &o;
        if (w.all)
            w.all->push_back(&o);
    }
    bool layers = false;
    for (SObject* c = o.firstChild; c;) {
        if (clipDepthOf(*c)) {
            layers = true;
            c = afterClipLayer(c, clipLayerHolds(*c, m, w.p));
            continue;
        }
        if (hitSubtree(*c, m, w, includeInvisible, result)) {
            any = true;
            if (anyHit)
                return true;
        }
        c = c->nextSibling;
    }
    if (!layers || w.inMask)
        return any;
    // Then the clip layers themselves, where only the button-like sprites
    // in them (or they themselves) are hit, over what they mask.
    Walk layer = w;
    layer.buttonsOnly = true;
    for (SObject* c = o.firstChild; c;) {
        if (!clipDepthOf(*c)) {
            c = c->nextSibling;
            continue;
        }
        if (hitSubtree(*c, m, layer, includeInvisible, result)) {
            any = true;
            if (anyHit)
                return true;
        }
        c = afterClipLayer(c, false);
    }
    return any;
}

void HitTester::place(const MATRIX& own, const MATRIX& parent, MATRIX& out) const
{
    if (topmostFirst && own.mode != 1 && own.a == MATRIX::kFixedOne && own.d == MATRIX::kFixedOne && !own.b &&
        !own.c && !own.tx && !own.ty) {
        out = parent;
        return;
    }
    childMatrix(own, parent, out);
}

void HitTester::findInChildren(SObject& o, const MATRIX& m, Walk& w, SObject*& result)
{
    if (topmostFirst && !w.touch) {
        // Upper siblings replace lower ones, so the first hit from the top
        // is the answer. Clip layers need the forward pass.
        const size_t base = scratch_.size();
        bool layered = false;
        for (SObject* c = o.firstChild; c && !layered; c = c->nextSibling) {
            layered = clipDepthOf(*c) != 0;
            scratch_.push_back(c);
        }
        if (!layered) {
            SObject* const before = result;
            for (size_t i = scratch_.size(); i > base && result == before; --i)
                findTarget(*scratch_[i - 1], m, w, result);
            scratch_.resize(base);
            return;
        }
        scratch_.resize(base);
    }
    bool layers = false;
    for (SObject* c = o.firstChild; c;) {
        if (clipDepthOf(*c)) {
            layers = true;
            c = afterClipLayer(c, clipLayerHolds(*c, m, w.p));
            continue;
        }
        findTarget(*c, m, w, result);
        c = c->nextSibling;
    }
    if (!layers)
        return;
    // A clip layer only masks in the first pass; in the second, it and the
    // sprites inside it that act as buttons take the pointer, over what it
    // masks.
    Walk inner = w;
    inner.touch = nullptr;
    inner.all = nullptr;
    inner.buttonsOnly = true;
    for (SObject* c = o.firstChild; c;) {
        if (!clipDepthOf(*c)) {
            c = c->nextSibling;
            continue;
        }
        findTarget(*c, m, inner, result);
        c = afterClipLayer(c, false);
    }
}

void HitTester::findTarget(SObject& o, const MATRIX& parent, Walk& w, SObject*& result)
{
    HitNestingScope nesting;
    if (!nesting.ok())
        return;
    // A mask shapes what is seen; it does not take the pointer itself.
    if (!o.has(SObject::kVisible) || &o == w.exclude || o.has(SObject::kIsMask))
        return;
    if (o.characterKind != SObject::kEditText && o.characterKind != SObject::kButton &&
        o.characterKind != SObject::kTextLine && !isContainer(o))
        return;
    if (!maskAllows(o, w.p))
        return;
    MATRIX m;
    place(o.matrix, parent, m);
    PlanePointGuard<Walk> guard(w);
    if (o.is3D() && !enterPlane(o, w, m))
        return;
    if (!scrollRectAdmits(o, m, w.p))
        return;
    const bool enabled = (o.inputFlags & SObject::kMouseEnabled) != 0;
    // Inside a clip layer, text and buttons are part of the layer's shape.
    if (w.buttonsOnly && !isContainer(o))
        return;

    if (o.characterKind == SObject::kTextLine && (o.inputFlags & SObject::kMouseChildren)) {
        // A text line's inline graphics come before its box.
        SObject* inner = nullptr;
        findInChildren(o, m, w, inner);
        if (inner) {
            result = inner;
            return;
        }
    }
    if (o.characterKind == SObject::kEditText || o.characterKind == SObject::kTextLine) {
        SRECT b;
        o.boundsUnderMatrix(m, b);
        if (enabled && rectHolds(b, w.p))
            result = &o;
        return;
    }
    if (o.characterKind == SObject::kButton) {
        // The shapes of a button's hit-test records give its hit area;
        // without records, its current state's children (or its own
        // drawing) do.
        if (!enabled)
            return;
        NearestPointSearch near;
        if (w.touch)
            near.init(w.p, w.touch->radius);
        if (hitButtonArea(o, m, w.p, w.touch ? &near : nullptr)) {
            result = &o;
            return;
        }
        // Near the finger: the nearest point of the hit-test records (or of
        // the hit-test state) picks the button.
        Walk inner = w;
        inner.all = nullptr;
        SObject* area = nullptr;
        if (gButtonHitArea && gButtonHitArea(o, area)) {
            // The hit-test state lies in the button's own space.
            if (area && area != &o && !area->contains(&o)) {
                inner.touch = nullptr;
                if (hitSubtree(*area, m, inner, true, nullptr))
                    result = &o;
                else if (w.touch && near.found())
                    offerFound(o, near, w);
                else if (w.touch)
                    offerNear(o, *area, m, w, true);
            }
            return;
        }
        inner.touch = nullptr;
        if (hitSubtree(o, parent, inner, true, nullptr))
            result = &o;
        else if (w.touch && near.found())
            offerFound(o, near, w);
        return;
    }
    SObject* local = nullptr;
    if (o.inputFlags & SObject::kMouseChildren)
        findInChildren(o, m, w, local);
    if (local) {
        result = local;
        return;
    }
    // A loaded movie's root never takes a click on its own drawing: the
    // sprite holding it (its Loader) does, through that sprite's subtree.
    if (!enabled || o.characterKind == SObject::kLoadedMovie)
        return;
    if (SObject* area = gSpriteHitArea ? gSpriteHitArea(o) : nullptr; area && area != &o) {
        // The hit area answers in place of the sprite's own shapes, where
        // it stands (on the stage, or in stage space when on no list),
        // shown or not.
        Walk inner = w;
        inner.all = nullptr;
        inner.touch = nullptr;
        inner.inPlane = false;
        inner.p = w.inPlane ? w.device : w.p;
        MATRIX pm;
        if (area->parent)
            deviceMatrixUnder(*area->parent, &o, pm);
        else
            baseView(*area, &o, pm);
        if (hitSubtree(*area, pm, inner, true, nullptr))
            result = &o;
        return;
    }
    // The sprite's own drawing and every shape below it make it the target.
    Walk inner = w;
    inner.all = nullptr;
    inner.touch = nullptr;
    if (hitTree(o, m, inner, false, nullptr)) {
        result = &o;
        return;
    }
    if (w.touch)
        offerNear(o, o, parent, w, false);
}

// The touch search: the nearest shape point of `subtree` (placed under
// `parent`) stands for `target`.
void HitTester::offerNear(SObject& target, SObject& subtree, const MATRIX& parent, Walk& w, bool includeInvisible)
{
    NearestPointSearch near;
    near.init(w.p, w.touch->radius);
    struct Collect {
        static void run(HitTester& t, SObject& n, const MATRIX& pm, NearestPointSearch& s, bool invisible)
        {
            HitNestingScope nesting;
            if (!nesting.ok() || (!invisible && !n.has(SObject::kVisible)))
                return;
            MATRIX nm;
            childMatrix(n.matrix, pm, nm);
            if (!scrollRectAdmits(n, nm, s.point))
                return;
            t.hitShape(n, nm, s.point, &s);
            for (SObject* c = n.firstChild; c; c = c->nextSibling)
                if (!clipDepthOf(*c))
                    run(t, *c, nm, s, invisible);
        }
    };
    Collect::run(*this, subtree, parent, near, includeInvisible);
    if (near.found())
        offerFound(target, near, w);
}

void HitTester::offerFound(SObject& target, const NearestPointSearch& near, Walk& w)
{
    TouchTargetSearch mine = *w.touch;
    mine.offer(&target, near);
    if (mine.nearObject == &target) {
        mine.target = &target;
        w.touch->merge(&target, mine);
    }
}

namespace {

// True when a sits before b in the child list of their first common
// ancestor (b drawn in front of a).
bool drawnBefore(const SObject& a, const SObject& b)
{
    // A child draws over its ancestors.
    for (const SObject* y = b.parent; y; y = y->parent)
        if (y == &a)
            return true;
    for (const SObject* x = &a; x; x = x->parent) {
        for (const SObject* y = &b; y; y = y->parent) {
            if (x->parent && x->parent == y->parent && x != y) {
                for (const SObject* c = x->parent->firstChild; c; c = c->nextSibling) {
                    if (c == x)
                        return true;
                    if (c == y)
                        return false;
                }
                return false;
            }
        }
    }
    return false;
}

} // namespace

// A finger that lands on a large object right beside a small one inside it
// means the small one: the near object wins over the exact hit when the hit
// is more than 20 times larger, holds it, and the finger came within 20
// device units (from SWF 17 on only when the near object is drawn in front).
bool HitTester::nearTargetWins(const SObject& hit, const TouchTargetSearch& search) const
{
    if (search.bestDistance >= 20)
        return false;
    SRECT hb, tb;
    hit.getTransformedBounds(hb, true, false);
    search.target->getTransformedBounds(tb, true, false);
    if (SRECT::isEmpty(hb) || SRECT::isEmpty(tb))
        return false;
    // A target of no area is infinitely smaller.
    if (!(static_cast<double>(static_cast<uint32_t>(rectArea(hb))) /
          static_cast<double>(static_cast<uint32_t>(rectArea(tb))) > 20.0))
        return false;
    if (tb.xmin < hb.xmin || tb.xmax > hb.xmax || tb.ymin < hb.ymin || tb.ymax > hb.ymax)
        return false;
    if (contentVersion >= 17 && !drawnBefore(hit, *search.target))
        return false;
    return true;
}

SObject* HitTester::findMouseTarget(DisplayList& list, SPOINT windowPoint, bool touch)
{
    const int32_t aa = list.getAntialiasFactor();
    const SPOINT p{windowPoint.x * aa, windowPoint.y * aa};
    RasterTarget& stage = list.stageSurface();
    if (stage.hasTarget && !rectHolds(stage.viewport, p))
        return nullptr;
    if (list.hitCacheValid && list.hitCacheMode == touch && list.hitCacheX == p.x && list.hitCacheY == p.y)
        return list.hitCacheObject;
    list.hitCacheObject = nullptr;
    list.hitCacheX = p.x;
    list.hitCacheY = p.y;
    list.hitCacheMode = touch;
    list.hitCacheValid = !list.changedSinceCalc;

    TouchTargetSearch search;
    search.clear();
    search.init(p, kTouchRadiusPixels * aa, kTouchRadiusPixels * aa, stage.hasTarget ? stage.viewport : SRECT{
        SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty});
    Walk w;
    w.p = p;
    w.touch = touch ? &search : nullptr;
    SObject* hit = nullptr;
    findTarget(*list.getRoot(), list.viewMatrix(), w, hit);
    if (touch && search.target && search.target != hit && (!hit || nearTargetWins(*hit, search)))
        hit = search.target;
    list.hitCacheObject = hit;
    return hit;
}

SObject* HitTester::findObjectUnderPoint(DisplayList& list, SPOINT windowPoint)
{
    const int32_t aa = list.getAntialiasFactor();
    Walk w;
    w.p = SPOINT{windowPoint.x * aa, windowPoint.y * aa};
    SObject* hit = nullptr;
    hitSubtree(*list.getRoot(), list.viewMatrix(), w, false, &hit);
    return hit;
}

void HitTester::objectsUnderPoint(DisplayList& list, SPOINT windowPoint, std::vector<SObject*>& out)
{
    const int32_t aa = list.getAntialiasFactor();
    objectsAtDevicePoint(list, SPOINT{windowPoint.x * aa, windowPoint.y * aa}, out);
}

void HitTester::objectsAtDevicePoint(DisplayList& list, SPOINT devicePoint, std::vector<SObject*>& out)
{
    Walk w;
    w.p = devicePoint;
    w.all = &out;
    hitSubtree(*list.getRoot(), list.viewMatrix(), w, false, nullptr);
}

bool HitTester::hitTestPoint(SObject& o, SPOINT devicePoint, bool shapeFlag)
{
    if (!shapeFlag) {
        SRECT b;
        deviceTreeBounds(o, b);
        return rectHolds(b, devicePoint);
    }
    MATRIX pm;
    if (o.parent)
        deviceMatrix(*o.parent, pm);
    else if (o.displayList)
        pm = o.displayList->viewMatrix();
    else
        MATRIX::setIdentity(pm, false);
    Walk w;
    w.p = devicePoint;
    return hitSubtree(o, pm, w, true, nullptr);
}

void HitTester::treeBounds(const SObject& o, const MATRIX& m, SRECT& out)
{
    // A stack of its own: a tree of any depth costs no native stack.
    struct Step {
        const SObject* node;
        MATRIX m;
    };
    std::vector<Step> todo{{&o, m}};
    while (!todo.empty()) {
        Step step = todo.back();
        todo.pop_back();
        SRECT own;
        step.node->boundsUnderMatrix(step.m, own);
        if (!SRECT::isEmpty(own))
            rectUnion(out, out, own);
        for (const SObject* c = step.node->firstChild; c; c = c->nextSibling) {
            Step next{c, {}};
            childMatrix(c->matrix, step.m, next.m);
            todo.push_back(next);
        }
    }
}

void HitTester::stageTreeBounds(const SObject& o, SRECT& out)
{
    SRECT::setEmpty(out);
    const SObject* top = &o;
    while (top->parent)
        top = top->parent;
    const SObject* stage = top->displayList ? const_cast<DisplayList*>(top->displayList)->getRoot() : nullptr;
    MATRIX m;
    MATRIX::setIdentity(m, false);
    for (const SObject* n = &o; n && n != stage; n = n->parent)
        childMatrix(m, n->matrix, m);
    treeBounds(o, m, out);
}

bool objectInList(const DisplayList& list, const SObject* o)
{
    const SObject* root = const_cast<DisplayList&>(list).getRoot();
    if (!o)
        return false;
    const SObject* n = root;
    while (n) {
        if (n == o)
            return true;
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n && n != root && !n->nextSibling)
            n = n->parent;
        if (!n || n == root)
            return false;
        n = n->nextSibling;
    }
    return false;
}

void HitTester::deviceTreeBounds(const SObject& o, SRECT& out)
{
    SRECT::setEmpty(out);
    MATRIX m;
    deviceMatrix(o, m);
    treeBounds(o, m, out);
}

bool HitTester::hitTestObject(SObject& a, SObject& b)
{
    SRECT ra, rb;
    deviceTreeBounds(a, ra);
    deviceTreeBounds(b, rb);
    if (SRECT::isEmpty(ra) || SRECT::isEmpty(rb))
        return false;
    return ra.xmin <= rb.xmax && rb.xmin <= ra.xmax && ra.ymin <= rb.ymax && rb.ymin <= ra.ymax;
}

} // namespace coreplayer
