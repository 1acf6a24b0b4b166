#pragma once
// The S3TC (DXT1 and DXT5) block encoder for pixels uploaded into
// "compressed" and "compressedAlpha" textures: one pass per block with
// integer arithmetic (the endpoints from group minima and maxima, or group
// means for high-contrast blocks), bands of block rows spread over the CPU
// worker pool.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace coreplayer {

class BackgroundThreadManager;

// Pixels are 32-bit words 0xAARRGGBB (bytes blue, green, red, alpha), rows
// stride bytes apart. format 1 or 2 encodes DXT1 (8-byte blocks), 5 DXT5
// (16-byte blocks); any other format fails. The blocks come in block-row
// order, ceil(width / 4) x ceil(height / 4) of them. A null pool encodes on
// the calling thread.
bool encodeS3TC(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
                std::unique_ptr<uint8_t[]>* blocks, size_t* byteSize, BackgroundThreadManager* pool);

// The block coders: 4x4 pixels at pixels, rows stride bytes apart.
void encodeColorBlock(const uint8_t* pixels, int32_t stride, uint8_t out[8]);
void encodeAlphaBlock(const uint8_t* pixels, int32_t stride, uint8_t out[16]);

} // namespace coreplayer
