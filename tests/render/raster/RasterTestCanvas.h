#pragma once
// A small target for rasteriser tests: a premultiplied 32-bit surface, a
// rasteriser attached to it, and polygons in pixel coordinates turned into
// line edges. Also a float reference of a polygon's coverage by fill rule.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/raster/RRasterizer.h"

namespace rastertest {

struct Pt {
    double x, y;
};
using Polygon = std::vector<Pt>;

struct Canvas {
    Canvas(int w, int h, int aa, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill), raster(aa) {
        surface.pixels = reinterpret_cast<uint8_t*>(pixels.data());
        surface.rowBytes = w * 4;
        surface.width = w;
        surface.height = h;
        surface.format = 2;
        raster.attach(&surface, nullptr, aa);
        raster.reset();
    }

    coreplayer::RColor* solid(int r, int g, int b, int a) {
        colours.push_back(std::make_unique<coreplayer::RColor>(&raster));
        coreplayer::RColor* c = colours.back().get();
        c->setSolid(nullptr, r, g, b, a);
        c->buildCache();
        return c;
    }
    coreplayer::RColor* newColour() {
        colours.push_back(std::make_unique<coreplayer::RColor>(&raster));
        return colours.back().get();
    }

    // Line edges of closed polygons (coordinates in pixels, snapped to the
    // supersampled grid), all of one colour and fill rule (1 even-odd, 2 non-zero).
    coreplayer::REdge* edges(const std::vector<Polygon>& polys, coreplayer::RColor* c, uint8_t rule) {
        coreplayer::REdge* head = nullptr;
        int aa = raster.aaFactor;
        for (const Polygon& p : polys) {
            for (size_t i = 0; i < p.size(); ++i) {
                Pt a = p[i], b = p[(i + 1) % p.size()];
                int32_t x1 = int32_t(std::lround(a.x * aa)), y1 = int32_t(std::lround(a.y * aa));
                int32_t x2 = int32_t(std::lround(b.x * aa)), y2 = int32_t(std::lround(b.y * aa));
                if (y1 == y2) continue;
                int8_t dir = 1;
                if (y1 > y2) {
                    std::swap(x1, x2);
                    std::swap(y1, y2);
                    dir = -1;
                }
                store.push_back(std::make_unique<coreplayer::REdge>());
                coreplayer::REdge* e = store.back().get();
                e->x1 = x1, e->y1 = y1, e->x2 = x2, e->y2 = y2, e->cx = (x1 + x2) / 2, e->cy = (y1 + y2) / 2;
                e->isLine = 1;
                e->fillRule = rule;
                e->direction = rule == 2 ? dir : 0;
                e->colour1 = c;
                e->next = head;
                head = e;
            }
        }
        return head;
    }

    void add(const std::vector<Polygon>& polys, coreplayer::RColor* c, uint8_t rule = 1) {
        raster.addShape(edges(polys, c, rule), c, nullptr);
    }

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    static int ch(uint32_t w, int shift) { return int((w >> shift) & 255); }

    int width, height;
    std::vector<uint32_t> pixels;
    coreplayer::RSurface surface;
    coreplayer::RRasterizer raster;
    std::vector<std::unique_ptr<coreplayer::RColor>> colours;
    std::vector<std::unique_ptr<coreplayer::REdge>> store;
};

// A bitmap of ARGB words (premultiplied) for bitmap fills, optionally
// handed to the samplers as a palette or RGB555 bitmap of the same picture.
class TestPixels : public coreplayer::RFillBitmap {
public:
    TestPixels(int w, int h, std::vector<uint32_t> argb, int format = coreplayer::SamplerBitmap::kArgb, bool alpha = true)
        : argb_(std::move(argb)), alpha_(alpha) {
        bm_.format = format;
        bm_.width = w;
        bm_.height = h;
        if (format == coreplayer::SamplerBitmap::kArgb) {
            bm_.rowBytes = w * 4;
            bm_.pixels = reinterpret_cast<const uint8_t*>(argb_.data());
        } else if (format == coreplayer::SamplerBitmap::kPalette) {
            // Each pixel its own palette entry (at most 256 pixels).
            bm_.rowBytes = (w + 3) & ~3;
            bytes_.assign(size_t(bm_.rowBytes) * h, 0);
            for (int i = 0; i < w * h; ++i) bytes_[size_t(i / w) * bm_.rowBytes + i % w] = uint8_t(i);
            palette_.assign(256, 0);
            for (int i = 0; i < w * h && i < 256; ++i) palette_[i] = argb_[i];
            bm_.colourTable = palette_.data();
            bm_.pixels = bytes_.data();
        } else {
            bm_.rowBytes = ((w * 2) + 3) & ~3;
            bytes_.assign(size_t(bm_.rowBytes) * h, 0);
            for (int i = 0; i < w * h; ++i) {
                uint32_t c = argb_[i];
                uint16_t v = uint16_t(((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31));
                std::memcpy(&bytes_[size_t(i / w) * bm_.rowBytes + size_t(i % w) * 2], &v, 2);
            }
            bm_.pixels = bytes_.data();
        }
    }
    bool hasAlpha() const override { return alpha_; }
    bool canSupplyPixels() const override { return true; }
    const coreplayer::SamplerBitmap* lockPixels() override { ++locks; return &bm_; }
    void unlockPixels() override { --locks; }
    int locks = 0;

private:
    std::vector<uint32_t> argb_;
    std::vector<uint8_t> bytes_;
    std::vector<uint32_t> palette_;
    coreplayer::SamplerBitmap bm_;
    bool alpha_;
};

// A bitmap-filled colour: device pixel (x, y) maps to bitmap position
// ((x - ox) / scale, (y - oy) / scale). type: the SWF fill type 0x40..0x43.
inline coreplayer::RColor* bitmapColour(Canvas& cv, TestPixels& bitmap, int type, double scale, double ox = 0,
                                        double oy = 0) {
    coreplayer::RColor* c = cv.newColour();
    c->setKind(coreplayer::RColor::kBitmap);
    coreplayer::RBitmapFill* f = c->bitmapFill();
    f->bitmap = &bitmap;
    f->fillType = int16_t(type);
    coreplayer::ColorTransform::setIdentity(f->colorTransform);
    f->deviceToBitmap = coreplayer::MATRIX{int32_t(std::lround(65536 / scale)), 0, 0, int32_t(std::lround(65536 / scale)),
                                           int32_t(std::lround(-ox / scale * 65536)),
                                           int32_t(std::lround(-oy / scale * 65536)), 2};
    c->blendMode = bitmap.hasAlpha() ? 1 : 0;
    c->buildCache();
    return c;
}

// A gradient colour in pixel geometry: linear (0x10) runs from x = cx
// (ratio 0) to cx + size (ratio 1); radial (0x12) and focal (0x13) are
// centred on (cx, cy) with radius size, the focal point at focal / 256 of it.
// spreadCode: 0 pad, 4 reflect, 8 repeat.
inline coreplayer::RColor* gradientColour(Canvas& cv, int type, int spreadCode, int16_t focal,
                                          const coreplayer::GradientRecord& stops, double cx, double cy, double size) {
    using coreplayer::MATRIX;
    coreplayer::RColor* g = cv.newColour();
    g->setKind(coreplayer::RColor::kGradient);
    coreplayer::RGradientFill* gf = g->gradientFill();
    // Shape intake stores a radial gradient that spreads as a focal one.
    gf->type = type == 0x12 && spreadCode ? 0x13 : type;
    gf->flags = static_cast<uint8_t>(spreadCode);
    gf->focalPoint = focal;
    gf->gradient = stops;
    MATRIX& m = gf->deviceToGradient;
    MATRIX::setIdentity(m, false);
    m.mode = 2;
    if (type == 0x10) {
        // (x * 256) maps to u = (x - centre) * 2^23 / size.
        m.a = m.d = static_cast<int32_t>(std::lround(std::ldexp(1.0, 31) / size));
        m.tx = static_cast<int32_t>(std::lround(-(cx + size / 2) * std::ldexp(1.0, 23) / size));
    } else {
        m.a = m.d = static_cast<int32_t>(std::lround(std::ldexp(1.0, 30) / size));
        m.tx = static_cast<int32_t>(std::lround(-cx * std::ldexp(1.0, 22) / size));
        m.ty = static_cast<int32_t>(std::lround(-cy * std::ldexp(1.0, 22) / size));
    }
    bool opaque = true;
    for (int i = 0; i < stops.stopCount; ++i) opaque = opaque && (stops.stopColours[i] >> 24) == 255;
    g->blendMode = opaque ? 0 : 1;
    g->buildCache();
    return g;
}

inline coreplayer::GradientRecord gradientStops(std::initializer_list<std::pair<int, uint32_t>> stops) {
    coreplayer::GradientRecord r{};
    for (auto [ratio, argb] : stops) {
        r.stopRatios[r.stopCount] = static_cast<uint8_t>(ratio);
        r.stopColours[r.stopCount] = argb;
        ++r.stopCount;
    }
    return r;
}

// The polygons as the canvas files them: points on the supersampled grid.
inline std::vector<Polygon> snapped(const std::vector<Polygon>& polys, int aa) {
    std::vector<Polygon> out = polys;
    for (Polygon& p : out)
        for (Pt& q : p) q = {std::round(q.x * aa) / aa, std::round(q.y * aa) / aa};
    return out;
}

// Point in polygons by fill rule.
inline bool insidePolys(const std::vector<Polygon>& polys, double x, double y, int rule) {
    int winding = 0, crossings = 0;
    for (const Polygon& p : polys)
        for (size_t i = 0; i < p.size(); ++i) {
            Pt a = p[i], b = p[(i + 1) % p.size()];
            if ((a.y <= y) == (b.y <= y)) continue;
            double xc = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (xc > x) {
                ++crossings;
                winding += b.y > a.y ? 1 : -1;
            }
        }
    return rule == 2 ? winding != 0 : (crossings & 1) != 0;
}

// Coverage 0..1 of each pixel, by n x n samples at sub-pixel centres.
inline std::vector<double> referenceCoverage(const std::vector<Polygon>& polys, int w, int h, int rule, int n = 16) {
    std::vector<double> cov(size_t(w) * h, 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int in = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) in += insidePolys(polys, x + (i + 0.5) / n, y + (j + 0.5) / n, rule);
            cov[size_t(y) * w + x] = double(in) / (n * n);
        }
    return cov;
}

inline Polygon regularStar(double cx, double cy, double r, int points, int step) {
    Polygon p;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < points; ++i) {
        double a = 2 * pi * (i * step % points) / points - pi / 2;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

inline Polygon circle(double cx, double cy, double r, int n = 96) {
    Polygon p;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < n; ++i) p.push_back({cx + r * std::cos(2 * pi * i / n), cy + r * std::sin(2 * pi * i / n)});
    return p;
}

} // namespace rastertest
