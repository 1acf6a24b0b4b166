#pragma once
// The event sweep of the edge tessellator: the same segments, colours and
// trapezoid output as its band sweep, with work local to each event.
//
// The active segments are kept in a doubly linked list in their order
// along the sweep line (top to bottom). Events are segment starts, ends,
// and crossings of two segments that are neighbours in the list. Each
// segment owns the gap to its right, up to its neighbour: an open
// trapezoid (its top y) and the gap's winding of every colour, from which
// the colours seen there follow (inside by their rules, not under an
// opaque colour above). At an event only the gaps beside the segments that
// start, end or swap are closed (their piece emitted down to the event) and
// reopened; a gap's winding is its left neighbour's plus its own segment's
// toggle, and the recomputation goes right only while a gap's winding
// changes (for closed outlines it stops at once).
//
// Where a side's segment ends and the next segment of its outline starts
// there, the gap goes on with a corner on that side: a gap's piece is a
// y-monotone polygon, triangulated whole when it closes (a trapezoid when
// it has no corner).
//
// Each pair of segments swaps at most once (straight segments cross once),
// so the sweep ends; the tessellator's band limit bounds its events.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

class EdgeTessellator;

class EdgeSweep {
public:
    // Colours a drawing may have for this sweep (each gap keeps a winding a
    // colour and a mask of the colours seen).
    static constexpr size_t kMaxColours = 64;

    // Emits the pieces of the tessellator's segments (sorted by their
    // upper end) into its meshes. False: over the event limit. The
    // sweep's buffers are kept for the next drawing.
    bool run(EdgeTessellator& t);
    size_t events() const { return events_; }

private:
    struct Event {
        double y;
        uint32_t a, b; // a crossing of a (left) and b
    };
    double xAt(uint32_t s, double y) const;
    void closeGap(int32_t a);
    // The top corners of a's gap, when not yet written down.
    void ensureTop(int32_t a);
    // Segment n's place goes to s, which starts where n ends.
    void replace(uint32_t n, uint32_t s);
    void allocate(uint32_t s);
    // The gap's side (right or left) turns at x on the sweep line.
    void corner(int32_t gap, bool right, double x);
    // s between p and q (either -1 at an end of the list).
    void link(int32_t p, uint32_t s, int32_t q);
    void markDirty(int32_t a);
    void scheduleCrossing(int32_t l, int32_t r);
    void unlink(uint32_t n);
    void insertAfter(int32_t p, uint32_t s);
    void swapWithNext(uint32_t l);
    void recompute();
    bool crossings();
    uint64_t visibleOf(const int32_t* wind) const;

    EdgeTessellator* tess_ = nullptr;
    EdgeTessellator& tess() const { return *tess_; }
    size_t colours_ = 0;
    double y_ = 0;
    int32_t head_ = -1;
    std::vector<int32_t> prev_, next_, slot_;
    std::vector<uint8_t> active_, dirty_;
    std::vector<double> top_;
    std::vector<uint64_t> visible_;
    std::vector<int32_t> pool_; // colours_ windings a slot
    // By slot: the corners of the gap's polygon so far, x, y pairs from
    // its top down; empty until the first corner or the close.
    struct Sides {
        std::vector<double> left, right;
    };
    std::vector<Sides> sides_;
    size_t longest_ = 0;
    std::vector<int32_t> freeSlots_;
    std::vector<uint32_t> dirtyList_;
    std::vector<int32_t> scratch_;
    std::vector<Event> heap_;
    std::vector<std::pair<double, uint32_t>> byEnd_;
    size_t events_ = 0;
};

} // namespace coreplayer
