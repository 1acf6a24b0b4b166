#pragma once
// An image redrawn as it looks when shown with an image orientation (0 up,
// 1 down, 2 left, 3 right, 4 to 7 the same mirrored), so that it can be
// shown without one: the shell turns the bundle's launch images with it.

#include <cstdint>
#include <memory>
#include <vector>

namespace qeldevice {

struct OrientedImage {
    int32_t width = 0, height = 0;  // pixels
    std::vector<uint32_t> pixels;   // rows from the top, width pixels each
};

// The receiver itself for orientation 0, null above 7 (and below 0), else
// a new image (width and height exchanged for 2, 3, 6 and 7).
std::shared_ptr<const OrientedImage> imageRotatedToOrientation(const std::shared_ptr<const OrientedImage>& image,
                                                               int orientation);

} // namespace qeldevice
