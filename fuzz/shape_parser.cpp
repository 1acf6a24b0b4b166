// Parses arbitrary bytes as shape, glyph and morph-shape data and builds
// their edges: no crash, hang or unbounded memory, and every edge made obeys
// the rasteriser's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "player/movie/ShapeEdges.h"
#include "render/raster/REdgeAllocator.h"
#include "tests/support/TestShapeHost.h"

using namespace coreplayer;

namespace {

// Counts strokes instead of keeping them: open rises at a begin and falls at an end, and the
// curves between are dropped.
class CountingStrokes : public ShapeStrokeSink {
public:
    void beginStroke(const LineStyleEntry&) override { ++open; }
    void addCurve(const SCURVE&) override {}
    void endStroke() override { --open; }
    int open = 0;
};

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first four bytes are settings, so an input of exactly four bytes leaves the parser an
    // empty body.
    if (size < 4 || size > 8192) return 0;
    uint8_t mode = data[0];
    uint8_t options = data[1];
    int32_t ratio = data[2] << 8 | data[3];
    // Bits 0-1 of options pick the first scale and bits 2-3 the second: 0x0D gives 0x3333 and
    // -0x20000. Bit 3 also sets clipLayer below.
    static const int32_t scales[4] = {0x10000, 0x3333, 0x7FFFFF, -0x20000};
    MATRIX m = qeltest::fixedMatrix(scales[options & 3], scales[(options >> 2) & 3], (options & 0x10) ? -5000 : 7, 3);
    if (options & 0x20) {
        m.b = 0x4000;
        m.c = -0x8000;
    }
    int shapeVersion = 1 + (mode & 3);
    int contentVersion = (mode & 0x20) ? 13 : ((mode & 0x40) ? 8 : 7);

    qeltest::TestShapeHost host(contentVersion);
    qeltest::TestBitmap bitmap(options & 0x40, !(options & 0x80));
    host.bitmaps[1] = &bitmap;
    RRasterizer rasterizer(1 << (mode >> 7 ? 4 : 2));
    ShapeParser parser(&host, data + 4, 0, static_cast<int32_t>(size - 4), m);
    parser.rasterizer = &rasterizer;
    parser.rgba = shapeVersion >= 3 || (mode & 4);
    parser.lineStyleMode = shapeVersion >= 4 ? 2 : 0;
    parser.windingRule = mode & 8;
    parser.tolerant = mode & 0x10;
    parser.morphRatio = ratio;

    REdgeAllocator allocator(1u << 16);
    ShapeDrawing drawing;
    CountingStrokes strokes;
    ShapeEdgeOptions o;
    o.allocator = &allocator;
    o.contentVersion = contentVersion;
    o.clipLayer = options & 0x08;
    o.strokes = &strokes;
    // Bits 2 and 3 pick the builder but were also read above as rgba and windingRule, so the
    // settings are tied: mode 0x0B gives shape version 4, windingRule on and case 2.
    switch ((mode >> 2) & 3) {
    case 0:
    case 1: buildShapeEdges(parser, drawing, o, true, false); break;
    case 2: buildShapeEdges(parser, drawing, o, false, options & 1); break;
    default: parser.lineStyleMode = (mode & 1) ? 2 : 0; buildMorphEdges(parser, drawing, o); break;
    }
    check(strokes.open == 0);
    for (const REdge* e = drawing.edges; e; e = e->next) {
        check(e->y1 <= e->y2);
        check(e->colour1 != nullptr);
        check(e->direction == 1 || e->direction == -1);
        if (contentVersion < 13) {
            for (int32_t v : {e->x1, e->y1, e->cx, e->cy, e->x2, e->y2}) check(v >= -32768 && v <= 32767);
        } else if (!e->isLine) {
            // Two int32_t ends far apart could overflow a 32-bit subtraction, hence the 64-bit
            // one. Straight edges have no such height limit.
            check(static_cast<int64_t>(e->y2) - e->y1 <= 256);
        }
    }
    // The edges must be checked before they are released here; a live count above zero afterwards
    // means that one was leaked.
    drawing.release(allocator);
    check(allocator.liveCount() == 0);
    return 0;
}
