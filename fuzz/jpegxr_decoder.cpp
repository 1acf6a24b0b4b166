// Decodes damaged JPEG XR files through the reader and the JPEG bitmap tags:
// no crash, hang or unbounded memory, and an image that decodes has the size
// its header gave. Inputs edit a small valid file (opaque, alpha interleaved
// or as a plane, grey, Y, Cb, Cr 4:2:0 and 4:2:2, windowed ones; bytes set,
// the end cut), so the damage lands inside
// the container's tags and the coded image, or are the file themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/JpegXrImageReader.h"
#include "tests/support/JxrWriter.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> makeImage(qeltest::JxrPixels kind, int quantisation) {
    return qeltest::writeJxr(23, 19, kind, quantisation, [](int x, int y, int c) { return (x * 3 + c) * 13 + y * 29; });
}

// Y, Cb, Cr with subsampled chroma at an odd size (the reader decodes those
// through a copy with a rewritten size): units of 2 x 2 pixels of six bytes
// (4:2:0) or two pixels of four (4:2:2).
// Windowed and tiled ones too (decoded through a copy whose margins are
// taken into the image): 23 x 19 in 32 x 32 with margins top 5, left 3,
// bottom 8, right 6.
std::vector<uint8_t> makeSubsampled(bool quarter, bool windowed = false) {
    const int width = 23, height = 19, units = (width + 1) / 2, rows = quarter ? (height + 1) / 2 : height;
    const size_t stride = size_t(units) * (quarter ? 6 : 4);
    std::vector<uint8_t> pixels(stride * size_t(rows));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + i / stride * 11);
    const std::vector<uint8_t> plain =
        qeltest::writeJxrPixels(width, height, quarter ? GUID_PKPixelFormat12bppYCC420 : GUID_PKPixelFormat16bppYCC422,
                                quarter ? YUV_420 : YUV_422, 0, 1, pixels, stride, windowed);
    return windowed ? qeltest::withWindow(plain, 5, 3, 8, 6) : plain;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> seeds[8] = {makeImage(qeltest::JxrPixels::Bgr24, 1),
                                                  makeImage(qeltest::JxrPixels::Bgra32Interleaved, 20),
                                                  makeImage(qeltest::JxrPixels::Bgra32Planar, 1),
                                                  makeImage(qeltest::JxrPixels::Gray8, 40),
                                                  makeSubsampled(true),
                                                  makeSubsampled(false),
                                                  makeSubsampled(true, true),
                                                  qeltest::withWindow(makeImage(qeltest::JxrPixels::Bgra32Planar, 1), 7, 2, 6, 7)};
    if (size < 2 || size > 16384) return 0;
    std::vector<uint8_t> file;
    if (data[0] == 0xFF) {
        file.assign(data + 1, data + size);
    } else {
        file = seeds[data[0] % 8];
        check(!file.empty());
        // Pairs of (position, value); a position byte of 0xFF cuts the file there.
        for (size_t i = 1; i + 2 < size; i += 3) {
            const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % file.size();
            if (data[i] == 0xFF) file.resize(at);
            else file[at] = data[i + 2];
            if (file.empty()) break;
        }
    }
    const size_t maxBytes = size_t(4) << 20;
    JpegXrImageReader reader(file.data(), file.size());
    reader.setMaxPixelBytes(maxBytes);
    bool plane = false;
    if (reader.readHeader(&plane)) {
        check(reader.width() > 0 && reader.height() > 0);
        check(uint64_t(reader.width()) * uint64_t(reader.height()) * 4 <= maxBytes);
        ImagePixels out;
        if (reader.decode(out)) {
            check(out.width == reader.width() && out.height == reader.height());
            check(out.argb.size() == size_t(out.width) * size_t(out.height));
        } else {
            check(out.argb.empty() && !reader.error().empty());
        }
    } else {
        check(!reader.error().empty());
    }
    if (data[0] & 0x40) {
        std::string error;
        auto bitmap = JpegBitmap::decode(JpegBitmap::kDefineBitsJpeg2, file.data(), file.size(), nullptr, 0, error, maxBytes);
        check(bitmap || !error.empty());
    }
    return 0;
}
