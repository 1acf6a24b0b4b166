#pragma once
// The event sweep of the edge tessellator: the same segments, colours and
// trapezoid output as its band sweep, with work local to each event.
//
// The active segments are kept in a doubly linked list in their order
// along the sweep line (top to bottom). Events are segment starts, ends,
// and crossings of two segments that are neighbours in the list. Each
// segment has the gap to its right, up to its neighbour, with the gap's
// winding of every colour, from which the colours seen there follow
// (inside by their rules, not under an opaque colour above). Neighbouring
// gaps that show the same colours form a run, and a run's open piece goes
// from the segment where those colours begin to be seen to the one where
// they stop: segments inside a run (hidden under an opaque colour, or
// between two outlines of the same fill) do not cut it. At an event only
// the windings beside the segments that start, end or swap are
// recomputed, going right only while a gap's winding changes (for closed
// outlines it stops at once), and only the runs around what changed are
// looked at again: a run whose colours and sides stay goes on.
//
// Where a side's segment ends and the next segment of its outline starts
// there, or a side moves to another segment where the two cross, the
// piece goes on with a corner on that side: a piece is a y-monotone
// polygon, triangulated whole when it closes (a trapezoid when it has no
// corner).
//
// Each pair of segments swaps at most once (straight segments cross once),
// so the sweep ends; the tessellator's band limit bounds its events.
#include <algorithm>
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
    // upper end) into its meshes. False: over the event limit (budget). The
    // sweep's buffers are kept for the next drawing.
    bool run(EdgeTessellator& t);
    size_t events() const { return events_; }
    // The events a drawing of n segments may take: outlines that cross one
    // another everywhere (scribbles) cost crossings in proportion to the
    // square of their segments, past this the band sweep takes them.
    static size_t budget(size_t segments, size_t maxBands)
    {
        return std::min(maxBands, 64 * segments + 65536);
    }

    // Sorts (key, index) pairs by key, keeping the order of equal keys (a
    // radix sort); orderKey gives a double's key in its order.
    using Keyed = std::pair<uint64_t, uint32_t>;
    static void sortKeyed(std::vector<Keyed>& items, std::vector<Keyed>& scratch);
    static uint64_t orderKey(double v);

private:
    struct Event {
        double y;
        uint32_t a, b; // a crossing of a (left) and b
    };
    // The open piece of a run: its sides' segments, top, the colours it
    // shows, and its corners so far (x, y pairs from its top down; empty
    // until the first corner or the close).
    struct Piece {
        int32_t left = -1, right = -1;
        double top = 0;
        uint64_t visible = 0;
        uint32_t stamp = 0;
        std::vector<double> leftSide, rightSide;
    };
    double xAt(uint32_t s, double y) const;
    // The colours a run shows right of segment n.
    uint64_t shown(int32_t n) const;
    bool boundary(int32_t n) const;
    int32_t openPiece(int32_t left, int32_t right);
    // Emits the piece down to the sweep line; it stays open from there.
    void emitPiece(Piece& p);
    void closePiece(int32_t id);
    // The top corners of the piece, when not yet written down.
    void ensureTop(Piece& p);
    // The piece's side (right or left) turns at x on the sweep line.
    // False: it was closed instead (as long as a batch takes).
    bool corner(Piece& p, bool right, double x);
    // The piece's right (left) side becomes the segment.
    void setSide(int32_t id, bool right, int32_t segment);
    // Segment n's place goes to s, which starts where n ends.
    void replace(uint32_t n, uint32_t s);
    void allocate(uint32_t s);
    // s between p and q (either -1 at an end of the list).
    void link(int32_t p, uint32_t s, int32_t q);
    void markDirty(int32_t a);
    // a's runs are looked at again (quiet: unless it is still inside a run
    // showing seen, as it was).
    void touch(int32_t a);
    void quiet(int32_t a, uint64_t seen);
    // No piece has n for a side.
    bool hidden(int32_t n) const;
    void scheduleCrossing(int32_t l, int32_t r);
    void pushCrossing(const Event& e);
    Event popCrossing();
    void unlink(uint32_t n);
    void insertAfter(int32_t p, uint32_t s);
    void swapWithNext(uint32_t l);
    void recompute();
    // The runs around the touched segments against the open pieces.
    void restructure();
    void matchRun(int32_t left, int32_t right);
    void candidate(int32_t id);
    bool crossings();
    uint64_t visibleOf(const int32_t* wind) const;

    EdgeTessellator* tess_ = nullptr;
    EdgeTessellator& tess() const { return *tess_; }
    size_t colours_ = 0;
    double y_ = 0;
    int32_t head_ = -1;
    // By segment: its neighbours in the list, the slot of its gap's
    // windings, the colours its gap shows, the pieces it is the left
    // (right) side of (or -1), and the marks of the current event.
    struct State {
        int32_t prev = -1, next = -1, slot = -1;
        int32_t ownLeft = -1, ownRight = -1;
        uint32_t runStamp = 0; // the restructure that last looked at the run it begins
        int32_t runRight = -1; // that run's right end then
        uint32_t walked = 0;   // the restructure that last walked over it inside a run
        int32_t runLeft = -1;  // that run's left end then
        uint64_t visible = 0, quietSeen = 0;
        uint8_t active = 0, dirty = 0, touched = 0;
    };
    std::vector<State> st_;
    std::vector<int32_t> pool_; // colours_ windings a slot
    std::vector<Piece> pieces_;
    std::vector<int32_t> freePieces_;
    std::vector<uint32_t> touchedList_;
    std::vector<int32_t> candidates_;
    uint32_t stamp_ = 0;
    size_t longest_ = 0;
    std::vector<int32_t> freeSlots_;
    std::vector<uint32_t> dirtyList_;
    std::vector<int32_t> scratch_;
    std::vector<Event> heap_;
    std::vector<Keyed> byEnd_, scratchKeyed_;
    size_t events_ = 0, budget_ = 0;
    uint64_t opaqueMask_ = 0;
    std::vector<uint64_t> notBelow_;
};

} // namespace coreplayer
