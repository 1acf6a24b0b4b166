// Flood fill and the hit tests of BitmapData.
#include "render/bitmap/BitmapDataImpl.h"

#include <algorithm>
#include <vector>

namespace coreplayer {

namespace {

// A filled span, both ends included, whose neighbour row in direction dir (1 or -1) is still to be
// searched.
struct FillSegment {
    int32_t row, left, right, dir;
};

// The segment stack is one block per call and never grows: a region that
// needs more pending segments is filled only in part.
constexpr size_t kMaxSegments = 15999;

// The maxima are exclusive: {3, 4, 5, 6} joined with the point (7, 5) becomes {3, 8, 5, 6}. An
// empty rectangle is replaced, not joined, so its corner does not count.
void unionPoint(SRECT& r, int32_t x, int32_t y) {
    if (SRECT::isEmpty(r)) {
        r = SRECT{x, x + 1, y, y + 1};
        return;
    }
    r.xmin = std::min(r.xmin, x), r.xmax = std::max(r.xmax, x + 1);
    r.ymin = std::min(r.ymin, y), r.ymax = std::max(r.ymax, y + 1);
}

} // namespace

// Fills the four-connected area of words equal to the one at (x, y). The colour is written as it
// is, so it must already be in the surface's stored form. The changed rectangle is only grown
// here, and telling the users is left to the caller.
bool BitmapDataImpl::floodFill(int32_t x, int32_t y, uint32_t color, SRECT& changed) {
    int32_t w = surface_.width, h = surface_.height;
    if (!surface_.pixels || x < 0 || y < 0 || x >= w || y >= h)
        return false;
    if (surfaceFormat_ == kBitmapDataOpaque)
        color |= 0xff000000u;
    uint32_t old = stored(x, y);
    // Needed for more than speed: a filled pixel would still match the old word, and the scans
    // would never run out. The colour was made opaque first so that this comparison sees the word
    // that would be written.
    if (old == color)
        return false;
    bool wrote = false;
    // Only the column is tested; push has already refused rows outside the surface.
    auto fillable = [&](int32_t cx, int32_t cy) { return cx >= 0 && cx < w && row(cy)[cx] == old; };
    auto fill = [&](int32_t cx, int32_t cy) {
        row(cy)[cx] = color;
        unionPoint(changed, cx, cy);
        wrote = true;
    };
    std::vector<FillSegment> stack;
    stack.reserve(kMaxSegments + 1);
    bool overflow = false;
    // A segment of row r with direction d scans row r + d.
    auto push = [&](int32_t r, int32_t l, int32_t rt, int32_t d) {
        if (overflow)
            return;
        if (stack.size() >= kMaxSegments) {
            overflow = true;
            return;
        }
        if (r + d >= 0 && r + d < h)
            stack.push_back({r, l, rt, d});
    };
    // The seed is a one-pixel span on the row above, so the first search is of row y itself, even
    // when y is 0. If a seed at (5, 2) fills columns 3 to 8, the spans pushed are 3-5 upward, 3-8
    // downward and 6-8 upward.
    push(y - 1, x, x, 1);
    while (!stack.empty() && !overflow) {
        FillSegment seg = stack.back();
        stack.pop_back();
        int32_t yy = seg.row + seg.dir, xl = seg.left, xr = seg.right, d = seg.dir;
        int32_t j = xl;
        while (fillable(j, yy)) {
            fill(j, yy);
            j--;
        }
        int32_t next;
        if (j < xl) {
            int32_t left = j + 1;
            // The run reached xl or went past it on the left, so the row it came from may open up
            // there and is searched again.
            push(yy, left, xl, -d);
            int32_t i = xl;
            while (fillable(i + 1, yy)) {
                fill(i + 1, yy);
                i++;
            }
            push(yy, left, i, d);
            if (i > xr)
                push(yy, xr + 1, i, -d);
            // Column i + 1 has just failed the test, so the search resumes one further on.
            next = i + 2;
        } else {
            next = xl + 1;
        }
        // Looks for further runs under the parent span, which may be split by pixels of other
        // colours.
        while (next <= xr && !overflow) {
            int32_t k = next;
            while (k <= xr && !fillable(k, yy))
                k++;
            if (k > xr)
                break;
            int32_t i = k;
            fill(i, yy);
            while (fillable(i + 1, yy)) {
                fill(i + 1, yy);
                i++;
            }
            push(yy, k, i, d);
            if (i > xr)
                push(yy, xr + 1, i, -d);
            next = i + 2;
        }
    }
    return wrote;
}

// The whole unpremultiplied word is compared, not just its alpha: with threshold 0x80, 0x80000000
// is no hit but 0x80000001 is. An opaque surface is hit anywhere inside its bounds.
bool BitmapDataImpl::hitTestPoint(uint32_t threshold, int32_t x0, int32_t y0, int32_t px, int32_t py) const {
    // In 64 bits, because the difference of two 32-bit coordinates may not fit in 32.
    int64_t dx = int64_t(px) - x0, dy = int64_t(py) - y0;
    if (!surface_.pixels || dx < 0 || dy < 0 || dx >= surface_.width || dy >= surface_.height)
        return false;
    if (surfaceFormat_ == kBitmapDataOpaque)
        return true;
    return getPixel32(int32_t(dx), int32_t(dy)) > (threshold << 24);
}

// The rectangle is in the same space as (x0, y0), the bitmap's corner. Alpha is the top byte, so
// comparing whole stored words with >= amounts to alpha >= threshold, and threshold 0 hits on any
// overlap.
bool BitmapDataImpl::hitTestRect(uint32_t threshold, int32_t x0, int32_t y0, const SRECT& rect) const {
    if (!surface_.pixels)
        return false;
    int64_t xa = std::max<int64_t>(x0, rect.xmin), xb = std::min<int64_t>(int64_t(x0) + surface_.width, rect.xmax);
    int64_t ya = std::max<int64_t>(y0, rect.ymin), yb = std::min<int64_t>(int64_t(y0) + surface_.height, rect.ymax);
    if (xa >= xb || ya >= yb)
        return false;
    if (surfaceFormat_ == kBitmapDataOpaque)
        return true;
    for (int64_t y = ya; y < yb; y++)
        for (int64_t x = xa; x < xb; x++)
            if (stored(int32_t(x - x0), int32_t(y - y0)) >= (threshold << 24))
                return true;
    return false;
}

// An opaque bitmap stands for its whole rectangle, so a mixed pair becomes a rectangle test on the
// transparent one. Two transparent bitmaps need one shared pixel where both reach their
// thresholds.
bool BitmapDataImpl::hitTestBitmap(uint32_t ta, int32_t ax, int32_t ay, BitmapDataImpl& b, uint32_t tb, int32_t bx,
                                   int32_t by) {
    if (!surface_.pixels || !b.surface_.pixels)
        return false;
    SRECT ra{ax, int32_t(std::min<int64_t>(int64_t(ax) + surface_.width, INT32_MAX)), ay,
             int32_t(std::min<int64_t>(int64_t(ay) + surface_.height, INT32_MAX))};
    SRECT rb{bx, int32_t(std::min<int64_t>(int64_t(bx) + b.surface_.width, INT32_MAX)), by,
             int32_t(std::min<int64_t>(int64_t(by) + b.surface_.height, INT32_MAX))};
    bool aAlpha = surfaceFormat_ == kBitmapDataTransparent, bAlpha = b.surfaceFormat_ == kBitmapDataTransparent;
    if (aAlpha && !bAlpha)
        return hitTestRect(ta, ax, ay, rb);
    if (!aAlpha && bAlpha)
        return b.hitTestRect(tb, bx, by, ra);
    // With a at 10, 20 wide, and b at 25, 10 wide, columns 25 to 29 are shared; column 25 is a's
    // 15 and b's 0.
    int32_t xa = std::max(ra.xmin, rb.xmin), xb = std::min(ra.xmax, rb.xmax);
    int32_t ya = std::max(ra.ymin, rb.ymin), yb = std::min(ra.ymax, rb.ymax);
    if (xa >= xb || ya >= yb)
        return false;
    if (!aAlpha)
        return true;
    for (int32_t y = ya; y < yb; y++)
        for (int32_t x = xa; x < xb; x++)
            if (stored(x - ax, y - ay) >= (ta << 24) && b.stored(x - bx, y - by) >= (tb << 24))
                return true;
    return false;
}

} // namespace coreplayer
