#pragma once
// The first image of a GIF87a or GIF89a file decoded into an 8-bit indexed
// picture of the logical screen's size: later frames, timing and disposal
// are not used, so an animated GIF shows as its first frame.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

struct IndexedImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> indices; // width * height, rows top down
    uint32_t palette[256] = {};   // ARGB; the transparent entry is 0
    bool hasAlpha = false;
};

class GIFDecoder {
public:
    GIFDecoder(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // True for a GIF signature followed by a whole screen descriptor and
    // global colour table.
    bool readHeader();
    // True when the first image decoded; follows readHeader. On failure out
    // keeps what was decoded so far.
    bool decode(IndexedImage& out);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    bool readByte(uint8_t& b);
    bool decodeImage(IndexedImage& out, int left, int top, int w, int h, const uint32_t* table, int count,
                     bool interlaced);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    int32_t width_ = 0, height_ = 0;
    int background_ = 0;
    int globalCount_ = 0;
    int transparent_ = -1;
    uint32_t global_[256] = {};
};

} // namespace coreplayer
