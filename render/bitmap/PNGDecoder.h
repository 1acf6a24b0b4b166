#pragma once
// PNG files held in memory decoded into premultiplied ARGB words: the chunks
// are walked and checked here, the image data inflated with zlib, the row
// filters undone, every colour type and bit depth expanded, Adam7 passes
// placed, transparency (alpha, palette alpha, colour key) and gamma applied.
#include <cstddef>
#include <cstdint>

#include "render/bitmap/ImagePixels.h"

namespace coreplayer {

class PNGDecoder {
public:
    // swfVersion: the content's version (gamma tables differ from 13 on).
    PNGDecoder(const uint8_t* data, size_t size, int swfVersion = 13);

    // True for an acceptable PNG: fills the header fields below.
    bool readHeader();
    // True on success, also when the file holds no image data (out then
    // stays empty). Chunks from a bad CRC on are ignored.
    bool decode(ImagePixels& out);
    // The next chunk's length (position left after its type), or -1 at IEND,
    // a bad CRC or the end of the data.
    int64_t readChunk(uint32_t& type);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int colourType() const { return colourType_; }
    int bitDepth() const { return depth_; }
    bool interlaced() const { return interlace_ != 0; }
    bool hasAlpha() const { return hasAlpha_; }
    // Images whose pixels or inflated data exceed this many bytes are refused.
    void setMaxPixelBytes(size_t bytes) { maxPixelBytes_ = bytes; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    size_t afterHeader_ = 0;
    int swfVersion_;
    int32_t width_ = 0, height_ = 0;
    int colourType_ = 0, depth_ = 0, interlace_ = 0;
    bool hasAlpha_ = false;
    uint32_t colourKey_ = 0;
    uint32_t palette_[256] = {};
    uint8_t gamma_[256] = {};
    bool gammaActive_ = false;
    size_t maxPixelBytes_ = size_t(256) << 20;
};

} // namespace coreplayer
