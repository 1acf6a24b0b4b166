/*
 * Keeps the list of screen areas that need redrawing, and the cached pixels of a raster target
 * along with their memory budget. New areas are clipped to the viewport and merged as they arrive,
 * so the list stays short; a later step can split overlapping ones so that less is drawn twice.
 * The viewport has to be set before areas are added, since they are clipped against it. Cached
 * pixels count against one total shared by all targets, which is changed atomically: bytes are
 * reserved first and given back when the pixels are released.
 */
#include "player/movie/RasterTarget.h"

#include "render/bitmap/MemoryLimit.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace coreplayer {

int32_t rectArea(const SRECT& r)
{
    return wrapMul(wrapSub(r.xmax, r.xmin), wrapSub(r.ymax, r.ymin));
}

namespace {

SRECT boundingBox(const SRECT& a, const SRECT& b)
{
    return SRECT{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
                 std::max(a.ymax, b.ymax)};
}

// Costs in 64 bits: two near-viewport rectangles' areas would overflow a
// 32-bit difference and turn a poor merge into the cheapest one.
int64_t area64(const SRECT& r)
{
    return static_cast<int64_t>(r.xmax - r.xmin) * static_cast<int64_t>(r.ymax - r.ymin);
}

} // namespace

// Joins the one pair whose common box adds the least area. Boxes 0..10 and 5..15 wide, both 10
// high, cost 150 - 100 - 100 = -50 and are joined. With 0..10 and 20..30 the cost is 300 - 200 =
// 100, so they are joined only when forced.
bool mergeDirtyRects(bool force, SRECTSet& set)
{
    if (set.count < 2)
        return false;
    int64_t best = force ? 0x7fffffff : 0;
    int bi = -1, bj = -1;
    for (int i = 0; i < set.count; ++i) {
        for (int j = i + 1; j < set.count; ++j) {
            int64_t cost = area64(boundingBox(set.rects[i], set.rects[j])) - set.areas[i] - set.areas[j];
            if (cost < best) {
                best = cost;
                bi = i;
                bj = j;
            }
        }
    }
    if (bi < 0)
        return false;
    set.rects[bi] = boundingBox(set.rects[bi], set.rects[bj]);
    set.areas[bi] = rectArea(set.rects[bi]);
    // bj is greater than bi, so closing the gap at bj leaves the merged rectangle where it is.
    for (int k = bj; k + 1 < set.count; ++k) {
        set.rects[k] = set.rects[k + 1];
        set.areas[k] = set.areas[k + 1];
    }
    --set.count;
    return true;
}

void makeDirtyRectsDisjoint(SRECTSet& set)
{
    while (mergeDirtyRects(false, set)) {
    }
    for (int i = 0; i < set.count; ++i) {
        for (int j = i + 1; j < set.count; ++j) {
            SRECT A = set.rects[i], B = set.rects[j];
            if (!(A.xmin < B.xmax && B.xmin < A.xmax && A.ymin < B.ymax && B.ymin < A.ymax))
                continue;
            // Cuts an overlapping pair into a top band T, a middle band M as wide as both, and a
            // bottom band U. Only two slots are free, so M is joined to the neighbour that wastes
            // less area. Squares 0..10 and 5..15 on both axes give areas 50, 75 and 50; both joins
            // waste 25, and a tie joins M to the bottom.
            SRECT T = A.ymin < B.ymin ? SRECT{A.xmin, A.xmax, A.ymin, B.ymin} : SRECT{B.xmin, B.xmax, B.ymin, A.ymin};
            SRECT U = A.ymax < B.ymax ? SRECT{B.xmin, B.xmax, A.ymax, B.ymax} : SRECT{A.xmin, A.xmax, B.ymax, A.ymax};
            SRECT M{std::min(A.xmin, B.xmin), std::max(A.xmax, B.xmax), std::max(A.ymin, B.ymin),
                    std::min(A.ymax, B.ymax)};
            SRECT TM = boundingBox(T, M), MU = boundingBox(M, U);
            int64_t gainTop = area64(T) + area64(M) - area64(TM);
            int64_t gainBottom = area64(M) + area64(U) - area64(MU);
            if (gainTop <= gainBottom) {
                set.rects[i] = T;
                set.rects[j] = MU;
            } else {
                set.rects[i] = TM;
                set.rects[j] = U;
            }
        }
    }
}

RasterTarget::RasterTarget(DisplayList* list, int32_t factor) : displayList(list), aaFactor(factor)
{
    resetViewport();
}

namespace {

std::atomic<uint64_t> gCacheBytes{0};

std::atomic<uint64_t>& cacheLimit()
{
    static std::atomic<uint64_t> limit{memoryLimitFromEnvironment("QEL_CACHE_MEMORY_LIMIT", 512)};
    return limit;
}

} // namespace

bool reserveCacheSurfaceBytes(uint64_t bytes)
{
    const uint64_t limit = cacheLimit().load(std::memory_order_relaxed);
    uint64_t now = gCacheBytes.load(std::memory_order_relaxed);
    do {
        // The first test keeps limit - bytes from going below zero, and the subtraction avoids an
        // overflow that now + bytes could have. With limit 100 and 60 in use, a request for 50
        // fails as 60 > 50.
        if (bytes > limit || now > limit - bytes)
            return false;
    } while (!gCacheBytes.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

void returnCacheSurfaceBytes(uint64_t bytes) { gCacheBytes.fetch_sub(bytes, std::memory_order_relaxed); }

uint64_t cacheSurfaceBytes() { return gCacheBytes.load(std::memory_order_relaxed); }

uint64_t cacheSurfaceLimit() { return cacheLimit().load(std::memory_order_relaxed); }

void setCacheSurfaceLimit(uint64_t bytes) { cacheLimit().store(bytes, std::memory_order_relaxed); }

RasterTarget::~RasterTarget() { releaseCachePixels(); }

// The caller must have reserved four bytes per pixel beforehand, because releaseCachePixels gives
// back that amount for whatever is held.
void RasterTarget::keepCachePixels(std::vector<uint32_t>&& pixels)
{
    releaseCachePixels();
    cachePixels = std::move(pixels);
    ++pictureVersion_;
}

RPixelsIdentity RasterTarget::pictureIdentity(const SRECT& window)
{
    // A changed window raises the version just as new pixels do, so the identity handed out before
    // no longer matches.
    if (window.xmin != pictureWindow_.xmin || window.xmax != pictureWindow_.xmax || window.ymin != pictureWindow_.ymin ||
        window.ymax != pictureWindow_.ymax) {
        pictureWindow_ = window;
        ++pictureVersion_;
    }
    return {pictureKey_.value(), pictureVersion_};
}

void RasterTarget::releaseCachePixels()
{
    returnCacheSurfaceBytes(uint64_t(cachePixels.size()) * 4);
    // Swapping with an empty vector frees the storage, whereas clear() would keep the capacity.
    std::vector<uint32_t>().swap(cachePixels);
    cacheValid = false;
}

void RasterTarget::release()
{
    // The last release deletes the object, so the caller must not touch it afterwards.
    if (--refCount == 0)
        delete this;
}

void RasterTarget::resetViewport()
{
    int32_t w = hasTarget ? targetWidth : 2000;
    int32_t h = hasTarget ? targetHeight : 2000;
    // Viewport units are pixels times aaFactor: with no target and a factor of 4, each side runs
    // from 0 to 8000.
    viewport = SRECT{0, w * aaFactor, 0, h * aaFactor};
}

void RasterTarget::setTarget(int32_t width, int32_t height, bool present)
{
    hasTarget = present && width > 0 && height > 0;
    targetWidth = hasTarget ? width : 0;
    targetHeight = hasTarget ? height : 0;
    targetFormat = hasTarget ? 2 : 3;
    targetBorrowed = true;
    trackDirty = true;
    // The new viewport must be in place before the whole of it is marked dirty below, or the area
    // would be clipped to the old size.
    resetViewport();
    dirty.count = 0;
    addDirtyRect(viewport, true);
}

void RasterTarget::addDirtyRect(const SRECT& in, bool grow)
{
    if (!trackDirty || suspendDirty)
        return;
    SRECT r = in;
    if (grow) {
        // Tested before growing, as the margin would turn an empty rectangle into a real one.
        if (SRECT::isEmpty(r))
            return;
        int32_t g = 2 * aaFactor;
        r = SRECT{wrapSub(r.xmin, g), wrapAdd(r.xmax, g), wrapSub(r.ymin, g), wrapAdd(r.ymax, g)};
        // Edges that wrapped around during the growth come out reversed, and such a rectangle is
        // dropped.
        if (r.xmin > r.xmax || r.ymin > r.ymax)
            return;
    }
    if (SRECT::isEmpty(r))
        return;
    if (!(r.xmin <= viewport.xmax && viewport.xmin <= r.xmax && r.ymin <= viewport.ymax && viewport.ymin <= r.ymax))
        return;
    SRECT clipped;
    rectIntersect(clipped, r, viewport);
    dirty.rects[dirty.count] = clipped;
    rectUnion(dirtyBounds, dirtyBounds, clipped);
    dirty.areas[dirty.count] = rectArea(clipped);
    ++dirty.count;
    // The fourth rectangle forces a merge even if it adds area, which makes room for the next.
    // Below four, a pair is joined only when that saves area.
    mergeDirtyRects(dirty.count == 4, dirty);
}

void RasterTarget::clearDirty()
{
    dirty.count = 0;
    SRECT::setEmpty(dirtyBounds);
}

void RasterTarget::invalidateAll()
{
    dirty.count = 0;
    addDirtyRect(viewport, false);
}

} // namespace coreplayer
