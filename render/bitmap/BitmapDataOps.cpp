// The per-pixel channel and colour operations of BitmapData.
#include "render/bitmap/BitmapDataImpl.h"

#include <algorithm>

namespace coreplayer {

namespace {

// Walks the clipped pair of rectangles row by row, reading the source in
// place (a surface that is both source and destination reads what was
// already written). The destination rectangle, empty when nothing ran.
template <typename Fn>
SRECT forEachPair(BitmapDataImpl& dest, BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, Fn fn) {
    // d is taken from the unclipped s, so the clip below can trim both rectangles together. The
    // loops take their extent from s alone and count on d having the same size.
    SRECT d = BitmapDataImpl::destRectFor(s, px, py);
    if (!dest.surface().pixels || !source.surface().pixels ||
        !BitmapDataImpl::clipCopyRects(source.surfaceWidth(), source.surfaceHeight(), dest.surfaceWidth(),
                                       dest.surfaceHeight(), s, d))
        return SRECT{0, 0, 0, 0};
    for (int32_t y = 0; y < s.ymax - s.ymin; y++) {
        uint32_t* in = source.row(s.ymin + y) + s.xmin;
        uint32_t* out = dest.row(d.ymin + y) + d.xmin;
        for (int32_t x = 0; x < s.xmax - s.xmin; x++)
            fn(in[x], out[x]);
    }
    return d;
}

// Gives colour channels that can be masked, mixed or looked up separately. Words of a surface that
// is not transparent are used as stored.
uint32_t straight(const BitmapDataImpl& b, uint32_t v) {
    return b.surfaceFormat() == kBitmapDataTransparent ? unpremultiplyARGB(v) : v;
}

// Takes a single channel bit: 2 gives shift 8. Anything else, such as the combination 3, gives -1,
// which copyChannel reads as a zero source value or as a destination to leave alone.
int channelShift(uint32_t channel) {
    switch (channel) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

} // namespace

SRECT BitmapDataImpl::copyChannel(BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, uint32_t sourceChannel,
                                  uint32_t destChannel) {
    int from = channelShift(sourceChannel), to = channelShift(destChannel);
    int32_t format = surfaceFormat();
    // With source channel 1 and destination channel 4, source 0xFF336699 over 0xFF000000 gives c =
    // 0x33 and d = 0xFF000033.
    return forEachPair(*this, source, s, px, py, [&](uint32_t in, uint32_t& out) {
        uint32_t c = from < 0 ? 0 : (straight(source, in) >> from) & 0xff;
        uint32_t d = straight(*this, out);
        if (to >= 0)
            d = (d & ~(0xffu << to)) | c << to;
        // Alpha is read back from d, so when the destination channel is alpha the new value also
        // premultiplies the colours. Other formats force 0xFF, and a copy into alpha changes
        // nothing there.
        out = format == kBitmapDataTransparent ? premultiplyARGB(d | 0xff000000u, d >> 24) : d | 0xff000000u;
    });
}

SRECT BitmapDataImpl::merge(BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, uint32_t rm, uint32_t gm,
                            uint32_t bm, uint32_t am) {
    bool transparent = surfaceFormat() == kBitmapDataTransparent;
    return forEachPair(*this, source, s, px, py, [&](uint32_t in, uint32_t& out) {
        uint32_t S = straight(source, in), D = straight(*this, out);
        // Weights are in 256ths: m = 256 takes the source value whole and m = 0 keeps the
        // destination. For 200 over 100 with m = 64, (200 * 64 + 100 * 192) >> 8 = 125. The final
        // mask keeps a larger multiplier from spilling into the neighbouring channels.
        auto mix = [](uint32_t sv, uint32_t dv, uint32_t m) { return ((sv * m + dv * (256 - m)) >> 8) & 0xff; };
        uint32_t word = 0xff000000u | mix((S >> 16) & 0xff, (D >> 16) & 0xff, rm) << 16 |
                        mix((S >> 8) & 0xff, (D >> 8) & 0xff, gm) << 8 | mix(S & 0xff, D & 0xff, bm);
        // The colours were mixed unpremultiplied, so they are premultiplied here by the mixed
        // alpha. am has no effect on an opaque destination.
        out = transparent ? premultiplyARGB(word, mix(S >> 24, D >> 24, am)) : word;
    });
}

SRECT BitmapDataImpl::paletteMap(BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, const uint32_t* red,
                                 const uint32_t* green, const uint32_t* blue, const uint32_t* alpha) {
    bool transparent = surfaceFormat() == kBitmapDataTransparent;
    // A null table passes its channel through in place. A table entry is a whole word, not an
    // 8-bit value, so red[200] = 0x0000FF00 turns that red level into green.
    return forEachPair(*this, source, s, px, py, [&](uint32_t in, uint32_t& out) {
        uint32_t m = straight(source, in);
        // Table values add (and may carry into other channels), as content expects.
        uint32_t r = red ? red[(m >> 16) & 0xff] : m & 0xff0000;
        uint32_t g = green ? green[(m >> 8) & 0xff] : m & 0xff00;
        uint32_t b = blue ? blue[m & 0xff] : m & 0xff;
        uint32_t a = alpha ? alpha[m >> 24] : m & 0xff000000u;
        uint32_t o = r + g + b + a;
        // The output alpha is the top byte of the sum, so all four lookups can contribute to it,
        // not just the alpha table.
        out = transparent ? premultiplyARGB(o | 0xff000000u, o >> 24) : o | 0xff000000u;
    });
}

// Compares and writes words as stored, without the conversion the operations above make, so color
// lands in the surface as passed apart from the forced alpha. The result counts matches, including
// pixels that already held color.
uint32_t BitmapDataImpl::threshold(BitmapDataImpl& source, SRECT s, int32_t px, int32_t py, uint32_t threshold,
                                   uint32_t color, uint32_t mask, int32_t operation, bool copySource) {
    if (operation < 0 || operation > 5)
        return 0;
    // Both sides are masked and then compared as one unsigned number, so the highest channel in
    // the mask decides first. With mask 0x00FF0000 and threshold 0x00800000, pixel 0xFF90FFFF
    // compares as 0x00900000 and is greater.
    threshold &= mask;
    // An opaque destination has no alpha: what is stored there keeps 0xFF.
    const uint32_t alphaOr = surfaceFormat() == kBitmapDataOpaque ? 0xff000000u : 0;
    color |= alphaOr;
    uint32_t count = 0;
    forEachPair(*this, source, s, px, py, [&](uint32_t v, uint32_t& out) {
        uint32_t t = v & mask;
        bool hit = false;
        switch (operation) {
        case 0: hit = t < threshold; break;
        case 1: hit = t > threshold; break;
        case 2: hit = t == threshold; break;
        case 3: hit = t != threshold; break;
        case 4: hit = t <= threshold; break;
        case 5: hit = t >= threshold; break;
        }
        if (hit) {
            out = color;
            count++;
        } else if (copySource) {
            out = v | alphaOr;
        }
    });
    return count;
}

SRECT BitmapDataImpl::getColorBoundsRect(uint32_t mask, uint32_t color, bool findColor) const {
    SRECT none{0, 0, 0, 0};
    if (!surface_.pixels)
        return none;
    if (surfaceFormat_ == kBitmapDataOpaque) {
        mask += 0xff000000u;
        color += 0xff000000u;
    }
    auto qualifies = [&](int32_t x, int32_t y) { return ((stored(x, y) & mask) == color) == findColor; };
    int32_t w = surface_.width, h = surface_.height;
    int32_t top = -1, bottom = -1;
    for (int32_t y = 0; y < h && top < 0; y++)
        for (int32_t x = 0; x < w; x++)
            if (qualifies(x, y)) {
                top = y;
                break;
            }
    if (top < 0)
        return none;
    // Row top holds a qualifying pixel, so this upward scan finds a bottom at the latest there.
    for (int32_t y = h - 1; y >= top && bottom < 0; y--)
        for (int32_t x = 0; x < w; x++)
            if (qualifies(x, y)) {
                bottom = y;
                break;
            }
    // Each row is searched only outside the span found so far. If one row qualifies at 5..9 and
    // the next at 3..7, left drops to 3 and right stays 9.
    int32_t left = w, right = -1;
    for (int32_t y = top; y <= bottom; y++) {
        for (int32_t x = 0; x < left; x++)
            if (qualifies(x, y)) {
                left = x;
                break;
            }
        for (int32_t x = w - 1; x > right; x--)
            if (qualifies(x, y)) {
                right = x;
                break;
            }
    }
    // The max edges are exclusive: a single match at (3, 2) gives x 3..4 and y 2..3.
    return SRECT{left, right + 1, top, bottom + 1};
}

void BitmapDataImpl::colorTransform(SRECT r, const ColorTransform& ct) {
    if (!surface_.pixels)
        return;
    int32_t x0 = std::max(r.xmin, 0), x1 = std::min(r.xmax, surface_.width);
    int32_t y0 = std::max(r.ymin, 0), y1 = std::min(r.ymax, surface_.height);
    bool transparent = surfaceFormat_ == kBitmapDataTransparent;
    // A multiplier of 256 means one. For v = 200, mul = 128 and add = 10 the result is 100 + 10 =
    // 110; the clamp keeps large offsets inside the byte.
    auto channel = [](uint32_t v, int32_t mul, int32_t add) {
        return uint32_t(std::clamp<int32_t>(((int32_t(v) * mul) >> 8) + add, 0, 255));
    };
    // A transform of alpha alone by a multiplier scales the premultiplied
    // words directly (the multiplier held to 0..1: it cannot raise alpha).
    bool coloursKept = ct.rMul == 256 && ct.gMul == 256 && ct.bMul == 256 && ct.rAdd == 0 && ct.gAdd == 0 &&
                       ct.bAdd == 0 && ct.aAdd == 0;
    if (transparent && coloursKept) {
        uint32_t m = uint32_t(std::clamp<int32_t>(ct.aMul, 0, 256));
        if (m == 256)
            return;
        for (int32_t y = y0; y < y1; y++)
            for (int32_t x = x0; x < x1; x++) {
                // All four bytes shrink by the same factor, so no colour can rise above its alpha:
                // 0x80402010 with m = 128 becomes 0x40201008. Skipping the unpremultiply avoids
                // its rounding.
                uint32_t& p = row(y)[x];
                uint32_t out = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    out |= ((((p >> shift) & 0xff) * m) >> 8) << shift;
                p = out;
            }
        return;
    }
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            uint32_t& p = row(y)[x];
            uint32_t v = transparent ? unpremultiplyARGB(p) : p;
            // A fully transparent pixel stays transparent whatever the alpha offset.
            uint32_t a = transparent ? ((v >> 24) ? channel(v >> 24, ct.aMul, ct.aAdd) : 0) : 255;
            // Offsets apply to unpremultiplied colours; the new alpha is multiplied in only
            // afterwards.
            uint32_t word = 0xff000000u | channel((v >> 16) & 0xff, ct.rMul, ct.rAdd) << 16 |
                            channel((v >> 8) & 0xff, ct.gMul, ct.gAdd) << 8 | channel(v & 0xff, ct.bMul, ct.bAdd);
            p = transparent ? premultiplyARGB(word, a) : word;
        }
}

void BitmapDataImpl::histogram(SRECT r, std::vector<double> counts[4]) const {
    // The tables are reset before the surface check, so a missing surface or an empty rectangle
    // still leaves 256 zeros in each. The order is red, green, blue, alpha, and each table sums to
    // the clipped pixel count.
    for (int i = 0; i < 4; i++)
        counts[i].assign(256, 0.0);
    if (!surface_.pixels)
        return;
    int32_t x0 = std::max(r.xmin, 0), x1 = std::min(r.xmax, surface_.width);
    int32_t y0 = std::max(r.ymin, 0), y1 = std::min(r.ymax, surface_.height);
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            uint32_t v = getPixel32(x, y);
            counts[0][(v >> 16) & 0xff] += 1;
            counts[1][(v >> 8) & 0xff] += 1;
            counts[2][v & 0xff] += 1;
            counts[3][v >> 24] += 1;
        }
}

} // namespace coreplayer
