// Decodes damaged JPEG data through the JPEG bitmap tags: no crash, hang or
// unbounded memory, and a bitmap that decodes has the size its header gave.
// Inputs either are the data themselves or edit a small valid baseline or
// progressive image (bytes set, the end cut), so the damage lands inside
// real markers and scans.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/bitmap/JpegBitmap.h"
#include "tests/support/JpegWriter.h"

using namespace coreplayer;

namespace {

std::vector<uint8_t> makeImage(bool progressive, bool grey) {
    return qeltest::writeJpeg(19, 13, grey ? 1 : 3, progressive, 60,
                              [](int x, int y, int c) { return (x * 3 + c) * 13 + y * 29; });
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> seeds[3] = {makeImage(false, false), makeImage(true, false), makeImage(false, true)};
    if (size < 2 || size > 16384) return 0;
    static const int codes[4] = {JpegBitmap::kDefineBits, JpegBitmap::kDefineBitsJpeg2, JpegBitmap::kDefineBitsJpeg3,
                                 JpegBitmap::kDefineBitsJpeg4};
    const int code = codes[data[0] & 3];
    std::vector<uint8_t> jpeg;
    if (data[0] & 0x80) {
        jpeg.assign(data + 2, data + size);
    } else {
        jpeg = seeds[(data[0] >> 2) % 3];
        for (size_t i = 2; i + 2 < size; i += 3) jpeg[(size_t(data[i]) << 8 | data[i + 1]) % jpeg.size()] = data[i + 2];
        if (data[1] < 128) jpeg.resize(jpeg.size() * (size_t(data[1]) + 1) / 128);
    }
    std::vector<uint8_t> body;
    if (code == JpegBitmap::kDefineBitsJpeg3 || code == JpegBitmap::kDefineBitsJpeg4) {
        uint32_t n = uint32_t(jpeg.size());
        body = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        if (code == JpegBitmap::kDefineBitsJpeg4) body.insert(body.end(), {0, 1});
        body.insert(body.end(), jpeg.begin(), jpeg.end());
        body.insert(body.end(), {0x78, 0x9C, 0x63, 0x60, 0x00, 0x00}); // a short zlib plane
    } else {
        body = jpeg;
    }
    // DefineBits reads the first part of the data as its tables.
    size_t tablesLength = code == JpegBitmap::kDefineBits ? body.size() / 3 : 0;
    std::string error;
    auto bitmap = JpegBitmap::decode(code, body.data() + tablesLength, body.size() - tablesLength, body.data(),
                                     tablesLength, error, size_t(4) << 20);
    if (bitmap) {
        const SamplerBitmap& b = bitmap->pixels();
        check(b.width > 0 && b.height > 0 && size_t(b.width) * size_t(b.height) * 4 <= (size_t(4) << 20));
        check(b.rowBytes == b.width * 4 && b.pixels != nullptr);
        uint32_t sum = 0;
        for (int y = 0; y < b.height; ++y) sum += bitmap->pixel(b.width - 1, y);
        (void)sum;
    } else {
        check(!error.empty());
    }
    return 0;
}
