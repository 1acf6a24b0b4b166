#pragma once
// The base part of every surface the display list draws into: the target's
// viewport and the dirty region, a set of at most four rectangles in device
// units (pixels times the anti-aliasing factor) that the next paint covers.
// The same rectangle-set steps serve the present region of a display list.
#include <cstdint>
#include <memory>
#include <vector>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"
#include "render/raster/RColor.h"

namespace coreplayer {

class DisplayList;

// At most four rectangles with their areas.
struct SRECTSet {
    int32_t count = 0;
    int32_t areas[4] = {0, 0, 0, 0};
    SRECT rects[4] = {};
};

// One merge step: the pair whose bounding box costs least over the sum of
// their areas merges (forced: the cheapest pair always; else only a pair with
// a negative cost). Returns true when two rectangles were merged.
bool mergeDirtyRects(bool force, SRECTSet& set);
// Merges while merging pays, then splits overlapping pairs so that no two
// rectangles share interior.
void makeDirtyRectsDisjoint(SRECTSet& set);
// Width times height, 32-bit.
int32_t rectArea(const SRECT& r);

class RasterTarget {
public:
    // aaFactor: the anti-aliasing factor of the target's rasteriser.
    explicit RasterTarget(DisplayList* list = nullptr, int32_t aaFactor = 1);
    virtual ~RasterTarget();
    RasterTarget(const RasterTarget&) = delete;
    RasterTarget& operator=(const RasterTarget&) = delete;

    void retain() { ++refCount; }
    // Deletes the target when the count reaches zero.
    void release();

    // A pixel surface of the given size (0 x 0: none): tracking starts and
    // the whole viewport becomes dirty.
    void setTarget(int32_t width, int32_t height, bool present = true);
    void resetViewport();
    void addDirtyRect(const SRECT& r, bool grow);
    // Empties the dirty set (after a paint).
    void clearDirty();
    void invalidateAll();

    int32_t refCount = 1;
    DisplayList* displayList;
    int32_t aaFactor;
    bool targetBorrowed = false;
    bool trackDirty = false;
    bool hasTarget = false;
    int32_t targetWidth = 0, targetHeight = 0;
    int32_t targetFormat = 3;
    SRECT viewport{0, 0, 0, 0};
    SRECT dirtyBounds{SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty, SRECT::kEmpty};
    SRECTSet dirty;
    // Surface-mode bits of an object's own surface (1-5: an active surface,
    // 0x02 cacheAsBitmap, 0x04 opaque background, 0x10 filters).
    uint32_t mode = 0;
    bool contentChanged = true;
    // What the render pass draws an object's own surface with: its filters
    // (mode 0x10; none or an empty list: drawn unfiltered), its opaque
    // background colour 0xRRGGBB (mode 0x04) and its scrollRect (object
    // twips: the content from (xmin, ymin) shown at the origin, clipped to
    // the rectangle's size).
    std::shared_ptr<SurfaceFilterList> filters;
    uint32_t opaqueBackground = 0;
    bool hasScrollRect = false;
    SRECT scrollRect{0, 0, 0, 0};
    // The pixels the object last drew through this surface (filtered), the
    // pixel rectangle they cover and the signature of what they show; drawn
    // again while the signature holds and the content has not changed.
    std::vector<uint32_t> cachePixels;
    // Keeps pixels as the cached picture; their bytes were reserved with
    // reserveCacheSurfaceBytes and count until the picture is released.
    void keepCachePixels(std::vector<uint32_t>&& pixels);
    // Gives the cached picture back (the next draw renders it again).
    void releaseCachePixels();
    // What the kept picture's window (pixels within the picture) shows,
    // for copies of it kept elsewhere (a texture): one key while the
    // surface lives, a new version with every new picture or window.
    RPixelsIdentity pictureIdentity(const SRECT& window);
    SRECT cacheRect{0, 0, 0, 0};
    uint64_t cacheKey = 0;
    bool cacheValid = false;
    // Times the cached pixels were rendered (the object drawn into them).
    uint32_t cacheRenders = 0;
    bool suspendDirty = false;
    // The too-large warning was given: not again until the surface's size
    // is accepted.
    bool sizeWarned = false;

private:
    RPixelsKey pictureKey_;
    uint64_t pictureVersion_ = 1;
    SRECT pictureWindow_{0, 0, 0, 0};
};

// The pixels of every cache and filter surface alive in the process (kept
// pictures and buffers being rendered), and the most they may take:
// "QEL_CACHE_MEMORY_LIMIT" in megabytes, 512 by default. Past it an object
// is drawn without its surface.
bool reserveCacheSurfaceBytes(uint64_t bytes);
void returnCacheSurfaceBytes(uint64_t bytes);
uint64_t cacheSurfaceBytes();
uint64_t cacheSurfaceLimit();
void setCacheSurfaceLimit(uint64_t bytes);

} // namespace coreplayer
