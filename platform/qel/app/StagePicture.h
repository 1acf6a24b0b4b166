// The stage as a picture: opaque pixels of the stage size, written as PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {
struct SRECT;
struct SurfacePixels;
}

namespace qelapp {

struct StagePicture {
    StagePicture();
    ~StagePicture();
    StagePicture(const StagePicture&) = delete;
    StagePicture& operator=(const StagePicture&) = delete;

    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, alpha 0xFF

    void fill(int32_t w, int32_t h, uint32_t rgb);
    // A frame of the stage view: the rectangles it redrew are copied from
    // its surface (all of it when the size changed). With an outline colour
    // (ARGB, 0: none) those rectangles are outlined over the picture; the
    // pixels under the outlines come back before the next frame, so later
    // frames still copy only what changed.
    void show(const coreplayer::SurfacePixels& surface, const coreplayer::SRECT* rects, int count,
              uint32_t outlineColor = 0);
    // A whole frame read back from a GL display, outlined as above.
    void showWhole(std::vector<uint32_t>&& frame, int32_t w, int32_t h, const coreplayer::SRECT* rects, int count,
                   uint32_t outlineColor = 0);
    bool writePng(const std::string& path) const;

private:
    void restoreUnderOutlines();
    void outline(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t color);
    void outlineAll(const coreplayer::SRECT* rects, int count, uint32_t color);

    std::vector<std::pair<size_t, uint32_t>> underOutlines_; // pixel index, its colour
};

} // namespace qelapp
