// The stage as a picture: opaque pixels of the stage size, written as PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coreplayer {
class DisplayList;
class StageRenderer;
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
    // The stage's display list drawn at w x h pixels over its background
    // colour, through the list's view matrix: the first picture whole, later
    // ones only where something changed. With an outline colour (ARGB, 0:
    // none) the rectangles this render redrew are outlined over the picture;
    // the pixels under the outlines come back before the next render, so
    // later ones still redraw only what changed.
    void render(coreplayer::DisplayList& list, int32_t w, int32_t h, uint32_t outlineColor = 0);
    bool writePng(const std::string& path) const;

private:
    void restoreUnderOutlines();
    void outline(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, uint32_t color);

    std::unique_ptr<coreplayer::StageRenderer> renderer_;
    std::vector<std::pair<size_t, uint32_t>> underOutlines_; // pixel index, its colour
};

} // namespace qelapp
