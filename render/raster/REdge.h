#pragma once
// One y-monotonic line or quadratic curve of a shape as the rasteriser takes
// it, with the fill colour(s) it bounds and its fill rule.
#include <cstdint>

namespace coreplayer {

struct RColor;

struct REdge {
    REdge* next = nullptr;       // next edge of the same list
    REdge* bucketNext = nullptr; // next edge in the same row bucket
    RColor* colour1 = nullptr;   // toggled by this edge (required)
    RColor* colour2 = nullptr;   // second colour of fill rule 0
    int32_t x1 = 0, y1 = 0;      // start (upper end): y1 <= y2
    int32_t cx = 0, cy = 0;      // control point (ignored for lines)
    int32_t x2 = 0, y2 = 0;      // end
    uint8_t isLine = 0;          // 1: may be drawn as a straight line
    uint8_t fillRule = 0;        // 0 both colours toggle, 1 even-odd, 2 non-zero winding
    int8_t direction = 0;        // +1 when the source ran downward, -1 when reversed
    int16_t edgeTag = 0;
};

// Whether the point (in the edges' units) lies inside any fill of the list:
// every edge whose rows hold the point (upper end in, lower end out) and
// that crosses the point's row at or right of it applies its rule to its
// colours' counters (2: colour1 counts its direction; 1: colour1 toggles;
// 0: both colours toggle); a hit when some counter ends non-zero. So a
// point on a left side is out and one on a right side in. The crossing is
// found exactly, not from pieces a few units long, so slanted sides are
// not widened.
bool hitTestEdges(const REdge* edges, int32_t x, int32_t y);

} // namespace coreplayer
