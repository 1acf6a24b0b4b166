#pragma once
// Deblocking of decoded JPEG planes: the block edges of each 8 x 8 grid are
// smoothed with a strength from the image's quantisation tables and an 8.8
// factor (from the content, the file's own marker, or both).
#include <cstdint>

namespace coreplayer {

// The factor in force: the file's when it carries one, scaled by the
// content's when that is not 0 (65535 at most); else the content's.
uint32_t combinedDeblockFactor(uint32_t content, bool fileHasFactor, uint32_t fileFactor);

// Luma and chroma strengths from quantisation tables 0 and 1 (null: absent).
void deblockStrengths(const uint16_t* table0, const uint16_t* table1, uint32_t factor, int32_t& luma, int32_t& chroma);

// Filters a plane of width x height samples (both multiples of 8, the
// image inside an 8-sample border) in place; scratch holds as many samples.
// Vertical block edges first, then horizontal ones.
void deblockPlane(uint8_t* plane, uint8_t* scratch, int32_t width, int32_t height, int32_t strength);

} // namespace coreplayer
