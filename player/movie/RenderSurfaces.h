#pragma once
// The surface settings of a display object that the render pass reads from
// its own surface (the object's cache surface, made on first use): filters,
// cacheAsBitmap, opaque background and scrollRect. Each setter marks the
// object changed when the setting changes, so the next frame redraws it.
#include <cstdint>
#include <memory>

#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"

namespace coreplayer {

class SObject;
class RasterTarget;

// The object's own surface, made when it has none (needs a display list).
RasterTarget* ensureOwnSurface(SObject& object);

// Null or an empty list: the object draws unfiltered.
void setRenderFilters(SObject& object, std::shared_ptr<SurfaceFilterList> filters);
void setRenderCacheAsBitmap(SObject& object, bool on);
// rgb: 0xRRGGBB; on false removes the background.
void setRenderOpaqueBackground(SObject& object, bool on, uint32_t rgb);
// rect in the object's twips; null removes it.
void setRenderScrollRect(SObject& object, const SRECT* rect);

} // namespace coreplayer
