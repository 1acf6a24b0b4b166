/*
 * Turns a drawn path into GPU triangles. The builder cuts the pen's moves into edges, each stored
 * once in the shape and named by index from the fill regions and stroke paths that use it. end()
 * sweeps each region into trapezoids, unless the band sweep is on, which works from the edges
 * later. prepare() then flattens the edges for a tolerance and fills the regions' indices, and
 * buildStroke() adds stroke indices over the same vertex arrays, so it has to follow prepare().
 * Square caps and mitre tips depend on the matrix and go to the caller's buffers through
 * extraStrokeGeometry().
 */
#include "render/gpu/GPUShape.h"

#include <algorithm>
#include <cmath>

#include "render/gpu/EdgeTessellator.h"
#include "render/raster/RColor.h"
#include "render/raster/REdge.h"

namespace coreplayer {

// ---------------------------------------------------------------------------
// The builder.

void GPUShapeBuilder::begin(int fillCount, int lineCount)
{
    penX_ = penY_ = 0;
    fill0_ = fill1_ = line_ = 0;
    fill0Region_ = fill1Region_ = nullptr;
    noPending_ = true;
    nextFlags_ = kEdgeFirst;
    shape_ = std::make_unique<GPUShape>();
    // Styles count from 1, so slot 0 stays unused. A value of -1 means that no edge has asked for
    // that style's region yet; regionFor makes it on first use.
    shape_->regionOfStyle_.assign(size_t(std::max(fillCount, 0)) + 1, -1);
    shape_->strokes_.resize(size_t(std::max(lineCount, 0)) + 1);
    shape_->fillCount_ = std::max(fillCount, 0);
    shape_->lineCount_ = std::max(lineCount, 0);
    shape_->bandSweep_ = bandSweep_;
    shape_->hideUnderOpaque_ = hideUnderOpaque_;
}

std::unique_ptr<GPUShape> GPUShapeBuilder::end()
{
    if (!shape_)
        return nullptr;
    // The last edge is still pending here. It has to reach the regions before they are swept,
    // because a sweep consumes the region's edge list.
    flushBreak();
    // sweep also returns false for a region without edges, so overLimit_ tells a refusal from an
    // empty region. One refused region sets the floor to 0, and prepare then fails for the whole
    // shape. In band mode nothing is swept here and the regions keep their edges for
    // bandTriangles.
    for (auto& r : shape_->regions_)
        if (!shape_->bandSweep_ && !r->sweep(workLimit_) && workLimit_ && r->overLimit_)
            shape_->toleranceFloor_ = 0; // refused: draws nothing
    // -1 marks a shape without vertices: prepare cannot take its shortcut and buildStroke refuses.
    shape_->currentTolerance_ = -1;
    shape_->trim();
    fill0Region_ = fill1Region_ = nullptr;
    return std::move(shape_);
}

// The fill rule counts only when the region is made; a later call for the same style with another
// rule gets the region as it is. Regions are held by pointer, so the ones the builder remembers
// stay valid while regions_ grows. An index past the count given to begin extends the table.
GPUFillRegion* GPUShapeBuilder::regionFor(int index, bool evenOdd, GPUFillRegion* current)
{
    if (index <= 0)
        return nullptr;
    if (current && current->fillStyle() == index)
        return current;
    if (size_t(index) >= shape_->regionOfStyle_.size())
        shape_->regionOfStyle_.resize(size_t(index) + 1, -1);
    int32_t& slot = shape_->regionOfStyle_[size_t(index)];
    if (slot < 0) {
        slot = int32_t(shape_->regions_.size());
        shape_->regions_.push_back(std::make_unique<GPUFillRegion>(shape_.get(), index, evenOdd));
    }
    return shape_->regions_[size_t(slot)].get();
}

// In single fill mode every style other than 0 becomes style 1, so edges between two different
// fills end up with the same region on both sides and addEdge leaves them out of the fill.
void GPUShapeBuilder::single(int& index, bool& evenOdd) const
{
    if (!singleFill_ || index == 0)
        return;
    index = 1;
    if (ruleOverride_)
        evenOdd = overrideEvenOdd_;
}

void GPUShapeBuilder::setFill0(int index, bool evenOdd)
{
    single(index, evenOdd);
    // The pending edge belongs to the old styles and addEdge reads the current ones, so it must be
    // stored before they change.
    flushBreak();
    // The subpath now starts at the pen, so whether a stroke is closed is judged from the last
    // style change and not only from the last moveTo.
    subpathX_ = penX_, subpathY_ = penY_;
    fill0_ = index;
    fill0Region_ = regionFor(index, evenOdd, fill0Region_);
}

void GPUShapeBuilder::setFill1(int index, bool evenOdd)
{
    single(index, evenOdd);
    flushBreak();
    subpathX_ = penX_, subpathY_ = penY_;
    fill1_ = index;
    fill1Region_ = regionFor(index, evenOdd, fill1Region_);
}

void GPUShapeBuilder::setLineStyle(int index)
{
    if (singleFill_ && index != 0)
        return;
    flushBreak();
    subpathX_ = penX_, subpathY_ = penY_;
    line_ = index > 0 ? index : 0;
    if (size_t(line_) >= shape_->strokes_.size())
        shape_->strokes_.resize(size_t(line_) + 1);
}

void GPUShapeBuilder::moveTo(int32_t x, int32_t y)
{
    flushBreak();
    penX_ = subpathX_ = x;
    penY_ = subpathY_ = y;
    nextFlags_ = kEdgeFirst;
    noPending_ = true;
}

// An edge is held back until the next command, because only then is it known whether a join
// follows it or the subpath ends there and it needs the last flag. A line of no length is dropped,
// so it leaves no join or cap.
void GPUShapeBuilder::lineTo(int32_t x, int32_t y)
{
    if (x == penX_ && y == penY_)
        return;
    const bool pending = !noPending_;
    // flushPending sets noPending_, so the earlier state is read first. It leaves the pen and the
    // previous point alone, which addJoin still needs from the edge just finished; they may move
    // only after the join is recorded.
    flushPending();
    if (!pending)
        firstNextX_ = x, firstNextY_ = y;
    else
        addJoin(x, y);
    previousX_ = penX_, previousY_ = penY_;
    penX_ = x, penY_ = y;
    pendingIsLine_ = true;
    noPending_ = false;
}

void GPUShapeBuilder::curveTo(int32_t cx, int32_t cy, int32_t x, int32_t y)
{
    // A control point on either end makes the curve a straight line and would leave it without a
    // tangent there, so it is stored as a line.
    if ((cx == penX_ && cy == penY_) || (cx == x && cy == y)) {
        lineTo(x, y);
        return;
    }
    const bool pending = !noPending_;
    flushPending();
    if (!pending)
        firstNextX_ = cx, firstNextY_ = cy;
    else
        addJoin(cx, cy);
    curveStartX_ = penX_, curveStartY_ = penY_;
    // The point before the pen is the control point, not the curve's start: the direction from it
    // to the pen is the tangent at the curve's end, which the next join needs.
    previousX_ = cx, previousY_ = cy;
    penX_ = x, penY_ = y;
    pendingIsLine_ = false;
    noPending_ = false;
}

// A join is six numbers: the point before the corner, the corner and the point after it.
// joinGeometry and extraStrokeGeometry walk the list in steps of six, so records must be added
// whole.
void GPUShapeBuilder::addJoin(int32_t nextX, int32_t nextY)
{
    if (line_ <= 0)
        return;
    std::vector<int32_t>& joins = shape_->strokes_[size_t(line_)].joins;
    if (joins.empty())
        joins.reserve(72);
    joins.insert(joins.end(), {previousX_, previousY_, penX_, penY_, nextX, nextY});
}

void GPUShapeBuilder::flushPending()
{
    if (noPending_)
        return;
    GPUEdge e;
    if (pendingIsLine_) {
        // A line keeps its start as control point, so code that reads cx and cy of a straight edge
        // finds a point on it.
        e.x0 = e.cx = previousX_, e.y0 = e.cy = previousY_;
        e.flags = nextFlags_ | kEdgeStraight;
    } else {
        e.x0 = curveStartX_, e.y0 = curveStartY_;
        e.cx = previousX_, e.cy = previousY_;
        e.flags = nextFlags_;
    }
    e.x1 = penX_, e.y1 = penY_;
    addEdge(e);
    // Only the first edge after a break carries kEdgeFirst.
    nextFlags_ = 0;
    noPending_ = true;
}

// Ends the run of edges at the pen. The flags are settled before flushPending, which copies them
// into the last edge; the first flag is then set again for the run to come.
void GPUShapeBuilder::flushBreak()
{
    if (noPending_)
        return;
    if (line_ > 0) {
        if (penX_ == subpathX_ && penY_ == subpathY_) {
            // A closed subpath has no caps.
            nextFlags_ = 0;
            std::vector<GPUEdge>& edges = shape_->edges_;
            GPUStrokePath& stroke = shape_->strokes_[size_t(line_)];
            for (auto it = stroke.edges.rbegin(); it != stroke.edges.rend(); ++it)
                if (edges[*it].flags & kEdgeFirst) {
                    edges[*it].flags &= uint16_t(~kEdgeFirst);
                    break;
                }
            // The closing corner gets its join here. For the lines (0,0), (10,0), (10,10), (0,10)
            // and back to (0,0), lineTo recorded three joins, and this adds the fourth: (0,10),
            // (0,0), (10,0).
            addJoin(firstNextX_, firstNextY_);
        } else {
            nextFlags_ |= kEdgeLast;
        }
    }
    flushPending();
    nextFlags_ = kEdgeFirst;
    noPending_ = true;
}

// Stores an edge as pieces monotone in x and y, which the sweep relies on to have one y for an x.
// Every piece runs through the same steps again, so one cut in x may be cut in y next.
void GPUShapeBuilder::addEdge(GPUEdge e)
{
    orientEdge(e);
    if (!e.straight() && isStraightEdge(e))
        e.flags |= kEdgeStraight;
    // Splits end within the coordinate range (each piece is smaller); the
    // depth only guards against a fault.
    if (!e.straight() && addDepth_ < 8) {
        GPUEdge second;
        int split = 0;
        if (!isXMonotone(e))
            split = splitAtXExtremum(e, second, wide_);
        else if (!isYMonotone(e))
            split = splitAtYExtremum(e, second, wide_);
        if (split) {
            ++addDepth_;
            const bool reversed = e.flags & kEdgeReversed;
            GPUEdge first = e;
            // The pieces are stored in path order. A reversed edge runs along the path from its x1
            // end to its x0 end, so its second piece comes first.
            addEdge(reversed ? second : first);
            addEdge(reversed ? first : second);
            --addDepth_;
            return;
        }
    }
    if (e.x0 == e.x1 && e.y0 == e.y1)
        return;
    const uint32_t index = uint32_t(shape_->edges_.size());
    // With the same region on both sides, or none on either, the edge bounds no fill and is kept
    // out of the sweep. It may still be stroked.
    if (fill0Region_ != fill1Region_) {
        if (fill0Region_)
            fill0Region_->edges_.push_back(index);
        if (fill1Region_)
            fill1Region_->edges_.push_back(index);
    }
    if (line_ > 0) {
        e.flags |= kEdgeStroke;
        shape_->strokes_[size_t(line_)].edges.push_back(index);
    }
    // The index was taken from the size before this push, so nothing may add to edges_ between the
    // two.
    shape_->edges_.push_back(e);
}

// ---------------------------------------------------------------------------
// The fill sweep.

namespace {

// x is a float because crossings fall between whole units, while y is truncated. dx and dy give
// the edge's direction at the point and order events that share it. other is the second edge of a
// crossing and -1 otherwise.
struct SweepEvent {
    float x;
    int32_t y, dx, dy, kind; // kind: 1 end, 2 crossing, 3 start
    int32_t edge, other;
};

// The numbers are an order: at one point ends are handled first, then crossings, then starts, so
// an edge that ends has left the active list before the one continuing it is placed.
constexpr int kEnd = 1, kCrossing = 2, kStart = 3;

// The second difference of y: above 0 the curve bends towards greater y. It separates two edges
// that leave a point with the same tangent.
int64_t curvature(const GPUEdge& e)
{
    return e.straight() ? 0 : int64_t(e.y0) + e.y1 - 2 * int64_t(e.cy);
}

// Whether a comes before b, x apart (a start's place among active edges).
bool beforeAt(int32_t ay, int32_t adx, int32_t ady, int32_t akind, const GPUEdge& ae, int32_t by, int32_t bdx, int32_t bdy,
              int32_t bkind, const GPUEdge& be)
{
    if (ay != by)
        return ay < by;
    if (akind != bkind)
        return akind < bkind;
    // Directions are turned to point right, so an end's backward vector compares like a start's
    // forward one. A zero vector counts as straight down.
    auto normal = [](int32_t& dx, int32_t& dy) {
        if (dx < 0)
            dx = -dx, dy = -dy;
        if (dx == 0 && dy == 0)
            dy = 1;
    };
    normal(adx, ady);
    normal(bdx, bdy);
    // Compares the slopes dy/dx by cross multiplication, which also works for vertical edges and
    // keeps its precision in 64 bits. For directions (10,5) and (10,20) it compares 5 * 10 = 50
    // with 20 * 10 = 200, so the first comes before.
    const int64_t pa = int64_t(ady) * bdx, pb = int64_t(bdy) * adx;
    if (pa != pb)
        return pa < pb;
    if (pa == 0 && ady != bdy)
        return ady < bdy;
    return curvature(ae) < curvature(be);
}

struct EventOrder {
    const std::vector<GPUEdge>* edges;
    bool before(const SweepEvent& a, const SweepEvent& b) const
    {
        if (a.x != b.x)
            return a.x < b.x;
        return beforeAt(a.y, a.dx, a.dy, a.kind, (*edges)[size_t(a.edge)], b.y, b.dx, b.dy, b.kind, (*edges)[size_t(b.edge)]);
    }
    // The heap keeps the earliest event on top.
    bool operator()(const SweepEvent& a, const SweepEvent& b) const { return before(b, a); }
};

// An edge the sweep line now cuts. yPrev and yCur are its heights at the left and right side of
// the current slab, with the F fields as their unrounded forms, and yMid is its height in the
// middle, by which the list is ordered. dx and dy are its direction at the right side, against
// which starting edges are placed.
struct SweepActiveEdge {
    int32_t yPrev, yCur;
    float yMid, yPrevF, yCurF;
    int32_t dx, dy;
    int32_t startKind;
    int32_t edge;
};

// The same two edges are tested again whenever they become neighbours, so one crossing can be
// queued several times, with the pair in either order. Handled twice, it would swap the edges
// back.
bool sameCrossing(const SweepEvent& a, const SweepEvent& b)
{
    return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy && a.kind == b.kind &&
           ((a.edge == b.edge && a.other == b.other) || (a.edge == b.other && a.other == b.edge));
}

} // namespace

// A cache of 16 slots over intersectEdges. The hash uses the sum of the indices, so either order
// finds the same slot: edges 3 and 5 give 72, slot 8. Edges 1 and 7 land there too and replace
// them. The reference returned holds only until another pair takes its slot.
const GPUFillRegion::Intersections& GPUFillRegion::intersections(int32_t a, int32_t b)
{
    uint32_t h = (uint32_t(a) + uint32_t(b)) * 9;
    h = ((h ^ (h >> 11)) * 32769) & 15;
    Intersections& slot = cache_[h];
    if ((slot.a == a && slot.b == b) || (slot.a == b && slot.b == a))
        return slot;
    slot.a = a;
    slot.b = b;
    const std::vector<GPUEdge>& edges = shape_->edges_;
    // The lower index goes first, so a pair gives the same points whichever way it was asked.
    slot.count = a < b ? intersectEdges(edges[size_t(a)], edges[size_t(b)], slot.points)
                       : intersectEdges(edges[size_t(b)], edges[size_t(a)], slot.points);
    return slot;
}

// Sweeps a line over the region's edges from left to right. Between two event positions the active
// edges keep their order, so each filled span between two of them is a trapezoid. Returns false
// for a region without edges and when the work limit is passed. In either outcome no edges are
// left afterwards, so a region can be swept once.
bool GPUFillRegion::sweep(uint64_t workLimit)
{
    trapezoids_.clear();
    overLimit_ = false;
    uint64_t work = 0;
    if (edges_.empty())
        return false;
    const std::vector<GPUEdge>& edges = shape_->edges_;
    EventOrder order{&edges};
    std::vector<SweepEvent> heap;
    heap.reserve(edges_.size() * 8);
    auto push = [&](const SweepEvent& e) {
        heap.push_back(e);
        std::push_heap(heap.begin(), heap.end(), order);
    };
    // Each edge brings a start at x0 and an end at x1. Crossings are queued later, when two edges
    // become neighbours.
    for (uint32_t index : edges_) {
        const GPUEdge& e = edges[index];
        SweepEvent s{float(e.x0), e.y0, 0, 0, kStart, int32_t(index), -1};
        if (e.straight())
            s.dx = e.x1 - e.x0, s.dy = e.y1 - e.y0;
        else
            firstStep(e, s.dx, s.dy);
        push(s);
        SweepEvent f{float(e.x1), e.y1, 0, 0, kEnd, int32_t(index), -1};
        if (e.straight())
            f.dx = e.x0 - e.x1, f.dy = e.y0 - e.y1;
        else
            f.dx = e.x1 - e.cx, f.dy = e.y1 - e.cy;
        push(f);
    }
    std::vector<SweepActiveEdge> active;
    active.reserve(256);
    // The crossing of two neighbours' edges after x, as an event.
    auto test = [&](size_t i, size_t k, float x) {
        const Intersections& found = intersections(active[i].edge, active[k].edge);
        // Only the first listed crossing beyond x is queued. A further one of the same pair is
        // found when this one is handled and the pair is tested again. Crossings at or before x
        // are passed over, since the sweep does not go back.
        for (int p = 0; p < found.count; ++p)
            if (found.points[2 * p] > x) {
                push(SweepEvent{found.points[2 * p], int32_t(found.points[2 * p + 1]), 0, -1, kCrossing, active[i].edge, active[k].edge});
                return;
            }
    };
    // The crossing point's own y (the event keeps it truncated).
    auto intersectionY = [&](const SweepEvent& c) {
        const Intersections& found = intersections(c.edge, c.other);
        for (int p = 0; p < found.count; ++p)
            if (found.points[2 * p] == c.x)
                return found.points[2 * p + 1];
        return float(c.y);
    };
    auto find = [&](int32_t edge) -> size_t {
        for (size_t i = 0; i < active.size(); ++i)
            if (active[i].edge == edge)
                return i;
        return active.size();
    };
    // Starting at the first event's own x means that the first event closes no slab, as nothing is
    // active yet.
    float previousX = heap.front().x;
    size_t previousFirst = 0, previousCount = 0;
    // A slab ends at every new event x, whole or not: where it ended only
    // at whole twips, a crossing inside the slab left its trapezoid with
    // crossed sides (two triangles over the same point).
    float crossingY = 0;
    while (!heap.empty()) {
        // Handling one event: close the slab if x moved, then change the active list. The slab has
        // to come first, because it describes the order to the left of the event.
        std::pop_heap(heap.begin(), heap.end(), order);
        const SweepEvent e = heap.back();
        heap.pop_back();
        if (e.kind == kCrossing)
            while (!heap.empty() && sameCrossing(heap.front(), e)) {
                std::pop_heap(heap.begin(), heap.end(), order);
                heap.pop_back();
            }
        // A slab boundary visits every active edge; a start or an end
        // moves the active edges after it (counted at a sixteenth).
        work += 1 + (e.x != previousX ? active.size() : 0) + (e.kind != kCrossing ? active.size() / 16 : 0);
        // A limit of 0 means none. With 32 active edges, a start at a new x adds 1 + 32 + 2 = 35
        // to the work. A refused region drops its edges and trapezoids, so nothing half built can
        // be drawn.
        if (workLimit && work > workLimit) {
            overLimit_ = true;
            trapezoids_.clear();
            edges_.clear();
            return false;
        }
        // Events at the same x share one boundary; a second slab there would have no width.
        if (e.x != previousX) {
            const int32_t xl = int32_t(previousX), xr = int32_t(e.x);
            const float xm = float((double(previousX) + double(e.x)) * 0.5);
            const bool whole = float(xr) == e.x;
            if (e.kind == kCrossing)
                crossingY = intersectionY(e);
            for (SweepActiveEdge& a : active) {
                const GPUEdge& edge = edges[size_t(a.edge)];
                // The right side of the last slab becomes the left side of this one, so
                // neighbouring slabs meet at exactly the same heights.
                a.yPrev = a.yCur;
                a.yPrevF = a.yCurF;
                a.yMid = yAtXFraction(edge, xm);
                a.yCur = slopeAtX(edge, xr, a.dx, a.dy);
                // Both crossing edges take the one height of the crossing, so they meet in a
                // single point instead of two rounded ones.
                if (e.kind == kCrossing && (a.edge == e.edge || a.edge == e.other))
                    a.yCurF = crossingY;
                else
                    a.yCurF = whole ? yAtXFloat(edge, xr) : yAtXFraction(edge, e.x);
            }
            // Reorder by the slab's middle; each swap asks its new
            // neighbours for crossings further on.
            for (size_t i = 0; i + 1 < active.size();) {
                if (active[i + 1].yMid < active[i].yMid) {
                    std::swap(active[i], active[i + 1]);
                    if (i > 0)
                        test(i - 1, i, e.x);
                    if (i + 2 < active.size())
                        test(i + 1, i + 2, e.x);
                    // After a swap the edge that moved down the list is compared with the one
                    // before it as well, so the pass leaves the list sorted without starting over.
                    if (i > 0)
                        --i;
                } else {
                    ++i;
                }
            }
            const size_t first = trapezoids_.size();
            auto span = [&](const SweepActiveEdge& a, const SweepActiveEdge& b) {
                GPUFillTrapezoid t;
                t.xLeft = xl;
                t.yFirstLeft = a.yPrev;
                t.xRight = xr;
                t.yFirstRight = a.yCur;
                t.ySecondRight = b.yCur;
                t.ySecondLeft = b.yPrev;
                t.secondEdge = b.edge;
                t.firstEdge = a.edge;
                t.xl = previousX;
                t.xr = e.x;
                t.yFirstLeftF = a.yPrevF;
                t.yFirstRightF = a.yCurF;
                t.ySecondRightF = b.yCurF;
                t.ySecondLeftF = b.yPrevF;
                // Two edges that cross with no crossing found between them
                // (nearly parallel, or rounding at a shared end) meet at
                // the side they cross on, not past each other.
                if (t.yFirstLeftF > t.ySecondLeftF)
                    t.yFirstLeftF = t.ySecondLeftF = (t.yFirstLeftF + t.ySecondLeftF) * 0.5f;
                if (t.yFirstRightF > t.ySecondRightF)
                    t.yFirstRightF = t.ySecondRightF = (t.yFirstRightF + t.ySecondRightF) * 0.5f;
                trapezoids_.push_back(t);
            };
            // Even-odd fills between the edges in pairs, first to second and third to fourth. An
            // edge left without a partner gets no span.
            if (evenOdd_) {
                for (size_t i = 0; i + 1 < active.size(); i += 2)
                    span(active[i], active[i + 1]);
            } else {
                // Non-zero fills from where the count leaves 0 to where it returns. Four edges
                // counting +1, +1, -1, -1 give 1, 2, 1, 0, so one span runs from the first to the
                // fourth; even-odd would make two and leave the middle open.
                int winding = 0;
                size_t from = 0;
                for (size_t i = 0; i < active.size(); ++i) {
                    const int was = winding;
                    winding += (edges[size_t(active[i].edge)].flags & kEdgeWindingDown) ? -1 : 1;
                    if (was == 0 && winding != 0)
                        from = i;
                    else if (was != 0 && winding == 0)
                        span(active[from], active[i]);
                }
            }
            // Chain this slab's trapezoids to the previous slab's.
            const size_t count = trapezoids_.size() - first;
            if (count && previousCount) {
                auto continues = [&](int32_t before, int32_t after) {
                    if (before == after)
                        return true;
                    const GPUEdge& p = edges[size_t(before)];
                    const GPUEdge& n = edges[size_t(after)];
                    return p.x1 == n.x0 && p.y1 == n.y0;
                };
                for (size_t n = first; n < first + count; ++n) {
                    GPUFillTrapezoid& N = trapezoids_[n];
                    // A trapezoid that opens from a point starts a chain of its own.
                    if (N.yFirstLeft == N.ySecondLeft)
                        continue;
                    for (size_t p = previousFirst; p < previousFirst + previousCount; ++p) {
                        GPUFillTrapezoid& P = trapezoids_[p];
                        // Two trapezoids are linked when their shared sides agree in both heights
                        // and each side goes on along the same edge, or along one that starts
                        // where the other ended. triangulate treats a chain as one polygon, so a
                        // link across a step would give wrong triangles. Each trapezoid takes one
                        // successor.
                        if (P.next == -1 && P.yFirstRight == N.yFirstLeft && P.ySecondRight == N.ySecondLeft &&
                            continues(P.secondEdge, N.secondEdge) && continues(P.firstEdge, N.firstEdge)) {
                            P.next = int32_t(n);
                            N.prev = int32_t(p);
                            break;
                        }
                    }
                }
            }
            previousX = e.x;
            previousFirst = first;
            previousCount = count;
        }
        if (e.kind == kEnd) {
            const size_t i = find(e.edge);
            if (i < active.size()) {
                active.erase(active.begin() + long(i));
                // The edges on both sides of the removed one are now neighbours and may cross
                // further on.
                if (i > 0 && i < active.size())
                    test(i - 1, i, e.x);
            }
        } else if (e.kind == kCrossing) {
            const size_t i = find(e.edge), k = find(e.other);
            // If the slab's reordering already put the pair the other way round, i is above k and
            // nothing is swapped. An edge that has ended is not found, and the crossing is
            // ignored.
            if (i < active.size() && k < active.size() && i < k) {
                std::swap(active[i], active[k]);
                if (i + 1 < active.size() && i + 1 != k)
                    test(i, i + 1, e.x);
                if (i > 0 && i - 1 != k)
                    test(i - 1, i, e.x);
                if (k + 1 < active.size() && k + 1 != i)
                    test(k, k + 1, e.x);
                if (k > 0 && k - 1 != i)
                    test(k - 1, k, e.x);
                // Two curves may cross more than once, so the pair is tested again for a crossing
                // further on.
                test(i, k, e.x);
            }
        } else {
            const GPUEdge& edge = edges[size_t(e.edge)];
            auto later = [&](const SweepActiveEdge& a) {
                return beforeAt(a.yCur, a.dx, a.dy, a.startKind, edges[size_t(a.edge)], e.y, e.dx, e.dy, e.kind, edge);
            };
            size_t at;
            if (active.empty() || !later(active.front())) {
                at = 0;
            } else if (later(active.back())) {
                at = active.size();
            } else {
                // The search keeps lo on an edge that comes before the new one and hi on one that
                // does not, and ends when they are neighbours; the new edge goes in at hi. The two
                // ends of the list were checked above, so both hold from the start. It relies on
                // the heights and directions the slab step just updated.
                size_t lo = 0, hi = active.size() - 1;
                while (lo + 1 < hi) {
                    const size_t mid = (lo + hi) / 2;
                    if (later(active[mid]))
                        lo = mid;
                    else
                        hi = mid;
                }
                at = hi;
            }
            // All heights are the start's own y, so the first slab of this edge begins exactly at
            // its start point.
            active.insert(active.begin() + long(at),
                          SweepActiveEdge{e.y, e.y, float(e.y), float(e.y), float(e.y), e.dx, e.dy, e.kind, e.edge});
            if (at > 0)
                test(at - 1, at, e.x);
            if (at + 1 < active.size())
                test(at, at + 1, e.x);
        }
    }
    edges_.clear();
    edges_.shrink_to_fit();
    return true;
}

// ---------------------------------------------------------------------------
// Triangulation.

void GPUFillRegion::pointsAfter(int32_t edge, float fx, float fy, std::vector<uint32_t>& list) const
{
    const GPUEdge& e = shape_->edges_[size_t(edge)];
    const std::vector<float>& P = shape_->positions_;
    uint32_t i = uint32_t(e.firstVertex), end = i + e.pointCount;
    while (i < end && (P[2 * i] < fx || (P[2 * i] == fx && P[2 * i + 1] <= fy)))
        ++i;
    for (; i < end; ++i)
        list.push_back(i);
}

// Takes away points at or after the chain's right corner, which is added afterwards. Without it an
// edge that runs on past the chain would pull the polygon beyond its end.
void GPUFillRegion::trimAfter(std::vector<uint32_t>& list, float fx, float fy) const
{
    const std::vector<float>& P = shape_->positions_;
    while (!list.empty()) {
        const uint32_t v = list.back();
        if (P[2 * v] > fx || (P[2 * v] == fx && P[2 * v + 1] >= fy))
            list.pop_back();
        else
            break;
    }
}

// Falls back to the edge's first vertex when no point lies at or before x, so the result is not
// one before the edge's range.
uint32_t GPUFillRegion::lastPointAtOrBefore(int32_t edge, float x) const
{
    const GPUEdge& e = shape_->edges_[size_t(edge)];
    const std::vector<float>& P = shape_->positions_;
    uint32_t i = uint32_t(e.firstVertex);
    const uint32_t end = i + e.pointCount;
    while (i < end && P[2 * i] <= x)
        ++i;
    return i > uint32_t(e.firstVertex) ? i - 1 : i;
}

// Turns each chain of trapezoids into one polygon with two sides running from left to right, and
// triangulates that. This gives fewer triangles than two a trapezoid. It reads the corner numbers
// and flattened points that generateVertices wrote, so it has to follow it.
void GPUFillRegion::triangulate()
{
    indices_.clear();
    if (trapezoids_.empty())
        return;
    indices_.reserve(trapezoids_.size() * 2);
    const std::vector<float>& P = shape_->positions_;
    const std::vector<GPUEdge>& edges = shape_->edges_;
    std::vector<uint32_t> second, first;
    second.reserve(1000);
    first.reserve(1000);
    for (const GPUFillTrapezoid& H : trapezoids_) {
        if (H.prev != -1)
            continue;
        // The head's left corners were stored with the second side first, then the first side.
        second.assign(1, uint32_t(H.firstCorner));
        first.assign(1, uint32_t(H.firstCorner + 1));
        pointsAfter(H.secondEdge, H.xl, H.ySecondLeftF, second);
        pointsAfter(H.firstEdge, H.xl, H.yFirstLeftF, first);
        const GPUFillTrapezoid* T = &H;
        while (T->next != -1) {
            const GPUFillTrapezoid* N = &trapezoids_[size_t(T->next)];
            // pointsAfter takes all of an edge's points at once, so an edge is added only where
            // the chain changes to it; adding it for each slab would repeat its points.
            if (N->secondEdge != T->secondEdge)
                pointsAfter(N->secondEdge, H.xl, H.ySecondLeftF, second);
            if (N->firstEdge != T->firstEdge)
                pointsAfter(N->firstEdge, H.xl, H.yFirstLeftF, first);
            T = N;
        }
        trimAfter(second, T->xr, T->ySecondRightF);
        trimAfter(first, T->xr, T->yFirstRightF);
        // A last trapezoid that is not also the head stored only its right corners, so they sit at
        // firstCorner and the next. A chain of one stored all four, with the right ones at +2 and
        // +3.
        if (T != &H) {
            second.push_back(uint32_t(T->firstCorner));
            first.push_back(uint32_t(T->firstCorner + 1));
        } else {
            second.push_back(uint32_t(H.firstCorner + 2));
            first.push_back(uint32_t(H.firstCorner + 3));
        }
        triangulateMonotone(second, first);
        // Where the chain ends before its edges do, the flattened chord
        // across its right side may bulge into the fill: one triangle
        // each side closes it.
        auto bulge = [&](uint32_t i, uint32_t C) {
            // True when the line from point i to point i + 1 passes C at the same or a greater y.
            // With C at (0,0), i at (-1,0) and i + 1 at (1,2), it compares -2 <= 0: the line
            // passes at y 1. The first side needs the opposite answer to the second, since it is
            // the one with smaller y.
            return (double(P[2 * (i + 1) + 1]) - P[2 * C + 1]) * (double(P[2 * i]) - P[2 * C]) <=
                   (double(P[2 * i + 1]) - P[2 * C + 1]) * (double(P[2 * (i + 1)]) - P[2 * C]);
        };
        const GPUEdge& fe = edges[size_t(T->firstEdge)];
        if (T->xr < float(fe.x1)) {
            const uint32_t i = lastPointAtOrBefore(T->firstEdge, T->xr), C = first.back();
            if (i + 1 < uint32_t(fe.firstVertex) + fe.pointCount && !bulge(i, C))
                indices_.insert(indices_.end(), {i, C, i + 1});
        }
        const GPUEdge& se = edges[size_t(T->secondEdge)];
        if (T->xr < float(se.x1)) {
            const uint32_t i = lastPointAtOrBefore(T->secondEdge, T->xr), C = second.back();
            if (i + 1 < uint32_t(se.firstVertex) + se.pointCount && bulge(i, C))
                indices_.insert(indices_.end(), {i, C, i + 1});
        }
    }
}

// Merges the two sides by x and keeps on a stack the vertices that still wait for a triangle. S is
// the side with greater y and F the one with smaller y; both must run from left to right. With
// fewer than three vertices there is nothing to draw.
void GPUFillRegion::triangulateMonotone(const std::vector<uint32_t>& S, const std::vector<uint32_t>& F)
{
    if (S.empty() || F.empty() || S.size() + F.size() <= 2)
        return;
    const std::vector<float>& P = shape_->positions_;
    const uint32_t counts[2] = {uint32_t(S.size()), uint32_t(F.size())};
    const std::vector<uint32_t>* chains[2] = {&S, &F};
    // Stack entries: chain position × 2 + chain (0 second, 1 first).
    auto chainOf = [](uint32_t entry) { return entry & 1; };
    auto posOf = [](uint32_t entry) { return entry >> 1; };
    auto vertex = [&](uint32_t entry) { return (*chains[chainOf(entry)])[posOf(entry)]; };
    auto X = [&](uint32_t entry) { return double(P[2 * vertex(entry)]); };
    auto Y = [&](uint32_t entry) { return double(P[2 * vertex(entry) + 1]); };
    uint32_t read[2] = {0, 0};
    std::vector<uint32_t>& stack = stack_;
    stack.clear();
    auto next = [&](uint32_t& out) {
        uint32_t c;
        if (read[0] >= counts[0] && read[1] >= counts[1])
            return false;
        if (read[1] >= counts[1])
            c = 0;
        else if (read[0] >= counts[0])
            c = 1;
        else {
            const double xs = P[2 * S[read[0]]], xf = P[2 * F[read[1]]];
            if (xf > xs)
                c = 0;
            else if (xf == xs)
                c = (stack.size() > 1 && chainOf(stack.back()) == 0) ? 0 : 1;
            else
                c = 1;
        }
        out = read[c] * 2 + c;
        ++read[c];
        // When both sides begin at the same x, either start may have been read first. The swap
        // brings the one on the new vertex's side to the top, where its neighbour is expected.
        if (stack.size() == 2 && posOf(stack[1]) == 0 && chainOf(out) == chainOf(stack[0]) && X(stack[0]) == X(stack[1]))
            std::swap(stack[0], stack[1]);
        return true;
    };
    // Neighbours on the polygon's outline: consecutive points of one side, the two first points,
    // or the two last points.
    auto adjacent = [&](uint32_t v, uint32_t u) {
        if (chainOf(v) == chainOf(u))
            return posOf(v) == posOf(u) + 1;
        if (posOf(v) == 0 && posOf(u) == 0)
            return true;
        return posOf(v) + 1 == counts[chainOf(v)] && posOf(u) + 1 == counts[chainOf(u)];
    };
    auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) { indices_.insert(indices_.end(), {vertex(a), vertex(b), vertex(c)}); };
    indices_.reserve(indices_.size() + 3 * (S.size() + F.size()));
    uint32_t v;
    next(v);
    stack.push_back(v);
    next(v);
    stack.push_back(v);
    while (next(v)) {
        // Being next to the bottom of the stack means that the vertex is on the opposite side,
        // next to the top that it continues the same side, and next to both that it closes the
        // polygon.
        const int kind = (adjacent(v, stack.front()) ? 1 : 0) | (adjacent(v, stack.back()) ? 2 : 0);
        if (kind == 3) {
            for (size_t i = 0; i + 1 < stack.size(); ++i)
                triangle(v, stack[i], stack[i + 1]);
            return;
        }
        if (kind == 1) {
            for (size_t i = 0; i + 1 < stack.size(); ++i)
                triangle(v, stack[i], stack[i + 1]);
            // The whole stack was fanned from v. With a, b, c on it, that made (v,a,b) and
            // (v,b,c), and only c and v still border what is left.
            const uint32_t top = stack.back();
            stack.assign({top, v});
        } else if (kind == 2) {
            if (chainOf(v) == 1) {
                while (stack.size() > 1) {
                    const uint32_t m = stack.back(), l = stack[stack.size() - 2];
                    // On the same side a triangle is cut only while m does not lie inwards of the
                    // line from l to v. With l (0,0), m (1,0) and v (2,2), 0 <= 2 holds and the
                    // triangle is made. Otherwise m waits for a later vertex. The other side uses
                    // the mirrored test.
                    if ((Y(m) - Y(l)) * (X(v) - X(l)) <= (Y(v) - Y(l)) * (X(m) - X(l))) {
                        triangle(v, l, m);
                        stack.pop_back();
                    } else {
                        break;
                    }
                }
            } else {
                while (stack.size() > 1) {
                    const uint32_t l = stack.back(), m = stack[stack.size() - 2];
                    if ((Y(l) - Y(v)) * (X(m) - X(v)) <= (Y(m) - Y(v)) * (X(l) - X(v))) {
                        triangle(m, v, l);
                        stack.pop_back();
                    } else {
                        break;
                    }
                }
            }
            stack.push_back(v);
        }
    }
}

// ---------------------------------------------------------------------------
// Styles.

namespace {

// Indices below 1 are ignored and the style handed in is destroyed. Gaps are filled with null,
// which reads as no style.
template <typename T>
void putStyle(std::vector<std::unique_ptr<T>>& styles, int index, std::unique_ptr<T> style)
{
    if (index < 1)
        return;
    if (size_t(index) >= styles.size())
        styles.resize(size_t(index) + 1);
    styles[size_t(index)] = std::move(style);
}

template <typename T>
const T* styleAt(const std::vector<std::unique_ptr<T>>& styles, int index)
{
    return index >= 1 && size_t(index) < styles.size() ? styles[size_t(index)].get() : nullptr;
}

} // namespace

void GPUShape::setFillStyle(int index, std::unique_ptr<GPUFill> fill) { putStyle(fills_, index, std::move(fill)); }
void GPUShape::setLineStyle(int index, std::unique_ptr<GPULineStyle> line) { putStyle(lines_, index, std::move(line)); }
namespace {

// Keeps only the pointer: the lender owns the style and must keep it alive as long as the shape
// may read it.
template <typename T>
void lendStyle(std::vector<const T*>& styles, int index, const T* style)
{
    if (index < 1)
        return;
    if (size_t(index) >= styles.size())
        styles.resize(size_t(index) + 1, nullptr);
    styles[size_t(index)] = style;
}

template <typename T>
const T* lentAt(const std::vector<const T*>& styles, int index)
{
    return index >= 1 && size_t(index) < styles.size() ? styles[size_t(index)] : nullptr;
}

} // namespace

// A style the shape owns hides one lent under the same index; the lent one shows again if the
// owned one is set to null.
const GPUFill* GPUShape::fillStyle(int index) const
{
    const GPUFill* owned = styleAt(fills_, index);
    return owned ? owned : lentAt(lentFills_, index);
}

const GPULineStyle* GPUShape::lineStyle(int index) const
{
    const GPULineStyle* owned = styleAt(lines_, index);
    return owned ? owned : lentAt(lentLines_, index);
}

void GPUShape::lendFillStyle(int index, const GPUFill* fill) { lendStyle(lentFills_, index, fill); }
void GPUShape::lendLineStyle(int index, const GPULineStyle* line) { lendStyle(lentLines_, index, line); }

// Counts reserved capacity, not what is in use. For styles it counts the pointers only, not the
// styles behind them.
size_t GPUShape::memorySize() const
{
    size_t n = sizeof(GPUShape) + edges_.capacity() * sizeof(GPUEdge) +
               regions_.capacity() * sizeof(regions_[0]) + regionOfStyle_.capacity() * sizeof(int32_t) +
               (positions_.capacity() + normals_.capacity()) * sizeof(float) +
               strokes_.capacity() * sizeof(GPUStrokePath) + fills_.capacity() * sizeof(fills_[0]) +
               lines_.capacity() * sizeof(lines_[0]) + lentFills_.capacity() * sizeof(lentFills_[0]) +
               lentLines_.capacity() * sizeof(lentLines_[0]);
    for (const auto& r : regions_)
        n += sizeof(GPUFillRegion) + r->edges_.capacity() * sizeof(uint32_t) +
             r->trapezoids_.capacity() * sizeof(GPUFillTrapezoid) + r->indices_.capacity() * sizeof(uint32_t) +
             r->stack_.capacity() * sizeof(uint32_t);
    for (const auto& s : strokes_)
        n += (s.edges.capacity() + s.lineIndices.capacity() + s.triangleIndices.capacity()) * sizeof(uint32_t) +
             s.joins.capacity() * sizeof(int32_t);
    return n;
}

void GPUShape::trim()
{
    edges_.shrink_to_fit();
    regions_.shrink_to_fit();
    regionOfStyle_.shrink_to_fit();
    strokes_.shrink_to_fit();
    positions_.shrink_to_fit();
    normals_.shrink_to_fit();
    fills_.shrink_to_fit();
    lines_.shrink_to_fit();
    lentFills_.shrink_to_fit();
    lentLines_.shrink_to_fit();
    for (auto& r : regions_) {
        r->edges_.shrink_to_fit();
        r->trapezoids_.shrink_to_fit();
        r->indices_.shrink_to_fit();
        // The stack is only scratch space for triangulate, so its contents can go; the other
        // arrays just lose their spare room.
        r->stack_.clear();
        r->stack_.shrink_to_fit();
    }
    for (GPUStrokePath& p : strokes_) {
        p.edges.shrink_to_fit();
        p.joins.shrink_to_fit();
        p.lineIndices.shrink_to_fit();
        p.triangleIndices.shrink_to_fit();
    }
}

const std::vector<uint32_t>& GPUShape::strokeEdges(int index) const
{
    // A shared empty list, so a reference can be returned for an index without a stroke.
    static const std::vector<uint32_t> none;
    const GPUStrokePath* s = strokePath(index);
    return s ? s->edges : none;
}

const GPUStrokePath* GPUShape::strokePath(int index) const
{
    return index >= 1 && size_t(index) < strokes_.size() ? &strokes_[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// Strokes.

namespace {

// An edge's start q and end r in path order, the point after q (the end
// of a line, a curve's control point) and the one before r.
struct PathEnds {
    double qx, qy, rx, ry, nextX, nextY, otherX, otherY;
};

// Undoes the left-to-right orientation: a reversed edge starts on the path at its x1 end. Caps
// need path order, as the first and last flags speak of the path.
PathEnds pathEnds(const GPUEdge& e)
{
    const bool reversed = e.flags & kEdgeReversed;
    PathEnds p;
    p.qx = reversed ? e.x1 : e.x0, p.qy = reversed ? e.y1 : e.y0;
    p.rx = reversed ? e.x0 : e.x1, p.ry = reversed ? e.y0 : e.y1;
    p.nextX = e.straight() ? p.rx : e.cx, p.nextY = e.straight() ? p.ry : e.cy;
    p.otherX = e.straight() ? p.qx : e.cx, p.otherY = e.straight() ? p.qy : e.cy;
    return p;
}

} // namespace

// Positions and normals grow together, so one index serves both. Stroke code may use it only once
// generateVertices has brought the two arrays to the same length.
uint32_t GPUShape::vertex(float x, float y, float nx, float ny)
{
    const uint32_t v = uint32_t(positions_.size() / 2);
    positions_.insert(positions_.end(), {x, y});
    normals_.insert(normals_.end(), {nx, ny});
    return v;
}

// Fills the arc between the normals a and b by adding their middle and going on with both halves.
// The new vertices all sit at (px, py) and differ only in their normals. Depth 3 makes 1 + 2 + 4 =
// 7 triangles.
void GPUShape::subdivideFan(GPUStrokePath& s, uint32_t i, uint32_t j, float px, float py, float ax, float ay, float bx,
                            float by, int depth)
{
    if (depth <= 0)
        return;
    const float mx = (ax + bx) * 0.5f, my = (ay + by) * 0.5f;
    const uint32_t k = vertex(px, py, mx, my);
    s.triangleIndices.insert(s.triangleIndices.end(), {i, j, k});
    subdivideFan(s, i, k, px, py, ax, ay, mx, my, depth - 1);
    subdivideFan(s, j, k, px, py, bx, by, mx, my, depth - 1);
}

// The tip's normal is (-ny, nx), so the caller must pass a normal for which this points out of the
// path. A path starting at (0,0) towards (10,0) passes (0,10), and the tip gets (-10,0).
void GPUShape::roundCap(GPUStrokePath& s, float hw, float px, float py, float nx, float ny, float tol)
{
    if (nx == 0 && ny == 0)
        return;
    const uint32_t c = vertex(px, py, nx, ny);
    vertex(px, py, -nx, -ny);
    vertex(px, py, -ny, nx);
    s.triangleIndices.insert(s.triangleIndices.end(), {c, c + 1, c + 2});
    if (tol >= hw * hw)
        return;
    int depth = 1;
    // Each halving of the arc cuts the error to about a quarter. With hw 40 and tol 1, t goes 10,
    // 2.5, 0.625, so depth is 3: 1 + 7 + 7 = 15 triangles in all.
    for (float t = hw / 4; t * t > tol && depth < 8; t /= 4)
        ++depth;
    subdivideFan(s, c, c + 2, px, py, nx, ny, -ny, nx, depth);
    subdivideFan(s, c + 1, c + 2, px, py, -nx, -ny, -ny, nx, depth);
}

void GPUShape::joinGeometry(GPUStrokePath& s, int join, float hw, float tol)
{
    for (size_t r = 0; r + 5 < s.joins.size(); r += 6) {
        const int32_t* j = &s.joins[r];
        const float px = float(j[2]), py = float(j[3]);
        float ax = float(int64_t(j[1]) - j[3]), ay = float(int64_t(j[2]) - j[0]);
        float bx = float(int64_t(j[3]) - j[5]), by = float(int64_t(j[4]) - j[2]);
        const float cross = ax * by - ay * bx;
        // Puts both normals on the outer side of the corner, where the gap is. Going right and
        // then down gives a (0,10) and b (-10,0) with cross 100, so they become (10,0) and
        // (0,-10). Without it the join would lie inside the stroke.
        if (cross > 0) {
            const float tx = ax, ty = ay;
            ax = -bx, ay = -by, bx = -tx, by = -ty;
        }
        if (std::fabs(cross) < 0.0001f && ax * bx + ay * by < 0) {
            // The path turns back on itself.
            if (join == GPULineStyle::kRoundJoin)
                roundCap(s, hw, px, py, float(int64_t(j[3]) - j[5]), float(int64_t(j[4]) - j[2]), tol);
            continue;
        }
        // The corner has a zero normal and so stays in place, while the other two carry the outer
        // normals. This triangle is the whole join for every kind but round; the tip of a mitre
        // comes from extraStrokeGeometry.
        const uint32_t c = vertex(px, py, 0, 0);
        vertex(px, py, ax, ay);
        vertex(px, py, bx, by);
        s.triangleIndices.insert(s.triangleIndices.end(), {c, c + 1, c + 2});
        if (join != GPULineStyle::kRoundJoin || tol > hw * hw)
            continue;
        const float la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        const float ux = la > 0 ? ax / la : 0, uy = la > 0 ? ay / la : 0;
        const float vx = lb > 0 ? bx / lb : 0, vy = lb > 0 ? by / lb : 0;
        const float d = ux * vx + uy * vy;
        int depth = 0;
        // d is the cosine of the turn, so a gentle corner gets fewer steps. For a right angle (d
        // 0) with hw 20 and tol 1, t goes 20, 5, 1.25, 0.3125, which gives depth 3.
        if (d >= -0.01f) {
            for (float t = (1 - d) * hw; t * t > tol && depth < 8; t *= 0.25f)
                ++depth;
            subdivideFan(s, c + 1, c + 2, px, py, ux, uy, vx, vy, depth);
        } else {
            for (float t = hw; t * t > tol && depth < 8; t *= 0.25f)
                ++depth;
            // On a sharper turn the middle of the two unit normals would shrink towards zero. The
            // fan is split first at a normal perpendicular to their difference, which points
            // outwards even when they are opposed.
            const float mx = (uy - vy) * 0.5f, my = (vx - ux) * 0.5f;
            const uint32_t m = vertex(px, py, mx, my);
            s.triangleIndices.insert(s.triangleIndices.end(), {c + 1, c + 2, m});
            subdivideFan(s, c + 1, m, px, py, ux, uy, mx, my, depth);
            subdivideFan(s, c + 2, m, px, py, vx, vy, mx, my, depth);
        }
    }
}

// Makes the parts whose shape depends on the matrix, with offsets measured after M and brought
// back by its inverse. It reads only the edges, joins and style, so it does not need prepare. out
// is emptied even when it returns false; true with empty lists means there was nothing to add.
bool GPUShape::extraStrokeGeometry(int lineStyle, float factor, const float M[4], StrokeExtra& out) const
{
    out.positions.clear();
    out.normals.clear();
    out.indices.clear();
    const GPUStrokePath* s = strokePath(lineStyle);
    const GPULineStyle* style = this->lineStyle(lineStyle);
    const double det = double(M[0]) * M[3] - double(M[1]) * M[2];
    if (!s || !style || det == 0)
        return false;
    // M maps (x, y) to (a x + c y, b x + d y); Minv back.
    const double I[4] = {M[3] / det, -M[1] / det, -M[2] / det, M[0] / det};
    auto apply = [](const double* m, double x, double y, double& ox, double& oy) {
        ox = m[0] * x + m[2] * y;
        oy = m[1] * x + m[3] * y;
    };
    // Half the line's width after M, but at least 0.5, so that a very thin line still has caps and
    // tips of some size.
    const double w = std::max(0.5, double(style->width) * 0.5 * factor);
    auto vertex = [&](double x, double y, double nx, double ny) {
        const uint32_t v = uint32_t(out.positions.size() / 2);
        out.positions.insert(out.positions.end(), {float(x), float(y)});
        out.normals.insert(out.normals.end(), {float(nx), float(ny)});
        return v;
    };
    const double Md[4] = {M[0], M[1], M[2], M[3]};
    auto squareCap = [&](double px, double py, double nx, double ny) {
        double dx, dy;
        apply(Md, -ny, nx, dx, dy);
        const double l = std::hypot(dx, dy);
        // The cap reaches w beyond the end after M, whatever its scale. With M doubling both axes
        // and w 10, the step brought back is 5 units.
        if (l > 0)
            dx *= w / l, dy *= w / l;
        double ox, oy;
        apply(I, dx, dy, ox, oy);
        const uint32_t c = vertex(px, py, nx, ny);
        vertex(px, py, -nx, -ny);
        vertex(px + ox, py + oy, nx, ny);
        vertex(px + ox, py + oy, -nx, -ny);
        out.indices.insert(out.indices.end(), {c, c + 1, c + 2, c + 1, c + 2, c + 3});
    };
    if (style->startCap == GPULineStyle::kSquareCap || style->endCap == GPULineStyle::kSquareCap)
        for (uint32_t index : s->edges) {
            const GPUEdge& e = edges_[index];
            const PathEnds p = pathEnds(e);
            // The normals are built as for round caps, so that turning them a quarter points out
            // of the path at both ends.
            if ((e.flags & kEdgeFirst) && style->startCap == GPULineStyle::kSquareCap)
                squareCap(p.qx, p.qy, p.qy - p.nextY, p.nextX - p.qx);
            if ((e.flags & kEdgeLast) && style->endCap == GPULineStyle::kSquareCap)
                squareCap(p.rx, p.ry, p.ry - p.otherY, p.otherX - p.rx);
        }
    if (style->join == GPULineStyle::kMiterJoin) {
        const double L = style->miterLimit;
        for (size_t r = 0; r + 5 < s->joins.size(); r += 6) {
            const int32_t* j = &s->joins[r];
            const double px = j[2], py = j[3];
            double ax = double(j[1]) - j[3], ay = double(j[2]) - j[0];
            double bx = double(j[3]) - j[5], by = double(j[4]) - j[2];
            const double cross = ax * by - ay * bx;
            if (cross > 0) {
                const double tx = ax, ty = ay;
                ax = -bx, ay = -by, bx = -tx, by = -ty;
            }
            // A path that goes straight on has no gap to fill, and one that turns back has no
            // point where its outer sides meet.
            if (std::fabs(cross) < 0.0001)
                continue;
            const uint32_t c = vertex(px, py, ax, ay);
            vertex(px, py, bx, by);
            // Normals to device space by the transpose of Minv.
            double d1x = I[0] * ax + I[1] * ay, d1y = I[2] * ax + I[3] * ay;
            double d2x = I[0] * bx + I[1] * by, d2y = I[2] * bx + I[3] * by;
            const double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
            if (l1 == 0 || l2 == 0)
                continue;
            d1x *= w / l1, d1y *= w / l1, d2x *= w / l2, d2y *= w / l2;
            // The sum of two normals of equal length lies along the middle of the corner, so both
            // were first scaled to w.
            double mx = d1x + d2x, my = d1y + d2y;
            const double lm = std::hypot(mx, my);
            if (lm == 0)
                continue;
            mx /= lm, my /= lm;
            const double along = std::fabs(mx * d2x + my * d2y);
            if (along == 0)
                continue;
            // The tip's distance from the corner in half widths. For a right angle along is 0.707
            // w, so ratio is about 1.41, and the tip is drawn whole if the limit is at least that.
            const double ratio = w / along;
            double ox, oy;
            if (ratio <= L) {
                apply(I, mx * ratio * w, my * ratio * w, ox, oy);
                vertex(px + ox, py + oy, 0, 0);
                out.indices.insert(out.indices.end(), {c, c + 1, c + 2});
                continue;
            }
            // Past the limit the tip is cut square at L half widths, and t is half the length of
            // the cut. With w 10, L 3 and ratio 4, along / side is 0.258, so the cut lies 30 out
            // and reaches 2.58 to each side of the middle.
            const double Bx = mx * L * w, By = my * L * w;
            const double side = std::fabs(mx * d1y - my * d1x);
            const double t = side > 0 ? (ratio - L) * (along / side) * w : 0;
            const double qx = -my, qy = mx;
            double ex, ey, fx, fy;
            apply(I, Bx + t * qx, By + t * qy, ex, ey);
            apply(I, Bx - t * qx, By - t * qy, fx, fy);
            vertex(px + ex, py + ey, 0, 0);
            vertex(px + fx, py + fy, 0, 0);
            double bxs, bys;
            apply(I, Bx, By, bxs, bys);
            // The second triangle must use the base vertex on f's side, or the two would overlap
            // and leave a gap. A mirroring matrix changes which one that is, and the sign shows
            // it.
            const uint32_t first = bxs * fy - bys * fx < 0 ? c + 1 : c;
            out.indices.insert(out.indices.end(), {c, c + 1, c + 2, first, c + 2, c + 3});
        }
    }
    return true;
}

// Needs a successful prepare first. rebuilt is the value prepare gave back: the old indices then
// name vertices that are gone, so each style in use has to be built again with it set. Otherwise
// indices already made for the mode are kept. A style without edges succeeds with nothing to draw.
bool GPUShape::buildStroke(int lineStyle, float tol, bool rebuilt, bool lineMode)
{
    if (lineStyle < 1 || size_t(lineStyle) >= strokes_.size() || currentTolerance_ == -1)
        return false;
    GPUStrokePath& s = strokes_[size_t(lineStyle)];
    const GPULineStyle* style = this->lineStyle(lineStyle);
    if (!style)
        return false;
    if (rebuilt) {
        s.lineIndices.clear();
        s.triangleIndices.clear();
    }
    if (s.edges.empty() || !(lineMode ? s.lineIndices : s.triangleIndices).empty())
        return true;
    const bool roundStart = !lineMode && style->startCap == GPULineStyle::kRoundCap;
    const bool roundEnd = !lineMode && style->endCap == GPULineStyle::kRoundCap;
    const float hw = style->width * 0.5f;
    for (uint32_t index : s.edges) {
        const GPUEdge& e = edges_[index];
        const uint32_t n = e.pointCount, f = uint32_t(e.firstVertex);
        // Point k has its copy with the negated normal at k + n, and each step between two points
        // makes a quad. With f 100 and n 3, the first is (100,101,103) and (101,104,103). In line
        // mode the points are just joined in pairs, without caps or joins.
        for (uint32_t k = f; n && k + 1 < f + n; ++k) {
            if (lineMode)
                s.lineIndices.insert(s.lineIndices.end(), {k, k + 1});
            else
                s.triangleIndices.insert(s.triangleIndices.end(), {k, k + 1, k + n, k + 1, k + n + 1, k + n});
        }
        if (lineMode)
            continue;
        const PathEnds p = pathEnds(e);
        if (roundStart && (e.flags & kEdgeFirst))
            roundCap(s, hw, float(p.qx), float(p.qy), float(p.qy - p.nextY), float(p.nextX - p.qx), tol);
        if (roundEnd && (e.flags & kEdgeLast))
            roundCap(s, hw, float(p.rx), float(p.ry), float(p.ry - p.otherY), float(p.otherX - p.rx), tol);
    }
    if (!lineMode)
        joinGeometry(s, style->join, hw, tol);
    return true;
}

// ---------------------------------------------------------------------------
// Vertices.

int32_t GPUShape::toleranceFor(float a, float b, float c, float d, float unitsPerPixel)
{
    // The greater of the two axes' squared scales, so the finer axis decides. With 20 units a
    // pixel and a scale of 2, h is 10 and the result 100 / 4 = 25, the square of 5 units. Under a
    // large scale it truncates to 0, which prepare raises to its floor.
    const double g = std::max(double(a) * a + double(b) * b, double(c) * c + double(d) * d);
    if (g == 0)
        return 0x1000000;
    const double h = unitsPerPixel * 0.5;
    return int32_t(std::min(h * h / g, double(0x1000000)));
}

// Lays out the shared vertex array: first the trapezoids' corners, then each edge's flattened
// points. The order of the corners within a trapezoid is what triangulate counts on. Returns false
// once the array passes kMaxVertices.
bool GPUShape::generateVertices(float tol)
{
    positions_.clear();
    if (edges_.empty())
        return true;
    for (auto& region : regions_) {
        for (GPUFillTrapezoid& t : region->trapezoids_) {
            t.firstCorner = -1;
            // Only the ends of a chain get corners; those between keep -1, as their sides are
            // covered by the edges' points. One that is both head and tail gets four in a row.
            if (t.prev == -1) {
                t.firstCorner = int32_t(positions_.size() / 2);
                positions_.insert(positions_.end(), {t.xl, t.ySecondLeftF, t.xl, t.yFirstLeftF});
            }
            if (t.next == -1) {
                if (t.firstCorner == -1)
                    t.firstCorner = int32_t(positions_.size() / 2);
                positions_.insert(positions_.end(), {t.xr, t.ySecondRightF, t.xr, t.yFirstRightF});
            }
        }
        if (positions_.size() / 2 > kMaxVertices)
            return false;
    }
    float points[2 * 258];
    normals_.clear();
    bool stroked = false;
    for (const GPUStrokePath& s : strokes_)
        stroked = stroked || !s.edges.empty();
    // Corners carry zero normals so that both arrays stay equally long. In a shape without strokes
    // normals_ stays empty.
    if (stroked)
        normals_.assign(positions_.size(), 0.0f);
    float normals[2 * 258];
    for (GPUEdge& e : edges_) {
        if (positions_.size() / 2 > kMaxVertices)
            return false;
        e.firstVertex = int32_t(positions_.size() / 2);
        if (bandSweep_ && !(e.flags & kEdgeStroke)) {
            e.pointCount = 0; // the band sweep flattens fills itself
            continue;
        }
        if (stroked && (e.flags & kEdgeStroke)) {
            // Both sides: the points with their normals, then again with
            // the normals negated.
            const int n = flattenEdgeWithNormals(e, points, normals, tol, 7);
            // pointCount covers one copy only. Fills use the first copy, and buildStroke finds the
            // second right after it.
            e.pointCount = uint16_t(n / 2);
            positions_.insert(positions_.end(), points, points + n);
            positions_.insert(positions_.end(), points, points + n);
            normals_.insert(normals_.end(), normals, normals + n);
            for (int i = 0; i < n; ++i)
                normals_.push_back(-normals[i]);
            continue;
        }
        const int n = flattenEdge(e, points, tol, 7);
        e.pointCount = uint16_t(n / 2);
        positions_.insert(positions_.end(), points, points + n);
        if (stroked)
            normals_.insert(normals_.end(), size_t(n), 0.0f);
    }
    return positions_.size() / 2 <= kMaxVertices;
}

// Makes the vertices for a squared tolerance, or keeps the ones there are. When rebuilt comes back
// true, indices made by buildStroke no longer fit.
bool GPUShape::prepare(int32_t toleranceSq, bool& rebuilt)
{
    rebuilt = false;
    if (toleranceFloor_ < 1)
        return false;
    const int32_t m = std::max(toleranceSq, toleranceFloor_);
    // Vertices are kept while the squared tolerance stays within a factor of 4, that is 2 in
    // length. Made for 100, they serve from 25 to 400, so a slow zoom does not rebuild them on
    // each frame.
    if (currentTolerance_ != -1 && m <= 4 * int64_t(currentTolerance_) && m >= (currentTolerance_ >> 2))
        return true;
    if (!generateVertices(float(m)) || (bandSweep_ && !bandTriangles(float(m)))) {
        // A floor of 0 makes later calls fail at once instead of trying the same work again.
        toleranceFloor_ = 0;
        positions_.clear();
        normals_.clear();
        for (auto& r : regions_)
            r->indices_.clear();
        return false;
    }
    currentTolerance_ = m;
    rebuilt = true;
    if (!bandSweep_)
        for (auto& r : regions_)
            r->triangulate();
    return true;
}

// Makes the fills of all regions in one pass of the tessellator, in place of sweep and
// triangulate. It appends to the arrays generateVertices has just filled, so it runs after it.
bool GPUShape::bandTriangles(float toleranceSq)
{
    for (auto& r : regions_)
        r->indices_.clear();
    if (regions_.empty() || edges_.empty())
        return true;
    // One colour a region, stacked by fill style; the edges in twips, the
    // sweep's pixel a device pixel: twice the half-pixel tolerance.
    const double unitsPerPixel = 2.0 * std::sqrt(double(std::max(toleranceSq, 1.0f)));
    std::vector<std::unique_ptr<RColor>> colours;
    colours.reserve(regions_.size());
    size_t edgeCount = 0;
    for (const auto& r : regions_) {
        // A colour the sweep only reads (order, opacity): no band instances.
        auto c = std::make_unique<RColor>(nullptr, RColor::InstanceTag{});
        c->order = r->fillStyle();
        const GPUFill* fill = fillStyle(r->fillStyle());
        // Only an opaque plain colour gets 0, and only with hideUnderOpaque_ on. A region without
        // a style counts as one that does not cover.
        c->blendMode = hideUnderOpaque_ && fill && fill->kind == GPUFill::kColor && !fill->translucent ? 0 : 1;
        colours.push_back(std::move(c));
        edgeCount += r->edges_.size();
    }
    // The edges on the device's grid: a quarter of the sweep's pixel.
    constexpr double kUnits = 4.0;
    // With a squared tolerance of 25 a sweep pixel is 10 shape units and toUnits is 0.4, so a
    // coordinate of 100 becomes 40, which is 10 pixels.
    const double toUnits = kUnits / unitsPerPixel;
    auto unit = [toUnits](int32_t v) {
        return int32_t(std::clamp(std::lround(double(v) * toUnits), long(-(1 << 30)), long(1 << 30)));
    };
    // The edges are linked by address, so the list gets its full size first and must not grow. An
    // edge between two regions appears twice, once with each region's colour.
    std::vector<REdge> list(edgeCount);
    REdge* head = nullptr;
    REdge** tail = &head;
    size_t at = 0;
    for (size_t k = 0; k < regions_.size(); ++k) {
        const GPUFillRegion& r = *regions_[k];
        for (uint32_t index : r.edges_) {
            const GPUEdge& e = edges_[index];
            REdge& out = list[at++];
            // The path's direction in y: the non-zero rule counts it.
            const bool reversed = e.flags & kEdgeReversed;
            const int32_t startY = reversed ? e.y1 : e.y0, endY = reversed ? e.y0 : e.y1;
            // The end with the smaller y is written first, so the path's own direction is lost
            // from the points and is kept in direction. A path going from y 50 to y 10 is stored
            // from 10 to 50 with direction -1.
            const bool upper0 = e.y0 <= e.y1;
            out.x1 = unit(upper0 ? e.x0 : e.x1), out.y1 = unit(upper0 ? e.y0 : e.y1);
            out.x2 = unit(upper0 ? e.x1 : e.x0), out.y2 = unit(upper0 ? e.y1 : e.y0);
            out.cx = e.straight() ? out.x1 : unit(e.cx), out.cy = e.straight() ? out.y1 : unit(e.cy);
            out.isLine = e.straight() ? 1 : 0;
            out.fillRule = r.evenOdd() ? 1 : 2;
            out.direction = endY >= startY ? 1 : -1;
            out.colour1 = colours[k].get();
            *tail = &out;
            tail = &out.next;
        }
    }
    // The sweep's working arrays are kept between shapes of a thread.
    thread_local EdgeTessellator tessellator;
    thread_local std::vector<GPUFillMesh> meshes;
    if (!tessellator.tessellate(head, kUnits, meshes))
        return false;
    for (const GPUFillMesh& m : meshes) {
        size_t k = 0;
        // colours[k] was made for regions_[k], so the colour's address leads back to the region.
        while (k < colours.size() && colours[k].get() != m.colour)
            ++k;
        if (k == colours.size())
            continue;
        GPUFillRegion& r = *regions_[k];
        const uint32_t base = uint32_t(positions_.size() / 2);
        // Checked before anything of this mesh is added; on false prepare clears the arrays and
        // gives the shape up.
        if (base + m.vertices.size() / 2 > kMaxVertices)
            return false;
        for (float v : m.vertices)
            positions_.push_back(float(v * unitsPerPixel));
        // Fill vertices get zero normals where the shape has strokes, so that vertices added later
        // by buildStroke keep one index for both arrays.
        if (!normals_.empty())
            normals_.resize(positions_.size(), 0.0f);
        // A mesh's indices count from its batch's first vertex. With base 200, firstVertex 10 and
        // index 3 the shape's vertex is 213.
        for (const GPUTriangleBatch& b : m.batches)
            for (uint32_t i = 0; i < b.indexCount; ++i)
                r.indices_.push_back(base + b.firstVertex + m.indices[b.firstIndex + i]);
    }
    return true;
}

} // namespace coreplayer
