#pragma once
// Loaded images as small movies: the image becomes a bitmap character placed
// on the first frame, so that it loads and shows through the movie road.
#include <cstdint>
#include <vector>

namespace coreplayer {

enum class SyntheticImage { Jpeg, Png, Gif };

// Pixel size from the image header; false when the header cannot be read.
bool readImageSize(SyntheticImage type, const uint8_t* data, int32_t length, uint32_t* width, uint32_t* height);

// The largest bitmap side content of a version may make.
uint32_t maxBitmapSide(int contentVersion);

// The movie for an image. With forLoader the script-VM form (the bitmap
// placed by the internal place-bitmap tag), else the shape-filled form.
// Empty when the image header cannot be read.
std::vector<uint8_t> buildSyntheticImageMovie(SyntheticImage type, const uint8_t* data, int32_t length,
                                              int contentVersion, bool forLoader, double deblocking);

} // namespace coreplayer
