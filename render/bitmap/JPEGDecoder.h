#pragma once
// JPEG data (the image tags of movies, loaded JPEG files, the colour part of
// JPEG-with-alpha images) decoded by libjpeg into 32-bit opaque ARGB words.
// libjpeg's fatal errors come back as negative codes (the negated message
// number) instead of leaving the process; the decoder's own failures are
// kTooLarge and kOutOfMemory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/bitmap/ImagePixels.h"

namespace coreplayer {

class JPEGDecoder {
public:
    static constexpr int kTooLarge = 42;
    static constexpr int kOutOfMemory = 56;
    static constexpr int kBadHuffmanTable = -9;
    static constexpr int32_t kMaxSide = 65500;

    JPEGDecoder();
    ~JPEGDecoder();
    JPEGDecoder(const JPEGDecoder&) = delete;
    JPEGDecoder& operator=(const JPEGDecoder&) = delete;

    // Reads data up to its first image, or to the end of a tables-only
    // stream. badHuffman is set when the failure was a bad Huffman table.
    bool open(const uint8_t* data, size_t length, bool* badHuffman = nullptr);
    // Points the decoder at other data, keeping the tables read so far.
    void setStream(const uint8_t* data, size_t length);
    // Reads the image header; width and height then describe the image.
    bool readInfo();
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Decodes the image at 1/reduction size (1, 2, 4 or 8; rounded up).
    // deblockFactor: the content's 8.8 deblocking factor (0: none), combined
    // with the file's own; greyscale and YCbCr images are deblocked when
    // either is not 0. out is left empty on failure.
    bool decode(ImagePixels& out, int reduction = 1, uint32_t deblockFactor = 0);
    void close();

    // The last failure: kTooLarge, kOutOfMemory or a negative libjpeg code.
    int error() const { return error_; }
    // Bytes of the stream consumed so far (after decode: the end of the
    // image, past any APPn segments that follow it).
    size_t position() const;
    // Decodes larger than this many pixel bytes fail with kOutOfMemory
    // before anything is allocated.
    void setMaxPixelBytes(size_t bytes) { maxPixelBytes_ = bytes; }
    // Decodes colour images through libjpeg's RGB rows and our own packing
    // instead of its packed output: the differential check of that fast path.
    void usePlainPath(bool plain);

    struct State;

private:
    std::unique_ptr<State> s_;
    int32_t width_ = 0, height_ = 0;
    int error_ = 0;
    size_t maxPixelBytes_ = size_t(256) << 20;
};

} // namespace coreplayer
