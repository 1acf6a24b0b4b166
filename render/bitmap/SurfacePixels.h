#pragma once
// The plain pixel buffer every drawing surface, cache surface and filter
// hands across: 32-bit premultiplied ARGB words (0xAARRGGBB, blue in the low
// byte of a little-endian word), rows rowBytes apart. The buffer does not own
// its pixels.
//
// Also the filter list of a display object as the render pass sees it: an
// opaque object that says how far its filters reach beyond the source and
// renders a source buffer into a destination buffer. The filter library
// implements it; the pass only calls it.
#include <cstdint>

namespace coreplayer {

struct SurfacePixels {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    uint32_t* row(int32_t y) const { return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * rowBytes); }
    uint32_t& at(int32_t x, int32_t y) const { return row(y)[x]; }
};

// How the pass hands a filter its scale: device pixels per object unit on
// each axis (filters measured in pixels of the object's space grow with it).
struct SurfaceFilterScale {
    double x = 1.0;
    double y = 1.0;
};

// Pixels a filter list reaches beyond the source on each side.
struct SurfaceFilterOutset {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

class SurfaceFilterList {
public:
    virtual ~SurfaceFilterList() = default;
    // True when the list has no filter that draws (the pass then draws the
    // source as it is).
    virtual bool isEmpty() const = 0;
    // The reach of the whole list at this scale; the pass makes the source
    // buffer that much larger than the object's pixel bounds.
    virtual SurfaceFilterOutset outset(const SurfaceFilterScale& scale) const = 0;
    // Renders source through the filters into dest (same width and height,
    // same pixel grid; dest arrives transparent). False: nothing could be
    // drawn and dest is left as it was.
    virtual bool apply(const SurfacePixels& source, const SurfacePixels& dest, const SurfaceFilterScale& scale) = 0;
};

} // namespace coreplayer
