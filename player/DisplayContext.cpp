/*
 * Allocates CPU pixel surfaces, records draw targets and answers the size, letterbox and
 * colour-space questions put to a display. The size test and the windowed layout both read the
 * stage surface a subclass supplies, and count a missing one as 0 by 0. In full screen the layout
 * instead scales the player's source rectangle to the view's pixels, keeping its proportions, and
 * reports the strips left uncovered.
 */
#include "player/DisplayContext.h"

#include "player/CorePlayer.h"
#include "player/View.h"

#include <cmath>
#include <new>

#include "player/movie/RenderPass.h"

namespace coreplayer {

std::unique_ptr<BitmapSurface> CPUBitmapSurface::create(int32_t width, int32_t height, int32_t format, uint32_t flags)
{
    // The area is multiplied in 64 bits, so the pixel limit is tested against the true product.
    if (!(flags & kCPU) || width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        int64_t(width) * height > kMaxSurfacePixels)
        return nullptr;
    // Format 0 is 16 bits a pixel; any other 32.
    const int32_t bytesPerPixel = format == 0 ? 2 : 4;
    const int32_t rowBytes = width * bytesPerPixel;
    std::unique_ptr<CPUBitmapSurface> s(new CPUBitmapSurface(format, flags));
    if (!s->raw_.allocate(size_t(rowBytes) * size_t(height)))
        return nullptr;
    s->surface_ = SurfacePixels{s->raw_.words(), width, height, rowBytes};
    return s;
}

// ---- Render targets ---------------------------------------------------------

void RenderTarget::setTarget(IGPUCompositing* t, int32_t m, const SRECT* c)
{
    target = t;
    mode = m;
    if (c) {
        clip = *c;
        hasClip = true;
    } else {
        hasClip = false;
    }
}

// ---- The display context ----------------------------------------------------

DisplayContext::DisplayContext(View& view) : view_(view), gpuLock_(new DisplayGPULock(this)) {}

// Runs after a subclass's own destructor, which can therefore still use the lock.
DisplayContext::~DisplayContext() { delete gpuLock_; }

bool DisplayContext::needsResize(int32_t width, int32_t height)
{
    if (forceResize_)
        return true;
    const SurfacePixels* s = stageSurface();
    const int32_t w = s ? s->width : 0, h = s ? s->height : 0;
    return w != width || h != height;
}

// A non-null bars needs room for two rectangles; with null the result is 0 even when strips stay
// uncovered.
int32_t DisplayContext::computeFullScreenLayout(SRECT& content, SRECT& viewRect, SRECT* bars, PixelSize* pixelSize)
{
    if (!view_.isFullScreen()) {
        const SurfacePixels* s = stageSurface();
        const int32_t w = s ? s->width : 0, h = s ? s->height : 0;
        content = viewRect = SRECT{0, w, 0, h};
        if (pixelSize)
            *pixelSize = PixelSize{w, h};
        return 0;
    }
    int32_t W = 0, H = 0;
    view_.viewPixels(W, H);
    if (pixelSize)
        *pixelSize = PixelSize{W, H};
    const SRECT source = view_.player().fullScreenSourceRect();
    if (SRECT::isEmpty(source)) {
        content = viewRect = SRECT{0, W, 0, H};
        return 0;
    }
    const int32_t sw = source.xmax - source.xmin, sh = source.ymax - source.ymin;
    // Only the source's size is kept: x from 10 to 110 becomes 0 to 100.
    content = SRECT{0, sw, 0, sh};
    // Single precision, as the device computes the letterbox.
    const float rx = float(W) / float(sw), ry = float(H) / float(sh);
    // The smaller scale wins so that both sides fit. A 400 by 300 source in a 1000 by 1000 view
    // has scales 2.5 and 3.33: the height becomes 750, y0 is 125, and bars cover rows 0 to 125 and
    // 875 to 1000.
    const bool widthLimits = rx < ry;
    if (widthLimits) {
        const int32_t h = int32_t(std::nearbyint(float(sh) * rx));
        const int32_t y0 = (H - h) / 2;
        viewRect = SRECT{0, W, y0, y0 + h};
    } else {
        const int32_t w = int32_t(std::nearbyint(float(sw) * ry));
        const int32_t x0 = (W - w) / 2;
        viewRect = SRECT{x0, x0 + w, 0, H};
    }
    if (!bars)
        return 0;
    SRECT strips[2];
    if (widthLimits) {
        strips[0] = SRECT{viewRect.xmin, viewRect.xmax, 0, viewRect.ymin};
        strips[1] = SRECT{viewRect.xmin, viewRect.xmax, viewRect.ymax, H};
    } else {
        strips[0] = SRECT{0, viewRect.xmin, viewRect.ymin, viewRect.ymax};
        strips[1] = SRECT{viewRect.xmax, W, viewRect.ymin, viewRect.ymax};
    }
    int32_t n = 0;
    // Empty strips are skipped and the rest packed from bars[0]. With one spare row y0 rounds to
    // 0, so only the bottom strip is reported.
    for (const SRECT& r : strips)
        if (r.xmin < r.xmax && r.ymin < r.ymax)
            bars[n++] = r;
    return n;
}

bool DisplayContext::colorSpaceAt(int32_t& code, int32_t index) const
{
    // BT.601, BT.709, SMP240M and USFCC, each limited then full range; RGB.
    static constexpr int32_t kCodes[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    // On false, code keeps its old value.
    if (index < 0 || index >= int32_t(sizeof kCodes / sizeof kCodes[0]))
        return false;
    code = kCodes[index];
    return true;
}

} // namespace coreplayer
