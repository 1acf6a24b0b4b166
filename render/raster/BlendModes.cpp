/*
 * Composites premultiplied wide pixels into a destination in place and converts between wide
 * pixels and 32-bit words. The span and single-pixel entry points choose a path by mode: 15 goes
 * to the shader when there is one, modes outside 3 to 15 go to source over, and the others go to
 * blendOne. The arithmetic relies on channels within 0..255 and on no colour channel exceeding its
 * alpha. No state is kept between calls.
 */
#include "render/raster/BlendModes.h"

#include <algorithm>

namespace coreplayer {

namespace {

// Weighting d by 256 - sa lets a shift replace the division. With s no greater than sa the sum
// stays within 255: s = sa = 128 over d = 255 gives 128 + 127. The mask wraps a larger sum instead
// of saturating it, so the source must be premultiplied.
inline uint16_t over(uint32_t s, uint32_t sa, uint32_t d) { return static_cast<uint16_t>((s + ((d * (256 - sa)) >> 8)) & 0xff); }

inline void overPixel(const WideColor& s, WideColor& d) {
    uint32_t sa = s.alpha;
    // Zero alpha leaves the destination as it was, even if the source's colour channels are not
    // zero.
    if (sa == 0) return;
    if (sa == 255) {
        d = s;
        return;
    }
    d.blue = over(s.blue, sa, d.blue);
    d.green = over(s.green, sa, d.green);
    d.red = over(s.red, sa, d.red);
    d.alpha = over(s.alpha, sa, d.alpha);
}

// Coverage of both layers together: 128 over 128 gives 128 + 63 = 191.
inline uint32_t separableAlpha(uint32_t sa, uint32_t da) { return da == 255 ? 255 : sa + div255(da * (255 - sa)); }

// f is signed: the overlay and hardlight terms can go below zero.
inline int32_t roundShift(int32_t f) { return (f + ((f + 255) >> 8) + 256) >> 8; }

inline int32_t clampChannel(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// One channel of modes 3..14 (not 11, 12: they scale all channels).
inline uint32_t channel(int mode, int32_t s, int32_t sa, int32_t d, int32_t da) {
    // Products of two channels are on a scale of 255 * 255, so lone terms are multiplied by 255
    // before div255 brings the sum back. The 255 - da and 255 - sa terms let each colour through
    // where the other layer does not cover.
    switch (mode) {
    case 3: return div255(static_cast<uint32_t>(s * (255 - da) + s * d + d * (255 - sa)));
    case 4: return div255(static_cast<uint32_t>((s + d) * 255 - s * d));
    case 5:
        return std::max(d + static_cast<int32_t>(div255(static_cast<uint32_t>(s * (255 - da)))),
                        s + static_cast<int32_t>(div255(static_cast<uint32_t>(d * (255 - sa)))));
    case 6:
        return std::min(d + static_cast<int32_t>(div255(static_cast<uint32_t>(s * (255 - da)))),
                        s + static_cast<int32_t>(div255(static_cast<uint32_t>(d * (255 - sa)))));
    // Cross-multiplying by the alphas puts both colours on one scale before they are compared. For
    // opaque pixels this is the absolute difference: s = 200, d = 50 gives 150.
    case 7: return div255(static_cast<uint32_t>((s + d) * 255 - 2 * std::min(sa * d, da * s)));
    case 8: return static_cast<uint32_t>(std::min(255, s + d));
    case 9: return static_cast<uint32_t>(std::max(0, d - s));
    // Reads only the source's alpha, not its colour; at sa = 255 the result is 255 - d.
    case 10: return div255(static_cast<uint32_t>((sa + d) * 255 - 2 * sa * d));
    case 13:
    case 14: {
        // The two modes share their formulas and differ only in whose colour is tested against
        // half its alpha: the destination's for 13, the source's for 14. Mode 14 with opaque s =
        // 200, d = 100 takes the upper branch and gives 300 - 112 = 188; s = 64 takes the lower
        // and gives 50.
        bool upper = mode == 13 ? (da >> 1) < d : (sa >> 1) < s;
        if (upper) return static_cast<uint32_t>(clampChannel(s + d - roundShift(da * (sa - s) + d * (2 * s - sa))));
        return div255(static_cast<uint32_t>(std::max(0, d * (255 - sa) + s * (2 * d - da + 255))));
    }
    default: return static_cast<uint32_t>(d);
    }
}

inline void blendOne(const WideColor& s, WideColor& d, int mode) {
    int32_t sa = s.alpha, da = d.alpha;
    switch (mode) {
    // The source is only a mask here: its alpha scales all four destination channels, so zero
    // alpha clears the pixel. Mode 12 scales by the complement, so there full alpha clears it.
    case 11:
        d.blue = static_cast<uint16_t>(div255(static_cast<uint32_t>(sa * d.blue)));
        d.green = static_cast<uint16_t>(div255(static_cast<uint32_t>(sa * d.green)));
        d.red = static_cast<uint16_t>(div255(static_cast<uint32_t>(sa * d.red)));
        d.alpha = static_cast<uint16_t>(div255(static_cast<uint32_t>(sa * da)));
        return;
    case 12: {
        uint32_t k = static_cast<uint32_t>(255 - sa);
        d.blue = static_cast<uint16_t>(div255(k * d.blue));
        d.green = static_cast<uint16_t>(div255(k * d.green));
        d.red = static_cast<uint16_t>(div255(k * d.red));
        d.alpha = static_cast<uint16_t>(div255(k * static_cast<uint32_t>(da)));
        return;
    }
    default: break;
    }
    // Keep every channel inside 0..255 so that later compositing stays in range.
    d.blue = static_cast<uint16_t>(std::min<uint32_t>(255, channel(mode, s.blue, sa, d.blue, da)));
    d.green = static_cast<uint16_t>(std::min<uint32_t>(255, channel(mode, s.green, sa, d.green, da)));
    d.red = static_cast<uint16_t>(std::min<uint32_t>(255, channel(mode, s.red, sa, d.red, da)));
    // Add and subtract sum the alphas and saturate, so 128 and 128 give 255 where the other modes
    // give 191.
    if (mode == 8 || mode == 9)
        d.alpha = static_cast<uint16_t>(std::min(255, sa + da));
    else
        d.alpha = static_cast<uint16_t>(std::min<uint32_t>(255, separableAlpha(static_cast<uint32_t>(sa),
                                                                              static_cast<uint32_t>(da))));
}

// Takes in zero, negative and unknown numbers too, so these draw as source over.
inline bool isOverMode(int mode) { return mode <= 2 || mode > 15; }

} // namespace

void compositeSpanOver(const WideColor* source, WideColor* dest, int32_t count) {
    for (int32_t i = 0; i < count; ++i) overPixel(source[i], dest[i]);
}

void blendSolidOver(const WideColor& colour, WideColor* dest, int32_t count) {
    for (int32_t i = 0; i < count; ++i) overPixel(colour, dest[i]);
}

void blendSpan(const WideColor* source, WideColor* dest, int32_t count, int mode, bool constantSource,
               RBlendShader* shader) {
    if (mode == 15 && shader) {
        shader->run(source, dest, count, constantSource);
        return;
    }
    // Mode 15 gets here only without a shader.
    if (isOverMode(mode) || mode == 15) {
        if (constantSource)
            blendSolidOver(source[0], dest, count);
        else
            compositeSpanOver(source, dest, count);
        return;
    }
    // With constantSource only source[0] is read, so the source may be a single pixel.
    for (int32_t i = 0; i < count; ++i) blendOne(constantSource ? source[0] : source[i], dest[i], mode);
}

void blendPixel(const WideColor& source, WideColor& dest, int mode, RBlendShader* shader) {
    if (mode == 15) {
        if (shader)
            shader->run(&source, &dest, 1, true);
        else
            dest = WideColor{255, 255, 0, 0};
        return;
    }
    if (isOverMode(mode))
        overPixel(source, dest);
    else
        blendOne(source, dest, mode);
}

void unpackPixels32(WideColor* dest, const uint32_t* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t w = source[i];
        dest[i] = WideColor{static_cast<uint16_t>(w & 255), static_cast<uint16_t>((w >> 8) & 255),
                            static_cast<uint16_t>((w >> 16) & 255), static_cast<uint16_t>(w >> 24)};
    }
}

// Keeps the low 8 bits of each channel, so 256 would pack as 0; channels must already be within
// 0..255.
void packPixels32(uint32_t* dest, const WideColor* source, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const WideColor& c = source[i];
        dest[i] = uint32_t(c.blue & 255) | uint32_t(c.green & 255) << 8 | uint32_t(c.red & 255) << 16 |
                  uint32_t(c.alpha & 255) << 24;
    }
}

} // namespace coreplayer
