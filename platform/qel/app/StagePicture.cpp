/*
 * Keeps a CPU copy of the stage's pixels, brings it up to date frame by frame and encodes it as
 * PNG. A partial frame first puts back the pixels hidden by the last outlines, then copies the
 * changed rectangles, then draws new outlines, saving what they cover. That order keeps outline
 * colour from lingering in areas later frames do not redraw. A whole frame replaces the pixels and
 * drops the saved ones. A PNG written while outlines are up includes them.
 */
#include "platform/qel/app/StagePicture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "render/bitmap/PngEncoder.h"
#include "render/bitmap/SurfacePixels.h"
#include "render/raster/Geometry.h"
#include "render/bitmap/PngFileSink.h"

namespace qelapp {

namespace {

// Lets the PNG encoder read the picture in place; it holds a reference, so the picture must
// outlive it.
class PixelSurface : public coreplayer::PngSurface {
public:
    explicit PixelSurface(const StagePicture& p) : p_(p) {}
    bool lockBits() override { return true; }
    void unlockBits() override {}
    int32_t format() const override { return 1; }
    const uint8_t* pixelAddress(int32_t x, int32_t y) const override {
        return reinterpret_cast<const uint8_t*>(p_.pixels.data() + static_cast<size_t>(y) * p_.width + x);
    }
    int32_t rowBytes() const override { return p_.width * 4; }

private:
    const StagePicture& p_;
};

} // namespace

void StagePicture::fill(int32_t w, int32_t h, uint32_t rgb) {
    width = w;
    height = h;
    pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u | (rgb & 0xFFFFFF));
}

StagePicture::StagePicture() = default;
StagePicture::~StagePicture() = default;

void StagePicture::restoreUnderOutlines() {
    // Backwards, because outlines can overlap: if pixel 5 was saved first as A and then as outline
    // colour, A must be written last.
    for (auto it = underOutlines_.rbegin(); it != underOutlines_.rend(); ++it)
        if (it->first < pixels.size()) pixels[it->first] = it->second;
    underOutlines_.clear();
}

void StagePicture::outline(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t color) {
    // The maxima are exclusive; clipping matters because put indexes pixels unchecked.
    xmin = std::max(xmin, 0);
    ymin = std::max(ymin, 0);
    xmax = std::min(xmax, width);
    ymax = std::min(ymax, height);
    if (xmin >= xmax || ymin >= ymax) return;
    auto put = [&](int32_t x, int32_t y) {
        size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        underOutlines_.emplace_back(i, pixels[i]);
        pixels[i] = color;
    };
    for (int32_t x = xmin; x < xmax; x++) {
        put(x, ymin);
        if (ymax - 1 > ymin) put(x, ymax - 1);
    }
    // The corners are already drawn, so a 4 by 3 rectangle saves 4 + 4 + 2 = 10 pixels, each once.
    for (int32_t y = ymin + 1; y < ymax - 1; y++) {
        put(xmin, y);
        if (xmax - 1 > xmin) put(xmax - 1, y);
    }
}

void StagePicture::outlineAll(const coreplayer::SRECT* rects, int count, uint32_t color) {
    // Tested before alpha is forced on, so 0x00FF0000 still draws, as opaque red.
    if (!color) return;
    for (int i = 0; i < count; i++)
        outline(rects[i].xmin, rects[i].xmax, rects[i].ymin, rects[i].ymax, color | 0xFF000000u);
}

void StagePicture::show(const coreplayer::SurfacePixels& surface, const coreplayer::SRECT* rects, int count,
                        uint32_t outlineColor) {
    restoreUnderOutlines();
    const int32_t w = surface.width, h = surface.height;
    // With a new size the old pixels no longer line up, so the whole surface is copied, whatever
    // the rectangles say.
    if (w != width || h != height || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
        width = w;
        height = h;
        pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
        for (int32_t y = 0; y < h; y++)
            std::memcpy(pixels.data() + static_cast<size_t>(y) * w, surface.row(y), static_cast<size_t>(w) * 4);
    } else {
        for (int i = 0; i < count; i++) {
            const int32_t x0 = std::max(rects[i].xmin, 0), x1 = std::min(rects[i].xmax, w);
            const int32_t y0 = std::max(rects[i].ymin, 0), y1 = std::min(rects[i].ymax, h);
            if (x0 >= x1 || y0 >= y1) continue;
            for (int32_t y = y0; y < y1; y++)
                std::memcpy(pixels.data() + static_cast<size_t>(y) * w + x0, surface.row(y) + x0,
                            static_cast<size_t>(x1 - x0) * 4);
        }
    }
    outlineAll(rects, count, outlineColor);
}

void StagePicture::showWhole(std::vector<uint32_t>&& frame, int32_t w, int32_t h, const coreplayer::SRECT* rects,
                             int count, uint32_t outlineColor) {
    // These colours belong to the frame being replaced; restoring them later would damage the new
    // one.
    underOutlines_.clear();
    width = w;
    height = h;
    pixels = std::move(frame);
    outlineAll(rects, count, outlineColor);
}

bool StagePicture::writePng(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    PixelSurface surface(*this);
    coreplayer::PngFileSink sink(path);
    // The field order is xmin, xmax, ymin, ymax.
    coreplayer::SRECT rect{0, width, 0, height};
    return coreplayer::encodePNG(surface, rect, sink, false) != 0;
}

} // namespace qelapp
