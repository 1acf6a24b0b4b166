/*
 * Checks the recorded list of drawing commands: packed records of 32-bit words that are read by
 * walking from firstRecord with nextRecord. Each drawing call appends records and updates shared
 * state, namely the pen, the two bounding boxes and the record count, and tells the owner if one
 * is given. Path and triangle records hold only ranges into a separate store, so a clone needs
 * that store as well as the records. The tests decode fields by byte offset, which ties them to
 * the record layout.
 */
#include <gtest/gtest.h>

#include "render/raster/GraphicsCommands.h"

using namespace coreplayer;

namespace {

// Stands in for the object that owns the graphics: it counts change notices, and its version
// selects how bounds are computed.
struct Owner : GraphicsOwner {
    int version = 10;
    int changes = 0;
    int graphicsVersion() const override { return version; }
    void graphicsChanged() override { ++changes; }
};

void expectRect(const SRECT& r, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, const char* what)
{
    EXPECT_EQ(r.xmin, xmin) << what;
    EXPECT_EQ(r.xmax, xmax) << what;
    EXPECT_EQ(r.ymin, ymin) << what;
    EXPECT_EQ(r.ymax, ymax) << what;
}

TEST(GraphicsCommands, RecordsHaveTheirSizesAndPayloads)
{
    Owner owner;
    GraphicsCommands g;
    g.beginFill(&owner, 0x123456, 50, false);
    g.lineStyle(&owner, 2, 0xabcdef, 100, false, 0x20 | 0x40, 128);
    g.moveTo(&owner, 10, 20);
    g.lineTo(&owner, 30, 40);
    g.curveTo(&owner, 50, 60, 70, 80);
    g.cubicCurveTo(&owner, 1, 2, 3, 4, 5, 6);
    g.endFill(&owner);
    EXPECT_EQ(g.recordCount, 7u);
    EXPECT_EQ(owner.changes, 7);
    // Kinds in the order of the calls above; the walk also proves that each record's size leads
    // exactly to the next one.
    const uint8_t kinds[] = {0, 6, 2, 3, 4, 5, 7};
    const uint32_t* r = g.firstRecord();
    for (uint8_t k : kinds) {
        ASSERT_EQ(GraphicsCommands::recordKind(r), k);
        EXPECT_EQ(GraphicsCommands::recordSize(r), GraphicsCommands::kSizes[k]);
        switch (k) {
        case 0:
            // Alpha is stored as percent times 255, so 50 gives 12750 and full opacity is 25500.
            EXPECT_EQ(GraphicsCommands::recordInt16(r, 6), 12750);
            EXPECT_EQ(GraphicsCommands::recordInt32(r, 8), 0x123456);
            break;
        case 6:
            // Widths are stored in twips, 20 to the pixel: 2 becomes 40.
            EXPECT_EQ(GraphicsCommands::recordUInt16(r, 8), 40);
            // The limit is 8.8 fixed point, so 256 means 1.0 and the 128 passed in means 0.5.
            EXPECT_EQ(GraphicsCommands::recordUInt16(r, 4), 256) << "miter limits below 1 become 1";
            EXPECT_EQ(GraphicsCommands::recordUInt16(r, 6), 0x60);
            EXPECT_EQ(GraphicsCommands::recordInt16(r, 10), 25500);
            break;
        case 4:
            EXPECT_EQ(GraphicsCommands::recordInt32(r, 12), 70);
            break;
        case 5:
            EXPECT_EQ(GraphicsCommands::recordInt32(r, 24), 6);
            break;
        default:
            break;
        }
        r = GraphicsCommands::nextRecord(r);
    }
    // The pen rests on the cubic's end point, not on its last control (3, 4).
    EXPECT_EQ(g.pen.x, 5);
    EXPECT_EQ(g.pen.y, 6);
    EXPECT_EQ(g.maxMiterLimit, 256);
    EXPECT_EQ(g.exactBoundsPending, 1);
}

TEST(GraphicsCommands, ArgumentsAreClampedAsStored)
{
    // Width is limited to 0..255 before scaling, so 300 is stored as 255 * 20 = 5100. Alpha is
    // limited to 0..100 percent, and a miter limit to what 16 bits hold, so 70000 becomes 65535.
    struct Case {
        int32_t width;
        float alpha;
        uint16_t flags;
        int32_t miter;
        uint16_t storedWidth, storedMiter;
        int16_t storedAlpha;
    } cases[] = {
        {300, 50, 0, 0, 5100, 0, 12750}, {-3, 150, 0, 0, 0, 0, 25500}, {255, -5, 0x20, 70000, 5100, 65535, 0},
        {1, 100, 0x10, 900, 20, 0, 25500}, // a bevel joint keeps no miter limit
    };
    for (const Case& c : cases) {
        GraphicsCommands g;
        g.lineStyle(nullptr, c.width, 0, c.alpha, false, c.flags, c.miter);
        const uint32_t* r = g.firstRecord();
        EXPECT_EQ(GraphicsCommands::recordUInt16(r, 8), c.storedWidth) << c.width;
        EXPECT_EQ(GraphicsCommands::recordUInt16(r, 4), c.storedMiter) << c.width;
        EXPECT_EQ(GraphicsCommands::recordInt16(r, 10), c.storedAlpha) << c.width;
    }
    GraphicsCommands f;
    f.beginFill(nullptr, 0xff0000, 150, false);
    // With the last argument true the colour passed, 0, is not kept: the record holds 0xffffff and
    // byte 4 is set.
    f.beginFill(nullptr, 0, 0, true);
    const uint32_t* r = f.firstRecord();
    EXPECT_EQ(GraphicsCommands::recordInt16(r, 6), 25500);
    r = GraphicsCommands::nextRecord(r);
    EXPECT_EQ(GraphicsCommands::recordInt32(r, 8), 0xffffff) << "a colour of -1 is stored as white";
    EXPECT_EQ(GraphicsCommands::recordByte(r, 4), 1);
}

TEST(GraphicsCommands, BoundsFollowTheMovieVersion)
{
    struct Case {
        // A width of 2 is 40 twips. Version 8 leaves the edge box bare and widens the other by
        // half of that, 20; version 7 widens both by the full 40.
        int version;
        SRECT edge, all;
    } cases[] = {{8, {0, 100, 0, 0}, {-20, 120, -20, 20}}, {7, {-40, 140, -40, 40}, {-40, 140, -40, 40}}};
    for (const Case& c : cases) {
        Owner owner;
        owner.version = c.version;
        GraphicsCommands g;
        g.lineStyle(&owner, 2, 0, 100, false, 0, 0);
        g.moveTo(&owner, 0, 0);
        g.lineTo(&owner, 100, 0);
        expectRect(g.edgeBounds, c.edge.xmin, c.edge.xmax, c.edge.ymin, c.edge.ymax, "edge");
        expectRect(g.bounds, c.all.xmin, c.all.xmax, c.all.ymin, c.all.ymax, "stroked");
    }
    // Curves use their exact box; a miter joint widens the stroke allowance.
    Owner owner;
    GraphicsCommands g;
    g.lineStyle(&owner, 1, 0, 100, false, 0x20, 512);
    g.moveTo(&owner, 0, 0);
    g.curveTo(&owner, 100, 200, 200, 0);
    // The curve's top is half its control's height, 200 / 2 = 100.
    expectRect(g.edgeBounds, 0, 200, 0, 100, "curve edge");
    // The limit 512 is 2.0 and raises the allowance from half the 20-twip width, 10, to 30.
    expectRect(g.bounds, -30, 230, -30, 130, "miter"); // 20 * (512 + 256) / 512
    // Cubics too.
    GraphicsCommands k;
    k.moveTo(nullptr, 0, 0);
    k.cubicCurveTo(nullptr, 0, 400, 400, 400, 400, 0);
    // At t = 0.5 both controls weigh 3/8, so the top is 2 * 400 * 3 / 8 = 300.
    expectRect(k.edgeBounds, 0, 400, 0, 300, "cubic");
}

TEST(GraphicsCommands, BufferGrowsByHalvesAndClearKeepsIt)
{
    GraphicsCommands g;
    EXPECT_EQ(g.capacityWords(), 0u);
    g.endFill(nullptr);
    // An endFill record takes one word, so the first allocation has room for exactly 280 of them.
    EXPECT_EQ(g.capacityWords(), 280u);
    while (g.recordCount < 280)
        g.endFill(nullptr);
    EXPECT_EQ(g.capacityWords(), 280u);
    g.endFill(nullptr);
    // The 281st record adds half the capacity, 280 + 140 = 420; the 421st then makes it 420 + 210
    // = 630.
    EXPECT_EQ(g.capacityWords(), 420u);
    for (int i = 0; i < 140; ++i)
        g.endFill(nullptr);
    EXPECT_EQ(g.capacityWords(), 630u);
    // Kinds outside the table write nothing.
    uint32_t before = g.recordCount;
    EXPECT_FALSE(g.append(nullptr, 14));
    EXPECT_FALSE(g.append(nullptr, -1));
    EXPECT_EQ(g.recordCount, before);
    Owner owner;
    g.clear(&owner);
    EXPECT_EQ(g.recordCount, 0u);
    // The buffer is still allocated here, so a null first record means that there are no records,
    // not that there is no storage.
    EXPECT_EQ(g.firstRecord(), nullptr);
    EXPECT_EQ(g.capacityWords(), 630u);
    EXPECT_EQ(owner.changes, 1);
    EXPECT_TRUE(SRECT::isEmpty(g.bounds));
}

TEST(GraphicsCommands, GradientsRejectBadStopsAndClonesCopyEverything)
{
    // The arrays have 17 entries so that the call with 17 stops, one of those refused, still has
    // real data behind it.
    const uint32_t colours[17] = {0xff0000, 0x00ff00};
    const float alphas[17] = {100, 50};
    uint32_t ratios[17] = {0, 255};
    MATRIX m;
    MATRIX::setIdentity(m, false);
    GraphicsCommands g;
    EXPECT_FALSE(g.beginGradientFill(nullptr, 1, 17, colours, alphas, ratios, m, false, 0, false));
    ratios[1] = 256;
    EXPECT_FALSE(g.beginGradientFill(nullptr, 1, 2, colours, alphas, ratios, m, false, 0, false));
    // Ratios are unsigned, so -1 turns into a huge value and fails the same upper limit as 256.
    ratios[1] = uint32_t(-1);
    EXPECT_FALSE(g.beginGradientFill(nullptr, 1, 2, colours, alphas, ratios, m, false, 0, false));
    // A refused gradient leaves no partial record behind.
    EXPECT_EQ(g.recordCount, 0u);
    ratios[1] = 255;
    // An unusual offset makes it visible that the clone carries the gradient's matrix.
    m.tx = 77;
    ASSERT_TRUE(g.beginGradientFill(nullptr, 0, 2, colours, alphas, ratios, m, false, 0x800, false));
    g.lineStyle(nullptr, 3, 0x10, 100, false, 0x20, 1024);
    g.moveTo(nullptr, 5, 5);
    g.curveTo(nullptr, 9, 9, 20, 5);
    Owner owner;
    auto copy = g.clone(&owner);
    ASSERT_EQ(copy->recordCount, g.recordCount);
    // The source did see a limit of 1024. Copying the record without replaying lineStyle leaves
    // this running maximum at 0 in the clone, although the record itself matches.
    EXPECT_EQ(copy->maxMiterLimit, 0) << "line styles are copied directly";
    const uint32_t* a = g.firstRecord();
    const uint32_t* b = copy->firstRecord();
    EXPECT_EQ(copy->gradientMatrix(b).tx, 77);
    // 50 % alpha is trunc(0.5 x 255) = 127.
    EXPECT_EQ(copy->gradientRecord(b).stopColours[1], 0x7f00ff00u);
    for (uint32_t i = 0; i < g.recordCount; ++i, a = GraphicsCommands::nextRecord(a), b = GraphicsCommands::nextRecord(b)) {
        for (int w = 0; w < GraphicsCommands::recordSize(a); ++w)
            EXPECT_EQ(a[w], b[w]) << "record " << i << " word " << w;
    }
    expectRect(copy->bounds, g.bounds.xmin, g.bounds.xmax, g.bounds.ymin, g.bounds.ymax, "clone bounds");
}

} // namespace

namespace {

TEST(GraphicsCommands, PathAndTriangleBatchesKeepRangesAndBounds)
{
    Owner owner;
    GraphicsCommands g;
    g.lineStyle(&owner, 1, 0, 100, false, 0, 0); // 20 twips: inflation 10
    // Command 1 moves and 2 draws a line, each taking one x, y pair; 3 draws a curve and takes
    // two. The four commands therefore use 2 + 2 + 4 + 2 = 10 values.
    const int32_t cmds[] = {1, 2, 3, 2};
    const double data[] = {0, 0, 10, 0, 20, 10, 10, 20, 0, 20};
    g.drawPath(&owner, cmds, 4, data, 10, 2);
    g.drawPath(&owner, cmds, 2, data, 4, 2); // continues: no move record
    g.drawPath(&owner, cmds, 2, data, 4, 1); // another winding: a move first
    const uint8_t kinds[] = {6, 2, 10, 10, 2, 10};
    ASSERT_EQ(g.recordCount, 6u);
    const uint32_t* r = g.firstRecord();
    for (uint8_t k : kinds) {
        EXPECT_EQ(GraphicsCommands::recordKind(r), k);
        if (k == 2) {
            EXPECT_EQ(GraphicsCommands::recordByte(r, 2), 1) << "the batch's move is internal";
        }
        r = GraphicsCommands::nextRecord(r);
    }
    // Steps over the line style and the internal move to reach the first path batch.
    r = GraphicsCommands::nextRecord(GraphicsCommands::nextRecord(g.firstRecord()));
    PathRange first = GraphicsCommands::pathRange(r);
    EXPECT_EQ(first.endCommand - first.firstCommand, 5) << "the closing move is added";
    EXPECT_EQ(first.endData - first.firstData, 12);
    // This field is 0 in the batch that starts a path and 1 in the one that continues it.
    EXPECT_EQ(GraphicsCommands::recordInt32(r, 24), 0);
    EXPECT_EQ(GraphicsCommands::recordInt32(GraphicsCommands::nextRecord(r), 24), 1);
    ASSERT_NE(g.pathStore(), nullptr);
    EXPECT_FLOAT_EQ(g.pathStore()->data[2], 200.0f) << "stored in twips";
    // The curve (200,0)-(400,200)-(200,400) reaches x = 300 at most.
    expectRect(g.edgeBounds, 0, 300, 0, 400, "path fill");
    expectRect(g.bounds, -10, 310, -10, 410, "path stroke");
    // The last batch ends at pixel (10, 0), which is 200 twips.
    EXPECT_EQ(g.pen.x, 200) << "the pen ends where the path ends";

    // Bad data: a command past its data, nothing drawn for too few values.
    GraphicsCommands b;
    // A line needs two values but only one is supplied, so not even the internal move is recorded.
    const int32_t lone[] = {2};
    b.drawPath(nullptr, lone, 1, data, 1, 1);
    EXPECT_EQ(b.recordCount, 0u);
    const int32_t many[] = {1, 3, 3, 3};
    // The move uses the first pair, leaving (10, 0) as the first curve's control. With both ends
    // at 0, that curve reaches half of 200 twips, x = 100.
    b.drawPath(nullptr, many, 4, data, 4, 1);
    // The first curve takes the closing move's two zeros as its end; the
    // second finds no pairs left and ends the walk.
    expectRect(b.edgeBounds, 0, 100, 0, 0, "stops at the missing pairs");

    GraphicsCommands t;
    const double v[] = {0, 0, 10, 0, 0, 10, 30, 30};
    // Two triangles that share the edge between vertices 1 and 2.
    const int32_t idx[] = {0, 1, 2, 1, 3, 2};
    t.drawTriangles(nullptr, v, 8, idx, 6, nullptr, 0, 0);
    ASSERT_EQ(t.recordCount, 2u);
    const uint32_t* tr = GraphicsCommands::nextRecord(t.firstRecord());
    EXPECT_EQ(GraphicsCommands::recordKind(tr), 11);
    EXPECT_EQ(GraphicsCommands::recordSize(tr), 8);
    TriangleRange range = GraphicsCommands::triangleRange(tr);
    // The vertex range counts single coordinates, so four points make 8.
    EXPECT_EQ(range.endVertex - range.firstVertex, 8);
    EXPECT_EQ(range.endIndex - range.firstIndex, 6);
    expectRect(t.edgeBounds, 0, 600, 0, 600, "triangles");
    auto copy = t.clone(nullptr);
    // The copied record keeps the same range, which is meaningful only against a store with the
    // same contents.
    EXPECT_EQ(GraphicsCommands::triangleRange(GraphicsCommands::nextRecord(copy->firstRecord())).endIndex, range.endIndex);
    ASSERT_NE(copy->pathStore(), nullptr);
    EXPECT_EQ(copy->pathStore()->commands, t.pathStore()->commands);
}

} // namespace
