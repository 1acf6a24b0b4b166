/*
 * Turns gradient records into colour ramps and fills pixel runs from them. Both ramp builders
 * share walkStops, which hands them the two colours and ratios around an entry; they blend,
 * convert and premultiply there, so the span code has only to look up or interpolate. A span
 * procedure maps the first pixel of its run through deviceToGradient with transformPointFixed,
 * steps along the row by the matrix's x terms, and turns the position into a ramp entry.
 * gradientSample picks the procedure by fill type and aaFactor; gradientSpan and
 * gradientSpanDirect feed it runs of at most kSpan pixels and then blend or write the result.
 */
#include "render/raster/GradientFill.h"

#include <cmath>

#include "render/raster/BlendModes.h"
#include "render/raster/LinearLight.h"
#include "render/raster/RRasterizer.h"
#include "render/raster/SpanProcs.h"

namespace coreplayer {

namespace {

inline int32_t saturate32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The lowest byte of the word becomes the first WideColor channel and the alpha byte the last: the
// same order in which fromFloatRamp returns its channels.
inline WideColor fromWord(uint32_t w) {
    return WideColor{static_cast<uint16_t>(w & 255), static_cast<uint16_t>((w >> 8) & 255),
                     static_cast<uint16_t>((w >> 16) & 255), static_cast<uint16_t>(w >> 24)};
}


// Applies f to the three colour bytes and keeps alpha as it is. The result is cut toward zero, not
// rounded, and bounded to 0..255 before the shift so that a channel cannot spill into its
// neighbour.
uint32_t mapChannels(uint32_t w, float (*f)(float)) {
    uint32_t out = w & 0xff000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        float v = static_cast<float>((w >> shift) & 255) / 255.0f;
        float m = 255.0f * f(v);
        uint32_t b = m <= 0 ? 0 : (m >= 255 ? 255 : static_cast<uint32_t>(m));
        out |= b << shift;
    }
    return out;
}

// Walks the ramp's segments: before the first stop its colour, after the
// last one the last colour. Each entry moves on by at most one stop, so a
// stop repeated at one ratio (a hard edge) or a ratio lower than the one
// before holds the previous colour for one more entry (an empty segment
// gives its start colour).
template <typename Emit>
void walkStops(const GradientRecord& record, int mode, Emit emit) {
    // The count is capped so that the lambda below stays inside the record's arrays. With no stops
    // every entry gets colour 0, and the sentinel ratio 256 keeps the walk in one segment.
    int count = record.stopCount > GradientRecord::kMaxStops ? GradientRecord::kMaxStops : record.stopCount;
    auto stop = [&](int i) {
        uint32_t c = count > 0 ? record.stopColours[i] : 0;
        return mode == 1 ? srgbToLinear(c) : c;
    };
    int nextStop = 0;
    int prevRatio = 0;
    int nextRatio = count > 0 ? record.stopRatios[0] : 256;
    uint32_t start = stop(0), end = start;
    nextStop = count > 0 ? 1 : 0;
    for (int i = 0; i <= 256; ++i) {
        // The test is strict, so the entry at a stop's own ratio still belongs to the segment that
        // ends there and gets exactly that stop's colour. With stops at 0 and 255, entry 255 is
        // the second colour and entry 256 opens the tail.
        if (i > nextRatio) {
            start = end;
            prevRatio = nextRatio;
            if (nextStop < count) {
                end = stop(nextStop);
                nextRatio = record.stopRatios[nextStop];
                ++nextStop;
            } else {
                nextRatio = 256;
            }
        }
        emit(i, start, end, prevRatio, nextRatio);
    }
}

// Reflect mirrors when bit 8 is set: entry 300 becomes 511 - 300 = 211. Repeat keeps the low byte,
// so 300 becomes 44. Both work on negative entries through two's complement, as -1 reflects to 0.
// Entry 256 can be reached only by the clamping case.
inline int rampIndex(int32_t e, int spreadCode) {
    switch (spreadCode) {
    case 4: return ((e & 0x100) ? (e ^ 0xFF) : e) & 0xFF;
    case 8: return e & 0xFF;
    default: return e < 0 ? 0 : (e > 256 ? 256 : e);
    }
}

inline int spreadCodeOf(const RGradientFill* g) { return g->flags & 0x0C; }

// Focal geometry: ratio of a normalised position (px, py).
struct Focal {
    // o is the focal offset as a fraction of the radius. Holding it within 250/256 keeps 1 - o * o
    // above zero, so t stays finite.
    double o, t;
    explicit Focal(int16_t focal) {
        int f = focal < -250 ? -250 : (focal > 250 ? 250 : focal);
        o = f / 256.0;
        t = 1.0 / (1.0 - o * o);
    }
    // Gives 0 at the focal point and 1 on the unit circle. With o = 0.5 and the point (1, 0): dx =
    // 0.5, w = 1/3, b = 4/9, and the ratio is 1/3 + 2/3 = 1. With o = 0 it is the plain distance
    // from the centre.
    double ratio(double px, double py) const {
        double dx = px - o;
        double w = t * o * dx;
        double b = t * (dx * dx + py * py) + w * w;
        return w + std::sqrt(b < 0 ? 0 : b);
    }
};

// Expects s already folded into 0..1 by spread, since i has no upper bound of its own here.
inline WideColor fromFloatRamp(const float* rf, float s, int x, int y) {
    float f = s * 256.0f;
    int i = static_cast<int>(std::floor(f));
    if (i < 0) i = 0;
    float phi = f - static_cast<float>(i);
    const float* a = rf + 4 * i;
    // Entry 256 is the last one, so at s = 1 it is blended with itself instead of reading past the
    // ramp.
    const float* b = i >= 256 ? a : a + 4;
    // The dither adds 0 to 63/64 before the floor, so a fraction shows up as a share of pixels:
    // 100.3 becomes 101 in 19 of the 64 cells and 100 in the others.
    float d = static_cast<float>(GradientFill::ditherValue(x, y)) / 64.0f;
    auto ch = [&](int k) {
        float v = std::floor(a[k] + (b[k] - a[k]) * phi + d);
        return static_cast<uint16_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    return WideColor{ch(2), ch(1), ch(0), ch(3)};
}

// The float ramp, or a wide copy of the integer ramp when the colour was
// built below the factor that makes one.
const float* floatRampOf(RGradientFill* g) { return g->rampFloat.get(); }

} // namespace

// Callers pass pixel coordinates times 256, so after the shift by 16 one pixel in x moves the
// result by m.a / 256. That is why the span procedures step by m.a >> 8 and m.b >> 8. tx and ty
// are scaled up by 65536 to survive the same shift.
void transformPointFixed(const MATRIX& m, int64_t x, int64_t y, int32_t& outX, int32_t& outY) {
    outX = saturate32((int64_t(m.a) * x + int64_t(m.c) * y + (int64_t(m.tx) * 65536)) >> 16);
    outY = saturate32((int64_t(m.b) * x + int64_t(m.d) * y + (int64_t(m.ty) * 65536)) >> 16);
}

uint32_t srgbToLinear(uint32_t word) { return mapChannels(word, srgbInverse); }
uint32_t linearToSrgb(uint32_t word) { return mapChannels(word, srgbForward); }
float linearToSrgbFloat(float c) { return 255.0f * srgbForward(c / 255.0f); }

void buildGradientRamp(const GradientRecord& record, uint32_t* out, int mode) {
    walkStops(record, mode, [&](int i, uint32_t s, uint32_t e, int prev, int next) {
        // A width of zero or less, from a repeated or falling ratio, leaves the start colour and
        // avoids dividing by zero. Otherwise the bytes are weighted by distance: from 0 at ratio 0
        // to 255 at ratio 255, entry 128 gives 255 * 128 / 255 = 128.
        int w = next - prev;
        uint32_t c = s;
        if (w > 0) {
            c = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int64_t v = (int64_t((s >> shift) & 255) * (next - i) + int64_t((e >> shift) & 255) * (i - prev)) / w;
                // Past a falling ratio the weights leave the segment: kept
                // to a channel's range instead of wrapping.
                v = v < 0 ? 0 : (v > 255 ? 255 : v);
                c |= static_cast<uint32_t>(v) << shift;
            }
        }
        // Conversion back has to come before premultiplying, because the curve applies to the
        // plain channel and not to one already scaled by alpha.
        if (mode == 1) c = linearToSrgb(c);
        uint32_t a = c >> 24;
        if (a == 0) {
            c = 0;
        } else if (a != 255) {
            // Scaling by (a + 1) / 256 replaces a division by 255: at alpha 128 a channel of 255
            // becomes 255 * 129 >> 8 = 128.
            uint32_t r = ((c >> 16) & 255) * (a + 1) >> 8, g = ((c >> 8) & 255) * (a + 1) >> 8,
                     b = (c & 255) * (a + 1) >> 8;
            c = a << 24 | r << 16 | g << 8 | b;
        }
        out[i] = c;
    });
}

void buildGradientRampFloat(const GradientRecord& record, float* out, int mode) {
    walkStops(record, mode, [&](int i, uint32_t s, uint32_t e, int prev, int next) {
        float ch[4]; // red, green, blue, alpha
        const int shifts[4] = {16, 8, 0, 24};
        for (int k = 0; k < 4; ++k) {
            float a = static_cast<float>((s >> shifts[k]) & 255), b = static_cast<float>((e >> shifts[k]) & 255);
            ch[k] = prev < next ? (a * static_cast<float>(next - i) + b * static_cast<float>(i - prev)) /
                                      static_cast<float>(next - prev)
                                : a;
        }
        if (mode == 1)
            for (int k = 0; k < 3; ++k) ch[k] = linearToSrgbFloat(ch[k]);
        // Without this case the + 1 in the scaling below would leave up to 1 of colour in a fully
        // transparent entry.
        if (ch[3] <= 0) {
            ch[0] = ch[1] = ch[2] = 0;
        } else if (ch[3] < 255) {
            for (int k = 0; k < 3; ++k) ch[k] = (ch[3] + 1) * ch[k] / 255.0f;
        }
        for (int k = 0; k < 4; ++k) out[4 * i + k] = ch[k];
    });
}

// Interleaves the bits of x ^ y and y, three of each, so the 64 cells of a block get the 64 values
// 0..63 once each. The pixel (1, 0) gets 32, (1, 1) gets 16 and (0, 1) gets 48.
int GradientFill::ditherValue(int x, int y) {
    int v = 0;
    for (int bit = 0; bit < 3; ++bit) {
        int xb = (x >> bit) & 1, yb = (y >> bit) & 1;
        v = (v << 2) | ((xb ^ yb) << 1) | yb;
    }
    // The coordinates' lowest bits end up in the value's highest pair.
    return v;
}

float GradientFill::spread(float s, int code) {
    if (code == 4) {
        s = std::fabs(s);
        // The parity of the whole part tells whether this copy of the ramp runs backwards: 1.25
        // gives 0.75 and 2.25 gives 0.25. Taking the absolute value first mirrors the negative
        // side about 0.
        double k = std::trunc(static_cast<double>(s));
        float phi = s - std::floor(s);
        return std::fmod(k, 2.0) != 0 ? 1.0f - phi : phi;
    }
    if (code == 8) return s - std::floor(s);
    return s > 1 ? 1.0f : (s < 0 ? 0.0f : s);
}

// One ramp entry is 32768 units of u and the centre of the gradient is entry 128, so u from
// -4194304 to 4194304 covers entries 0 to 256. Only u matters for a linear gradient; v is computed
// and left unused.
void GradientFill::spanLinear(RColor* c, int32_t x1, int32_t x2, WideColor* out) {
    RGradientFill* g = c->gradientFill();
    if (!g || !g->ramp) return;
    const MATRIX& m = g->deviceToGradient;
    int32_t u, v;
    transformPointFixed(m, int64_t(x1) * 256, int64_t(c->owner->rowY) * 256, u, v);
    int code = spreadCodeOf(g);
    int32_t n = x2 - x1;
    int32_t step = m.a >> 8;
    // u does not change along the row, so one lookup serves the whole run.
    if (step == 0) {
        WideColor w = fromWord(g->ramp[rampIndex((u >> 15) + 128, code)]);
        for (int32_t i = 0; i < n; ++i) out[i] = w;
        return;
    }
    if (code == 4) {
        int32_t e = (u >> 15) + 128;
        for (int32_t i = 0; i < n; ++i) {
            out[i] = fromWord(g->ramp[rampIndex(e, 4)]);
            // 24 bits of u hold 512 entries, one forward and one mirrored ramp, so the mask drops
            // whole periods only. Adding as unsigned lets a long run wrap without signed overflow.
            u = static_cast<int32_t>((static_cast<uint32_t>(u) + static_cast<uint32_t>(step)) & 0xFFFFFFu);
            e = ((u >> 15) + 128) & 0x1FF;
        }
    } else if (code == 8) {
        int32_t e = (u >> 15) + 128;
        for (int32_t i = 0; i < n; ++i) {
            out[i] = fromWord(g->ramp[rampIndex(e, 8)]);
            // 23 bits of u hold exactly one ramp of 256 entries. Bit 22 is then used as the sign
            // to bring u back to a range centred on zero.
            u = static_cast<int32_t>((static_cast<uint32_t>(u) + static_cast<uint32_t>(step)) & 0x7FFFFFu);
            int32_t signedU = (u & 0x400000) ? u - 0x800000 : u;
            e = (signedU >> 15) + 128;
        }
    } else {
        // Padding must not wrap, or a long run would jump from one end colour to the other, so the
        // position is kept in 64 bits.
        int64_t uu = u;
        for (int32_t i = 0; i < n; ++i) {
            int64_t e = (uu >> 15) + 128;
            out[i] = fromWord(g->ramp[e < 0 ? 0 : (e > 256 ? 256 : e)]);
            uu += step;
        }
    }
}

// After the shift by 14 the radius is 256 units, so the length of (gu, gv) is itself the ramp
// entry. Positions at or beyond the radius take entry 256; the spread code is not consulted here.
void GradientFill::spanRadial(RColor* c, int32_t x1, int32_t x2, WideColor* out) {
    RGradientFill* g = c->gradientFill();
    if (!g || !g->ramp) return;
    const MATRIX& m = g->deviceToGradient;
    int32_t u0, v0;
    transformPointFixed(m, int64_t(x1) * 256, int64_t(c->owner->rowY) * 256, u0, v0);
    int64_t u = u0, v = v0, su = m.a >> 8, sv = m.b >> 8;
    for (int32_t i = 0; i < x2 - x1; ++i) {
        int64_t gu = u >> 14, gv = v >> 14;
        int64_t d = gu * gu + gv * gv;
        int index = 256;
        if (d < 65536) {
            // The floating-point root is only a first guess; the two loops settle it on the exact
            // integer floor. For (100, 100), d = 20000 and the entry is 141, as 141 * 141 = 19881
            // and 142 * 142 = 20164.
            int q = static_cast<int>(std::sqrt(static_cast<double>(d)));
            while (int64_t(q) * q > d) --q;
            while (int64_t(q + 1) * (q + 1) <= d) ++q;
            index = q;
        }
        out[i] = fromWord(g->ramp[index]);
        u += su;
        v += sv;
    }
}

void GradientFill::spanFocal(RColor* c, int32_t x1, int32_t x2, WideColor* out) {
    RGradientFill* g = c->gradientFill();
    if (!g || !g->ramp) return;
    const MATRIX& m = g->deviceToGradient;
    int32_t u0, v0;
    transformPointFixed(m, int64_t(x1) * 256, int64_t(c->owner->rowY) * 256, u0, v0);
    Focal focal(g->focalPoint);
    int code = spreadCodeOf(g);
    double su = static_cast<double>(m.a >> 8), sv = static_cast<double>(m.b >> 8);
    for (int32_t i = 0; i < x2 - x1; ++i) {
        double px = (u0 + su * i) / 4194304.0, py = (v0 + sv * i) / 4194304.0;
        double r = focal.ratio(px, py) * 256.0;
        // llrint has no defined result for values that do not fit, so infinite, NaN or huge ratios
        // go to entry 256 first. The next line then bounds the value to what an int32_t can hold.
        int64_t r256 = std::isfinite(r) && std::fabs(r) < 1e15 ? std::llrint(r) : 256;
        int32_t e = r256 < 0 ? 0 : (r256 > 0x40000000 ? 0x40000000 : static_cast<int32_t>(r256));
        out[i] = fromWord(g->ramp[rampIndex(e, code == 12 ? 0 : code)]);
    }
}

void GradientFill::spanLinearHQ(RColor* c, int32_t x1, int32_t x2, WideColor* out) {
    RGradientFill* g = c->gradientFill();
    const float* rf = g ? floatRampOf(g) : nullptr;
    if (!rf) {
        spanLinear(c, x1, x2, out);
        return;
    }
    const MATRIX& m = g->deviceToGradient;
    int32_t u0, v0;
    int32_t y = c->owner->rowY;
    transformPointFixed(m, int64_t(x1) * 256, int64_t(y) * 256, u0, v0);
    int code = spreadCodeOf(g);
    double su = static_cast<double>(m.a >> 8);
    for (int32_t i = 0; i < x2 - x1; ++i) {
        // 8388608 is the full width of the gradient in u, and the 0.5 moves its centre from 0 to
        // the middle of the ramp.
        float s = static_cast<float>((u0 + su * i) / 8388608.0 + 0.5);
        // The dither is keyed to the device pixel x1 + i, not to the position in the run, so its
        // pattern continues across runs split by kSpan.
        out[i] = fromFloatRamp(rf, spread(s, code), x1 + i, y);
    }
}

void GradientFill::spanRadialHQ(RColor* c, int32_t x1, int32_t x2, WideColor* out) {
    RGradientFill* g = c->gradientFill();
    const float* rf = g ? floatRampOf(g) : nullptr;
    if (!rf) {
        if (g && g->type == 0x12)
            spanRadial(c, x1, x2, out);
        else
            spanFocal(c, x1, x2, out);
        return;
    }
    const MATRIX& m = g->deviceToGradient;
    int32_t u0, v0;
    int32_t y = c->owner->rowY;
    transformPointFixed(m, int64_t(x1) * 256, int64_t(y) * 256, u0, v0);
    // Type 0x12 gets focal offset 0, which reduces Focal::ratio to the distance from the centre,
    // so both radial types share this loop.
    Focal focal(g->type == 0x13 ? g->focalPoint : 0);
    int code = spreadCodeOf(g);
    double su = static_cast<double>(m.a >> 8), sv = static_cast<double>(m.b >> 8);
    for (int32_t i = 0; i < x2 - x1; ++i) {
        double px = (u0 + su * i) / 4194304.0, py = (v0 + sv * i) / 4194304.0;
        out[i] = fromFloatRamp(rf, spread(static_cast<float>(focal.ratio(px, py)), code), x1 + i, y);
    }
}

void GradientFill::pixel(RColor* c, int32_t x) {
    RGradientFill* g = c->gradientFill();
    // The span procedures return without writing when the ramp is absent. Testing it first keeps
    // an unset w from reaching c->colour.
    if (!g || !g->ramp) return;
    WideColor w;
    if (g->type == 0x12)
        spanRadial(c, x, x + 1, &w);
    else if (g->type == 0x13)
        spanFocal(c, x, x + 1, &w);
    else
        spanLinear(c, x, x + 1, &w);
    c->colour = w;
}

void GradientFill::pixelHQ(RColor* c, int32_t x) {
    RGradientFill* g = c->gradientFill();
    // The integer ramp is required even here, because the HQ procedures fall back to it when there
    // is no float ramp.
    if (!g || !g->ramp) return;
    WideColor w;
    if (g->type == 0x12 || g->type == 0x13)
        spanRadialHQ(c, x, x + 1, &w);
    else
        spanLinearHQ(c, x, x + 1, &w);
    c->colour = w;
}

void gradientSample(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    RGradientFill* g = c->gradientFill();
    if (!g) return;
    bool hq = c->owner->aaFactor >= 8;
    if (g->type == 0x12)
        (hq ? GradientFill::spanRadialHQ : GradientFill::spanRadial)(c, x1, x2, work);
    else if (g->type == 0x13)
        (hq ? GradientFill::spanRadialHQ : GradientFill::spanFocal)(c, x1, x2, work);
    else
        (hq ? GradientFill::spanLinearHQ : GradientFill::spanLinear)(c, x1, x2, work);
}

void gradientSpan(RColor* c, int32_t x1, int32_t x2, WideColor* work) {
    WideColor tmp[RRasterizer::kSpan];
    // tmp holds kSpan pixels, so longer runs are cut up. work is indexed from x1, which keeps the
    // pieces next to each other in the caller's buffer.
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        int32_t end = x2 - x > RRasterizer::kSpan ? x + RRasterizer::kSpan : x2;
        gradientSample(c, x, end, tmp);
        blendFillSpan(c, tmp, work + (x - x1), end - x, false);
    }
}

void gradientSpanDirect(RColor* c, int32_t x1, int32_t x2, int opaque) {
    WideColor tmp[RRasterizer::kSpan];
    for (int32_t x = x1; x < x2; x += RRasterizer::kSpan) {
        int32_t end = x2 - x > RRasterizer::kSpan ? x + RRasterizer::kSpan : x2;
        gradientSample(c, x, end, tmp);
        c->owner->writeSpan(c->owner, x, end, tmp, opaque);
    }
}

} // namespace coreplayer
