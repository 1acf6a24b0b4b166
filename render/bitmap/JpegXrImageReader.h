#pragma once
// JPEG XR files (the TIFF-like container, "II" 0xBC 0x01) held in memory,
// decoded by jxrlib into premultiplied ARGB words. The codec hands over its
// native samples sixteen rows at a time; each band is converted straight into
// the output, whatever the pixel format's bit depth: integers scaled to 8 bits,
// floating-point and fixed-point colour sRGB-encoded, CMYK and Y, Cb, Cr
// (4:4:4, 4:2:2, 4:2:0) turned into RGB,
// alpha (interleaved or a separate plane) premultiplied.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "render/bitmap/ImagePixels.h"

namespace coreplayer {

class JpegXrImageReader {
public:
    JpegXrImageReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    ~JpegXrImageReader();
    JpegXrImageReader(const JpegXrImageReader&) = delete;
    JpegXrImageReader& operator=(const JpegXrImageReader&) = delete;

    // Images wider or taller than this, or whose pixels would take more bytes,
    // are refused by readHeader before anything is allocated.
    void setMaxSide(uint32_t side) { maxSide_ = side; }
    void setMaxPixelBytes(size_t bytes) { maxPixelBytes_ = bytes; }
    // Straight (unpremultiplied) alpha images keep their colour as stored
    // instead of being premultiplied (texture data wants the samples).
    void setKeepStraightAlpha(bool keep) { keepStraight_ = keep; }

    // True for a JPEG XR container with one image of an allowed size in a
    // pixel format this reader converts. hasAlphaPlane (when given) is set
    // when the alpha travels as a separate plane.
    bool readHeader(bool* hasAlphaPlane = nullptr);
    // Decodes the whole image (after readHeader). False with error() set when
    // the image data is damaged; out then stays empty.
    bool decode(ImagePixels& out);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool hasAlpha() const { return hasAlpha_; }
    // The last byte of the pixel format's GUID (the formats share the rest).
    uint8_t pixelFormat() const { return format_; }
    const std::string& error() const { return error_; }

    static bool isSignature(const uint8_t* data, size_t length) {
        return length >= 4 && data[0] == 0x49 && data[1] == 0x49 && data[2] == 0xBC && data[3] == 0x01;
    }

private:
    bool fail(std::string message);
    // The conversion of every band into pixels (width x height words).
    bool decodeInto(uint32_t* pixels);
    // The coded image header: where its size fields and margins lie.
    struct CodedHeader {
        bool windowed, tiled;
        size_t sizeBytes, width, height, margins; // field offsets in the file
        uint32_t top, left, bottom, right;
    };
    bool codedHeader(CodedHeader& h) const;
    // A subsampled image as a copy the codec decodes whole: no left or top
    // margin, an even coded size (copy left empty when the file is so
    // already), the image at (cropX, cropY) of it; false when it cannot be.
    // Without copy, only the answer.
    bool subsampledCopy(std::vector<uint8_t>* copy, int32_t* cropX, int32_t* cropY) const;
    // Opens the codec on the container (decoder_ set when it succeeds).
    bool openContainer();
    // Runs work in a child process and waits up to limitUs for it; true
    // when the child ended normally and work answered true. started is
    // false when no child could be made.
    static bool inChild(bool (*work)(JpegXrImageReader&, void*), JpegXrImageReader& self, void* arg,
                        int64_t limitUs, bool& started);
    void release();

    const uint8_t* data_;
    size_t length_;
    uint32_t maxSide_ = 8192;
    size_t maxPixelBytes_ = size_t(256) << 20;
    void* decoder_ = nullptr; // the codec's image decoder, owned
    int32_t width_ = 0, height_ = 0;
    bool hasAlpha_ = false;
    uint8_t format_ = 0;
    // The native sample layout, from the codec's pixel format table.
    int colourFormat_ = 0;
    int bitDepth_ = 0;
    int channels_ = 0; // colour channels, alpha excluded
    int bitsPerPixel_ = 0;
    bool bgr_ = false;
    bool premultiplied_ = false;
    bool keepStraight_ = false;
    std::string error_;
};

} // namespace coreplayer
