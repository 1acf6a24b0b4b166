#pragma once
// Bilinear samples of a 32-bit bitmap along a row of output pixels whose
// source position advances by a constant 16.16 step: the inner loop of
// smoothed, repeating bitmap fills. The caller keeps every sample position
// inside the bitmap; only the right and lower neighbours of the last column
// and row wrap, through wrapX and wrapY.
#include <cstdint>

namespace coreplayer {

struct BilinearRowParams {
    int32_t stepX = 0;      // 16.16 source x step per output pixel
    int32_t stepY = 0;
    int32_t x = 0;          // 16.16 source position of the first pixel
    int32_t y = 0;
    int32_t lastColumn = 0; // width - 1 (low 16 bits read)
    int32_t lastRow = 0;    // height - 1 (low 16 bits read)
    int32_t wrapX = 0;      // pixels from the last column to its right neighbour
    int32_t wrapY = 0;      // bytes from the last row to its lower neighbour
    const uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t count = 0;
    void* dest = nullptr;
    int32_t endX = 0;       // written: x after the last pixel
    int32_t endY = 0;
};

// 32-bit pixels, same channel layout as the source.
void sampleBilinearRowPacked(BilinearRowParams& p);
// Four 16-bit channels per pixel in memory order blue, green, red, alpha.
void sampleBilinearRowWide(BilinearRowParams& p);

} // namespace coreplayer
