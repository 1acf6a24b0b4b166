#pragma once
// Loaded images as small movies: the image becomes a bitmap character placed
// on the first frame, so that it loads and shows through the movie road.
#include <cstdint>
#include <vector>

namespace coreplayer {

enum class SyntheticImage { Jpeg, Png, Gif, JpegXr };

// Pixel size from the image header; false when the header cannot be read.
bool readImageSize(SyntheticImage type, const uint8_t* data, int32_t length, uint32_t* width, uint32_t* height);

// The largest bitmap side content of a version may make.
uint32_t maxBitmapSide(int contentVersion);

// The movie for an image. With forLoader the script-VM form (the bitmap
// placed by the internal place-bitmap tag), else the shape-filled form.
// Empty when the image header cannot be read, or when a JPEG XR image is
// larger than the content's bitmaps may be.
std::vector<uint8_t> buildSyntheticImageMovie(SyntheticImage type, const uint8_t* data, int32_t length,
                                              int contentVersion, bool forLoader, double deblocking);

// One MPEG audio frame header (layers I to III, MPEG 1, 2 and 2.5).
struct Mp3FrameInfo {
    int32_t bytes = 0;      // the whole frame, header included
    int32_t samples = 0;    // per channel
    int32_t sampleRate = 0;
};
bool parseMp3FrameHeader(const uint8_t* p, int32_t available, Mp3FrameInfo& out);

// The movie for a whole MP3 sound: one sound character (id 1) with the data
// from its first frame (leading ID3 or other bytes skipped) and its sample
// count at 44.1 kHz. Empty when there is no data.
std::vector<uint8_t> buildSyntheticSoundMovie(const uint8_t* data, int32_t length, int version);

} // namespace coreplayer
