#include "render/bitmap/LosslessBitmap.h"

#include <algorithm>
#include <cstring>

#include "render/bitmap/Inflater.h"

namespace coreplayer {

namespace {

// Pixels of a tag 36 image are used as premultiplied words as they stand, so
// a colour channel above its alpha is not a colour at all: composited it would
// overflow its channel. Such a channel is lowered to the alpha (as the alpha
// data of a JPEG image lowers its colours), so that every renderer draws the
// brightest valid colour and BitmapData reads back a sound one.
uint32_t clampToAlpha(uint32_t argb) {
    const uint32_t a = argb >> 24;
    if (a == 255)
        return argb;
    const uint32_t r = std::min((argb >> 16) & 255, a), g = std::min((argb >> 8) & 255, a), b = std::min(argb & 255, a);
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

std::unique_ptr<LosslessBitmap> LosslessBitmap::decode(int tagCode, const uint8_t* body, size_t length,
                                                       std::string& error) {
    if ((tagCode != 20 && tagCode != 36) || length < 5) {
        error = "truncated lossless bitmap";
        return nullptr;
    }
    int format = body[0];
    int width = body[1] | body[2] << 8, height = body[3] | body[4] << 8;
    if (format >= 7) {
        error = "unknown lossless bitmap format " + std::to_string(format);
        return nullptr;
    }
    auto out = std::unique_ptr<LosslessBitmap>(new LosslessBitmap);
    out->alpha_ = tagCode == 36;
    SamplerBitmap& b = out->bitmap_;
    b.width = width;
    b.height = height;
    if (format == 6 || width == 0 || height == 0) return out; // no pixels to draw
    bool mapped = format <= 3;
    size_t at = mapped ? 6 : 5;
    if (length < at) {
        error = "truncated lossless bitmap";
        return nullptr;
    }
    int bits = format == 0 ? 1 : format == 1 ? 2 : format == 2 ? 4 : format == 3 ? 8 : format == 4 ? 16 : 32;
    size_t sourceRow = ((size_t(width) * bits + 7) / 8 + 3) & ~size_t(3);
    size_t storedRow = mapped ? (size_t(width) + 3) & ~size_t(3) : sourceRow;
    if (storedRow * height > kMaxPixelBytes) {
        error = "lossless bitmap too large";
        return nullptr;
    }
    BitmapInflater z(body + at, length - at);
    if (mapped) {
        int entries = body[5] + 1;
        size_t entryBytes = tagCode == 36 ? 4 : 3;
        out->palette_.assign(256, 0); // indices past the table: transparent black
        for (int i = 0; i < entries; ++i) {
            uint8_t e[4] = {0, 0, 0, 255};
            if (!z.read(e, entryBytes)) {
                error = "corrupt lossless bitmap data";
                return nullptr;
            }
            out->palette_[i] = clampToAlpha(uint32_t(e[3]) << 24 | uint32_t(e[0]) << 16 | uint32_t(e[1]) << 8 | e[2]);
        }
        b.colourTable = out->palette_.data();
    }
    out->rows_.assign(storedRow * height, 0);
    std::vector<uint8_t> row(sourceRow);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        // Damaged data ends the rows: the rows inflated whole before it stay,
        // the rest are transparent black (as are rows a stream that ends
        // early leaves).
        size_t got = 0;
        const bool intact = z.read(row.data(), sourceRow, &got);
        if (!intact && got < sourceRow)
            break;
        uint8_t* dst = out->rows_.data() + storedRow * y;
        if (bits < 8) {
            for (int x = 0; x < width; ++x) {
                int bit = x * bits;
                dst[x] = static_cast<uint8_t>((row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1));
            }
        } else if (bits == 8) {
            std::memcpy(dst, row.data(), size_t(width));
        } else if (bits == 16) {
            for (size_t i = 0; i + 1 < sourceRow; i += 2) dst[i] = row[i + 1], dst[i + 1] = row[i];
        } else if (out->alpha_) {
            for (size_t i = 0; i + 3 < sourceRow; i += 4) {
                const uint32_t word = clampToAlpha(uint32_t(row[i]) << 24 | uint32_t(row[i + 1]) << 16 |
                                                   uint32_t(row[i + 2]) << 8 | row[i + 3]);
                std::memcpy(dst + i, &word, 4);
            }
        } else {
            // Tag 20: the first byte is reserved and the image is drawn
            // opaque, so the word's alpha is full whatever that byte holds
            // (every renderer, and the half-size levels, then agree).
            for (size_t i = 0; i + 3 < sourceRow; i += 4)
                dst[i] = row[i + 3], dst[i + 1] = row[i + 2], dst[i + 2] = row[i + 1], dst[i + 3] = 255;
        }
        if (!intact)
            break;
    }
    b.format = mapped ? SamplerBitmap::kPalette : format == 4 ? SamplerBitmap::kRgb555 : SamplerBitmap::kArgb;
    b.rowBytes = static_cast<int32_t>(storedRow);
    b.pixels = out->rows_.data();
    return out;
}

} // namespace coreplayer
