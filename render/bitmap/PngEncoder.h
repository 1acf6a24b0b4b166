#pragma once
// Writes a rectangle of a 32-bit surface as an 8-bit RGB or RGBA PNG file,
// non-interlaced, zlib-compressed, with per-row adaptive filtering unless
// fast mode is asked for.
#include <cstddef>
#include <cstdint>

#include "render/raster/Geometry.h"

namespace coreplayer {

// What the encoder needs of a surface. Pixels are 32-bit words 0xAARRGGBB.
class PngSurface {
public:
    virtual ~PngSurface() = default;
    virtual bool lockBits() = 0;
    virtual void unlockBits() = 0;
    // 1 opaque ARGB, 2 premultiplied ARGB; anything else is not encoded.
    virtual int32_t format() const = 0;
    virtual const uint8_t* pixelAddress(int32_t x, int32_t y) const = 0;
    virtual int32_t rowBytes() const = 0;
};

// The seekable byte sink the file goes to.
class PngByteSink {
public:
    virtual ~PngByteSink() = default;
    virtual bool begin(PngSurface& surface) = 0;
    virtual bool write(const uint8_t* bytes, size_t length) = 0;
    virtual int64_t position() = 0;
    virtual void seek(int64_t position) = 0;
    virtual int32_t finish() = 0;
};

// CRC-32 (reflected polynomial 0xEDB88320) continued from crc, which holds
// the running value before its final complement (start with 0xFFFFFFFF).
uint32_t pngCrcUpdate(uint32_t crc, const uint8_t* bytes, size_t length);

bool writePNGChunk(const char type[4], const uint8_t* data, uint32_t length, PngByteSink& sink);

// rect (xmax, ymax exclusive) lies inside the surface. Non-zero on success.
int32_t encodePNG(PngSurface& surface, const SRECT& rect, PngByteSink& sink, bool fast);

} // namespace coreplayer
