// The display tree script builds: the child list calls and their errors (a
// removal listener that removes the child again gets 2094), the added and
// removed events on and off the stage, and the geometry classes.
#include "tests/api/display/bridge_harness.h"
#include "tests/api/display/host_run.h"

namespace bridgeTest {
namespace {

using DisplayTreeTest = BridgeFixture;

// Field initializers of the document class run before its constructor
// binds it: a display object they make must not take the root's node.
TEST_F(DisplayTreeTest, DisplayObjectsOfFieldInitializersLeaveTheRootToTheDocument) {
    // Both runs below are held to this one text. The three objects must still have no parent when
    // the constructor looks at them; had one taken the root's node, the document would not end up
    // as the root with first as its child. The loader never joins the tree, so its stage stays
    // null.
    const std::string expected = "first parent null loader parent null clip parent null\n"
                                 "first under the document true\n"
                                 "document on stage true root true first on stage true loader stage null\n"
                                 "done\n";
    startCore();
    loadMovie("FieldInitializers");
    frames(1);
    // In this run the fixture drives the core directly, without the host program.
    EXPECT_EQ(joined(), expected);
    // The host places the root under the stage before the document is made.
    HostRun r = runMovieWithInput("FieldInitializers", "", "done");
    EXPECT_EQ(r.status, 0) << r.err;
    // The comparison is exact, so the host program may not add, drop or reorder a line against the
    // run above.
    EXPECT_EQ(r.out, expected);
}

// One script prints the whole trace and it is compared in one piece, so the order of events counts
// as much as their content. Phase 2 is the target and phase 3 bubbling: added and removed also
// reach listening ancestors, while addedToStage and removedFromStage go to each object of the
// subtree by itself, parent before children. Removal events go out while the object is still
// attached, which is why they read parent true and only the later lines show parent null.
TEST_F(DisplayTreeTest, ChildListsErrorsAndEventOrder) {
    startCore();
    loadMovie("DisplayTree");
    frames(1);
    // Adding a child its parent already holds takes it out first: with a,b,c, adding b again gives
    // a,c,b. Only direct children count for removeChild, so a grandchild is refused with 2025 like
    // a stranger. The line after the errors shows that the refused calls left the lists as they
    // were. In the last part the nested removeChild fails with 2094, but the outer removal still
    // completes and leaves h3 with 0 children; the refusal holds just for the removal in progress,
    // so the child can be added and removed again.
    EXPECT_EQ(joined(),
              "stage in constructor false\n"
              "root on stage true parent is stage true\n"
              "-- lists\n"
              "true\n"
              "c,a,b 3\n"
              "1 b null\n"
              "a,b,c\n"
              "c,b,a\n"
              "a,b,c\n"
              "re-add moves to the end a,c,b\n"
              "c a,b parent null\n"
              "reparented b / a parent other\n"
              "true true false\n"
              "root null stage null\n"
              "-- errors\n"
              "addChild null: 2007 TypeError\n"
              "addChild self: 2024 ArgumentError\n"
              "addChild ancestor: 2150 ArgumentError\n"
              "addChildAt past end: 2006 RangeError\n"
              "addChildAt negative: 2006 RangeError\n"
              "addChildAt own child past end: no error\n"
              "addChildAt moving one out of range: 2006 RangeError\n"
              "removeChild stranger: 2025 ArgumentError\n"
              "removeChild grandchild: 2025 ArgumentError\n"
              "removeChild null: 2007 TypeError\n"
              "removeChildAt 1: 2006 RangeError\n"
              "getChildAt 1: 2006 RangeError\n"
              "getChildIndex stranger: 2025 ArgumentError\n"
              "setChildIndex 1: 2006 RangeError\n"
              "setChildIndex stranger: 2025 ArgumentError\n"
              "swapChildren stranger: 2025 ArgumentError\n"
              "swapChildrenAt 0 3: 2006 RangeError\n"
              "after the errors a / b b parent a s parent null\n"
              "-- events\n"
              "off stage add\n"
              "  p hears added of p phase 2 on stage false parent true\n"
              "  holder hears added of p phase 3 on stage false parent true\n"
              "onto the stage\n"
              "  holder hears added of holder phase 2 on stage true parent true\n"
              "  holder hears addedToStage of holder phase 2 on stage true parent true\n"
              "  p hears addedToStage of p phase 2 on stage true parent true\n"
              "  k1 hears addedToStage of k1 phase 2 on stage true parent true\n"
              "  k2 hears addedToStage of k2 phase 2 on stage true parent true\n"
              "move within the list\n"
              "  holder hears added of q phase 3 on stage true parent true\n"
              // addChildAt of a child the holder holds: no removal, the
              // addition's events all the same (setChildIndex sends none).
              "  p hears added of p phase 2 on stage true parent true\n"
              "  holder hears added of p phase 3 on stage true parent true\n"
              "  p hears addedToStage of p phase 2 on stage true parent true\n"
              "  k1 hears addedToStage of k1 phase 2 on stage true parent true\n"
              "  k2 hears addedToStage of k2 phase 2 on stage true parent true\n"
              "remove from the stage\n"
              "  holder hears removed of holder phase 2 on stage true parent true\n"
              "  holder hears removedFromStage of holder phase 2 on stage true parent true\n"
              "  p hears removedFromStage of p phase 2 on stage true parent true\n"
              "  k1 hears removedFromStage of k1 phase 2 on stage true parent true\n"
              "  k2 hears removedFromStage of k2 phase 2 on stage true parent true\n"
              "reparent on stage\n"
              "  k1 hears removed of k1 phase 2 on stage false parent true\n"
              "  p hears removed of k1 phase 3 on stage false parent true\n"
              "  holder hears removed of k1 phase 3 on stage false parent true\n"
              "  k1 hears added of k1 phase 2 on stage true parent true\n"
              "  k1 hears addedToStage of k1 phase 2 on stage true parent true\n"
              "  k1 hears removed of k1 phase 2 on stage true parent true\n"
              "  k1 hears removedFromStage of k1 phase 2 on stage true parent true\n"
              "  k1 hears added of k1 phase 2 on stage true parent true\n"
              "  k1 hears addedToStage of k1 phase 2 on stage true parent true\n"
              "done k1 k2\n"
              "a listener takes a child away\n"
              "  h2 drops kid\n"
              "  kid hears removed of kid phase 2 on stage true parent true\n"
              "  kid hears removedFromStage of kid phase 2 on stage true parent true\n"
              "kid parent null\n"
              "a listener removes the child again\n"
              "  twice hears removed of twice phase 2 on stage false parent true\n"
              "  nested removeChild: 2094 Error\n"
              "twice parent null, h3 children 0\n"
              "  twice hears added of twice phase 2 on stage false parent true\n"
              "  twice hears removed of twice phase 2 on stage false parent true\n"
              "  nested removeChild: 2094 Error\n"
              "removable again true\n");
}

// The geometry classes are checked through their printed values alone, so the text form of points
// and rectangles is held here as well as the arithmetic.
TEST_F(DisplayTreeTest, PointAndRectangle) {
    startCore();
    loadMovie("Geometry");
    frames(1);
    // Moving a rectangle's left or top edge keeps the opposite edge in place. With the right edge
    // at 40 and the bottom at 100, a corner at (5, 5) gives w = 40 - 5 = 35 and h = 100 - 5 = 95.
    // Inflating a 10 x 10 rectangle by 2 and 3 grows both sides, to 14 x 16 from (-2, -3). A union
    // with an empty rectangle returns the other one. Among the points, (4, 5) scaled to length 10
    // gives 40 / sqrt(41) = 6.2470, while a zero point has no direction and stays zero.
    EXPECT_EQ(joined(),
              "-- points\n"
              "(x=3, y=4) 5 (x=0, y=0)\n"
              "(x=4, y=3) (x=2, y=3) (x=3, y=4)\n"
              "(x=4, y=5) true false false\n"
              "6.2470 7.8087\n"
              "zero stays (x=0, y=0)\n"
              "10 (x=2.5, y=2.5) (x=10, y=10)\n"
              "true\n"
              "(x=7, y=8)\n"
              "-- rectangles\n"
              "(x=10, y=20, w=30, h=40) 10 40 20 60 (x=10, y=20) (x=40, y=60) (x=30, y=40)\n"
              "(x=0, y=20, w=40, h=80)\n"
              "(x=5, y=5, w=35, h=95)\n"
              "(x=5, y=5, w=2, h=3)\n"
              "empty true true false\n"
              "contains true,false,true,false,true,true,false\n"
              "intersection (x=5, y=5, w=5, h=5) (x=0, y=0, w=0, h=0) true false false\n"
              "union (x=0, y=-5, w=25, h=15) (x=0, y=0, w=10, h=10) (x=0, y=0, w=10, h=10)\n"
              "(x=-2, y=-3, w=14, h=16)\n"
              "(x=2, y=3, w=10, h=10) true false\n"
              "(x=0, y=0, w=0, h=0)\n"
              "(x=1, y=2, w=3, h=4) (x=10, y=20, w=30, h=40)\n");
}

} // namespace
} // namespace bridgeTest
