/*
 * Converts pixels between sixteen stored layouts and a common four-byte form, and uses that form
 * to copy or resize whole images. createSpanAccessor picks the class for a layout code. copySpans
 * then needs no knowledge of either layout: it reads a run from the source into a small buffer and
 * has the destination write that buffer out. Accessors hold pointers into the caller's pixels and
 * palette, so both must outlive them. Spans are not checked against the image's width or height;
 * the caller keeps them inside.
 */
#include "render/gpu/GPUPixelSpans.h"

#include <cstring>

namespace coreplayer {

namespace {

// Put together byte by byte, so the pixel may lie at an odd address and the host's byte order does
// not matter.
uint16_t load16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
// The low three bits of v fill the bottom of the byte: 31 gives 248 | 7 = 255, 1 gives 8 | 1 = 9.
// The writers' shift right by 3 gives v back, so a 5-bit channel survives a read and a write
// unchanged. v must be at most 31.
uint8_t spanWiden5(uint32_t v) { return uint8_t((v << 3) | (v & 7)); }
uint8_t spanWiden6(uint32_t v) { return uint8_t((v << 2) | (v & 3)); }

// 4-byte pixels. swap: bytes 0 and 2 exchanged; opaque: alpha read as 255
// and the stored fourth byte kept on writing.
template <bool Swap, bool Opaque>
class Span32Kind final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        // The offset is worked out in 64 bits, so a large x cannot overflow before it is added to
        // the row.
        const uint8_t* p = row(y) + int64_t(x) * 4;
        for (int32_t i = 0; i < count; ++i, p += 4, out += 4) {
            out[0] = Swap ? p[2] : p[0];
            out[1] = p[1];
            out[2] = Swap ? p[0] : p[2];
            out[3] = Opaque ? 255 : p[3];
        }
    }
    void writeSpan(int32_t x, int32_t y, uint8_t* in, int32_t count) override
    {
        uint8_t* p = row(y) + int64_t(x) * 4;
        for (int32_t i = 0; i < count; ++i, p += 4, in += 4) {
            p[0] = Swap ? in[2] : in[0];
            p[1] = in[1];
            p[2] = Swap ? in[0] : in[2];
            if (!Opaque)
                p[3] = in[3];
        }
    }
};

class Span8 final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        const uint8_t* p = row(y) + x;
        for (int32_t i = 0; i < count; ++i, out += 4)
            std::memset(out, p[i], 4);
    }
    void writeSpan(int32_t x, int32_t y, uint8_t* in, int32_t count) override
    {
        uint8_t* p = row(y) + x;
        for (int32_t i = 0; i < count; ++i, in += 4)
            p[i] = in[0];
    }
};

class Span24 final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        const uint8_t* p = row(y) + int64_t(x) * 3;
        for (int32_t i = 0; i < count; ++i, p += 3, out += 4) {
            std::memcpy(out, p, 3);
            out[3] = 255;
        }
    }
    void writeSpan(int32_t x, int32_t y, uint8_t* in, int32_t count) override
    {
        uint8_t* p = row(y) + int64_t(x) * 3;
        for (int32_t i = 0; i < count; ++i, p += 3, in += 4)
            std::memcpy(p, in, 3);
    }
};

// 16-bit pixels: 0 = 565, 1 = 555, 2 = 1555, 3 = 4444.
template <int Kind>
class Span16 final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        const uint8_t* p = row(y) + int64_t(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, out += 4) {
            const uint32_t v = load16(p);
            if (Kind == 0) {
                out[0] = spanWiden5(v >> 11);
                out[1] = spanWiden6((v >> 5) & 63);
                out[2] = spanWiden5(v & 31);
                out[3] = 255;
            } else if (Kind == 3) {
                // Times 17 repeats the four bits in both halves of the byte: 15 becomes 255, 8
                // becomes 136 (0x88).
                out[0] = uint8_t((v >> 12) * 17);
                out[1] = uint8_t(((v >> 8) & 15) * 17);
                out[2] = uint8_t(((v >> 4) & 15) * 17);
                out[3] = uint8_t((v & 15) * 17);
            } else {
                out[0] = spanWiden5((v >> 10) & 31);
                out[1] = spanWiden5((v >> 5) & 31);
                out[2] = spanWiden5(v & 31);
                // Both values agree with the writer, which keeps only the top bit of alpha: 0x81
                // is stored as 1 again, 0 as 0.
                out[3] = Kind == 1 ? 255 : (v & 0x8000 ? 0x81 : 0);
            }
        }
    }
    void writeSpan(int32_t x, int32_t y, uint8_t* in, int32_t count) override
    {
        // Ordered dither thresholds, 0 to 15 once each, just below one step of a 4-bit channel
        // (16).
        static const uint8_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        uint8_t* p = row(y) + int64_t(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, in += 4) {
            uint32_t v;
            if (Kind == 0) {
                v = uint32_t(in[0] >> 3) << 11 | uint32_t(in[1] >> 2) << 5 | uint32_t(in[2] >> 3);
            } else if (Kind == 3) {
                // The cell is chosen by the destination's own x and y, so the pattern runs on
                // unbroken when a row is written in several spans. A channel of 100 becomes 6
                // where m is below 12 and 7 where it is 12 or more, a quarter of the cells, which
                // averages to 100 / 16 = 6.25.
                const uint32_t m = kBayer[y & 3][(x + i) & 3];
                // The sums are stored back into the caller's buffer, so its pixels must be read
                // afresh before another use. Capping at 255 keeps a bright channel from wrapping
                // to dark; an alpha of 0 stays 0, since m is at most 15.
                for (int c = 0; c < 4; ++c)
                    in[c] = uint8_t(in[c] + m > 255 ? 255 : in[c] + m);
                v = uint32_t(in[0] >> 4) << 12 | uint32_t(in[1] >> 4) << 8 | uint32_t(in[2] >> 4) << 4 | uint32_t(in[3] >> 4);
            } else {
                v = uint32_t(in[0] >> 3) << 10 | uint32_t(in[1] >> 3) << 5 | uint32_t(in[2] >> 3);
                if (Kind == 2)
                    v |= uint32_t(in[3] >> 7) << 15;
            }
            store16(p, v);
        }
    }
};

// Palettised pixels of Bits bits, the left pixel in the high bits.
template <int Bits>
class SpanPalette final : public PixelSpanAccessor {
public:
    using PixelSpanAccessor::PixelSpanAccessor;
    void readSpan(int32_t x, int32_t y, uint8_t* out, int32_t count) const override
    {
        constexpr int32_t perByte = 8 / Bits;
        const uint8_t* r = row(y);
        for (int32_t i = 0; i < count; ++i, out += 4) {
            const int32_t at = x + i;
            // With 2 bits a pixel, x = 5 lies in byte 1 at place 1 from the left: the shift is 2 *
            // (4 - 1 - 1) = 4 and the mask 3.
            const uint32_t index = (r[at / perByte] >> (Bits * (perByte - 1 - at % perByte))) & ((1u << Bits) - 1);
            const uint32_t e = palette[index];
            out[0] = uint8_t(e >> 16);
            out[1] = uint8_t(e >> 8);
            out[2] = uint8_t(e);
            out[3] = uint8_t(e >> 24);
        }
    }
    // Colours are not matched back to palette indices: a copy into such a destination leaves its
    // pixels as they were, and copySpans still returns true.
    void writeSpan(int32_t, int32_t, uint8_t*, int32_t) override {}
};

} // namespace

std::unique_ptr<PixelSpanAccessor> createSpanAccessor(int32_t code, uint8_t* pixels, int32_t rowBytes, int32_t width,
                                                      int32_t height, const uint32_t* palette)
{
    std::unique_ptr<PixelSpanAccessor> a;
    switch (code) {
    case 15: a = std::make_unique<Span32Kind<false, false>>(pixels, rowBytes, width, height); break;
    case 14: a = std::make_unique<Span8>(pixels, rowBytes, width, height); break;
    case 13: a = std::make_unique<Span32Kind<false, true>>(pixels, rowBytes, width, height); break;
    case 12:
    case 11: a = std::make_unique<Span32Kind<true, false>>(pixels, rowBytes, width, height); break;
    case 10: a = std::make_unique<Span32Kind<true, true>>(pixels, rowBytes, width, height); break;
    case 9: a = std::make_unique<Span24>(pixels, rowBytes, width, height); break;
    case 8: a = std::make_unique<Span16<0>>(pixels, rowBytes, width, height); break;
    case 7: a = std::make_unique<Span16<1>>(pixels, rowBytes, width, height); break;
    case 6:
    case 5: a = std::make_unique<Span16<2>>(pixels, rowBytes, width, height); break;
    case 4: a = std::make_unique<Span16<3>>(pixels, rowBytes, width, height); break;
    case 3: a = std::make_unique<SpanPalette<8>>(pixels, rowBytes, width, height); break;
    case 2: a = std::make_unique<SpanPalette<4>>(pixels, rowBytes, width, height); break;
    case 1: a = std::make_unique<SpanPalette<2>>(pixels, rowBytes, width, height); break;
    case 0: a = std::make_unique<SpanPalette<1>>(pixels, rowBytes, width, height); break;
    default: return nullptr;
    }
    // Negative codes have already returned null in the switch, so just the four palette layouts
    // get here. The table is pointed at, not copied.
    if (code <= 3)
        a->palette = palette;
    return a;
}

bool copySpans(const PixelSpanAccessor& source, PixelSpanAccessor& destination)
{
    const int32_t dw = destination.width, dh = destination.height;
    if (dh <= 0 || dw <= 0)
        return true;
    // Source row and column of destination d: d x source / destination,
    // rounded down (exact at any size: steps of 8.8 would drift, the far
    // end of a bitmap 20,000 pixels wide by 33 of them).
    const uint64_t sw = uint64_t(source.width), sh = uint64_t(source.height);
    // Holds 256 working pixels, which bounds each run below whatever the image's width.
    uint8_t run[256 * 4];
    for (int32_t d = 0; d < dh; ++d) {
        // Since d is below dh, the result stays below the source's height. Ten rows into four take
        // rows 0, 2, 5 and 7; three into six take 0, 0, 1, 1, 2, 2.
        const int32_t sy = int32_t(uint64_t(d) * sh / uint64_t(dh));
        // With equal widths the columns match one to one, even if the heights differ, so whole
        // runs are moved: 600 pixels go as 256, 256 and 88. Otherwise each column has its own
        // source position and goes through the buffer alone.
        if (source.width == dw) {
            for (int32_t x = 0; x < dw; x += 256) {
                const int32_t n = dw - x < 256 ? dw - x : 256;
                source.readSpan(x, sy, run, n);
                destination.writeSpan(x, d, run, n);
            }
        } else {
            for (int32_t i = 0; i < dw; ++i) {
                source.readSpan(int32_t(uint64_t(i) * sw / uint64_t(dw)), sy, run, 1);
                destination.writeSpan(i, d, run, 1);
            }
        }
    }
    return true;
}

} // namespace coreplayer
