#include "render/bitmap/JpegBitmap.h"

#include "render/bitmap/Inflater.h"

namespace coreplayer {

namespace {

uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::string failure(const char* what, int code) { return std::string(what) + " (code " + std::to_string(code) + ")"; }

} // namespace

std::unique_ptr<JpegBitmap> JpegBitmap::decode(int tagCode, const uint8_t* body, size_t length, const uint8_t* tables,
                                               size_t tablesLength, std::string& error, size_t maxPixelBytes) {
    const uint8_t* jpeg = body;
    size_t jpegLength = length;
    const uint8_t* alpha = nullptr;
    size_t alphaLength = 0;
    if (tagCode == kDefineBitsJpeg3 || tagCode == kDefineBitsJpeg4) {
        size_t header = tagCode == kDefineBitsJpeg3 ? 4 : 6;
        if (length < header) {
            error = "truncated JPEG bitmap";
            return nullptr;
        }
        size_t offset = readU32(body);
        if (offset > length - header) {
            error = "JPEG bitmap alpha offset beyond its tag";
            return nullptr;
        }
        jpeg = body + header;
        jpegLength = offset;
        alpha = jpeg + offset;
        alphaLength = length - header - offset;
    } else if (tagCode != kDefineBits && tagCode != kDefineBitsJpeg2) {
        error = "not a JPEG bitmap tag";
        return nullptr;
    }

    JPEGDecoder decoder;
    decoder.setMaxPixelBytes(maxPixelBytes);
    bool opened;
    if (tagCode == kDefineBits && tablesLength > 0) {
        opened = decoder.open(tables, tablesLength);
        if (opened) decoder.setStream(jpeg, jpegLength);
    } else {
        opened = decoder.open(jpeg, jpegLength);
    }
    auto out = std::unique_ptr<JpegBitmap>(new JpegBitmap);
    if (!opened || !decoder.decode(out->image_)) {
        int code = decoder.error();
        error = code == JPEGDecoder::kTooLarge      ? "JPEG bitmap too large"
                : code == JPEGDecoder::kOutOfMemory ? "JPEG bitmap too large for memory"
                                                    : failure("corrupt JPEG data", code);
        return nullptr;
    }
    ImagePixels& image = out->image_;
    if (alpha && alphaLength > 0) {
        // One alpha byte per pixel; a plane that ends early leaves the rest
        // opaque. Colours are premultiplied as the samplers expect.
        std::vector<uint8_t> plane(size_t(image.width) * size_t(image.height), 0xFF);
        BitmapInflater z(alpha, alphaLength);
        if (!z.read(plane.data(), plane.size())) {
            error = "corrupt JPEG bitmap alpha data";
            return nullptr;
        }
        for (size_t i = 0; i < plane.size(); ++i) {
            uint32_t a = plane[i], p = image.argb[i];
            if (a == 255) continue;
            uint32_t r = ((p >> 16 & 0xFF) * a + 127) / 255, g = ((p >> 8 & 0xFF) * a + 127) / 255,
                     b = ((p & 0xFF) * a + 127) / 255;
            image.argb[i] = a << 24 | r << 16 | g << 8 | b;
        }
        out->alpha_ = true;
    }
    SamplerBitmap& b = out->bitmap_;
    b.format = SamplerBitmap::kArgb;
    b.width = image.width;
    b.height = image.height;
    b.rowBytes = image.width * 4;
    b.pixels = image.argb.empty() ? nullptr : reinterpret_cast<const uint8_t*>(image.argb.data());
    return out;
}

} // namespace coreplayer
