#include "render/bitmap/JpegBitmap.h"

#include <algorithm>
#include <cstring>

#include "render/bitmap/GIFDecoder.h"
#include "render/bitmap/Inflater.h"
#include "render/bitmap/JpegXrImageReader.h"
#include "render/bitmap/BitmapSizeLimit.h"
#include "render/bitmap/PNGDecoder.h"

namespace coreplayer {

namespace {

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string failure(const char* what, int code) { return std::string(what) + " (code " + std::to_string(code) + ")"; }

bool startsWith(const uint8_t* data, size_t length, const void* signature, size_t n) {
    return length >= n && std::memcmp(data, signature, n) == 0;
}

} // namespace

// The image data of tags 21, 35 and 90 may be a PNG or GIF file instead of
// JPEG data: recognised by its signature and decoded by its own decoder.
// Alpha data after it belongs to JPEG data only and is not applied.
bool JpegBitmap::decodeOther(const uint8_t* data, size_t length, size_t maxPixelBytes, int swfVersion, std::string& error,
                             bool& handled) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    handled = true;
    if (startsWith(data, length, png, 8)) {
        PNGDecoder decoder(data, length, swfVersion);
        decoder.setMaxPixelBytes(maxPixelBytes);
        // The size must be one the content's version allows a bitmap.
        if (!decoder.readHeader() || !isBitmapSizeAllowed(swfVersion, decoder.width(), decoder.height()) ||
            !decoder.decode(image_)) {
            error = "corrupt or too large PNG data in a JPEG bitmap tag";
            return false;
        }
        alpha_ = decoder.hasAlpha();
        return true;
    }
    if (startsWith(data, length, "GIF87a", 6) || startsWith(data, length, "GIF89a", 6)) {
        GIFDecoder decoder(data, length);
        if (!decoder.readHeader()) {
            error = "corrupt GIF data in a JPEG bitmap tag";
            return false;
        }
        // The screen's indices and then its words: refused before either is made.
        if (uint64_t(decoder.width()) * uint64_t(decoder.height()) * 5 > maxPixelBytes) {
            error = "GIF bitmap too large";
            return false;
        }
        IndexedImage indexed;
        // An image of no pixels (a screen 0 high) is no bitmap either.
        if (!decoder.decode(indexed) || indexed.width <= 0 || indexed.height <= 0 ||
            indexed.indices.size() != size_t(indexed.width) * size_t(indexed.height)) {
            error = "corrupt GIF data in a JPEG bitmap tag";
            return false;
        }
        image_.width = indexed.width;
        image_.height = indexed.height;
        image_.argb.resize(indexed.indices.size());
        for (size_t i = 0; i < indexed.indices.size(); ++i) image_.argb[i] = indexed.palette[indexed.indices[i]];
        alpha_ = indexed.hasAlpha;
        return true;
    }
    if (JpegXrImageReader::isSignature(data, length)) {
        JpegXrImageReader reader(data, length);
        reader.setMaxPixelBytes(maxPixelBytes);
        reader.setMaxSide(0x7FFFFFFF);
        if (!reader.readHeader() || !reader.decode(image_)) {
            error = reader.error() + " in a JPEG bitmap tag";
            return false;
        }
        alpha_ = reader.hasAlpha();
        return true;
    }
    handled = false;
    return false;
}

namespace {

} // namespace

bool JpegBitmap::splitTag(int tagCode, const uint8_t* body, size_t length, TagParts& parts, std::string& error) {
    parts = TagParts{body, length, nullptr, 0, 0};
    if (tagCode == kDefineBitsJpeg3 || tagCode == kDefineBitsJpeg4) {
        size_t header = tagCode == kDefineBitsJpeg3 ? 4 : 6;
        if (length < header) {
            error = "truncated JPEG bitmap";
            return false;
        }
        size_t offset = readU32(body);
        if (offset > length - header) {
            error = "JPEG bitmap alpha offset beyond its tag";
            return false;
        }
        parts.jpeg = body + header;
        parts.jpegLength = offset;
        if (tagCode == kDefineBitsJpeg4) parts.deblock = uint32_t(body[4]) | uint32_t(body[5]) << 8;
        parts.alpha = parts.jpeg + offset;
        parts.alphaLength = length - header - offset;
    } else if (tagCode != kDefineBits && tagCode != kDefineBitsJpeg2) {
        error = "not a JPEG bitmap tag";
        return false;
    }
    return true;
}

bool JpegBitmap::scaledSource(int tagCode, const uint8_t* body, size_t length, TagParts& parts) {
    if (tagCode != kDefineBitsJpeg2 && tagCode != kDefineBitsJpeg3 && tagCode != kDefineBitsJpeg4) return false;
    std::string error;
    if (!splitTag(tagCode, body, length, parts, error)) return false;
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return !startsWith(parts.jpeg, parts.jpegLength, png, 8) && !startsWith(parts.jpeg, parts.jpegLength, "GIF87a", 6) &&
           !startsWith(parts.jpeg, parts.jpegLength, "GIF89a", 6) &&
           !JpegXrImageReader::isSignature(parts.jpeg, parts.jpegLength);
}

bool JpegBitmap::scaledDecodeSize(int tagCode, const uint8_t* body, size_t length, int32_t& width, int32_t& height,
                                  bool* alpha) {
    TagParts parts;
    if (!scaledSource(tagCode, body, length, parts)) return false;
    JPEGDecoder decoder;
    if (!decoder.open(parts.jpeg, parts.jpegLength) || !decoder.readInfo()) return false;
    width = decoder.width();
    height = decoder.height();
    // DefineBitsJPEG3 has transparency whatever its plane holds; a
    // DefineBitsJPEG4 only when a plane follows its JPEG data.
    if (alpha) *alpha = tagCode == kDefineBitsJpeg3 || (parts.alpha && parts.alphaLength > 0);
    return width > 0 && height > 0;
}

std::unique_ptr<JpegBitmap> JpegBitmap::decodeScaled(int tagCode, const uint8_t* body, size_t length, int factor,
                                                     size_t maxPixelBytes) {
    if (factor != 2 && factor != 4 && factor != 8) return nullptr;
    TagParts parts;
    if (!scaledSource(tagCode, body, length, parts)) return nullptr;
    // The full image must fit as well: it may be decoded later.
    JPEGDecoder decoder;
    decoder.setMaxPixelBytes(maxPixelBytes);
    auto out = std::unique_ptr<JpegBitmap>(new JpegBitmap);
    if (!decoder.open(parts.jpeg, parts.jpegLength) || !decoder.readInfo() ||
        uint64_t(decoder.width()) * uint64_t(decoder.height()) * 4 > maxPixelBytes ||
        !decoder.decode(out->image_, factor, parts.deblock))
        return nullptr;
    if (parts.alpha && parts.alphaLength > 0) {
        // Each level pixel takes the average of the alpha bytes of its
        // factor x factor block of source pixels (truncating); a colour
        // channel above it is lowered to it. Rows the plane does not give
        // count as opaque, as in the full decode; corrupt data fails.
        ImagePixels& image = out->image_;
        const size_t sourceWidth = size_t(decoder.width()), sourceHeight = size_t(decoder.height());
        const size_t w = size_t(image.width), f = size_t(factor);
        std::vector<uint8_t> band(sourceWidth * f);
        std::vector<uint32_t> sums(w), counts(w);
        BitmapInflater z(parts.alpha, parts.alphaLength);
        bool ended = false;
        for (size_t y = 0; y < size_t(image.height); ++y) {
            size_t rows = std::min(f, sourceHeight - std::min(sourceHeight, y * f));
            std::fill(band.begin(), band.end(), uint8_t(0xFF));
            size_t got = 0;
            if (!ended && !z.read(band.data(), sourceWidth * rows, &got)) return nullptr;
            if (got < sourceWidth * rows) {
                ended = true;
                // A row the data broke off inside stays opaque, as in the full decode.
                std::fill(band.begin() + long(got / sourceWidth * sourceWidth), band.end(), uint8_t(0xFF));
            }
            std::fill(sums.begin(), sums.end(), 0u);
            std::fill(counts.begin(), counts.end(), 0u);
            for (size_t r = 0; r < rows; ++r)
                for (size_t x = 0; x < sourceWidth; ++x) {
                    sums[x / f] += band[r * sourceWidth + x];
                    counts[x / f]++;
                }
            for (size_t x = 0; x < w; ++x) {
                if (counts[x] == 0) continue;
                uint32_t a = sums[x] / counts[x], p = image.argb[y * w + x];
                uint32_t r = std::min(p >> 16 & 0xFF, a), g = std::min(p >> 8 & 0xFF, a), b = std::min(p & 0xFF, a);
                image.argb[y * w + x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        out->alpha_ = true;
    }
    out->publish();
    return out;
}

std::unique_ptr<JpegBitmap> JpegBitmap::decode(int tagCode, const uint8_t* body, size_t length, const uint8_t* tables,
                                               size_t tablesLength, std::string& error, size_t maxPixelBytes,
                                               int swfVersion, bool* badData) {
    TagParts parts;
    if (!splitTag(tagCode, body, length, parts, error)) return nullptr;
    const uint8_t* jpeg = parts.jpeg;
    size_t jpegLength = parts.jpegLength;
    const uint8_t* alpha = parts.alpha;
    size_t alphaLength = parts.alphaLength;
    uint32_t deblock = parts.deblock;

    auto out = std::unique_ptr<JpegBitmap>(new JpegBitmap);
    if (tagCode != kDefineBits) {
        bool handled = false;
        bool ok = out->decodeOther(jpeg, jpegLength, maxPixelBytes, swfVersion, error, handled);
        if (handled) {
            if (!ok) return nullptr;
            out->publish();
            return out;
        }
    }
    JPEGDecoder decoder;
    decoder.setMaxPixelBytes(maxPixelBytes);
    bool opened, badHuffman = false;
    const bool sharedTables = tagCode == kDefineBits && tablesLength > 0;
    if (sharedTables) {
        opened = decoder.open(tables, tablesLength);
        if (opened) decoder.setStream(jpeg, jpegLength);
    } else {
        opened = decoder.open(jpeg, jpegLength, &badHuffman);
    }
    if (!opened || !decoder.decode(out->image_, 1, deblock)) {
        int code = decoder.error();
        // The tag's own data is bad: found by the opening, or for DefineBits
        // through shared tables by its decode.
        if (badData && (badHuffman || (sharedTables && opened && code == JPEGDecoder::kBadHuffmanTable)))
            *badData = true;
        error = code == JPEGDecoder::kTooLarge      ? "JPEG bitmap too large"
                : code == JPEGDecoder::kOutOfMemory ? "JPEG bitmap too large for memory"
                                                    : failure("corrupt JPEG data", code);
        return nullptr;
    }
    ImagePixels& image = out->image_;
    if (alpha && alphaLength > 0) {
        // One alpha byte per pixel, row by row. The colours are taken as
        // premultiplied already: a channel above its alpha is lowered to it.
        // A plane that ends early, or breaks off, leaves the rows it did not
        // give opaque; the image stays.
        const size_t w = size_t(image.width);
        std::vector<uint8_t> row(w);
        BitmapInflater z(alpha, alphaLength);
        for (size_t y = 0; y < size_t(image.height); ++y) {
            std::fill(row.begin(), row.end(), uint8_t(0xFF));
            size_t got = 0;
            // A row the data broke off inside is not applied.
            if (!z.read(row.data(), w, &got) && got < w)
                break;
            for (size_t x = 0; x < w; ++x) {
                uint32_t a = row[x], p = image.argb[y * w + x];
                if (a == 255) continue;
                uint32_t r = std::min(p >> 16 & 0xFF, a), g = std::min(p >> 8 & 0xFF, a), b = std::min(p & 0xFF, a);
                image.argb[y * w + x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        out->alpha_ = true;
    }
    // A DefineBitsJPEG3 tag is transparent even when its plane is empty
    // (its pixels then stay opaque).
    if (tagCode == kDefineBitsJpeg3) out->alpha_ = true;
    out->publish();
    return out;
}

void JpegBitmap::publish() {
    SamplerBitmap& b = bitmap_;
    b.format = SamplerBitmap::kArgb;
    b.width = image_.width;
    b.height = image_.height;
    b.rowBytes = image_.width * 4;
    b.pixels = image_.argb.empty() ? nullptr : reinterpret_cast<const uint8_t*>(image_.argb.data());
}

} // namespace coreplayer
