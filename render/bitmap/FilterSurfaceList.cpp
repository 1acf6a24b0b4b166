#include "render/bitmap/FilterSurfaceList.h"

#include <algorithm>

namespace coreplayer {

SurfaceFilterOutset FilterSurfaceList::outset(const SurfaceFilterScale& scale) const
{
    // The reach of the chain around a probe rectangle: the same for any
    // source of the kinds that do not clip to their source.
    const SRECT probe{0, 100, 0, 100};
    SRECT r = list_.growBounds(probe, probe, FilterScale{scale.x, scale.y});
    if (SRECT::isEmpty(r))
        return {};
    return SurfaceFilterOutset{std::max(0, -r.xmin), std::max(0, r.xmax - 100), std::max(0, -r.ymin),
                               std::max(0, r.ymax - 100)};
}

bool FilterSurfaceList::apply(const SurfacePixels& source, const SurfacePixels& dest, const SurfaceFilterScale& scale)
{
    if (source.empty() || dest.empty())
        return false;
    // The object's own pixels sit inside the padded source; the filters see
    // only those, so their source bounds are the object's.
    SurfaceFilterOutset o = outset(scale);
    int32_t w = source.width - o.left - o.right, h = source.height - o.top - o.bottom;
    if (w <= 0 || h <= 0) {
        o = SurfaceFilterOutset{};
        w = source.width;
        h = source.height;
    }
    FilterSurface content;
    content.pixels = source.row(o.top) + o.left;
    content.width = w;
    content.height = h;
    content.rowBytes = source.rowBytes;
    content.format = FilterSurface::kFormatPremultiplied;
    FilterBuffer out;
    int32_t ox = 0, oy = 0;
    if (!list_.render(content, out, ox, oy, FilterScale{scale.x, scale.y}, env_))
        return false;
    FilterSurface to;
    to.pixels = dest.pixels;
    to.width = dest.width;
    to.height = dest.height;
    to.rowBytes = dest.rowBytes;
    copyPixels(out.surface, out.surface.bounds(), to, o.left - ox, o.top - oy);
    return true;
}

} // namespace coreplayer
