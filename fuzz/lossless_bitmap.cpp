// Decodes damaged lossless bitmap tags (DefineBitsLossless and
// DefineBitsLossless2): no crash, hang or unbounded memory, and a bitmap
// that decodes has the size its header gave. Inputs edit a small valid body
// of the format the first byte picks (colour-mapped, 15-bit or 32-bit; the
// header fields or the pixel data before it is compressed again, or the
// compressed stream itself, or its end cut), or are the body themselves.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "render/bitmap/LosslessBitmap.h"

using namespace coreplayer;

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8_t> compressed(const std::vector<uint8_t>& raw) {
    uLongf n = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(n);
    compress(z.data(), &n, raw.data(), uLong(raw.size()));
    z.resize(n);
    return z;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const bool alpha = data[0] & 1;
    const int code = alpha ? 36 : 20;
    std::vector<uint8_t> body;
    if (data[0] == 0xFF) {
        body.assign(data + 1, data + size);
    } else {
        const int format = 3 + (data[0] >> 1) % 3; // 3 colour-mapped, 4 15-bit, 5 32-bit
        std::vector<uint8_t> header = {uint8_t(format), 11, 0, 7, 0};
        std::vector<uint8_t> raw;
        if (format == 3) {
            header.push_back(5); // six colours
            for (int i = 0; i < 6 * (alpha ? 4 : 3); ++i) raw.push_back(uint8_t(i * 37));
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 12; ++x) raw.push_back(uint8_t((x + y) % 6)); // rows of 11 padded to 12
        } else {
            const int bytes = format == 4 ? 2 : 4;
            const int row = (11 * bytes + 3) & ~3;
            for (int i = 0; i < 7 * row; ++i) raw.push_back(uint8_t(i * 29 + 3));
        }
        std::vector<uint8_t> z;
        bool zipped = false;
        for (size_t i = 1; i + 2 < size; i += 3) {
            const uint8_t what = data[i];
            if ((what & 3) == 0) {
                header[data[i + 1] % header.size()] = data[i + 2];
            } else if ((what & 3) == 1 && !raw.empty()) {
                if (what & 0x80) raw.resize(data[i + 1] % (raw.size() + 16));
                else if (!raw.empty()) raw[(size_t(data[i + 1]) << 8 | data[i + 2]) % raw.size()] ^= uint8_t(what);
            } else {
                if (!zipped) z = compressed(raw), zipped = true;
                if (z.empty()) continue;
                if (what & 0x80) z.resize(data[i + 1] % z.size());
                else z[data[i + 1] % z.size()] = data[i + 2];
            }
        }
        if (!zipped) z = compressed(raw);
        body = header;
        body.insert(body.end(), z.begin(), z.end());
    }
    std::string error;
    auto bitmap = LosslessBitmap::decode(code, body.data(), body.size(), error);
    if (!bitmap) {
        check(!error.empty());
        return 0;
    }
    const SamplerBitmap& b = bitmap->pixels();
    check(body.size() >= 5);
    check(b.width == int32_t(body[1] | body[2] << 8) && b.height == int32_t(body[3] | body[4] << 8));
    check(uint64_t(b.rowBytes) * uint64_t(b.height) <= LosslessBitmap::kMaxPixelBytes);
    return 0;
}
