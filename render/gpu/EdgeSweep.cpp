#include "render/gpu/EdgeSweep.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "render/gpu/EdgeTessellator.h"

namespace coreplayer {


uint64_t EdgeSweep::orderKey(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (v == 0)
        bits = 0; // -0 with 0
    return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

void EdgeSweep::sortKeyed(std::vector<Keyed>& items, std::vector<Keyed>& scratch)
{
    const size_t n = items.size();
    if (n < 64) {
        std::stable_sort(items.begin(), items.end(), [](const Keyed& a, const Keyed& b) { return a.first < b.first; });
        return;
    }
    scratch.resize(n);
    // Digits of 11 bits from the lowest; a digit all keys share is skipped.
    constexpr int kBits = 11;
    constexpr size_t kBuckets = size_t(1) << kBits;
    uint64_t all = 0, any = 0;
    for (const Keyed& k : items) {
        all |= k.first;
        any |= ~k.first;
    }
    const uint64_t varying = all & any;
    std::vector<uint32_t> count(kBuckets);
    for (int shift = 0; shift < 64; shift += kBits) {
        if (((varying >> shift) & (kBuckets - 1)) == 0)
            continue;
        std::fill(count.begin(), count.end(), 0);
        for (const Keyed& k : items)
            ++count[(k.first >> shift) & (kBuckets - 1)];
        uint32_t sum = 0;
        for (uint32_t& c : count) {
            const uint32_t here = c;
            c = sum;
            sum += here;
        }
        for (const Keyed& k : items)
            scratch[count[(k.first >> shift) & (kBuckets - 1)]++] = k;
        items.swap(scratch);
    }
}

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
    for (size_t c = 0; c < colours_; ++c)
        inside |= uint64_t(wind[c] != 0) << c;
    // What lies under the topmost opaque colour is not seen.
    uint64_t opaque = inside & opaqueMask_;
    if (!opaque)
        return inside;
    int top = __builtin_ctzll(opaque);
    for (opaque &= opaque - 1; opaque; opaque &= opaque - 1) {
        const int c = __builtin_ctzll(opaque);
        if (tess().order_[size_t(c)] > tess().order_[size_t(top)])
            top = c;
    }
    return inside & notBelow_[size_t(top)];
}

uint64_t EdgeSweep::shown(int32_t n) const
{
    // Right of the last segment nothing is drawn.
    return st_[size_t(n)].next >= 0 ? st_[size_t(n)].visible : 0;
}

bool EdgeSweep::boundary(int32_t n) const
{
    const int32_t p = st_[size_t(n)].prev;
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
    st_[size_t(left)].ownLeft = id;
    st_[size_t(right)].ownRight = id;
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
                const uint32_t id = tess().newChain();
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
    if (st_[size_t(p.left)].ownLeft == id)
        st_[size_t(p.left)].ownLeft = -1;
    if (st_[size_t(p.right)].ownRight == id)
        st_[size_t(p.right)].ownRight = -1;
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

void EdgeSweep::setSide(int32_t id, bool right, int32_t segment)
{
    Piece& p = pieces_[size_t(id)];
    int32_t& side = right ? p.right : p.left;
    int32_t& owner = right ? st_[size_t(side)].ownRight : st_[size_t(side)].ownLeft;
    if (owner == id)
        owner = -1;
    side = segment;
    (right ? st_[size_t(segment)].ownRight : st_[size_t(segment)].ownLeft) = id;
}

void EdgeSweep::markDirty(int32_t a)
{
    if (a >= 0 && !st_[size_t(a)].dirty) {
        st_[size_t(a)].dirty = 1;
        dirtyList_.push_back(uint32_t(a));
    }
}

void EdgeSweep::touch(int32_t a)
{
    if (a < 0)
        return;
    if (!st_[size_t(a)].touched)
        touchedList_.push_back(uint32_t(a));
    st_[size_t(a)].touched = 1;
}

void EdgeSweep::quiet(int32_t a, uint64_t seen)
{
    if (a < 0)
        return;
    if (!st_[size_t(a)].touched) {
        touchedList_.push_back(uint32_t(a));
        st_[size_t(a)].touched = 2;
        st_[size_t(a)].quietSeen = seen;
    } else if (st_[size_t(a)].touched == 2 && st_[size_t(a)].quietSeen != seen) {
        st_[size_t(a)].touched = 1;
    }
}

bool EdgeSweep::hidden(int32_t n) const
{
    return st_[size_t(n)].ownLeft < 0 && st_[size_t(n)].ownRight < 0;
}

// The crossings wait in a heap of four children a node (shallower than a
// binary one: fewer of its unforeseeable steps a pop).
void EdgeSweep::pushCrossing(const Event& e)
{
    size_t i = heap_.size();
    heap_.push_back(e);
    Event* h = heap_.data();
    while (i > 0) {
        const size_t up = (i - 1) / 4;
        if (!(h[up].y > e.y))
            break;
        h[i] = h[up];
        i = up;
    }
    h[i] = e;
}

EdgeSweep::Event EdgeSweep::popCrossing()
{
    Event* h = heap_.data();
    const Event top = h[0];
    const Event last = heap_.back();
    heap_.pop_back();
    const size_t n = heap_.size();
    if (n == 0)
        return top;
    size_t i = 0;
    for (;;) {
        const size_t c = 4 * i + 1;
        if (c >= n)
            break;
        size_t m = c;
        const size_t end = std::min(c + 4, n);
        for (size_t k = c + 1; k < end; ++k)
            m = h[k].y < h[m].y ? k : m;
        if (!(h[m].y < last.y))
            break;
        h[i] = h[m];
        i = m;
    }
    h[i] = last;
    return top;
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
    pushCrossing(Event{yc, uint32_t(l), uint32_t(r)});
}

void EdgeSweep::unlink(uint32_t n)
{
    const int32_t p = st_[n].prev, q = st_[n].next;
    // Inside a run (the same colours on both sides, not the last) n's end
    // changes no run unless the windings from q on change. (Unless the runs
    // around n were to be looked at again for what happened before at this
    // y, a neighbour's end beside it: that now falls to p and q.)
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    const uint8_t touched = st_[n].touched;
    const bool inside = p >= 0 && q >= 0 && shown(p) == shown(int32_t(n)) && hidden(int32_t(n)) &&
                        (touched == 0 || (touched == 2 && st_[n].quietSeen == seen));
    if (p >= 0)
        st_[size_t(p)].next = q;
    else
        head_ = q;
    if (q >= 0)
        st_[size_t(q)].prev = p;
    st_[n].active = 0;
    freeSlots_.push_back(st_[n].slot);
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
        st_[s].slot = int32_t(pool_.size() / std::max<size_t>(1, colours_));
        pool_.resize(pool_.size() + std::max<size_t>(1, colours_), 0);
    } else {
        st_[s].slot = freeSlots_.back();
        freeSlots_.pop_back();
    }
}

void EdgeSweep::link(int32_t p, uint32_t s, int32_t q)
{
    st_[s].prev = p;
    st_[s].next = q;
    if (p >= 0)
        st_[size_t(p)].next = int32_t(s);
    else
        head_ = int32_t(s);
    if (q >= 0)
        st_[size_t(q)].prev = int32_t(s);
}

void EdgeSweep::replace(uint32_t n, uint32_t s)
{
    const int32_t p = st_[n].prev, q = st_[n].next;
    link(p, s, q);
    st_[n].active = 0;
    st_[s].active = 1;
    st_[s].slot = st_[n].slot;
    st_[s].visible = st_[n].visible;
    // The pieces on both sides go on with a corner here.
    const double x = tess().segments_[s].x0;
    for (int32_t id : {st_[n].ownRight, st_[n].ownLeft}) {
        if (id < 0)
            continue;
        Piece& pc = pieces_[size_t(id)];
        const bool right = pc.right == int32_t(n);
        corner(pc, right, x);
        setSide(id, right, int32_t(s));
    }
    // What was to be looked at again around n is around s.
    if (st_[n].touched == 1)
        touch(int32_t(s));
    else if (st_[n].touched == 2)
        quiet(int32_t(s), st_[n].quietSeen);
    // Its winding is n's unless it toggles otherwise (most often it goes on
    // with n's outline: same colours, rule and direction), or n's was to be
    // recomputed (a neighbour of n ended here).
    const EdgeTessellator::Segment &a = tess().segments_[n], &b = tess().segments_[s];
    if (st_[n].dirty || a.colour1 != b.colour1 || a.colour2 != b.colour2 || a.rule != b.rule ||
        (a.rule == 2 && a.direction != b.direction))
        markDirty(int32_t(s));
    scheduleCrossing(p, int32_t(s));
    scheduleCrossing(int32_t(s), q);
}

void EdgeSweep::insertAfter(int32_t p, uint32_t s)
{
    const int32_t q = p >= 0 ? st_[size_t(p)].next : head_;
    // Inside a gap (not at an end of the list) s changes no run unless the
    // windings from s on change.
    const bool inside = p >= 0 && q >= 0;
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    link(p, s, q);
    st_[s].active = 1;
    allocate(s);
    // Its winding comes with the recomputation, from p's.
    int32_t* w = &pool_[size_t(st_[s].slot) * colours_];
    if (p >= 0)
        std::memcpy(w, &pool_[size_t(st_[size_t(p)].slot) * colours_], colours_ * sizeof(int32_t));
    else
        std::memset(w, 0, colours_ * sizeof(int32_t));
    st_[s].visible = p >= 0 ? st_[size_t(p)].visible : 0;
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
    const int32_t r = st_[l].next;
    const int32_t p = st_[l].prev, q = st_[size_t(r)].next;
    // Two segments inside a run swap without changing it unless the gap
    // between them shows other colours.
    const uint64_t seen = p >= 0 ? shown(p) : 0;
    const bool inside = p >= 0 && q >= 0 && shown(int32_t(l)) == seen && shown(r) == seen && hidden(int32_t(l)) &&
                        hidden(r);
    // r's winding still to be recomputed (it moved here at this y, or came
    // in): l takes it, so l's is too.
    const bool stale = st_[size_t(r)].dirty;
    if (p >= 0)
        st_[size_t(p)].next = r;
    else
        head_ = r;
    st_[size_t(r)].prev = p;
    st_[size_t(r)].next = int32_t(l);
    st_[l].prev = r;
    st_[l].next = q;
    if (q >= 0)
        st_[size_t(q)].prev = int32_t(l);
    std::swap(st_[l].slot, st_[size_t(r)].slot);
    std::swap(st_[l].visible, st_[size_t(r)].visible);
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
    if (stale)
        markDirty(int32_t(l));
    scheduleCrossing(p, r);
    scheduleCrossing(int32_t(l), q);
}

// The windings of the dirty gaps, each from its left neighbour's and its
// own segment's toggle, going right while they change.
void EdgeSweep::recompute()
{
    scratch_.resize(colours_);
    for (uint32_t d : dirtyList_) {
        if (!st_[d].dirty)
            continue;
        if (!st_[d].active) {
            st_[d].dirty = 0;
            continue;
        }
        int32_t n = int32_t(d);
        while (st_[size_t(n)].prev >= 0 && st_[size_t(st_[size_t(n)].prev)].dirty)
            n = st_[size_t(n)].prev;
        const int32_t p = st_[size_t(n)].prev;
        if (p >= 0)
            std::memcpy(scratch_.data(), &pool_[size_t(st_[size_t(p)].slot) * colours_], colours_ * sizeof(int32_t));
        else
            std::fill(scratch_.begin(), scratch_.end(), 0);
        for (; n >= 0; n = st_[size_t(n)].next) {
            const EdgeTessellator::Segment& s = tess().segments_[size_t(n)];
            if (s.rule == 2) {
                scratch_[size_t(s.colour1)] += s.direction;
            } else {
                scratch_[size_t(s.colour1)] ^= 1;
                if (s.rule == 0 && s.colour2 >= 0)
                    scratch_[size_t(s.colour2)] ^= 1;
            }
            int32_t* w = &pool_[size_t(st_[size_t(n)].slot) * colours_];
            bool same = true;
            for (size_t c = 0; c < colours_; ++c)
                same &= w[c] == scratch_[c];
            if (!same) {
                std::memcpy(w, scratch_.data(), colours_ * sizeof(int32_t));
                const uint64_t seen = visibleOf(w);
                if (seen != st_[size_t(n)].visible) {
                    st_[size_t(n)].visible = seen;
                    touch(n);
                }
            } else if (!st_[size_t(n)].dirty) {
                break;
            }
            st_[size_t(n)].dirty = 0;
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
    int32_t id = st_[size_t(left)].ownLeft;
    if (id >= 0 && (pieces_[size_t(id)].visible != seen || right < 0)) {
        closePiece(id);
        id = -1;
    }
    if (!seen || right < 0)
        return;
    // Another piece ending at this run's right side is over.
    const int32_t other = st_[size_t(right)].ownRight;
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
        setSide(id, true, right);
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
            setSide(other, false, left);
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
        const uint8_t how = st_[t].touched;
        st_[t].touched = 0;
        // Still inside a run of the colours it was in: nothing changed.
        if (how == 2 && st_[t].active && shown(int32_t(t)) == st_[t].quietSeen &&
            (st_[t].prev >= 0 ? shown(st_[t].prev) : 0) == st_[t].quietSeen)
            continue;
        candidate(st_[t].ownLeft);
        candidate(st_[t].ownRight);
        if (!st_[t].active)
            continue;
        // From the run holding the gap left of t to the one after the run
        // holding t's (whether it begins there depends on t's gap).
        // (Runs already walked here are known by their segments.)
        int32_t left = st_[t].prev >= 0 ? st_[t].prev : int32_t(t);
        while (st_[size_t(left)].prev >= 0 && !boundary(left)) {
            if (st_[size_t(left)].walked == stamp_) {
                left = st_[size_t(left)].runLeft;
                break;
            }
            left = st_[size_t(left)].prev;
        }
        bool passed = false;
        int more = -1;
        while (left >= 0 && more != 0) {
            int32_t right;
            State& l = st_[size_t(left)];
            if (l.runStamp == stamp_) {
                right = l.runRight;
                passed = left == int32_t(t) || (st_[t].walked == stamp_ && st_[t].runLeft == left);
            } else {
                right = l.next;
                passed = left == int32_t(t);
                while (right >= 0 && !boundary(right)) {
                    State& r = st_[size_t(right)];
                    candidate(r.ownLeft);
                    candidate(r.ownRight);
                    r.walked = stamp_;
                    r.runLeft = left;
                    passed |= right == int32_t(t);
                    right = r.next;
                }
                l.runStamp = stamp_;
                l.runRight = right;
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
        const Event ev = popCrossing();
        if (st_[ev.a].active && st_[ev.b].active && st_[ev.a].next == int32_t(ev.b)) {
            if (++events_ > budget_)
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
    // By colour: the opaque ones, and those not below each.
    opaqueMask_ = 0;
    notBelow_.assign(colours_, 0);
    for (size_t c = 0; c < colours_; ++c) {
        if (tess().opaque_[c])
            opaqueMask_ |= uint64_t(1) << c;
        for (size_t d = 0; d < colours_; ++d)
            if (tess().order_[d] >= tess().order_[c])
                notBelow_[c] |= uint64_t(1) << d;
    }
    st_.assign(n, State{});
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
    budget_ = budget(n, tess().limits_.maxBands);
    std::vector<uint32_t> ends, starts;
    std::vector<std::pair<uint32_t, uint32_t>> taken; // an end and the start in its place
    std::vector<uint32_t> alone;                      // starts without an end
    std::vector<uint32_t> gone;                       // ends without a start
    size_t nextStart = 0;
    // The ends in their order (the starts are the segments' order).
    byEnd_.resize(n);
    for (size_t i = 0; i < n; ++i)
        byEnd_[i] = {orderKey(segs[i].y1), uint32_t(i)};
    sortKeyed(byEnd_, scratchKeyed_);
    size_t nextEnd = 0;
    while (nextEnd < n) {
        y_ = segs[byEnd_[nextEnd].second].y1;
        if (nextStart < n && segs[nextStart].y0 < y_)
            y_ = segs[nextStart].y0;
        if (!heap_.empty() && heap_.front().y < y_)
            y_ = heap_.front().y;
        // Ends first, then crossings, then starts; then crossings found
        // now (neighbours a rounding put the wrong way).
        ends.clear();
        // (The keys' order is the values', and so is their equality.)
        const uint64_t yKey = orderKey(y_);
        while (nextEnd < n && byEnd_[nextEnd].first == yKey)
            ends.push_back(byEnd_[nextEnd++].second);
        starts.clear();
        while (nextStart < n && segs[nextStart].y0 == y_)
            starts.push_back(uint32_t(nextStart++));
        if (++events_ > budget_ || tess().overLimit_)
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
            int32_t q = at >= 0 ? st_[size_t(at)].next : head_;
            while (q >= 0) {
                const double xq = xAt(uint32_t(q), y_);
                if (xq > x || (xq == x && segs[size_t(q)].slope > slope))
                    break;
                at = q;
                q = st_[size_t(q)].next;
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
