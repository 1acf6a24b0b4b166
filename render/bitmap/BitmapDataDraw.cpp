// Drawing one bitmap into another under a matrix and a colour transform.
#include "render/bitmap/BitmapDataImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

// Multipliers are in 256ths and act on plain colour, so the word is unpremultiplied first and
// premultiplied with the new alpha last. A channel of 200 with multiplier 128 and offset 10 gives
// 100 + 10 = 110.
uint32_t transformed(uint32_t premultiplied, const ColorTransform& ct) {
    if (ct.flags == 0)
        return premultiplied;
    uint32_t v = unpremultiplyARGB(premultiplied);
    auto ch = [](uint32_t c, int32_t mul, int32_t add) {
        return uint32_t(std::clamp<int32_t>(((int32_t(c) * mul) >> 8) + add, 0, 255));
    };
    uint32_t a = ch(v >> 24, ct.aMul, ct.aAdd);
    uint32_t word = 0xff000000u | ch((v >> 16) & 0xff, ct.rMul, ct.rAdd) << 16 |
                    ch((v >> 8) & 0xff, ct.gMul, ct.gAdd) << 8 | ch(v & 0xff, ct.bMul, ct.bAdd);
    return premultiplyARGB(word, a);
}

// Premultiplied source-over with rounding. For s = 0x80808080 over white, inv is 127 and each
// channel becomes 128 + 127 = 255. The clamp keeps a sum from carrying into the next channel.
uint32_t over(uint32_t s, uint32_t d) {
    uint32_t inv = 255 - (s >> 24);
    if (inv == 0)
        return s;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t t = ((d >> shift) & 0xff) * inv;
        out |= std::min<uint32_t>(((s >> shift) & 0xff) + ((t + ((t + 127) >> 8) + 128) >> 8), 255) << shift;
    }
    return out;
}

// Pixel centres lie at halves, so 0.5 is taken off first: u = 2.5 gives pixel 2 with weight 0 for
// its neighbour. At u = 0.25 the floor is -1 and wx is 0.75; the clamp in at() makes both
// neighbours column 0, so edges repeat instead of reading outside.
uint32_t bilinear(const SurfacePixels& src, double u, double v) {
    u -= 0.5, v -= 0.5;
    double fu = std::floor(u), fv = std::floor(v);
    int32_t x0 = int32_t(fu), y0 = int32_t(fv);
    double wx = u - fu, wy = v - fv;
    auto at = [&](int32_t x, int32_t y) {
        return src.at(std::clamp(x, 0, src.width - 1), std::clamp(y, 0, src.height - 1));
    };
    uint32_t p00 = at(x0, y0), p10 = at(x0 + 1, y0), p01 = at(x0, y0 + 1), p11 = at(x0 + 1, y0 + 1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double c = ((p00 >> shift) & 0xff) * (1 - wx) * (1 - wy) + ((p10 >> shift) & 0xff) * wx * (1 - wy) +
                   ((p01 >> shift) & 0xff) * (1 - wx) * wy + ((p11 >> shift) & 0xff) * wx * wy;
        out |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
    }
    return out;
}

} // namespace

// Scales all four channels by the layer's alpha, or by 255 less that alpha when erasing. The layer
// lies with its corner on this surface's corner; pixels beyond it or outside the clip keep their
// value. The rounding is exact at both ends: k = 255 keeps a channel and k = 0 clears it.
void BitmapDataImpl::keepByCoverage(const BitmapDataImpl& layer, const SRECT& clipIn, bool erase) {
    if (!surface_.pixels || !layer.surface_.pixels)
        return;
    const int32_t w = std::min(surface_.width, layer.surface_.width), h = std::min(surface_.height, layer.surface_.height);
    const int32_t x0 = std::max(clipIn.xmin, 0), x1 = std::min(clipIn.xmax, w);
    const int32_t y0 = std::max(clipIn.ymin, 0), y1 = std::min(clipIn.ymax, h);
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++) {
            uint32_t k = layer.surface_.row(y)[x] >> 24;
            if (erase)
                k = 255 - k;
            uint32_t& px = surface_.row(y)[x];
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t v = (px >> shift & 0xff) * k;
                out |= ((v + ((v + 127) >> 8) + 128) >> 8) << shift;
            }
            px = out;
        }
}

// The matrix takes source to destination: x = m[0]u + m[2]v + m[4] and y = m[1]u + m[3]v + m[5].
// Each destination pixel in the clip is taken back through the inverse, so an enlarged source
// leaves no holes. Reporting the change is left to the caller.
void BitmapDataImpl::drawBitmap(const SurfacePixels& src, const double m[6], const ColorTransform& ct,
                                const SRECT& clipIn, bool smooth) {
    if (!surface_.pixels || src.empty())
        return;
    SRECT clip{std::max(clipIn.xmin, 0), std::min(clipIn.xmax, surface_.width), std::max(clipIn.ymin, 0),
               std::min(clipIn.ymax, surface_.height)};
    if (clip.xmax <= clip.xmin || clip.ymax <= clip.ymin)
        return;
    bool opaque = surfaceFormat_ == kBitmapDataOpaque;
    bool identity = m[0] == 1 && m[1] == 0 && m[2] == 0 && m[3] == 1 && m[4] == 0 && m[5] == 0;
    if (identity && ct.flags == 0 && clip.xmin == 0 && clip.ymin == 0 && clip.xmax == src.width &&
        clip.ymax == src.height) {
        // The pixels as they are: no resampling.
        for (int32_t y = 0; y < clip.ymax; y++)
            for (int32_t x = 0; x < clip.xmax; x++)
                row(y)[x] = opaque ? src.at(x, y) | 0xff000000u : src.at(x, y);
        return;
    }
    // A matrix that flattens the source to a line or point has no inverse, so nothing is drawn.
    double det = m[0] * m[3] - m[1] * m[2];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return;
    double ia = m[3] / det, ib = -m[1] / det, ic = -m[2] / det, id = m[0] / det;
    for (int32_t y = clip.ymin; y < clip.ymax; y++)
        for (int32_t x = clip.xmin; x < clip.xmax; x++) {
            // The pixel's centre is mapped. At scale 2, column 3 gives 3.5 / 2 = 1.75 and reads
            // source column 1.
            double px = x + 0.5 - m[4], py = y + 0.5 - m[5];
            double u = ia * px + ic * py, v = ib * px + id * py;
            // Written as a negated test so that a NaN coordinate is skipped too; what passes is in
            // range for the integer conversions below.
            if (!(u >= 0 && v >= 0 && u < src.width && v < src.height))
                continue;
            uint32_t s = smooth ? bilinear(src, u, v) : src.at(int32_t(u), int32_t(v));
            uint32_t& d = row(y)[x];
            uint32_t o = over(transformed(s, ct), d);
            d = opaque ? o | 0xff000000u : o;
        }
}

} // namespace coreplayer
