#pragma once
// Images and float references for the filter tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "gc/GCHeap.h"
#include "player/kit/CpuWorkerPool.h"
#include "render/bitmap/BitmapFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/PixelFilters.h"

namespace filtertest {

using namespace coreplayer;

struct Image {
    std::vector<uint32_t> px;
    FilterSurface s;
    Image(int w, int h, uint32_t fill = 0) : px(static_cast<size_t>(w) * h, fill)
    {
        s.pixels = px.data();
        s.width = w;
        s.height = h;
        s.rowBytes = w * 4;
        s.format = FilterSurface::kFormatPremultiplied;
    }
    Image(const Image& o) : px(o.px), s(o.s) { s.pixels = px.data(); }
    Image(Image&& o) noexcept : px(std::move(o.px)), s(o.s) { s.pixels = px.data(); }
    Image& operator=(const Image& o)
    {
        px = o.px;
        s = o.s;
        s.pixels = px.data();
        return *this;
    }
    Image& operator=(Image&& o) noexcept
    {
        px = std::move(o.px);
        s = o.s;
        s.pixels = px.data();
        return *this;
    }
    uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * s.width + x]; }
    uint32_t get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height)
            return 0;
        return px[static_cast<size_t>(y) * s.width + x];
    }
    void rect(int x0, int y0, int x1, int y1, uint32_t c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                at(x, y) = c;
    }
};

inline int channel(uint32_t p, int c) { return static_cast<int>((p >> (8 * c)) & 0xff); }

// A random premultiplied image: blocks of colour with soft alpha, so both
// flat areas and edges occur.
inline Image randomImage(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    Image im(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a = rng() % 4 == 0 ? 0 : (rng() % 2 ? 255 : rng() % 256);
            uint32_t p = a << 24;
            for (int c = 0; c < 3; ++c)
                p |= (a ? rng() % (a + 1) : 0) << (8 * c);
            im.at(x, y) = p;
        }
    return im;
}

// Float planes of an image, one per channel (b, g, r, a).
struct Planes {
    int w, h;
    std::vector<double> v[4];
    Planes(int w_, int h_) : w(w_), h(h_)
    {
        for (auto& p : v)
            p.assign(static_cast<size_t>(w) * h, 0.0);
    }
    double& at(int c, int x, int y) { return v[c][static_cast<size_t>(y) * w + x]; }
    double get(int c, int x, int y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0.0;
        return v[c][static_cast<size_t>(y) * w + x];
    }
};

// The box of the blur for size b (clamped as the kernel clamps, for lines
// long enough): weights l, e ... e, l over 2g + 3 pixels, normalised.
inline std::vector<double> boxWeights(double b)
{
    b = std::min(b, 254.0);
    if (b <= 1.0)
        return {1.0};
    double e = 1;
    for (int i = 1; i <= 7; ++i)
        if (b < std::pow(2.0, i)) {
            e = std::pow(2.0, 7 - i);
            break;
        }
    if (b >= 128)
        e = 1;
    double hh = b * 0.5 - 0.5;
    int g = static_cast<int>(hh);
    double l = std::floor(e * hh - e * g);
    std::vector<double> w;
    w.push_back(l);
    for (int i = 0; i < 2 * g + 1; ++i)
        w.push_back(e);
    w.push_back(l);
    double t = 0;
    for (double x : w)
        t += x;
    for (double& x : w)
        x /= t;
    return w;
}

// Blurs planes over an unbounded transparent plane: the image grown by pad
// on each side, then passes of the box along x and along y.
inline Planes floatBlur(const Planes& in, int pad, double bx, double by, int passes)
{
    Planes cur(in.w + 2 * pad, in.h + 2 * pad);
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x)
                cur.at(c, x + pad, y + pad) = in.get(c, x, y);
    auto run = [&](const std::vector<double>& k, bool horizontal) {
        int r = static_cast<int>(k.size() / 2);
        for (int p = 0; p < passes; ++p) {
            Planes next(cur.w, cur.h);
            for (int c = 0; c < 4; ++c)
                for (int y = 0; y < cur.h; ++y)
                    for (int x = 0; x < cur.w; ++x) {
                        double s = 0;
                        for (int i = 0; i < static_cast<int>(k.size()); ++i)
                            s += k[i] * (horizontal ? cur.get(c, x + i - r, y) : cur.get(c, x, y + i - r));
                        next.at(c, x, y) = s;
                    }
            cur = next;
        }
    };
    run(boxWeights(bx), true);
    run(boxWeights(by), false);
    return cur;
}

// A plane sampled between pixel centres (bilinear, transparent outside).
inline double sampleBilinear(const Planes& p, int c, double x, double y)
{
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    double fx = x - x0, fy = y - y0;
    return p.get(c, x0, y0) * (1 - fx) * (1 - fy) + p.get(c, x0 + 1, y0) * fx * (1 - fy) +
           p.get(c, x0, y0 + 1) * (1 - fx) * fy + p.get(c, x0 + 1, y0 + 1) * fx * fy;
}

// The gradient ramp at position k (0..255): straight colours interpolated
// between the stops, then premultiplied; b, g, r, a in 0..255.
inline std::array<double, 4> rampAt(const GradientRecord& g, double k)
{
    auto straight = [](uint32_t w) {
        return std::array<double, 4>{double(w & 255), double((w >> 8) & 255), double((w >> 16) & 255), double(w >> 24)};
    };
    std::array<double, 4> c{};
    if (g.stopCount == 0)
        return c;
    if (k <= g.stopRatios[0])
        c = straight(g.stopColours[0]);
    else if (k >= g.stopRatios[g.stopCount - 1])
        c = straight(g.stopColours[g.stopCount - 1]);
    else
        for (int i = 1; i < g.stopCount; ++i)
            if (k <= g.stopRatios[i]) {
                double t = (k - g.stopRatios[i - 1]) / std::max(1, g.stopRatios[i] - g.stopRatios[i - 1]);
                auto a = straight(g.stopColours[i - 1]), b = straight(g.stopColours[i]);
                for (int ch = 0; ch < 4; ++ch)
                    c[ch] = a[ch] + (b[ch] - a[ch]) * t;
                break;
            }
    for (int ch = 0; ch < 3; ++ch)
        c[ch] *= c[3] / 255;
    return c;
}

// The shadow family in doubles (outer and inner forms with the source
// composited; knockout and hidden objects are not modelled): the source's
// alpha blurred, sampled at the offset (both ways for the bevels, their
// difference), coloured by strength and colour or by the gradient, and
// combined with the source. The result covers the source grown by pad on
// each side; b, g, r, a premultiplied in 0..255.
inline Planes floatShadow(const DropShadowFilter& f, const GradientRecord* gradient, const Planes& src, int pad)
{
    Planes alpha(src.w, src.h);
    alpha.v[3] = src.v[3];
    const int extra = pad + 8;
    Planes blurred = floatBlur(alpha, extra, std::max(f.blurX, 1.0), std::max(f.blurY, 1.0), f.quality);
    const double ox = f.distance * std::cos(f.angle), oy = f.distance * std::sin(f.angle);
    const double str = std::clamp(f.strength, 0, 65280) / 256.0;
    const bool rampKind = gradient || f.bevel;
    auto mask = [&](double x, double y) { return sampleBilinear(blurred, 3, x + extra, y + extra); };
    auto colour = [](uint32_t straight, double a) {
        return std::array<double, 4>{(straight & 255) * a / 255, ((straight >> 8) & 255) * a / 255,
                                     ((straight >> 16) & 255) * a / 255, a};
    };
    Planes out(src.w + 2 * pad, src.h + 2 * pad);
    for (int y = -pad; y < src.h + pad; ++y)
        for (int x = -pad; x < src.w + pad; ++x) {
            double v = f.bevel ? mask(x + ox, y + oy) - mask(x - ox, y - oy) : mask(x - ox, y - oy);
            if (f.inner && !rampKind)
                v = 255 - v;
            std::array<double, 4> c;
            if (gradient) {
                double k = str * v;
                if (f.bevel)
                    k = (k + 256) / 2;
                c = rampAt(*gradient, std::clamp(k, 0.0, 255.0));
            } else {
                c = colour(v < 0 ? f.shadowColor : f.color, std::min(str * std::fabs(v), 255.0));
            }
            double s[4], sa = src.get(3, x, y) / 255, ca = c[3] / 255;
            for (int ch = 0; ch < 4; ++ch)
                s[ch] = src.get(ch, x, y);
            for (int ch = 0; ch < 4; ++ch)
                out.at(ch, x + pad, y + pad) = f.inner ? c[ch] * sa + s[ch] * (1 - ca) : s[ch] + c[ch] * (1 - sa);
        }
    return out;
}

// The colour matrix on straight channels (r, g, b, a in 0..255), neither
// rounded nor clamped.
inline void colorMatrixStraight(const float* m, const double in[4], double out[4])
{
    for (int r = 0; r < 4; ++r)
        out[r] = in[0] * m[5 * r] + in[1] * m[5 * r + 1] + in[2] * m[5 * r + 2] + in[3] * m[5 * r + 3] + m[5 * r + 4];
}

// The convolution of output pixel (x, y), which is centred on the source
// pixel (x, y): straightAt(sx, sy, px) gives a source pixel's straight
// channels (b, g, r, a) with the edges as the caller wants them; out gets
// bias + sum / divisor per channel, neither rounded nor clamped.
template <typename F> void convolveStraight(const ConvolutionFilter& f, F straightAt, int x, int y, double out[4])
{
    double sums[4] = {0, 0, 0, 0};
    for (int k = 0; k < f.matrixY; ++k)
        for (int l = 0; l < f.matrixX; ++l) {
            double p[4];
            straightAt(x + l - f.matrixX / 2, y + k - f.matrixY / 2, p);
            for (int c = 0; c < 4; ++c)
                sums[c] += f.matrix[size_t(k) * f.matrixX + l] * p[c];
        }
    for (int c = 0; c < 4; ++c)
        out[c] = f.bias + sums[c] / f.divisor;
}

inline Planes planesOf(const Image& im)
{
    Planes p(im.s.width, im.s.height);
    for (int y = 0; y < im.s.height; ++y)
        for (int x = 0; x < im.s.width; ++x)
            for (int c = 0; c < 4; ++c)
                p.at(c, x, y) = channel(im.get(x, y), c);
    return p;
}

// Applies a filter as the display surface does: the whole source into a
// buffer of the grown bounds' size.
inline bool applyWhole(BitmapFilter& f, const Image& src, Image& out, int& originX, int& originY,
                       const FilterEnv& env = FilterEnv{}, FilterScale scale = FilterScale{})
{
    SRECT q{0, src.s.width, 0, src.s.height};
    SRECT o = f.growBounds(q, q, 1, scale);
    out = Image(rectWidth(o), rectHeight(o));
    originX = -o.xmin;
    originY = -o.ymin;
    return f.apply(src.s, q, out.s, o, q, scale, env);
}

// Four workers for the differential checks; the pool's threads run only
// where a collector heap exists, as in the player.
inline FilterEnv pooledEnv()
{
    QzGC::GCHeap::initGlobalLock();
    if (!QzGC::GCHeap::getHeap())
        QzGC::GCHeap::init();
    static BackgroundThreadManager pool(4);
    FilterEnv env;
    env.pool = &pool;
    return env;
}

} // namespace filtertest
