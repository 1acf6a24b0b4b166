// Runs BitmapData operations read from the input on two small bitmaps with
// any rectangles, points, seeds and channel codes (edges near the integer
// limits included): no crash, no write outside the pixels (the sanitizer
// build watches), and a transparent bitmap stays a valid premultiplied one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/bitmap/BitmapDataImpl.h"

using namespace coreplayer;

namespace {

// The input's bytes, then a generator seeded by them: short inputs still
// run whole programs.
struct Input {
    // The bytes are borrowed from the caller; p moves forward as n, the count still unread, goes
    // down.
    const uint8_t* p;
    size_t n;
    uint32_t state = 0x9e3779b9u;
    uint8_t u8() {
        if (n) {
            // Every byte read is also folded into state, so once the input runs out the generated
            // bytes depend on all of it, and the same input replays the same program.
            state = state * 31 + *p;
            n--;
            return *p++;
        }
        state = state * 1664525u + 1013904223u;
        return uint8_t(state >> 24);
    }
    uint32_t u32() { return uint32_t(u8()) | uint32_t(u8()) << 8 | uint32_t(u8()) << 16 | uint32_t(u8()) << 24; }
    // Small coordinates mostly, now and then one near the limits.
    int32_t coord() {
        uint8_t k = u8();
        // Gives -10 to 69, which for sides of 1 to 40 falls before, inside or past a bitmap: k =
        // 95 gives 15 - 10 = 5. The other 56 values of k index kFar, so k = 200 gives 200 % 6 = 2,
        // which is -65536.
        if (k < 200) return int32_t(k % 80) - 10;
        static const int32_t kFar[] = {INT32_MIN, INT32_MIN + 1, -65536, 65536, INT32_MAX - 1, INT32_MAX};
        return kFar[k % 6];
    }
    SRECT rect() {
        int32_t x = coord(), y = coord();
        // Braces evaluate left to right, so the bytes are taken in the written order. Nothing
        // sorts the ends, so inverted and empty rectangles occur as well.
        return SRECT{x, coord(), y, coord()};
    }
};

// Premultiplied means that no colour channel exceeds alpha: 0x80ff0000 fails, as red 0xff is above
// alpha 0x80. Opaque bitmaps pass without a look at their pixels.
bool validPremultiplied(BitmapDataImpl& b) {
    if (b.surfaceFormat() != kBitmapDataTransparent) return true;
    for (int32_t y = 0; y < b.surfaceHeight(); y++)
        for (int32_t x = 0; x < b.surfaceWidth(); x++) {
            uint32_t v = b.row(y)[x], a = v >> 24;
            if (((v >> 16) & 0xff) > a || ((v >> 8) & 0xff) > a || (v & 0xff) > a) return false;
        }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Input in{data, size};
    BitmapDataImpl* b[2];
    for (auto& bm : b) {
        uint8_t w = in.u8() % 40, h = in.u8() % 40;
        bool t = in.u8() & 1;
        // The sides come out as 1 to 40, never 0. The colour goes through storedColour because a
        // raw random word often has a channel above its alpha, which validPremultiplied would
        // reject. The reference made here is dropped by release() at the end.
        bm = new BitmapDataImpl(w + 1, h + 1, t, storedColour(t ? kBitmapDataTransparent : kBitmapDataOpaque, in.u32()));
    }
    std::vector<uint32_t> table(256);
    for (int step = 0; step < 24; step++) {
        BitmapDataImpl& d = *b[in.u8() & 1];
        // May be the same bitmap as d, so copies that overlap within one bitmap are run too.
        BitmapDataImpl& s = *b[in.u8() & 1];
        int32_t fmt = d.surfaceFormat();
        switch (in.u8() % 17) {
        case 0: d.copyPixels(s, in.rect(), in.coord(), in.coord(), (in.u8() & 1) ? b[0] : nullptr, in.coord(), in.coord(), in.u8() & 1); break;
        case 1: d.copyChannel(s, in.rect(), in.coord(), in.coord(), in.u8() % 10, in.u8() % 10); break;
        case 2: d.merge(s, in.rect(), in.coord(), in.coord(), in.u32() % 300, in.u32() % 300, in.u32() % 300, in.u32() % 300); break;
        case 3:
            // Repeats one byte in the low three: 0x12 becomes 0x121212, with the top byte zero.
            for (auto& v : table) v = in.u8() * 0x010101u;
            d.paletteMap(s, in.rect(), in.coord(), in.coord(), table.data(), nullptr, table.data(), nullptr);
            break;
        case 4: d.threshold(s, in.rect(), in.coord(), in.coord(), in.u32(), storedColour(kBitmapDataTransparent, in.u32()), in.u32(), in.u8() % 8, in.u8() & 1); break;
        // The pixel count reaches 4999, well past the 1600 pixels of the largest bitmap.
        case 5: d.pixelDissolve(s, in.rect(), in.coord(), in.coord(), int32_t(in.u32()), int32_t(in.u32() % 5000), storedColour(kBitmapDataTransparent, in.u32())); break;
        case 6: { SRECT c; SRECT::setEmpty(c); d.floodFill(in.coord(), in.coord(), storedColour(fmt, in.u32()), c); break; }
        case 7: d.fillRect(in.rect(), storedColour(fmt, in.u32())); break;
        case 8: d.scroll(in.coord(), in.coord()); break;
        case 9: d.noise(int32_t(in.u32()), in.u8(), 255, in.u8() % 16, in.u8() & 1); break;
        case 10: {
            double off[4] = {double(in.coord()), 0, double(in.coord()), 1e9};
            d.perlinNoise(in.u8() % 20, in.u8() % 20, in.u8() % 4, int32_t(in.u32()), in.u8() & 1, in.u8() & 1, in.u8() % 16, in.u8() & 1, off, off);
            break;
        }
        case 11: {
            ColorTransform ct{};
            // The casts keep the low 16 bits, so these fields take any signed value: 0xffff gives
            // -1.
            ct.aMul = int16_t(in.u32()), ct.rMul = int16_t(in.u32()), ct.rAdd = int16_t(in.u32()), ct.bAdd = int16_t(in.u32());
            ct.updateFlags();
            d.colorTransform(in.rect(), ct);
            break;
        }
        case 12: d.hitTestBitmap(in.u8(), in.coord(), in.coord(), s, in.u8(), in.coord(), in.coord()); break;
        case 13: d.hitTestRect(in.u8(), in.coord(), in.coord(), in.rect()); break;
        case 14: d.getColorBoundsRect(in.u32(), in.u32(), in.u8() & 1); break;
        case 15: {
            // Signed sixteenths from -8 to 7.9375: byte 0x18 gives 1.5 and 0xf0 gives -1. Zeros
            // are possible, so the matrix may have no inverse.
            double m[6] = {double(int8_t(in.u8())) / 16, double(int8_t(in.u8())) / 16, double(int8_t(in.u8())) / 16,
                           double(int8_t(in.u8())) / 16, double(in.coord()), double(in.coord())};
            ColorTransform ct{};
            ColorTransform::setIdentity(ct);
            ct.aMul = int16_t(in.u8());
            ct.updateFlags();
            d.drawBitmap(s.surface(), m, ct, in.rect(), in.u8() & 1);
            break;
        }
        case 16: {
            // The result may be null, and otherwise belongs to this case, which releases it. It is
            // checked here because the check after the switch looks at d alone.
            BitmapDataImpl* diff = BitmapDataImpl::compare(d, s);
            if (diff && !validPremultiplied(*diff)) std::abort();
            if (diff) diff->release();
            break;
        }
        }
        // Checking after each step stops the run at the operation that broke the pixels, before a
        // later one can cover them.
        if (!validPremultiplied(d)) std::abort();
    }
    b[0]->release();
    b[1]->release();
    return 0;
}
