#pragma once
// The bitmap characters of a movie (the lossless and JPEG bitmap tags)
// decoded for drawing, and their pixels as 32-bit premultiplied words.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/raster/RColor.h"

namespace coreplayer {

// body: the tag body after the character id; tables: the movie's
// JPEGTables body (DefineBits only). Null with a message when the tag is no
// bitmap tag, the data is damaged or the image is larger than maxPixelBytes.
std::unique_ptr<RFillBitmap> decodeBitmapCharacter(int tagCode, const uint8_t* body, size_t length,
                                                   const uint8_t* tables, size_t tablesLength, std::string& error,
                                                   size_t maxPixelBytes = size_t(256) << 20);

// The bitmap's pixels as premultiplied 0xAARRGGBB words, rows top down
// (palette and 16-bit formats expanded). False when it has none.
bool bitmapWords(RFillBitmap& bitmap, std::vector<uint32_t>& out, int32_t& width, int32_t& height);

} // namespace coreplayer
