#include "render/bitmap/BitmapCharacter.h"

#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/LosslessBitmap.h"
#include "render/bitmap/SBitmapCore.h"
#include "render/raster/BitmapSampler.h"

#include <cstring>

namespace coreplayer {

std::unique_ptr<RFillBitmap> decodeBitmapCharacter(int tagCode, const uint8_t* body, size_t length,
                                                   const uint8_t* tables, size_t tablesLength, std::string& error,
                                                   size_t maxPixelBytes) {
    switch (tagCode) {
    case 20:
    case 36:
        return LosslessBitmap::decode(tagCode, body, length, error);
    case JpegBitmap::kDefineBits:
    case JpegBitmap::kDefineBitsJpeg2:
    case JpegBitmap::kDefineBitsJpeg3:
    case JpegBitmap::kDefineBitsJpeg4:
        return JpegBitmap::decode(tagCode, body, length, tables, tablesLength, error, maxPixelBytes);
    default:
        error = "not a bitmap tag";
        return nullptr;
    }
}

bool bitmapWords(RFillBitmap& bitmap, std::vector<uint32_t>& out, int32_t& width, int32_t& height) {
    const SamplerBitmap* p = bitmap.lockPixels();
    if (!p || !p->pixels || p->width <= 0 || p->height <= 0)
        return false;
    width = p->width;
    height = p->height;
    out.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* row = p->pixels + size_t(y) * size_t(p->rowBytes);
        uint32_t* dst = &out[size_t(y) * size_t(width)];
        switch (p->format) {
        case SamplerBitmap::kPalette:
            for (int32_t x = 0; x < width; x++)
                dst[x] = p->colourTable ? p->colourTable[row[x]] : 0;
            break;
        case SamplerBitmap::kRgb555:
            for (int32_t x = 0; x < width; x++) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                dst[x] = 0xff000000u | uint32_t(SBitmapCore::kExpand5[(v >> 10) & 31]) << 16 |
                         uint32_t(SBitmapCore::kExpand5[(v >> 5) & 31]) << 8 | SBitmapCore::kExpand5[v & 31];
            }
            break;
        case SamplerBitmap::kArgb:
            std::memcpy(dst, row, size_t(width) * 4);
            break;
        default:
            bitmap.unlockPixels();
            return false;
        }
    }
    bitmap.unlockPixels();
    return true;
}

} // namespace coreplayer
