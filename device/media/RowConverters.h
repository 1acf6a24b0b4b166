#pragma once
// Rows of 32-bit pixels written into 16-bit (x555) surfaces through a fixed
// 4 x 4 ordered dither: opaque pixels converted, premultiplied pixels
// composited over what the row holds. The dither is fixed to destination
// coordinates, so a copy split into bands gives the same pixels.
//
// Formats: 0 is 16 bits, red in bits 10-14, green 5-9, blue 0-4, bit 15
// zero; 1 is 32-bit opaque (red 16-23, green 8-15, blue 0-7, the top byte
// meaningless); 2 is 32-bit premultiplied with alpha in bits 24-31.

#include <cstdint>

namespace qeldevice {

struct RowConvertArgs {
    uint16_t* dstRow;     // the row's first destination pixel
    const uint32_t* srcRow; // the row's first source pixel
    int32_t count;        // pixels, at least 1
    int32_t row;          // the destination y of the row
    int32_t column;       // the destination x of the row's first pixel
};

using RowConverter = void (*)(const RowConvertArgs*);

// The dither word at [row & 3][column & 3]: its value in the blue, green
// and red bytes, 0 in the alpha byte.
extern const uint32_t rowDitherMatrix[4][4];

// Format 1 into format 0.
void convertRowOpaqueTo555(const RowConvertArgs* args);
// Format 2 over format 0.
void blendRowPremultipliedOver555(const RowConvertArgs* args);

// The entry of a converter table indexed destination format x 3 + source
// format for these two, or null for any other pair.
RowConverter rowConverterFor555(int destinationFormat, int sourceFormat);

} // namespace qeldevice
