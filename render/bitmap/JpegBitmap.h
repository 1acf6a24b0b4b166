#pragma once
// Bitmap characters of the JPEG bitmap tags, decoded into the premultiplied
// ARGB pixels bitmap fills sample: DefineBits (6, its tables in the movie's
// JPEGTables tag 8), DefineBitsJPEG2 (21, tables and image in one stream),
// DefineBitsJPEG3 (35) and DefineBitsJPEG4 (90), which add a zlib-compressed
// alpha plane of one byte per pixel. The image data of tags 21, 35 and 90
// may also be a PNG, GIF or JPEG XR file (decoded by its own decoder, without
// the tag's alpha plane).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/bitmap/JPEGDecoder.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/RColor.h"

namespace coreplayer {

class JpegBitmap : public RFillBitmap {
public:
    static constexpr int kDefineBits = 6, kJpegTables = 8, kDefineBitsJpeg2 = 21, kDefineBitsJpeg3 = 35,
                         kDefineBitsJpeg4 = 90;

    // body: the tag body after the character id; tables: the body of the
    // movie's JPEGTables tag (used by DefineBits only; may be empty). Null
    // with a message when the data is not a decodable JPEG or too large.
    // swfVersion: the content's version (the gamma of PNG data follows it).
    // badData, when given, is set when the failure is one that makes the
    // movie's content invalid: the JPEG data of the tag holds a bad Huffman
    // table (not the JPEGTables of DefineBits: a movie whose tables cannot
    // be read has none, and its DefineBits images merely fail).
    static std::unique_ptr<JpegBitmap> decode(int tagCode, const uint8_t* body, size_t length, const uint8_t* tables,
                                              size_t tablesLength, std::string& error,
                                              size_t maxPixelBytes = size_t(256) << 20, int swfVersion = 13,
                                              bool* badData = nullptr);

    // The image of tags 21, 35 and 90 decoded straight at 1/factor size
    // (factor 2, 4 or 8; sides rounded up): the JPEG data through the
    // decoder's scaled output and the alpha plane averaged per factor x
    // factor block. Null when it cannot be (other tags or factors, PNG, GIF
    // or JPEG XR data, bad data): the caller then reduces the full image.
    static std::unique_ptr<JpegBitmap> decodeScaled(int tagCode, const uint8_t* body, size_t length, int factor,
                                                    size_t maxPixelBytes = size_t(256) << 20);
    // The full size of an image decodeScaled can decode, read from its
    // header, and whether the tag gives it alpha.
    static bool scaledDecodeSize(int tagCode, const uint8_t* body, size_t length, int32_t& width, int32_t& height,
                                 bool* alpha = nullptr);

    bool hasAlpha() const override { return alpha_; }
    bool canSupplyPixels() const override { return bitmap_.pixels != nullptr; }
    const SamplerBitmap* lockPixels() override { return bitmap_.pixels ? &bitmap_ : nullptr; }
    // Decoded once: the pixels never change.
    RPixelsIdentity pixelsIdentity() const override { return {key_.value(), 1}; }
    bool offersHalfSize() const override { return true; }
    const SamplerBitmap& pixels() const { return bitmap_; }
    uint32_t pixel(int x, int y) const { return image_.argb[size_t(y) * size_t(image_.width) + size_t(x)]; }

private:
    struct TagParts {
        const uint8_t* jpeg;
        size_t jpegLength;
        const uint8_t* alpha;
        size_t alphaLength;
        uint32_t deblock; // 8.8, DefineBitsJPEG4 only
    };
    // The parts of a tag whose JPEG data can be decoded scaled.
    static bool scaledSource(int tagCode, const uint8_t* body, size_t length, TagParts& parts);
    static bool splitTag(int tagCode, const uint8_t* body, size_t length, TagParts& parts, std::string& error);
    // PNG, GIF or JPEG XR data in tags 21, 35 and 90; handled false: none of them.
    bool decodeOther(const uint8_t* data, size_t length, size_t maxPixelBytes, int swfVersion, std::string& error,
                     bool& handled);
    void publish();

    RPixelsKey key_;
    SamplerBitmap bitmap_;
    ImagePixels image_;
    bool alpha_ = false;
};

} // namespace coreplayer
