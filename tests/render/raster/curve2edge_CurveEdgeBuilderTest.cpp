/*
 * Feeds lines and quadratic curves to CurveEdgeBuilder and examines the edges it links into a
 * list. Each edge runs from its upper to its lower end and keeps the original sense in direction;
 * curves are cut until each piece is monotone in y and small enough. The content version decides
 * about width limits and the 16-bit range, so most tests name one. The invariant behind many of
 * them is the signed height: the pieces' directed heights have to add up to the curve's own, or a
 * closed outline would no longer close.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/raster/CurveEdgeBuilder.h"
#include "render/raster/RColor.h"
#include "render/raster/REdgeAllocator.h"

using namespace coreplayer;

namespace {

SCURVE curve(int32_t x1, int32_t y1, int32_t cx, int32_t cy, int32_t x2, int32_t y2) {
    SCURVE c;
    c.anchor1 = {x1, y1};
    c.control = {cx, cy};
    c.anchor2 = {x2, y2};
    c.isLine = 0;
    return c;
}

// setLine() fills in the whole record, including the control point and the line mark.
SCURVE line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SCURVE c;
    SCURVE::setLine(c, {x1, y1}, {x2, y2});
    return c;
}

// One builder with all it points to. The builder keeps the addresses of its neighbours, so it is
// declared last, after they are constructed, and a Built should stay where it was made: a copy's
// builder would still write to the first one's list.
struct Built {
    explicit Built(int version) : builder(&allocator, version, &head) { builder.fill0 = &colour; }
    std::vector<REdge*> edges() const {
        std::vector<REdge*> v;
        for (REdge* e = head; e; e = e->next) v.push_back(e);
        // New edges go to the front of the list, so it is read backwards.
        return std::vector<REdge*>(v.rbegin(), v.rend()); // in the order they were added
    }
    REdgeAllocator allocator;
    REdge* head = nullptr;
    RColor colour;
    CurveEdgeBuilder builder;
};

// Signed vertical extent of a list of edges: what a closed outline's winding
// depends on.
int64_t signedHeight(const std::vector<REdge*>& edges) {
    int64_t h = 0;
    // An edge drawn upwards counts negative: a line from y = 100 to y = 0 is stored as y1 = 0, y2
    // = 100, direction -1, and gives -100. The sum is 64 bits wide because the tests go up to
    // heights of 2^26.
    for (REdge* e : edges) h += int64_t(e->y2 - e->y1) * e->direction;
    return h;
}

} // namespace

TEST(CurveToEdge, CounterOfPiecesBySizeAndVersion) {
    struct Case {
        const char* what;
        int version;
        SCURVE c;
        size_t edges;
    };
    // A control point one or two units outside the anchors is pulled in and costs no split; 20
    // units cost one. Pieces are halved until at most 256 high: 300 gives two of 150, 600 four of
    // 150. Width counts from version 8 on, where 1000 becomes four pieces of 250. Lines are exempt
    // from the 256 limit, but up to version 12 one 40000 high is still split.
    const Case cases[] = {
        {"control 1 above the top anchor", 10, curve(0, 100, 50, 99, 100, 200), 1},
        {"control 2 above the top anchor", 10, curve(0, 100, 50, 98, 100, 200), 1},
        {"control 2 below the bottom anchor", 10, curve(0, 100, 50, 202, 100, 200), 1},
        {"control 20 above: split at the extremum", 10, curve(0, 100, 50, 80, 100, 200), 2},
        {"300 units tall", 10, curve(0, 0, 10, 150, 0, 300), 2},
        {"600 units tall", 10, curve(0, 0, 10, 300, 0, 600), 4},
        {"1000 wide, 10 high, SWF 7", 7, curve(0, 0, 500, 5, 1000, 10), 1},
        {"1000 wide, 10 high, SWF 8", 8, curve(0, 0, 500, 5, 1000, 10), 4},
        {"horizontal line", 10, line(0, 50, 500, 50), 0},
        {"long line, SWF 12", 12, line(0, -20000, 0, 20000), 2},
        {"long line, SWF 13", 13, line(0, -20000, 0, 20000), 1},
        {"tall curve, SWF 13", 13, curve(0, 0, 1, 500, 0, 1000), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Built b(c.version);
        b.builder.addCurve(c.c);
        std::vector<REdge*> edges = b.edges();
        EXPECT_EQ(edges.size(), c.edges);
        for (REdge* e : edges) {
            EXPECT_LE(e->y1, e->y2);
            // A control point between the ends in y means that the piece never turns back, so it
            // crosses each row once.
            if (!e->isLine) {
                EXPECT_GE(e->cy, e->y1);
                EXPECT_LE(e->cy, e->y2);
                EXPECT_LE(e->y2 - e->y1, 256);
            }
            EXPECT_EQ(e->colour1, &b.colour);
        }
        // The depth counts nested splits; a remainder would shorten the splitting of the next
        // curve.
        EXPECT_EQ(b.builder.depth, 0);
    }
}

TEST(CurveToEdge, ControlNearAnAnchorIsMovedOntoIt) {
    Built b(10);
    b.builder.addCurve(curve(0, 100, 50, 98, 100, 200));
    ASSERT_EQ(b.edges().size(), 1u);
    // Only y moves to the anchor's 100; x keeps its 50.
    EXPECT_EQ(b.edges()[0]->cy, 100);
    EXPECT_EQ(b.edges()[0]->cx, 50);
}

TEST(CurveToEdge, OrientationAndEdgeFields) {
    Built b(10);
    RColor second;
    b.builder.fill1 = &second;
    b.builder.fillRule = 2;
    b.builder.edgeTag = 7;
    // Runs upwards, so it is stored with its ends swapped: (20, 0) first and direction -1.
    b.builder.addCurve(line(10, 100, 20, 0));
    b.builder.addCurve(curve(0, 0, 40, 50, 0, 100));
    b.builder.addCurve(curve(0, 0, 1, 50, 2, 100)); // nearly straight
    auto e = b.edges();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0]->y1, 0);
    EXPECT_EQ(e[0]->x1, 20);
    EXPECT_EQ(e[0]->y2, 100);
    EXPECT_EQ(e[0]->direction, -1);
    EXPECT_EQ(e[0]->isLine, 1);
    EXPECT_EQ(e[0]->fillRule, 2);
    EXPECT_EQ(e[0]->edgeTag, 7);
    EXPECT_EQ(e[0]->colour2, &second);
    EXPECT_EQ(e[1]->direction, 1);
    EXPECT_EQ(e[1]->isLine, 0);
    EXPECT_EQ(e[2]->isLine, 1); // flat enough to draw as a line
}

TEST(CurveToEdge, SixteenBitRangeOfOldContent) {
    // The same line in both senses, left of the 16-bit range. Its ends are pinned to x = -32640
    // rather than dropped, since the edge still has to count 100 rows for the winding to its
    // right.
    for (int dir : {1, -1}) {
        Built b(12);
        SCURVE l = dir > 0 ? line(-40000, 0, -35000, 100) : line(-35000, 100, -40000, 0);
        b.builder.addCurve(l);
        auto e = b.edges();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]->x1, -32640);
        EXPECT_EQ(e[0]->x2, -32640);
        EXPECT_EQ(e[0]->y1, 0);
        EXPECT_EQ(e[0]->y2, 100);
        EXPECT_EQ(e[0]->direction, dir); // keeps its winding contribution
    }
    {
        Built b(12);
        // Too far right and too tall at once: x is pinned to the right border, and y is cut to the
        // range.
        b.builder.addCurve(line(40000, -50000, 41000, 50000));
        auto e = b.edges();
        ASSERT_FALSE(e.empty());
        for (REdge* x : e) {
            EXPECT_EQ(x->x1, 32639);
            EXPECT_GE(x->y1, -32640);
            EXPECT_LE(x->y2, 32639);
        }
    }
    {
        Built b(12);
        b.builder.addCurve(line(0, 40000, 10, 41000)); // wholly below the range
        EXPECT_TRUE(b.edges().empty());
    }
    {
        // From version 13 on the coordinates pass through unchanged.
        Built b(13);
        b.builder.addCurve(line(-40000, 0, -35000, 100));
        auto e = b.edges();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0]->x1, -40000);
        EXPECT_EQ(e[0]->x2, -35000);
    }
    {
        // Straddling the border: split until each piece fits, in range.
        Built b(12);
        b.builder.addCurve(curve(30000, 0, 34000, 100, 36000, 200));
        for (REdge* x : b.edges()) {
            for (int32_t v : {x->x1, x->y1, x->cx, x->cy, x->x2, x->y2}) {
                EXPECT_GE(v, -32768);
                EXPECT_LE(v, 32767);
            }
        }
    }
}

// Pieces past the split depth are kept as their chords (dropping them left
// the outline open: the fill ran along the rows to the stage's edge), and
// the depth comes back for the next curve.
TEST(CurveToEdge, TooDeepSplittingKeepsThePieceAsItsChordAndRestoresTheDepth) {
    Built b(13);
    // Halving 2^26 down to 256 would take 18 levels and 262144 pieces. Fewer than 5000 edges show
    // that the depth limit stopped it, and the full signed height shows that no piece was lost.
    b.builder.addCurve(curve(0, 0, 1, 1 << 25, 0, 1 << 26));
    const auto tall = b.edges();
    ASSERT_FALSE(tall.empty());
    EXPECT_LT(tall.size(), 5000u);
    EXPECT_EQ(signedHeight(tall), int64_t(1) << 26);
    for (REdge* e : tall) EXPECT_EQ(e->isLine, 1);
    EXPECT_EQ(b.builder.depth, 0);
    b.builder.addCurve(curve(0, 0, 10, 150, 0, 300));
    // edges() returns the earlier ones too, hence the subtraction. Two new pieces, as for any
    // curve 300 high, prove that the depth started from 0 again.
    EXPECT_EQ(b.edges().size() - tall.size(), 2u);
}

// A curve whose control point lies far outside the coordinate range goes out
// to it and comes back: both halves give edges, which join from one anchor
// to the other (the return half once split at its end over and over, and
// was dropped).
TEST(CurveToEdge, FarControlPointKeepsBothHalvesJoined) {
    struct Case {
        SCURVE c;
    };
    // The control points lie in different directions, the last so far out that a sum such as x1 +
    // 2 * cx + x2 no longer fits 32 bits.
    const Case cases[] = {
        {curve(400, 400, 40000000, -40000000, 800, 1000)},
        {curve(400, 400, -40000000, 40000000, 800, 1000)},
        {curve(400, 400, 12000000, -80000000, 800, 1000)},
        {curve(400, 400, 2000000000, -2000000000, 800, 1000)},
    };
    for (const Case& k : cases) {
        Built b(13);
        b.builder.addCurve(k.c);
        const auto edges = b.edges();
        ASSERT_FALSE(edges.empty());
        EXPECT_LT(edges.size(), 5000u);
        EXPECT_EQ(b.builder.depth, 0);
        // From anchor 1 to anchor 2 the directed pieces join end to start.
        SPOINT at = k.c.anchor1;
        for (REdge* e : edges) {
            // Undoes the swap of upward edges: with direction -1 the piece starts at its lower end
            // (x2, y2).
            const SPOINT from = e->direction > 0 ? SPOINT{e->x1, e->y1} : SPOINT{e->x2, e->y2};
            const SPOINT to = e->direction > 0 ? SPOINT{e->x2, e->y2} : SPOINT{e->x1, e->y1};
            EXPECT_EQ(from.x, at.x);
            EXPECT_EQ(from.y, at.y);
            at = to;
        }
        EXPECT_EQ(at.x, k.c.anchor2.x);
        EXPECT_EQ(at.y, k.c.anchor2.y);
        // However far the curve travels, the way out and back cancels, leaving 1000 - 400 = 600.
        EXPECT_EQ(signedHeight(edges), int64_t(k.c.anchor2.y) - k.c.anchor1.y);
    }
}

TEST(CurveToEdge, BoundsOfGradientAndBitmapFills) {
    Built b(10);
    RColor grad, solid;
    grad.setKind(RColor::kGradient);
    b.builder.fill0 = &grad;
    b.builder.fill1 = &solid;
    // With kBoundsOnly no edges are made. The two other flags fill entries 0 and 1 of the cache,
    // and only for gradient and bitmap fills, so the solid colour gets none.
    b.builder.flags = CurveEdgeBuilder::kBoundsOnly | CurveEdgeBuilder::kFirstBoundsOfFills |
                      CurveEdgeBuilder::kSecondBoundsOfFills;
    b.builder.addCurve(curve(0, 0, 20, 10, 0, 20)); // apex at x = 10
    EXPECT_TRUE(b.edges().empty());
    SRECT* r = grad.getBoundsCache();
    EXPECT_EQ(r[0].xmin, 0);
    // The bounds are those of the curve, not of its control point: halfway, x = (0 + 2 * 20 + 0) /
    // 4 = 10.
    EXPECT_EQ(r[0].xmax, 10);
    EXPECT_EQ(r[0].ymax, 20);
    EXPECT_EQ(r[1].xmax, 10);
    EXPECT_FALSE(solid.hasBoundsCache());

    Built all(10);
    all.builder.fill1 = &solid;
    // This flag takes in solid colours too, and without kBoundsOnly the edge is built as well. The
    // matrix moves the bounds, so x = 0 is recorded as 100.
    all.builder.flags = CurveEdgeBuilder::kFirstBoundsOfAll;
    all.builder.hasMatrix = true;
    MATRIX::setTranslation(100, 0, all.builder.matrix, false);
    all.builder.addCurve(line(0, 0, 0, 50));
    EXPECT_EQ(all.edges().size(), 1u); // bounds besides edges
    EXPECT_EQ(solid.getBoundsCache()[0].xmin, 100);
    EXPECT_EQ(all.colour.getBoundsCache()[0].ymax, 50);
}

TEST(CurveToEdge, RandomCurvesKeepTheirWindingAndMonotonicity) {
    std::mt19937 rng(7);
    // Small enough to stay clear of the 16-bit borders, where clipping could change the signed
    // height in versions 7 and 10.
    std::uniform_int_distribution<int32_t> coord(-3000, 3000);
    for (int version : {7, 10, 13}) {
        for (int i = 0; i < 500; ++i) {
            Built b(version);
            SCURVE c = curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
            // Every fifth is marked as a line while its control point stays random; the height
            // must still follow from the anchors alone.
            if (i % 5 == 0) c.isLine = 1;
            b.builder.addCurve(c);
            auto edges = b.edges();
            // Pieces share their split points, so their signed heights add
            // up to the curve's own: the winding is kept.
            EXPECT_EQ(signedHeight(edges), int64_t(c.anchor2.y) - c.anchor1.y) << "curve " << i;
            for (REdge* e : edges) {
                ASSERT_LE(e->y1, e->y2);
                if (!e->isLine) {
                    EXPECT_GE(e->cy, e->y1);
                    EXPECT_LE(e->cy, e->y2);
                    EXPECT_LE(e->y2 - e->y1, 256);
                    if (version > 7) {
                        EXPECT_LE(std::abs(e->x2 - e->x1), 256);
                    }
                }
            }
        }
    }
}

TEST(CurveToEdge, FullAllocatorAddsNothing) {
    // The allocator is limited to a single block. Each line needs one edge, so the 1500 requests
    // exceed it; the surplus lines are dropped and the list stays intact.
    REdgeAllocator allocator(REdgeAllocator::kEdgesPerBlock);
    REdge* head = nullptr;
    RColor colour;
    CurveEdgeBuilder b(&allocator, 10, &head);
    b.fill0 = &colour;
    for (int i = 0; i < 1500; ++i) b.addCurve(line(i, 0, i, 10));
    size_t n = 0;
    for (REdge* e = head; e; e = e->next) ++n;
    EXPECT_EQ(n, REdgeAllocator::kEdgesPerBlock);
    allocator.free(head);
    REdge* again = allocator.alloc(); // a freed edge is reused
    EXPECT_NE(again, nullptr);
}
