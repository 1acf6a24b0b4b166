#pragma once
// Which display object lies under a point: the pointer's mouse target (the
// topmost interactive object, honouring mouseEnabled and mouseChildren, masks
// and clip layers), the topmost object of any kind, all objects under a
// point, and the script's hitTestPoint / hitTestObject. Shapes are tested on
// the device-space edges their drawing produces, so a test sees what is
// drawn. All points are device units (window pixels times the list's
// anti-aliasing factor) unless a name says otherwise.
#include <cstdint>
#include <memory>
#include <vector>

#include "player/movie/ShapeEdges.h"
#include "render/raster/Geometry.h"
#include "render/raster/Matrix.h"
#include "render/raster/REdge.h"

namespace coreplayer {

class DisplayList;
class REdgeAllocator;
class SObject;

// Builds the device edges of one object's own drawing (children excluded).
// The drawing subsystem that knows a node kind plugs in here; a kind no
// source knows draws nothing and is never hit by its shape.
class HitShapeSource {
public:
    virtual ~HitShapeSource() = default;
    // False when o has no drawing of its own; on true, out holds edges from
    // allocator (released by the caller with out.release).
    virtual bool buildHitEdges(const SObject& o, const MATRIX& deviceMatrix, REdgeAllocator& allocator,
                               ShapeDrawing& out) = 0;
};

// Shape characters (DefineShape 1-4) from their definition bytes, strokes
// included, as the stage draws them.
class ShapeCharacterHitSource : public HitShapeSource {
public:
    bool buildHitEdges(const SObject& o, const MATRIX& deviceMatrix, REdgeAllocator& allocator,
                       ShapeDrawing& out) override;
    // Set the drawing source for the other kinds (script drawings, text...).
    HitShapeSource* next = nullptr;
};

// True when (x, y) lies inside the area the edges fill: per colour, edges of
// rule 0 and 1 toggle it, rule 2 edges add their direction; the point is in
// when any colour is on. An edge covers its upper end, not its lower one.
bool pointInEdges(const REdge* edges, int32_t x, int32_t y);

// The nearest edge end point to a query point within a radius.
struct NearestPointSearch {
    SPOINT point{0, 0};
    int32_t radius = 0;
    SPOINT nearest{0, 0};
    int32_t bestDistance = 0;

    void init(SPOINT p, int32_t r) { point = p; radius = r; bestDistance = r; nearest = p; }
    // dx or dy at least the best distance: ignored; else the truncated
    // single-precision length, kept when strictly smaller.
    void offer(SPOINT p);
    bool found() const { return bestDistance < radius; }
};

// The touch search: the interactive object whose shape comes nearest to the
// point when nothing lies exactly under it.
struct TouchTargetSearch {
    SPOINT point{0, 0};
    int32_t radiusX = 0, radiusY = 0, radius = 0;
    SRECT clip{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SObject* target = nullptr;
    SObject* nearObject = nullptr;
    SPOINT nearPoint{0, 0};
    int32_t bestDistance = 0;

    void clear() { bestDistance = 0; target = nullptr; nearObject = nullptr; radius = radiusX = radiusY = 0; }
    void init(SPOINT p, int32_t rx, int32_t ry, const SRECT& clipRect);
    void offer(SObject* o, const NearestPointSearch& near);
    void merge(SObject* o, const TouchTargetSearch& other);
};

// Where a button's hit area comes from when its script object names one:
// answers true when the script side decides, with area its hit-test
// state's node (null: the button is never hit). Unset, or false: the
// shown state's children are the hit area.
using ButtonHitArea = bool (*)(const SObject& button, SObject*& area);
void setButtonHitArea(ButtonHitArea f);

// The node a sprite's script object names as its hit area (hitArea), or
// null: the pointer then tests that subtree, shown or not and where it
// stands, in place of the sprite's own shapes.
using SpriteHitArea = SObject* (*)(const SObject& sprite);
void setSpriteHitArea(SpriteHitArea f);

// True while o hangs in the list's tree. A pointer remembered from before may
// name a node that is gone, so it is compared, never followed, until found.
bool objectInList(const DisplayList& list, const SObject* o);

// Candidates of findNearestEdgeEndpoint: both end points of every edge; a
// point exactly on the query point is skipped.
bool findNearestEdgeEndpoint(const REdge* edges, NearestPointSearch& search);

// Device bounds of what gives an object its hit area (focus rectangles,
// button tracking): a button's hit-test records (with allStates, every
// record's local character bounds, text under the device matrix), a
// sprite's device tree bounds (with allStates, its tree bounds under its
// own matrix), a text field's bounds. Empty off a display list and for a
// button without a hit-test record.
void getHitAreaBounds(const SObject& o, SRECT& out, bool allStates);

class HitTester {
public:
    explicit HitTester(HitShapeSource& source);
    ~HitTester();
    HitTester(const HitTester&) = delete;
    HitTester& operator=(const HitTester&) = delete;

    // The object that receives pointer events at a window point (pixels), or
    // null: outside the stage surface, or nothing interactive there. With
    // touch set, an interactive object within 40 pixels may stand in when
    // nothing is hit, or for a much larger hit object that holds it.
    SObject* findMouseTarget(DisplayList& list, SPOINT windowPoint, bool touch = false);
    // Whether the touch search's target replaces the exact hit.
    bool nearTargetWins(const SObject& hit, const TouchTargetSearch& search) const;
    // The SWF version of the player's content (the touch search's rules).
    int contentVersion = 17;
    // The topmost object of any kind whose shape holds the window point.
    SObject* findObjectUnderPoint(DisplayList& list, SPOINT windowPoint);
    // Every object whose shape holds the point, back to front.
    void objectsUnderPoint(DisplayList& list, SPOINT windowPoint, std::vector<SObject*>& out);
    // The same at a device point (the list's view matrix space).
    void objectsAtDevicePoint(DisplayList& list, SPOINT devicePoint, std::vector<SObject*>& out);

    // hitTestPoint of script: device point; with shapeFlag the shapes of the
    // subtree decide (visible or not), else its device bounds.
    bool hitTestPoint(SObject& o, SPOINT devicePoint, bool shapeFlag);
    // hitTestObject of script: the device bounds of the two subtrees overlap.
    bool hitTestObject(SObject& a, SObject& b);

    // The pointer walk tries siblings from the top and stops at the first
    // hit; off, it walks every sibling bottom up as the plain rule reads
    // (kept for the differential check).
    bool topmostFirst = true;

    // The matrix from o's local space to device space (the list's view matrix
    // below it); identity view when o hangs in no list.
    static void deviceMatrix(const SObject& o, MATRIX& out);
    // The same; a tree on no list stands under the view of stand's list.
    static void deviceMatrixUnder(const SObject& o, const SObject* stand, MATRIX& out);
    // The view matrix a tree whose top is `top` hangs under.
    static void baseView(const SObject& top, const SObject* stand, MATRIX& out);
    // Device bounds of o's subtree (empty when nothing is drawn).
    void deviceTreeBounds(const SObject& o, SRECT& out);
    // Bounds of o's subtree in the stage's twips (its list's root space).
    static void stageTreeBounds(const SObject& o, SRECT& out);

private:
    struct Walk {
        SPOINT p;
        TouchTargetSearch* touch = nullptr;
        std::vector<SObject*>* all = nullptr;
        SObject* exclude = nullptr;
        bool inMask = false; // testing a mask or clip layer: masks count
        // The device point of the walk's start, kept once a 3D object
        // has turned p into a point of its own plane.
        SPOINT device{0, 0};
        bool inPlane = false;
        // Inside a clip layer's own pass: only sprites acting as buttons
        // take the pointer, each by its whole shape.
        bool buttonsOnly = false;
    };
    // Turns w.p into the point of o's plane (twips) under the device point
    // and m into the identity; false when no point of the plane is there.
    bool enterPlane(SObject& o, Walk& w, MATRIX& m) const;
    // The pointer walk below one object.
    void findTarget(SObject& o, const MATRIX& parent, Walk& w, SObject*& result);
    void findInChildren(SObject& o, const MATRIX& m, Walk& w, SObject*& result);
    // Shape walk of a subtree: every object hit is stored in tree order.
    bool hitSubtree(SObject& o, const MATRIX& parent, Walk& w, bool includeInvisible, SObject** result);
    // The same below the checks, with o's own device matrix m.
    bool hitTree(SObject& o, const MATRIX& m, Walk& w, bool includeInvisible, SObject** result);
    // out := own then parent.
    void place(const MATRIX& own, const MATRIX& parent, MATRIX& out) const;
    // Own shape of one object; feeds the near search when one is given.
    bool hitShape(const SObject& o, const MATRIX& m, SPOINT p, NearestPointSearch* near);
    // The shapes of a button's hit-test records hold the point (m: the
    // button's device matrix); false also for a button without records.
    bool hitButtonArea(const SObject& button, const MATRIX& m, SPOINT p, NearestPointSearch* near = nullptr);
    void offerNear(SObject& target, SObject& subtree, const MATRIX& parent, Walk& w, bool includeInvisible);
    void offerFound(SObject& target, const NearestPointSearch& near, Walk& w);
    // A clip layer and its subtree hold the point.
    bool clipLayerHolds(SObject& layer, const MATRIX& parent, SPOINT p);
    // The mask of o (when o is not itself a mask) lets the point through.
    bool maskAllows(const SObject& o, SPOINT p);
    // After a clip layer: its next sibling when the layer holds the point,
    // else the first sibling beyond its clipped depths.
    static SObject* afterClipLayer(SObject* layer, bool holds);
    static void treeBounds(const SObject& o, const MATRIX& m, SRECT& out);

    HitShapeSource& source_;
    std::unique_ptr<REdgeAllocator> allocator_; // reused by every shape test
    std::vector<SObject*> scratch_; // sibling stacks of the walk, nested
};

} // namespace coreplayer
