// Running a bitmap filter from one BitmapData into another: the rectangles
// the filter kernels expect, the content's size rule on the output, and a
// private copy of the source when it is the destination, since kernels that
// work row by row would read pixels they have already written.
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/PixelFilters.h"

#include <algorithm>
#include <new>
#include <vector>

namespace coreplayer {

namespace {

// Script rectangles and points may hold any integer; held within this range
// a filter's reach (a few thousand pixels at most) cannot overflow.
constexpr int32_t kCoordLimit = 1 << 26;

int32_t held(int32_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }

FilterSurface filterSurfaceOf(const SurfacePixels& s, int32_t format) {
    FilterSurface f;
    f.pixels = s.pixels;
    f.width = s.width;
    f.height = s.height;
    f.rowBytes = s.rowBytes;
    f.format = format == kBitmapDataOpaque ? FilterSurface::kFormatOpaque : FilterSurface::kFormatPremultiplied;
    return f;
}

} // namespace

SRECT BitmapDataImpl::filterOutputRect(const BitmapFilter& filter, const SRECT& sourceBounds, const SRECT& sourceRect) {
    SRECT r{held(sourceRect.xmin), held(sourceRect.xmax), held(sourceRect.ymin), held(sourceRect.ymax)};
    return filter.growBounds(sourceBounds, r, 1, FilterScale{});
}

BitmapDataImpl::FilterResult BitmapDataImpl::applyFilter(BitmapDataImpl& source, SRECT sourceRect, int32_t px,
                                                         int32_t py, BitmapFilter& filter, const FilterEnv& env,
                                                         SRECT& changed) {
    SRECT::setEmpty(changed);
    if (!isValid() || !source.isValid())
        return FilterResult::kFailed;
    sourceRect = SRECT{held(sourceRect.xmin), held(sourceRect.xmax), held(sourceRect.ymin), held(sourceRect.ymax)};
    px = held(px);
    py = held(py);
    const SRECT sourceBounds = source.bounds();
    SRECT out = filter.growBounds(sourceBounds, sourceRect, 1, FilterScale{});
    if (SRECT::isEmpty(out))
        return FilterResult::kOk;
    // Where the output lands here: the source rect's corner goes to the point.
    const int32_t ox = px - sourceRect.xmin, oy = py - sourceRect.ymin;
    SRECT dest = rectOffset(out, ox, oy);
    if (dest.xmin > dest.xmax)
        std::swap(dest.xmin, dest.xmax);
    if (dest.ymin > dest.ymax)
        std::swap(dest.ymin, dest.ymax);
    if (!isBitmapSizeAllowed(env.swfVersion, dest.xmax - dest.xmin, dest.ymax - dest.ymin))
        return FilterResult::kSizeRefused;
    if (sourceRect.xmax <= sourceRect.xmin || sourceRect.ymax <= sourceRect.ymin)
        return FilterResult::kOk;

    FilterSurface src = filterSurfaceOf(source.surface(), source.surfaceFormat());
    std::vector<uint32_t> copy;
    if (&source == this) {
        try {
            copy.resize(size_t(src.width) * size_t(src.height));
        } catch (const std::bad_alloc&) {
            return FilterResult::kFailed;
        }
        for (int32_t y = 0; y < src.height; y++)
            std::copy_n(src.row(y), src.width, copy.data() + size_t(y) * size_t(src.width));
        src.pixels = copy.data();
        src.rowBytes = src.width * 4;
    }
    // The kernels take the destination moved back by their own margin (the
    // output's corner less the source rect's) and move it forward again.
    const SRECT placement = rectOffset(dest, out.xmin - sourceRect.xmin, out.ymin - sourceRect.ymin);
    const FilterSurface dst = filterSurfaceOf(surface(), surfaceFormat());
    if (!filter.apply(src, sourceRect, dst, placement, sourceBounds, FilterScale{}, env))
        return FilterResult::kFailed;
    rectIntersect(changed, dest, bounds());
    // An opaque BitmapData has no alpha: what a filter's weights leave below
    // 0xFF (or a transparent source brings) is not kept.
    if (surfaceFormat() == kBitmapDataOpaque)
        forceOpaque(changed);
    return FilterResult::kOk;
}

void BitmapDataImpl::forceOpaque(const SRECT& rect) {
    if (!surface_.pixels)
        return;
    const int32_t x0 = std::max(rect.xmin, 0), x1 = std::min(rect.xmax, surface_.width);
    const int32_t y0 = std::max(rect.ymin, 0), y1 = std::min(rect.ymax, surface_.height);
    for (int32_t y = y0; y < y1; y++) {
        uint32_t* r = row(y);
        for (int32_t x = x0; x < x1; x++)
            r[x] |= 0xff000000u;
    }
}

std::shared_ptr<const DisplacementMapPixels> BitmapDataImpl::mapPixels() const {
    if (surface_.empty())
        return nullptr;
    auto map = std::make_shared<DisplacementMapPixels>();
    map->transparent = surfaceFormat_ == kBitmapDataTransparent;
    if (!map->pixels.make(surface_.width, surface_.height, FilterSurface::kFormatPremultiplied))
        return nullptr;
    for (int32_t y = 0; y < surface_.height; y++)
        std::copy_n(row(y), surface_.width, map->pixels.surface.row(y));
    return map;
}

} // namespace coreplayer
