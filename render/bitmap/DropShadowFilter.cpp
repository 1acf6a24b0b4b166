/*
 * Renders one shadow-family effect from a source surface into a destination and tells how far that
 * effect spreads. apply checks the surfaces, copies a source that is also the destination, turns
 * the two rectangles into a clipped pair of equal size and hands them to render. render builds the
 * alpha mask, blurs it, then works row by row, sampling, colouring and combining. offset feeds
 * both growBounds and render, so the space reserved and the pixels sampled follow the same
 * displacement. The gradient kinds look colours up in a ramp, which has to be rebuilt after the
 * stops change and before rendering.
 */
#include "render/bitmap/DropShadowFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "render/bitmap/BlurFilter.h"
#include "render/raster/ColorTransform.h"
#include "render/raster/GradientFill.h"

namespace coreplayer {

namespace {

// An offset beyond this many pixels cannot land inside any buffer (no
// bitmap side reaches 2^27); bounding it keeps the offset, and the
// rectangles moved by it, within int32.
constexpr double kMaxOffset = double(1 << 28);

// Grown rectangles are held within this range, so a width, or a rectangle
// moved by a bounded offset or a script coordinate, stays within int32.
constexpr int64_t kReachLimit = (int64_t(1) << 30) - 1;

inline int32_t heldReach(int64_t v) { return static_cast<int32_t>(std::clamp(v, -kReachLimit, kReachLimit)); }

// Lays c over d. The factor 256 - alpha makes an opaque c leave nothing of d (255 * 1 >> 8 is 0)
// and a clear c leave d whole. Each sum is held at 255 so that no carry spills into the next
// channel.
inline uint32_t overPremultiplied(uint32_t c, uint32_t d)
{
    uint32_t k = 256 - (c >> 24);
    uint32_t out = 0;
    for (int sh = 0; sh < 32; sh += 8) {
        uint32_t v = ((c >> sh) & 0xff) + ((((d >> sh) & 0xff) * k) >> 8);
        out |= (v > 255 ? 255 : v) << sh;
    }
    return out;
}

inline uint32_t premultiplied(uint32_t straight) { return premultiplyARGB(straight | 0xff000000u, straight >> 24); }

} // namespace

// Adding a quarter turn makes u the distance times cos(angle) and v minus the distance times
// sin(angle), so positive angles turn downwards. The default 4 pixels at 45 degrees give 2.83 each
// way: 724 / 256, biased to 66260, so dx is 2 and fx is 212.
DropShadowFilter::Offset DropShadowFilter::offset(const FilterScale& scale) const
{
    double d = std::isnan(distance) ? 0.0 : distance;
    double a = std::isnan(angle) ? 0.0 : angle;
    double theta = a + 1.57079632;
    double u = d * std::sin(theta) * scale.x, v = d * std::cos(theta) * scale.y;
    // An infinite distance or angle arrives here as infinity or NaN and counts as no offset on
    // that axis; clamping alone would let a NaN through.
    if (!std::isfinite(u))
        u = 0.0;
    if (!std::isfinite(v))
        v = 0.0;
    u = std::clamp(u, -kMaxOffset, kMaxOffset);
    v = std::clamp(v, -kMaxOffset, kMaxOffset);
    double phi = std::atan2(u, v), r = std::sqrt(u * u + v * v);
    // 1/256 pixel, biased by 256 pixels; floored division keeps offsets of
    // more than 256 pixels to the left or up correct.
    int64_t x256 = std::llrint(r * std::sin(phi) * 256.0 + 65536.0);
    int64_t y256 = std::llrint(65536.0 - r * std::cos(phi) * 256.0);
    Offset o;
    // Half a pixel to the left is 65536 - 128 = 65408, whose whole part is 255: dx becomes -1 and
    // fx 128. The fraction thus stays in 0 to 255 whatever the sign.
    o.dx = static_cast<int32_t>((x256 >> 8) - 256);
    o.dy = static_cast<int32_t>((y256 >> 8) - 256);
    o.fx = static_cast<int32_t>(x256 & 255);
    o.fy = static_cast<int32_t>(y256 & 255);
    return o;
}

SRECT DropShadowFilter::growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor,
                                   const FilterScale& scale) const
{
    if (SRECT::isEmpty(in))
        return in;
    Offset o = offset(scale);
    float m = passMultiplier(filterQuality(quality));
    double bx = scaledBlurSize(blurX, scale.x), by = scaledBlurSize(blurY, scale.y);
    // Sizes below 1 count as 1, the same floor render applies to its padding, so the reach here
    // and the mask there are worked out alike.
    int32_t rx = static_cast<int32_t>(std::lrint((std::max(bx, 1.0) * m + 1.0) * 0.5));
    int32_t ry = static_cast<int32_t>(std::lrint((std::max(by, 1.0) * m + 1.0) * 0.5));
    // 64-bit sums: a far offset times the factor passes int32.
    const int64_t fdx = int64_t(factor) * o.dx, fdy = int64_t(factor) * o.dy;
    const int64_t frx = int64_t(factor) * rx, fry = int64_t(factor) * ry;
    int64_t xmin = in.xmin, xmax = in.xmax, ymin = in.ymin, ymax = in.ymax;
    // A bevel samples on both sides of the pixel, so it grows evenly by blur reach plus offset,
    // whatever the offset's sign.
    if (bevel) {
        const int64_t gx = frx + std::abs(fdx), gy = fry + std::abs(fdy);
        xmin -= gx;
        xmax += gx;
        ymin -= gy;
        ymax += gy;
    } else {
        // An edge moves only when the shifted blur passes it, so the result still holds the input.
        // With dx 2 and rx 3, xmin moves by -1 and xmax by 5; with dx 10, xmin stays and xmax
        // moves by 13.
        if (fdx - frx < 0)
            xmin += fdx - frx;
        if (fdx + frx > 0)
            xmax += fdx + frx;
        if (fdy - fry < 0)
            ymin += fdy - fry;
        if (fdy + fry > 0)
            ymax += fdy + fry;
    }
    SRECT out{heldReach(xmin), heldReach(xmax), heldReach(ymin), heldReach(ymax)};
    // An inner effect shows nowhere but on the source itself, so its growth is cut back to the
    // source bounds.
    if (inner)
        rectIntersect(out, out, sourceBounds);
    return out;
}

bool DropShadowFilter::equals(const BitmapFilter& other) const
{
    // The kinds must match before the cast, since other may be a filter of an unrelated class.
    if (other.kind() != kind())
        return false;
    const auto& o = static_cast<const DropShadowFilter&>(other);
    return color == o.color && shadowColor == o.shadowColor && blurX == o.blurX && blurY == o.blurY &&
           quality == o.quality && strength == o.strength && angle == o.angle && distance == o.distance &&
           inner == o.inner && knockout == o.knockout && compositeSource == o.compositeSource && bevel == o.bevel &&
           onTop == o.onTop;
}

bool GradientFilter::equals(const BitmapFilter& other) const
{
    // The base comparison also compares kinds, which makes the cast below valid. The ramp is not
    // compared because it follows from the stops.
    if (!DropShadowFilter::equals(other))
        return false;
    const auto& o = static_cast<const GradientFilter&>(other);
    if (gradient.stopCount != o.gradient.stopCount)
        return false;
    for (int i = 0; i < gradient.stopCount; ++i)
        if (gradient.stopColours[i] != o.gradient.stopColours[i] || gradient.stopRatios[i] != o.gradient.stopRatios[i])
            return false;
    return true;
}

void GradientFilter::rebuildRamp()
{
    // The stop arrays hold kMaxStops entries, so a larger count would read past them.
    if (gradient.stopCount > GradientRecord::kMaxStops)
        gradient.stopCount = GradientRecord::kMaxStops;
    // Without stops the ramp is fully transparent, and the effect adds no colour.
    if (gradient.stopCount == 0) {
        std::fill(std::begin(ramp), std::end(ramp), 0u);
        return;
    }
    buildGradientRamp(gradient, ramp, 0);
}

bool DropShadowFilter::apply(const FilterSurface& srcIn, const SRECT& srcRect, const FilterSurface& dst,
                             const SRECT& dstRect, const SRECT& sourceBounds, const FilterScale& scale,
                             const FilterEnv& env)
{
    // False means the effect could not be made; empty or fully clipped rectangles further down
    // return true, as there is nothing to draw.
    if (!srcIn.addressable() || !dst.addressable() || dst.format != FilterSurface::kFormatPremultiplied)
        return false;
    if (SRECT::isEmpty(srcRect) || SRECT::isEmpty(dstRect))
        return true;
    // The source is read after the destination is written: a source that
    // is the destination is copied first.
    FilterBuffer copy;
    FilterSurface src = srcIn;
    if (srcIn.sameAs(dst)) {
        if (!copy.make(srcIn.width, srcIn.height, srcIn.format))
            return false;
        copyPixels(srcIn, srcIn.bounds(), copy.surface, 0, 0);
        src = copy.surface;
    }
    int32_t shiftX = 0, shiftY = 0;
    if (!inner) {
        // An outer effect may begin left of or above its source. A probe rectangle at the origin
        // measures by how much: with dx 2 and rx 3 its xmin is -1, so shiftX is 1. The shift is
        // never negative, as growth never moves xmin or ymin inwards.
        SRECT probe = growBounds(SRECT{0, 100, 0, 100}, SRECT{0, 100, 0, 100}, 1, scale);
        shiftX = -probe.xmin;
        shiftY = -probe.ymin;
    }
    SRECT g = growBounds(sourceBounds, srcRect, 1, scale);
    if (SRECT::isEmpty(g))
        return true;
    // The source cells start at the grown corner but take the destination's size, so the two
    // rectangles match pixel for pixel without scaling.
    SRECT s{g.xmin, g.xmin + rectWidth(dstRect), g.ymin, g.ymin + rectHeight(dstRect)};
    SRECT d = rectOffset(dstRect, shiftX, shiftY), dc;
    rectIntersect(dc, d, dst.bounds());
    if (!rectHasArea(dc))
        return true;
    // Each edge moves by what clipping took from the destination's edge. If d starts at -3 and is
    // cut to 0, sc starts 3 cells further right, and the pairing of pixels holds.
    SRECT sc{s.xmin + (dc.xmin - d.xmin), s.xmax + (dc.xmax - d.xmax), s.ymin + (dc.ymin - d.ymin),
             s.ymax + (dc.ymax - d.ymax)};
    // render uses just the top-left corner of aux, so the two choices differ only when clipping
    // cut the left or top edge. Up to version 9 the pixel's own source position is then counted
    // from the unclipped corner.
    SRECT aux = env.swfVersion > 9 ? sc : s;
    return render(src, sc, dst, dc, aux, sourceBounds, scale, env);
}

// Needs sr and dr of equal size, dr inside dst, and a src that is not dst: dst is written while
// src is still being read. False when the mask is too large or a buffer cannot be had.
bool DropShadowFilter::render(const FilterSurface& src, const SRECT& sr, const FilterSurface& dst, const SRECT& dr,
                              const SRECT& ar, const SRECT& sourceBounds, const FilterScale& scale,
                              const FilterEnv& env) const
{
    const bool ramp = isRampKind();
    const bool gradientKind = kind() == kGradientGlow || kind() == kGradientBevel;
    const Offset o = offset(scale);
    const int32_t passes = filterQuality(quality);
    // The cap of 65280 is 255.0 in 8.8 form; times a sample of 255 it stays well within int32.
    const int32_t str = std::clamp(strength, 0, 65280);
    const double bx = scaledBlurSize(blurX, scale.x), by = scaledBlurSize(blurY, scale.y);
    const int32_t w = rectWidth(dr), h = rectHeight(dr);

    // Mask rectangle: the source cells the destination samples.
    SRECT m = bevel ? SRECT{sr.xmin - std::abs(o.dx), sr.xmax + std::abs(o.dx), sr.ymin - std::abs(o.dy),
                            sr.ymax + std::abs(o.dy)}
                    : rectOffset(sr, -o.dx, -o.dy);
    // These modes combine the effect with the source already lying in the destination, so the copy
    // has to come before the pixel loop.
    if ((inner || onTop) && !knockout && compositeSource)
        copyPixels(src, sr, dst, dr.xmin, dr.ymin);

    const uint32_t hi = premultiplied(color), lo = premultiplied(shadowColor);
    const float mult = passMultiplier(passes);
    // The padding gives the blur room to spread beyond the sampled cells; the extra cell serves
    // the interpolation, which also reads a neighbour.
    int64_t padX = std::max<long>(0, std::lrint((std::max(bx, 1.0) * mult + 1.0) * 0.5)) + 1;
    int64_t padY = std::max<long>(0, std::lrint((std::max(by, 1.0) * mult + 1.0) * 0.5)) + 1;
    int64_t maskW = (static_cast<int64_t>(m.xmax) + 1 - m.xmin) + 2 * padX;
    int64_t maskH = (static_cast<int64_t>(m.ymax) + 1 - m.ymin) + 2 * padY;
    // Raises the mask's half height to about the vertical blur size: at height 60 and by 50.4,
    // extra is 20 and the height becomes 100. padY grows along with it because it places the
    // picture inside the mask.
    if ((maskH >> 1) < by) {
        int64_t extra = std::lrint(by - static_cast<double>(maskH >> 1));
        padY += extra;
        maskH += 2 * extra;
    }
    // The size is checked while still 64-bit; the narrowing below relies on it.
    if (!filterSizeAllowed(maskW, maskH))
        return false;
    const int32_t mw = static_cast<int32_t>(maskW), mh = static_cast<int32_t>(maskH);
    const int32_t px = static_cast<int32_t>(padX), py = static_cast<int32_t>(padY);
    // Inner shadow and glow fall where the source is absent, so their mask holds 255 - alpha, and
    // cells outside the source start at 255. The ramp kinds keep plain alpha.
    const bool invert = inner && !ramp;
    const size_t maskBytes = static_cast<size_t>(mw) * mh;
    std::vector<uint32_t> maskWords = takeScratchWords((maskBytes + 3) / 4, false);
    if (maskWords.empty())
        return false;
    uint8_t* const mask = reinterpret_cast<uint8_t*>(maskWords.data());
    std::fill(mask, mask + maskBytes, invert ? 255 : 0);
    // The mask's cell (0, 0) is the source pixel (m.xmin - padX - 1, ...).
    const int32_t mx0 = m.xmin - px - 1, my0 = m.ymin - py - 1;
    // Clipping to both the source bounds and the surface keeps the reads inside src; the remaining
    // cells keep their fill value.
    SRECT window{mx0, mx0 + mw, my0, my0 + mh}, in;
    rectIntersect(in, window, sourceBounds);
    rectIntersect(in, in, src.bounds());
    if (rectHasArea(in)) {
        for (int32_t y = in.ymin; y < in.ymax; ++y) {
            const uint32_t* p = src.row(y);
            uint8_t* q = &mask[static_cast<size_t>(y - my0) * mw];
            for (int32_t x = in.xmin; x < in.xmax; ++x) {
                // A source in another format has no alpha to use and counts as opaque.
                uint8_t a = src.format == FilterSurface::kFormatPremultiplied ? static_cast<uint8_t>(p[x] >> 24) : 255;
                q[x - mx0] = invert ? static_cast<uint8_t>(255 - a) : a;
            }
        }
    }
    if (bx > 1.00001 || by > 1.00001) {
        std::vector<uint32_t> tmpWords = takeScratchWords((maskBytes + 3) / 4, false);
        if (tmpWords.empty()) {
            giveScratchWords(std::move(maskWords));
            return false;
        }
        uint8_t* tmp = reinterpret_cast<uint8_t*>(tmpWords.data());
        // Each call writes its lines transposed, so the second one also restores the row order.
        // Both must run even if only one axis has a size above 1.
        blurPassAlpha(mask, mw, tmp, mh, mw, mh, passes, std::max(bx, 1.0), env);
        blurPassAlpha(tmp, mh, mask, mw, mh, mw, passes, std::max(by, 1.0), env);
        giveScratchWords(std::move(tmpWords));
    }

    const uint32_t fx = static_cast<uint32_t>(o.fx), fy = static_cast<uint32_t>(o.fy);
    const uint32_t w11 = ((256 - fy) * (256 - fx)) >> 8, w01 = ((256 - fy) * fx) >> 8, w10 = (fy * (256 - fx)) >> 8;
    // The last weight takes what rounding dropped, so the four add up to exactly 256. For fx = fy
    // = 212 they are 7, 36, 36 and 177, and a flat area of 255 stays 255.
    const uint32_t w00 = 256 - w11 - w01 - w10;
    auto cell = [&](int32_t cx, int32_t cy) { return mask + static_cast<size_t>(cy) * mw + cx; };
    // Sample toward the upper left (the shadow's own direction).
    auto sampleBack = [&](int32_t cx, int32_t cy) -> int32_t {
        const uint8_t* a = cell(cx, cy);
        const uint8_t* b = a + mw;
        if (a[0] == a[1] && a[0] == b[0] && a[0] == b[1])
            return a[0];
        return static_cast<int32_t>((a[0] * w00 + a[1] * w10 + b[0] * w01 + b[1] * w11) >> 8);
    };
    // The mirrored sample, toward the lower right.
    auto sampleAhead = [&](int32_t cx, int32_t cy) -> int32_t {
        const uint8_t* a = cell(cx, cy);
        const uint8_t* b = a + mw;
        if (a[0] == a[1] && a[0] == b[0] && a[0] == b[1])
            return a[0];
        return static_cast<int32_t>((a[0] * w11 + a[1] * w01 + b[0] * w10 + b[1] * w00) >> 8);
    };
    // Both samplers read the right and lower neighbours too, so the last column and row cannot be
    // a starting cell.
    auto inMask = [&](int32_t cx, int32_t cy) { return cx >= 0 && cy >= 0 && cx + 1 < mw && cy + 1 < mh; };
    const int32_t bw = rectWidth(sourceBounds), bh = rectHeight(sourceBounds);
    const bool srcPremul = src.format == FilterSurface::kFormatPremultiplied;

    // Each row writes only its own destination row and just reads the mask, so bands can be worked
    // on independently.
    auto rows = [&](int32_t j0, int32_t j1) {
        for (int32_t j = j0; j < j1; ++j) {
            uint32_t* out = dst.row(dr.ymin + j) + dr.xmin;
            const int32_t ay = ar.ymin + j;
            if (inner && (ay < 0 || ay >= src.height)) {
                std::fill(out, out + w, 0u);
                continue;
            }
            // Samples lie within -255 to 255, so this start value forces the first pixel to
            // compute its colour. Later runs of equal samples reuse c.
            int32_t lastV = 0x7fffffff;
            uint32_t c = 0;
            for (int32_t i = 0; i < w; ++i) {
                int32_t v;
                if (!bevel) {
                    // i stays below w and the mask is w + 1 + 2 * px wide, so this sample and its
                    // neighbours need no bounds test.
                    v = sampleBack(px + i, py + j);
                } else {
                    // m.xmin = sr.xmin - |dx|: the cells of the source position
                    // minus and plus the offset.
                    int32_t bxc = i - o.dx + std::abs(o.dx) + px, byc = j - o.dy + std::abs(o.dy) + py;
                    // One cell further than the back sample, because sampleAhead has its main
                    // pixel at the first cell and sampleBack at the last.
                    int32_t axc = i + o.dx + std::abs(o.dx) + px + 1, ayc = j + o.dy + std::abs(o.dy) + py + 1;
                    int32_t ahead = inMask(axc, ayc) ? sampleAhead(axc, ayc) : 0;
                    int32_t back = inMask(bxc, byc) ? sampleBack(bxc, byc) : 0;
                    v = ahead - back;
                }
                if (v != lastV) {
                    lastV = v;
                    if (gradientKind) {
                        // A bevel's signed difference is moved to the ramp's range: at strength
                        // 256, -255 gives 0, no difference gives 128 and 255 gives 255. Higher
                        // strengths overshoot, and the clamp keeps the index inside the ramp.
                        int32_t k = (str * v) >> 8;
                        if (bevel)
                            k = (k + 256) / 2;
                        c = rampColour(std::clamp(k, 0, 255));
                    } else {
                        // The sign selects the colour and the size sets its alpha. At strength 512
                        // a sample of 128 gives 256, capped to 255.
                        int32_t a = std::min((str * std::abs(v)) >> 8, 255);
                        c = premultiplyARGB(v < 0 ? lo : hi, static_cast<uint32_t>(a));
                    }
                }
                const int32_t ax = ar.xmin + i;
                // The pixel's own source position may lie outside the surface, where it counts as
                // transparent.
                const bool inSource = ax >= 0 && ay >= 0 && ax < src.width && ay < src.height;
                const uint32_t sp = inSource ? src.at(ax, ay) : 0u;
                const uint32_t sa = inSource ? (srcPremul ? sp >> 24 : 255u) : 0u;
                if (!inner && !knockout) {
                    if (ramp && onTop && ax >= 0 && ay >= 0 && ax < bw && ay < bh)
                        out[i] = overPremultiplied(c, out[i]);
                    else
                        out[i] = c;
                } else if (!inner) {
                    if (ramp && onTop)
                        out[i] = c;
                    else if (ax >= 0 && ay >= 0 && ax < bw && ay < bh)
                        out[i] = premultiplyARGB(c, 255 - sa);
                    else
                        out[i] = c;
                } else if (ax < 0 || ax >= src.width) {
                    out[i] = 0;
                } else if (compositeSource && !knockout) {
                    // The effect recolours the source but keeps its alpha. A translucent pixel is
                    // taken back to straight colour, blended as if opaque, then scaled by its old
                    // alpha again.
                    uint32_t d0 = out[i], a0 = d0 >> 24;
                    if (a0 == 255) {
                        out[i] = overPremultiplied(c, d0);
                    } else {
                        uint32_t u = unpremultiplyARGB(d0) | 0xff000000u;
                        out[i] = premultiplyARGB(overPremultiplied(c, u), a0);
                    }
                } else {
                    // With the object knocked out or hidden, only the effect remains, cut to the
                    // source's shape.
                    out[i] = premultiplyARGB(c, sa);
                }
            }
        }
    };
    runFilterBands(env, h, static_cast<int64_t>(w) * h, kBandThreshold, rows);

    giveScratchWords(std::move(maskWords));
    // For a plain outer effect the loop wrote the effect alone; the source goes over it last.
    if (!knockout && !inner && !onTop && compositeSource)
        blendPixels(src, sr, dst, dr.xmin, dr.ymin);
    return true;
}

} // namespace coreplayer
