#include "render/gpu/EdgeSweep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "render/gpu/EdgeTessellator.h"

namespace coreplayer {

namespace {

// The crossing heap's order: smaller y first.
struct Later {
    template <typename E>
    bool operator()(const E& a, const E& b) const
    {
        return a.y > b.y;
    }
};

} // namespace

double EdgeSweep::xAt(uint32_t i, double y) const
{
    const EdgeTessellator::Segment& s = tess().segments_[i];
    if (y <= s.y0)
        return s.x0;
    if (y >= s.y1)
        return s.x1;
    return s.x0 + (y - s.y0) * s.slope;
}

uint64_t EdgeSweep::visibleOf(const int32_t* wind) const
{
    uint64_t inside = 0;
    int64_t floorOrder = INT64_MIN;
    for (size_t c = 0; c < colours_; ++c)
        if (wind[c] != 0) {
            inside |= uint64_t(1) << c;
            if (tess().opaque_[c] && tess().order_[c] > floorOrder)
                floorOrder = tess().order_[c];
        }
    // What lies under the topmost opaque colour is not seen.
    uint64_t seen = 0;
    for (uint64_t m = inside; m; m &= m - 1) {
        const int c = __builtin_ctzll(m);
        if (tess().order_[size_t(c)] >= floorOrder)
            seen |= uint64_t(1) << c;
    }
    return seen;
}

uint64_t EdgeSweep::shown(int32_t n) const
{
    // Right of the last segment nothing is drawn.
    return next_[size_t(n)] >= 0 ? visible_[size_t(n)] : 0;
}

bool EdgeSweep::boundary(int32_t n) const
{
    const int32_t p = prev_[size_t(n)];
    return shown(n) != (p >= 0 ? shown(p) : 0);
}

int32_t EdgeSweep::openPiece(int32_t left, int32_t right)
{
    int32_t id;
    if (!freePieces_.empty()) {
        id = freePieces_.back();
        freePieces_.pop_back();
    } else {
        id = int32_t(pieces_.size());
        pieces_.emplace_back();
    }
    Piece& p = pieces_[size_t(id)];
    p.left = left;
    p.right = right;
    p.top = y_;
    p.visible = shown(left);
    p.stamp = stamp_;
    p.leftSide.clear();
    p.rightSide.clear();
    ownLeft_[size_t(left)] = id;
    ownRight_[size_t(right)] = id;
    return id;
}

void EdgeSweep::ensureTop(Piece& p)
{
    if (!p.leftSide.empty())
        return;
    const double yt = p.top;
    double xl = xAt(uint32_t(p.left), yt), xr = xAt(uint32_t(p.right), yt);
    // Sides that met at a crossing may be apart the wrong way by a
    // rounding: they meet instead of twisting.
    if (xl > xr)
        xl = xr = 0.5 * (xl + xr);
    p.leftSide.assign({xl, yt});
    p.rightSide.assign({xr, yt});
}

void EdgeSweep::emitPiece(Piece& p)
{
    const double yt = p.top, yb = y_;
    if (p.visible && yb > yt) {
        ensureTop(p);
        double xlb = xAt(uint32_t(p.left), yb), xrb = xAt(uint32_t(p.right), yb);
        if (xlb > xrb)
            xlb = xrb = 0.5 * (xlb + xrb);
        // A corner at the bottom is the bottom.
        if (p.leftSide.size() > 2 && p.leftSide.back() == yb)
            p.leftSide.resize(p.leftSide.size() - 2);
        if (p.rightSide.size() > 2 && p.rightSide.back() == yb)
            p.rightSide.resize(p.rightSide.size() - 2);
        if (p.leftSide.size() == 2 && p.rightSide.size() == 2) {
            for (uint64_t m = p.visible; m; m &= m - 1)
                tess().emit(int32_t(__builtin_ctzll(m)), p.leftSide[0], p.rightSide[0], xlb, xrb, yt, yb);
        } else {
            for (uint64_t m = p.visible; m; m &= m - 1) {
                uint32_t id;
                if (!tess().freeChains_.empty()) {
                    id = tess().freeChains_.back();
                    tess().freeChains_.pop_back();
                } else {
                    id = uint32_t(tess().chains_.size());
                    tess().chains_.emplace_back();
                }
                EdgeTessellator::Chain& ch = tess().chains_[id];
                ch.colour = int32_t(__builtin_ctzll(m));
                // The last colour takes the sides (their buffers come back
                // cleared below).
                if ((m & (m - 1)) == 0) {
                    ch.left.swap(p.leftSide);
                    ch.right.swap(p.rightSide);
                } else {
                    ch.left = p.leftSide;
                    ch.right = p.rightSide;
                }
                ch.xlb = xlb, ch.xrb = xrb, ch.yb = yb;
                tess().closeChain(id);
            }
        }
    }
    p.leftSide.clear();
    p.rightSide.clear();
    p.top = yb;
}

void EdgeSweep::closePiece(int32_t id)
{
    Piece& p = pieces_[size_t(id)];
    emitPiece(p);
    if (ownLeft_[size_t(p.left)] == id)
        ownLeft_[size_t(p.left)] = -1;
    if (ownRight_[size_t(p.right)] == id)
        ownRight_[size_t(p.right)] = -1;
    p.left = p.right = -1;
    freePieces_.push_back(id);
}

bool EdgeSweep::corner(Piece& p, bool right, double x)
{
    if (!(y_ > p.top)) {
        // No height yet: the piece begins here with its new side.
        p.leftSide.clear();
        p.rightSide.clear();
        return true;
    }
    // Polygons as long as a batch takes close.
    if (p.leftSide.size() >= 2 * longest_ || p.rightSide.size() >= 2 * longest_) {
        emitPiece(p);
        return false;
    }
    ensureTop(p);
    std::vector<double>& side = right ? p.rightSide : p.leftSide;
    if (side.back() < y_)
        side.insert(side.end(), {x, y_});
    return true;
}

void EdgeSweep::setRight(int32_t id, int32_t right)
{
    Piece& p = pieces_[size_t(id)];
    if (ownRight_[size_t(p.right)] == id)
        ownRight_[size_t(p.right)] = -1;
    p.right = right;
    ownRight_[size_t(right)] = id;
}

void EdgeSweep::setLeft(int32_t id, int32_t left)
{
    Piece& p = pieces_[size_t(id)];
    if (ownLeft_[size_t(p.left)] == id)
        ownLeft_[size_t(p.left)] = -1;
    p.left = left;
    ownLeft_[size_t(left)] = id;
}

void EdgeSweep::markDirty(int32_t a)
{
    if (a >= 0 && !dirty_[size_t(a)]) {
        dirty_[size_t(a)] = 1;
        dirtyList_.push_back(uint32_t(a));
    }
}

void EdgeSweep::touch(int32_t a)
{
    if (a < 0)
        return;
    if (!touched_[size_t(a)])
        touchedList_.push_back(uint32_t(a));
    touched_[size_t(a)] = 1;
}

void EdgeSweep::quiet(int32_t a, uint64_t seen)
{
    if (a < 0)
        return;
    if (!touched_[size_t(a)]) {
        touchedList_.push_back(uint32_t(a));
        touched_[size_t(a)] = 2;
        quietSeen_[size_t(a)] = seen;
    } else if (touched_[size_t(a)] == 2 && quietSeen_[size_t(a)] != seen) {
        touched_[size_t(a)] = 1;
    }
}

bool EdgeSweep::hidden(int32_t n) const
{
    return ownLeft_[size_t(n)] < 0 && ownRight_[size_t(n)] < 0;
}

// Neighbours l, r (l left) that close in on each other cross where they
// meet (now, when a rounding has them apart the wrong way), unless one
// ends first. After the swap they draw apart: a pair swaps once.
void EdgeSweep::scheduleCrossing(int32_t l, int32_t r)
{
    if (l < 0 || r < 0)
        return;
    const EdgeTessellator::Segment &a = tess().segments_[size_t(l)], &b = tess().segments_[size_t(r)];
    if (!(a.slope > b.slope))
        return;
    const double xl = xAt(uint32_t(l), y_), xr = xAt(uint32_t(r), y_);
    double yc = y_ + (xr - xl) / (a.slope - b.slope);
    if (!(yc > y_))
        yc = y_;
    if (yc >= std::min(a.y1, b.y1))
        return;
    heap_.push_back(Event{yc, uint32_t(l), uint32_t(r)});
    std::push_heap(heap_.begin(), heap_.end(), Later{});
}

void EdgeSweep::unlink(uint32_t n)
{
    const int32_t p = prev_[n], q = next_[n];
    // Inside a run (the same colours on both sides, not the last) n's end
    // changes no run unless the windings from q on change.
    const bool inside = p >= 0 && q >= 0 && shown(p) == shown(int32_t(n)) && hidden(int32_t(n));
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    if (p >= 0)
        next_[size_t(p)] = q;
    else
        head_ = q;
    if (q >= 0)
        prev_[size_t(q)] = p;
    active_[n] = 0;
    freeSlots_.push_back(slot_[n]);
    // The gap left of n now reaches q; the gaps from q on are checked.
    if (inside) {
        quiet(p, seen);
        quiet(q, seen);
    } else {
        touch(int32_t(n));
        touch(p);
        touch(q);
    }
    markDirty(p);
    markDirty(q);
    scheduleCrossing(p, q);
}

void EdgeSweep::allocate(uint32_t s)
{
    if (freeSlots_.empty()) {
        slot_[s] = int32_t(pool_.size() / std::max<size_t>(1, colours_));
        pool_.resize(pool_.size() + std::max<size_t>(1, colours_), 0);
    } else {
        slot_[s] = freeSlots_.back();
        freeSlots_.pop_back();
    }
}

void EdgeSweep::link(int32_t p, uint32_t s, int32_t q)
{
    prev_[s] = p;
    next_[s] = q;
    if (p >= 0)
        next_[size_t(p)] = int32_t(s);
    else
        head_ = int32_t(s);
    if (q >= 0)
        prev_[size_t(q)] = int32_t(s);
}

void EdgeSweep::replace(uint32_t n, uint32_t s)
{
    const int32_t p = prev_[n], q = next_[n];
    link(p, s, q);
    active_[n] = 0;
    active_[s] = 1;
    slot_[s] = slot_[n];
    visible_[s] = visible_[n];
    // The pieces on both sides go on with a corner here.
    const double x = tess().segments_[s].x0;
    for (int32_t id : {ownRight_[n], ownLeft_[n]}) {
        if (id < 0)
            continue;
        Piece& pc = pieces_[size_t(id)];
        const bool right = pc.right == int32_t(n);
        corner(pc, right, x);
        if (right)
            setRight(id, int32_t(s));
        else
            setLeft(id, int32_t(s));
    }
    // What was to be looked at again around n is around s.
    if (touched_[n] == 1)
        touch(int32_t(s));
    else if (touched_[n] == 2)
        quiet(int32_t(s), quietSeen_[n]);
    // Its winding is n's unless it toggles otherwise (most often it goes on
    // with n's outline: same colours, rule and direction).
    const EdgeTessellator::Segment &a = tess().segments_[n], &b = tess().segments_[s];
    if (a.colour1 != b.colour1 || a.colour2 != b.colour2 || a.rule != b.rule ||
        (a.rule == 2 && a.direction != b.direction))
        markDirty(int32_t(s));
    scheduleCrossing(p, int32_t(s));
    scheduleCrossing(int32_t(s), q);
}

void EdgeSweep::insertAfter(int32_t p, uint32_t s)
{
    const int32_t q = p >= 0 ? next_[size_t(p)] : head_;
    // Inside a gap (not at an end of the list) s changes no run unless the
    // windings from s on change.
    const bool inside = p >= 0 && q >= 0;
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    link(p, s, q);
    active_[s] = 1;
    allocate(s);
    // Its winding comes with the recomputation, from p's.
    int32_t* w = &pool_[size_t(slot_[s]) * colours_];
    if (p >= 0)
        std::memcpy(w, &pool_[size_t(slot_[size_t(p)]) * colours_], colours_ * sizeof(int32_t));
    else
        std::memset(w, 0, colours_ * sizeof(int32_t));
    visible_[s] = p >= 0 ? visible_[size_t(p)] : 0;
    if (inside) {
        quiet(p, seen);
        quiet(int32_t(s), seen);
        quiet(q, seen);
    } else {
        touch(p);
        touch(int32_t(s));
        touch(q);
    }
    markDirty(int32_t(s));
    markDirty(q);
    scheduleCrossing(p, int32_t(s));
    scheduleCrossing(int32_t(s), q);
}

void EdgeSweep::swapWithNext(uint32_t l)
{
    const int32_t r = next_[l];
    const int32_t p = prev_[l], q = next_[size_t(r)];
    // Two segments inside a run swap without changing it unless the gap
    // between them shows other colours.
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    const bool inside = p >= 0 && q >= 0 && shown(int32_t(l)) == seen && shown(r) == seen && hidden(int32_t(l)) &&
                        hidden(r);
    if (p >= 0)
        next_[size_t(p)] = r;
    else
        head_ = r;
    prev_[size_t(r)] = p;
    next_[size_t(r)] = int32_t(l);
    prev_[l] = r;
    next_[l] = q;
    if (q >= 0)
        prev_[size_t(q)] = int32_t(l);
    std::swap(slot_[l], slot_[size_t(r)]);
    std::swap(visible_[l], visible_[size_t(r)]);
    // The new gap between them has p's winding and r's toggle; l's is
    // the one r had.
    if (inside) {
        quiet(int32_t(l), seen);
        quiet(r, seen);
    } else {
        touch(int32_t(l));
        touch(r);
    }
    markDirty(r);
    scheduleCrossing(p, r);
    scheduleCrossing(int32_t(l), q);
}

// The windings of the dirty gaps, each from its left neighbour's and its
// own segment's toggle, going right while they change.
void EdgeSweep::recompute()
{
    scratch_.resize(colours_);
    for (uint32_t d : dirtyList_) {
        if (!dirty_[d])
            continue;
        if (!active_[d]) {
            dirty_[d] = 0;
            continue;
        }
        int32_t n = int32_t(d);
        while (prev_[size_t(n)] >= 0 && dirty_[size_t(prev_[size_t(n)])])
            n = prev_[size_t(n)];
        const int32_t p = prev_[size_t(n)];
        if (p >= 0)
            std::memcpy(scratch_.data(), &pool_[size_t(slot_[size_t(p)]) * colours_], colours_ * sizeof(int32_t));
        else
            std::fill(scratch_.begin(), scratch_.end(), 0);
        for (; n >= 0; n = next_[size_t(n)]) {
            const EdgeTessellator::Segment& s = tess().segments_[size_t(n)];
            if (s.rule == 2) {
                scratch_[size_t(s.colour1)] += s.direction;
            } else {
                scratch_[size_t(s.colour1)] ^= 1;
                if (s.rule == 0 && s.colour2 >= 0)
                    scratch_[size_t(s.colour2)] ^= 1;
            }
            int32_t* w = &pool_[size_t(slot_[size_t(n)]) * colours_];
            bool same = true;
            for (size_t c = 0; c < colours_; ++c)
                same &= w[c] == scratch_[c];
            if (!same) {
                std::memcpy(w, scratch_.data(), colours_ * sizeof(int32_t));
                const uint64_t seen = visibleOf(w);
                if (seen != visible_[size_t(n)]) {
                    visible_[size_t(n)] = seen;
                    touch(n);
                }
            } else if (!dirty_[size_t(n)]) {
                break;
            }
            dirty_[size_t(n)] = 0;
        }
    }
    dirtyList_.clear();
}

void EdgeSweep::candidate(int32_t id)
{
    if (id >= 0 && pieces_[size_t(id)].stamp != stamp_)
        candidates_.push_back(id);
}

// The run from segment left up to segment right (-1: none) against the
// piece open there.
void EdgeSweep::matchRun(int32_t left, int32_t right)
{
    const uint64_t seen = shown(left);
    int32_t id = ownLeft_[size_t(left)];
    if (id >= 0 && (pieces_[size_t(id)].visible != seen || right < 0)) {
        closePiece(id);
        id = -1;
    }
    if (!seen || right < 0)
        return;
    // Another piece ending at this run's right side is over.
    const int32_t other = ownRight_[size_t(right)];
    if (id >= 0) {
        Piece& p = pieces_[size_t(id)];
        p.stamp = stamp_;
        if (p.right == right)
            return;
        if (other >= 0)
            closePiece(other);
        // The right side moves to another segment: at a crossing that is a
        // corner, elsewhere the piece ends.
        const double xo = xAt(uint32_t(p.right), y_), xn = xAt(uint32_t(right), y_);
        if (!(y_ > p.top)) {
            corner(p, true, xo);
        } else if (std::fabs(xo - xn) <= 1e-9 * std::max(1.0, std::fabs(xn))) {
            if (!corner(p, true, xo))
                p.top = y_;
        } else {
            emitPiece(p);
        }
        setRight(id, right);
        return;
    }
    if (other >= 0) {
        Piece& p = pieces_[size_t(other)];
        if (p.visible == seen && p.stamp != stamp_) {
            // The left side moves to another segment.
            const double xo = xAt(uint32_t(p.left), y_), xn = xAt(uint32_t(left), y_);
            p.stamp = stamp_;
            if (!(y_ > p.top)) {
                corner(p, false, xo);
            } else if (std::fabs(xo - xn) <= 1e-9 * std::max(1.0, std::fabs(xn))) {
                corner(p, false, xo);
            } else {
                emitPiece(p);
            }
            setLeft(other, left);
            return;
        }
        closePiece(other);
    }
    openPiece(left, right);
}

void EdgeSweep::restructure()
{
    ++stamp_;
    candidates_.clear();
    for (uint32_t t : touchedList_) {
        const uint8_t how = touched_[t];
        touched_[t] = 0;
        // Still inside a run of the colours it was in: nothing changed.
        if (how == 2 && active_[t] && shown(int32_t(t)) == quietSeen_[t] &&
            (prev_[t] >= 0 ? shown(prev_[t]) : 0) == quietSeen_[t])
            continue;
        candidate(ownLeft_[t]);
        candidate(ownRight_[t]);
        if (!active_[t])
            continue;
        // From the run holding the gap left of t to the one after the run
        // holding t's (whether it begins there depends on t's gap).
        int32_t left = prev_[t] >= 0 ? prev_[t] : int32_t(t);
        while (prev_[size_t(left)] >= 0 && !boundary(left))
            left = prev_[size_t(left)];
        bool passed = false;
        int more = -1;
        while (left >= 0 && more != 0) {
            int32_t right = next_[size_t(left)];
            passed = left == int32_t(t);
            while (right >= 0 && !boundary(right)) {
                candidate(ownLeft_[size_t(right)]);
                candidate(ownRight_[size_t(right)]);
                passed |= right == int32_t(t);
                right = next_[size_t(right)];
            }
            if (runStamp_[size_t(left)] != stamp_) {
                runStamp_[size_t(left)] = stamp_;
                matchRun(left, right);
            }
            left = right;
            if (more > 0)
                --more;
            else if (passed)
                more = 1;
        }
    }
    touchedList_.clear();
    // Pieces no run took are over.
    for (int32_t id : candidates_) {
        const Piece& p = pieces_[size_t(id)];
        if (p.left >= 0 && p.stamp != stamp_)
            closePiece(id);
    }
}

// The crossings at the sweep line, with those they lead to there.
bool EdgeSweep::crossings()
{
    while (!heap_.empty() && heap_.front().y == y_) {
        const Event ev = heap_.front();
        std::pop_heap(heap_.begin(), heap_.end(), Later{});
        heap_.pop_back();
        if (active_[ev.a] && active_[ev.b] && next_[ev.a] == int32_t(ev.b)) {
            if (++events_ > tess().limits_.maxBands)
                return false;
            swapWithNext(ev.a);
        }
    }
    return true;
}

bool EdgeSweep::run(EdgeTessellator& t)
{
    tess_ = &t;
    const std::vector<EdgeTessellator::Segment>& segs = tess().segments_;
    const size_t n = segs.size();
    colours_ = tess().colours_.size();
    prev_.assign(n, -1);
    next_.assign(n, -1);
    slot_.assign(n, -1);
    active_.assign(n, 0);
    dirty_.assign(n, 0);
    touched_.assign(n, 0);
    quietSeen_.assign(n, 0);
    visible_.assign(n, 0);
    ownLeft_.assign(n, -1);
    ownRight_.assign(n, -1);
    runStamp_.assign(n, 0);
    stamp_ = 0;
    pieces_.clear();
    freePieces_.clear();
    touchedList_.clear();
    pool_.clear();
    // Polygons longer than this close, so that one always fits a batch.
    longest_ = std::max<size_t>(2, std::min<size_t>(1024, (tess().limits_.batchVertices - 4) / 2));
    freeSlots_.clear();
    dirtyList_.clear();
    heap_.clear();
    head_ = -1;
    events_ = 0;
    std::vector<uint32_t> ends, starts;
    std::vector<std::pair<uint32_t, uint32_t>> taken; // an end and the start in its place
    std::vector<uint32_t> alone;                      // starts without an end
    std::vector<uint32_t> gone;                       // ends without a start
    size_t nextStart = 0;
    // The ends in their order (the starts are the segments' order).
    byEnd_.resize(n);
    for (size_t i = 0; i < n; ++i)
        byEnd_[i] = {segs[i].y1, uint32_t(i)};
    std::sort(byEnd_.begin(), byEnd_.end());
    size_t nextEnd = 0;
    while (nextEnd < n) {
        y_ = byEnd_[nextEnd].first;
        if (nextStart < n && segs[nextStart].y0 < y_)
            y_ = segs[nextStart].y0;
        if (!heap_.empty() && heap_.front().y < y_)
            y_ = heap_.front().y;
        // Ends first, then crossings, then starts; then crossings found
        // now (neighbours a rounding put the wrong way).
        ends.clear();
        while (nextEnd < n && byEnd_[nextEnd].first == y_)
            ends.push_back(byEnd_[nextEnd++].second);
        starts.clear();
        while (nextStart < n && segs[nextStart].y0 == y_)
            starts.push_back(uint32_t(nextStart++));
        if (++events_ > tess().limits_.maxBands)
            return false;
        // A start where an end is takes its place in the order.
        auto byEnd = [&](uint32_t a, uint32_t b) { return segs[a].x1 < segs[b].x1; };
        auto byStart = [&](uint32_t a, uint32_t b) {
            return segs[a].x0 != segs[b].x0 ? segs[a].x0 < segs[b].x0 : segs[a].slope < segs[b].slope;
        };
        std::sort(ends.begin(), ends.end(), byEnd);
        std::sort(starts.begin(), starts.end(), byStart);
        taken.clear();
        alone.clear();
        gone.clear();
        size_t i = 0, j = 0;
        while (i < ends.size() || j < starts.size()) {
            if (j == starts.size() || (i < ends.size() && segs[ends[i]].x1 < segs[starts[j]].x0)) {
                gone.push_back(ends[i++]);
            } else if (i == ends.size() || segs[starts[j]].x0 < segs[ends[i]].x1) {
                alone.push_back(starts[j++]);
            } else {
                taken.emplace_back(ends[i++], starts[j++]);
            }
        }
        for (uint32_t e : gone)
            unlink(e);
        // Crossings at this y.
        if (!crossings())
            return false;
        for (const auto& [e, s] : taken)
            replace(e, s);
        // The others by a walk along the list, from where the last one went.
        int32_t at = -1;
        for (uint32_t s : alone) {
            const double x = segs[s].x0, slope = segs[s].slope;
            int32_t q = at >= 0 ? next_[size_t(at)] : head_;
            while (q >= 0) {
                const double xq = xAt(uint32_t(q), y_);
                if (xq > x || (xq == x && segs[size_t(q)].slope > slope))
                    break;
                at = q;
                q = next_[size_t(q)];
            }
            insertAfter(at, s);
            at = int32_t(s);
        }
        if (!crossings())
            return false;
        recompute();
        restructure();
    }
    for (size_t id = 0; id < pieces_.size(); ++id)
        if (pieces_[id].left >= 0)
            closePiece(int32_t(id));
    return true;
}

} // namespace coreplayer
