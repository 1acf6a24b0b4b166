#include "render/gpu/EdgeSweep.h"

#include <algorithm>
#include <climits>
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

void EdgeSweep::ensureTop(int32_t a)
{
    Sides& sd = sides_[size_t(slot_[size_t(a)])];
    if (!sd.left.empty())
        return;
    const int32_t b = next_[size_t(a)];
    const double yt = top_[size_t(a)];
    double xl = xAt(uint32_t(a), yt), xr = b >= 0 ? xAt(uint32_t(b), yt) : xl;
    // Sides that met at a crossing may be apart the wrong way by a
    // rounding: they meet instead of twisting.
    if (xl > xr)
        xl = xr = 0.5 * (xl + xr);
    sd.left.assign({xl, yt});
    sd.right.assign({xr, yt});
}

// Ends the open piece of a's gap at the sweep line; the gap reopens there.
void EdgeSweep::closeGap(int32_t a)
{
    if (a < 0)
        return;
    const int32_t b = next_[size_t(a)];
    const double yt = top_[size_t(a)], yb = y_;
    Sides& sd = sides_[size_t(slot_[size_t(a)])];
    if (b >= 0 && visible_[size_t(a)] && yb > yt) {
        ensureTop(a);
        double xlb = xAt(uint32_t(a), yb), xrb = xAt(uint32_t(b), yb);
        if (xlb > xrb)
            xlb = xrb = 0.5 * (xlb + xrb);
        // A corner at the bottom is the bottom.
        if (sd.left.size() > 2 && sd.left.back() == yb)
            sd.left.resize(sd.left.size() - 2);
        if (sd.right.size() > 2 && sd.right.back() == yb)
            sd.right.resize(sd.right.size() - 2);
        if (sd.left.size() == 2 && sd.right.size() == 2) {
            for (uint64_t m = visible_[size_t(a)]; m; m &= m - 1)
                tess().emit(int32_t(__builtin_ctzll(m)), sd.left[0], sd.right[0], xlb, xrb, yt, yb);
        } else {
            for (uint64_t m = visible_[size_t(a)]; m; m &= m - 1) {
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
                    ch.left.swap(sd.left);
                    ch.right.swap(sd.right);
                } else {
                    ch.left = sd.left;
                    ch.right = sd.right;
                }
                ch.xlb = xlb, ch.xrb = xrb, ch.yb = yb;
                tess().closeChain(id);
            }
        }
    }
    sd.left.clear();
    sd.right.clear();
    top_[size_t(a)] = yb;
}

void EdgeSweep::markDirty(int32_t a)
{
    if (a >= 0 && !dirty_[size_t(a)]) {
        dirty_[size_t(a)] = 1;
        dirtyList_.push_back(uint32_t(a));
    }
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
    closeGap(p);
    closeGap(int32_t(n));
    if (p >= 0)
        next_[size_t(p)] = q;
    else
        head_ = q;
    if (q >= 0)
        prev_[size_t(q)] = p;
    active_[n] = 0;
    freeSlots_.push_back(slot_[n]);
    // The gap left of n now reaches q; the gaps from q on are checked.
    markDirty(p);
    markDirty(q);
    scheduleCrossing(p, q);
}

void EdgeSweep::allocate(uint32_t s)
{
    if (freeSlots_.empty()) {
        slot_[s] = int32_t(sides_.size());
        sides_.emplace_back();
        pool_.resize(pool_.size() + colours_, 0);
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

void EdgeSweep::corner(int32_t gap, bool right, double x)
{
    // A gap where nothing is seen needs no polygon.
    if (gap < 0 || !visible_[size_t(gap)] || !(y_ > top_[size_t(gap)]))
        return;
    Sides& sd = sides_[size_t(slot_[size_t(gap)])];
    // Polygons as long as a batch takes close.
    if (sd.left.size() >= 2 * longest_ || sd.right.size() >= 2 * longest_) {
        closeGap(gap);
        return;
    }
    ensureTop(gap);
    std::vector<double>& side = right ? sd.right : sd.left;
    if (side.back() < y_)
        side.insert(side.end(), {x, y_});
}

void EdgeSweep::replace(uint32_t n, uint32_t s)
{
    const int32_t p = prev_[n], q = next_[n];
    // The gaps on both sides go on with a corner here.
    const double x = tess().segments_[s].x0;
    corner(p, true, x);
    corner(int32_t(n), false, x);
    link(p, s, q);
    active_[n] = 0;
    active_[s] = 1;
    slot_[s] = slot_[n];
    top_[s] = top_[n];
    visible_[s] = visible_[n];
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
    closeGap(p);
    const int32_t q = p >= 0 ? next_[size_t(p)] : head_;
    link(p, s, q);
    active_[s] = 1;
    allocate(s);
    // Its winding comes with the recomputation.
    std::memset(&pool_[size_t(slot_[s]) * colours_], 0, colours_ * sizeof(int32_t));
    visible_[s] = 0;
    top_[s] = y_;
    markDirty(int32_t(s));
    markDirty(q);
    scheduleCrossing(p, int32_t(s));
    scheduleCrossing(int32_t(s), q);
}

void EdgeSweep::swapWithNext(uint32_t l)
{
    const int32_t r = next_[l];
    const int32_t p = prev_[l], q = next_[size_t(r)];
    // The gap between the two ends in the crossing; the gaps beside them
    // go on with a corner there, the right one now l's.
    closeGap(int32_t(l));
    corner(p, true, xAt(l, y_));
    corner(r, false, xAt(uint32_t(r), y_));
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
    std::swap(top_[l], top_[size_t(r)]);
    std::swap(visible_[l], visible_[size_t(r)]);
    // The new gap between them has p's winding and r's toggle; l's is
    // the one r had.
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
                closeGap(n);
                std::memcpy(w, scratch_.data(), colours_ * sizeof(int32_t));
                visible_[size_t(n)] = visibleOf(w);
            } else if (!dirty_[size_t(n)]) {
                break;
            }
            dirty_[size_t(n)] = 0;
        }
    }
    dirtyList_.clear();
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
    top_.assign(n, 0);
    visible_.assign(n, 0);
    pool_.clear();
    sides_.clear();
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
    }
    return true;
}

} // namespace coreplayer
