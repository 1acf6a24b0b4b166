// Decodes damaged PNG files: no crash, hang or unbounded memory, and an image
// that decodes has the size its header gave. Inputs edit a small valid file
// of the colour type and interlacing the first byte picks (CRCs redone, so
// the damage reaches the chunk contents), or are the file themselves.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/bitmap/PNGDecoder.h"

using namespace coreplayer;

namespace {

void put32(std::vector<uint8_t>& b, uint32_t v) {
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

void chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    put32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// A 9 x 7 image: IHDR, PLTE, tRNS, IDAT, IEND; edits land in the chunk
// data, whose CRCs are then recomputed.
std::vector<uint8_t> makeFile(int type, int depth, int interlace, const uint8_t* edits, size_t n) {
    std::vector<uint8_t> ihdr;
    put32(ihdr, 9);
    put32(ihdr, 7);
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(type), 0, 0, uint8_t(interlace)});
    std::vector<uint8_t> raw(7 * (1 + 9 * 8) * 2 + 64);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = uint8_t(i * 31 % 5 == 0 ? i % 5 : i * 7);
    uLongf zn = compressBound(uLong(raw.size()));
    std::vector<uint8_t> z(zn);
    compress(z.data(), &zn, raw.data(), uLong(raw.size()));
    z.resize(zn);
    std::vector<uint8_t> plte(18, 0x55), trns = {0, 9, 0, 9, 0, 9};
    std::vector<uint8_t>* parts[4] = {&ihdr, &plte, &trns, &z};
    for (size_t i = 0; i + 2 < n; i += 3) {
        std::vector<uint8_t>& p = *parts[edits[i] & 3];
        if (edits[i] & 0x80 && !p.empty())
            p.resize(edits[i + 1] % (p.size() + 8));
        else if (!p.empty())
            p[edits[i + 1] % p.size()] = edits[i + 2];
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    chunk(png, "IHDR", ihdr);
    if (type == 3) chunk(png, "PLTE", plte);
    chunk(png, "tRNS", trns);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    return png;
}

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int kinds[8][2] = {{0, 1}, {0, 16}, {2, 8}, {2, 16}, {3, 4}, {4, 8}, {6, 16}, {3, 8}};
    if (size < 1 || size > 16384) return 0;
    std::vector<uint8_t> png;
    if (data[0] == 0xFF)
        png.assign(data + 1, data + size);
    else
        png = makeFile(kinds[data[0] & 7][0], kinds[data[0] & 7][1], data[0] >> 3 & 1, data + 1, size - 1);
    PNGDecoder d(png.data(), png.size(), data[0] & 0x10 ? 12 : 13);
    d.setMaxPixelBytes(size_t(4) << 20);
    ImagePixels out;
    bool header = d.readHeader();
    if (d.decode(out) && !out.argb.empty()) {
        check(header);
        check(out.width == d.width() && out.height == d.height());
        check(out.argb.size() == size_t(out.width) * size_t(out.height));
        check(out.argb.size() * 4 <= (size_t(4) << 20));
    }
    return 0;
}
