#pragma once
// Loaded images as small movies: the image becomes a bitmap character placed
// on the first frame, so that it loads and shows through the movie road.
#include <cstdint>
#include <memory>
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
    int32_t version = 0;    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5
    int32_t rateIndex = 0;
    int32_t channels = 0;
    float durationMs = 0;
};
// The one frame-header parser: the record is cleared first; false when the
// four bytes are not a header.
bool parseMp3FrameHeader(const uint8_t* p, int32_t available, Mp3FrameInfo& out);

// The movie for a whole MP3 sound: one sound character (id 1) with the data
// from its first frame (leading ID3 or other bytes skipped) and its sample
// count at 44.1 kHz. Empty when there is no data.
std::vector<uint8_t> buildSyntheticSoundMovie(const uint8_t* data, int32_t length, int version);

class ByteRing;

// A streamed MP3 load converted as it downloads: each chunk goes through a
// ring of 10000 bytes in pieces of at most 5000, and every whole MP3 frame
// found there becomes a movie frame with a stream-sound block, so the sound
// plays while the rest arrives. The movie's header (file length 0: it grows)
// comes with the first frame; its frame rate is that of the frames of the
// chunk that wrote it.
class Mp3StreamConverter {
public:
    static constexpr int32_t kRingSize = 10000, kPieceSize = 5000, kMaxFrameBytes = 1050;

    // version: the SWF version of the content that asked.
    explicit Mp3StreamConverter(int version);
    ~Mp3StreamConverter();
    // The movie bytes this chunk completes (none while no whole frame is in).
    std::vector<uint8_t> convert(const uint8_t* data, int32_t length);
    // The tags that end the movie when the download is complete: the last
    // block's frame and the End tag. None when no frame was ever found.
    std::vector<uint8_t> finish();

    int32_t frames() const { return frames_; }
    double durationMs() const { return durationMs_; }
    // Each frame's share of the sound so far.
    double msPerFrame() const { return frames_ ? durationMs_ / frames_ : 0; }

private:
    // The frame at the ring's start: its length, or 0 when more input is
    // needed, -1 when the byte there is to be skipped.
    int32_t frameAtStart(bool inputLeft, Mp3FrameInfo& info) const;

    int version_;
    std::unique_ptr<ByteRing> ring_;
    bool started_ = false;
    int32_t frames_ = 0;
    int64_t sampleRemainder_ = 0;
    double durationMs_ = 0;
};

} // namespace coreplayer
