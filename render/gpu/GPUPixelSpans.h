#pragma once
// Pixel span accessors: one object per pixel layout that reads a run of
// pixels into the working form (four bytes a pixel: red, green, blue,
// alpha, the order of GL_RGBA with GL_UNSIGNED_BYTE) and writes a run back;
// and the copier that moves a whole image from one accessor to another,
// scaling by nearest neighbour (a bitmap larger than the largest texture is
// scaled down into one of the largest size so).
//
// Layouts by pixel-format code:
//   15 Span32                4 bytes in working order
//   14 Span8                 1 byte (read into all four bytes; written from byte 0)
//   13 Span32Opaque          4 bytes in working order, alpha read as 255, kept on writing
//   11, 12 Span32Swapped     blue, green, red, alpha
//   10 Span32SwappedOpaque   blue, green, red, a byte read as 255 and kept on writing
//    9 Span24                red, green, blue
//    8 Span565, 7 Span555, 5 and 6 Span1555, 4 Span4444 (16-bit, little-endian;
//      the 4444 writer dithers)
//    3, 2, 1, 0 SpanPalette8, 4, 2, 1 (read through a palette of 4-byte
//      entries e as (e2, e1, e0, e3); written not at all)
#include <cstdint>
#include <memory>

namespace coreplayer {

class PixelSpanAccessor {
public:
    PixelSpanAccessor(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height)
        : width(width), height(height), pixels(pixels), rowBytes(rowBytes)
    {
    }
    virtual ~PixelSpanAccessor() = default;
    // count pixels from (x, y) to the right, into / from working pixels.
    virtual void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const = 0;
    virtual void writeSpan(int32_t x, int32_t y, uint8_t* in, int32_t count) = 0;

    int32_t width, height;

protected:
    uint8_t* row(int32_t y) const { return pixels + int64_t(y) * rowBytes; }
    uint8_t* pixels;
    const uint32_t* palette = nullptr;
    int32_t rowBytes;
    friend std::unique_ptr<PixelSpanAccessor> createSpanAccessor(int32_t, uint8_t*, int32_t, int32_t, int32_t,
                                                                 const uint32_t*);
};

// The accessor of a pixel-format code (null above 15). Codes 0 to 3 read
// through palette, which holds an entry for every index.
std::unique_ptr<PixelSpanAccessor> createSpanAccessor(int32_t code, uint8_t* pixels, int32_t rowBytes, int32_t width,
                                                      int32_t height, const uint32_t* palette = nullptr);

// Fills the destination's image (its width and height) from the source's,
// scaling by nearest neighbour. Returns true.
bool copySpans(const PixelSpanAccessor& source, PixelSpanAccessor& destination);

} // namespace coreplayer
