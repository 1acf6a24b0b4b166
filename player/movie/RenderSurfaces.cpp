/*
 * Stores per-object drawing settings on the object's cache surface, creating that surface on
 * demand. A setter returns early when asked to clear something on an object without a surface.
 * Otherwise it updates the mode bits and values, then calls changed(), which may free cached
 * pixels and flags the object.
 */
#include "player/movie/RenderSurfaces.h"

#include "player/movie/DisplayList.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"

namespace coreplayer {

RasterTarget* ensureOwnSurface(SObject& o)
{
    if (!o.aux().cacheSurface) {
        auto* s = new RasterTarget(o.displayList, o.antialiasFactor());
        o.setCacheSurface(s);
        // Released only after the object has the surface; callers borrow the returned pointer.
        s->release();
    }
    return o.aux().cacheSurface;
}

namespace {

void changed(SObject& o)
{
    if (RasterTarget* s = o.aux().cacheSurface) {
        s->contentChanged = true;
        // An object that no longer caches or filters gives its picture back.
        const bool filters = (s->mode & 0x10) && s->filters && !s->filters->isEmpty();
        // Either reason keeps the pixels: clearing 0x02 from mode 0x12 leaves 0x10, so a non-empty
        // filter list still holds them.
        if (!filters && !(s->mode & 0x02))
            s->releaseCachePixels();
    }
    o.markChanged(SObject::kChangeGeneral);
}

} // namespace

void setRenderFilters(SObject& o, std::shared_ptr<SurfaceFilterList> filters)
{
    if (!filters && !o.aux().cacheSurface)
        return;
    RasterTarget* s = ensureOwnSurface(o);
    s->filters = std::move(filters);
    // Tests the member because the parameter was moved from. An empty list still sets 0x10;
    // changed() checks isEmpty() separately.
    s->mode = s->filters ? (s->mode | 0x10u) : (s->mode & ~0x10u);
    changed(o);
}

void setRenderCacheAsBitmap(SObject& o, bool on)
{
    if (!on && !o.aux().cacheSurface)
        return;
    RasterTarget* s = ensureOwnSurface(o);
    uint32_t mode = on ? (s->mode | 0x02u) : (s->mode & ~0x02u);
    if (mode == s->mode)
        return;
    s->mode = mode;
    changed(o);
}

void setRenderOpaqueBackground(SObject& o, bool on, uint32_t rgb)
{
    if (!on && !o.aux().cacheSurface)
        return;
    RasterTarget* s = ensureOwnSurface(o);
    uint32_t mode = on ? (s->mode | 0x04u) : (s->mode & ~0x04u);
    rgb &= 0xffffff;
    // With the background staying off, a different rgb is no change.
    if (mode == s->mode && (!on || rgb == s->opaqueBackground))
        return;
    s->mode = mode;
    s->opaqueBackground = rgb;
    changed(o);
}

void setRenderScrollRect(SObject& o, const SRECT* rect)
{
    if (!rect && !o.aux().cacheSurface)
        return;
    RasterTarget* s = ensureOwnSurface(o);
    bool same = rect ? (s->hasScrollRect && s->scrollRect.xmin == rect->xmin && s->scrollRect.xmax == rect->xmax &&
                        s->scrollRect.ymin == rect->ymin && s->scrollRect.ymax == rect->ymax)
                     : !s->hasScrollRect;
    if (same)
        return;
    s->hasScrollRect = rect != nullptr;
    // On removal the old rectangle stays stored; hasScrollRect alone tells whether it counts.
    if (rect)
        s->scrollRect = *rect;
    changed(o);
}

} // namespace coreplayer
