#include "platform/qel/app/StagePicture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "player/movie/DisplayList.h"
#include "player/movie/RenderUpdate.h"
#include "render/bitmap/PngEncoder.h"
#include "render/bitmap/PngFileSink.h"

namespace qelapp {

namespace {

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

StagePicture::StagePicture() : renderer_(std::make_unique<coreplayer::StageRenderer>()) {}
StagePicture::~StagePicture() = default;

void StagePicture::restoreUnderOutlines() {
    for (auto it = underOutlines_.rbegin(); it != underOutlines_.rend(); ++it)
        if (it->first < pixels.size()) pixels[it->first] = it->second;
    underOutlines_.clear();
}

void StagePicture::outline(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t color) {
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
    for (int32_t y = ymin + 1; y < ymax - 1; y++) {
        put(xmin, y);
        if (xmax - 1 > xmin) put(xmax - 1, y);
    }
}

void StagePicture::render(coreplayer::DisplayList& list, int32_t w, int32_t h, uint32_t outlineColor) {
    restoreUnderOutlines();
    if (w != width || h != height || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        fill(w, h, list.backgroundColor() & 0xFFFFFF);
    coreplayer::SurfacePixels target;
    target.pixels = pixels.data();
    target.width = w;
    target.height = h;
    target.rowBytes = w * 4;
    renderer_->render(list, target);
    if (outlineColor) {
        const coreplayer::SRECT* rects = renderer_->drawnRects();
        for (int i = 0; i < renderer_->drawnCount(); i++)
            outline(rects[i].xmin, rects[i].xmax, rects[i].ymin, rects[i].ymax, outlineColor | 0xFF000000u);
    }
}

bool StagePicture::writePng(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    PixelSurface surface(*this);
    coreplayer::PngFileSink sink(path);
    coreplayer::SRECT rect{0, width, 0, height};
    return coreplayer::encodePNG(surface, rect, sink, false) != 0;
}

} // namespace qelapp
