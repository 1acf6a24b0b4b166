/*
 * Computes three bitmap effects: a 4 x 5 colour matrix, a weighted sum over neighbouring pixels,
 * and a shift of pixels steered by a second bitmap. Each apply clips its rectangles, then gives
 * the rows to runFilterBands, whose lambda writes only the destination rows of its band. It
 * returns false when a surface is unusable or a buffer cannot be made, and true when clipping
 * leaves nothing to draw. The two effects that read other pixels than the one they write go
 * through separateSource first. growBounds tells how far an effect spreads beyond a rectangle.
 */
#include "render/bitmap/PixelFilters.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "render/raster/ColorTransform.h"

namespace coreplayer {

namespace {

inline uint32_t clampByte(long v) { return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The source rectangle S moved edge for edge as D was clipped to DC.
SRECT clipLike(const SRECT& s, const SRECT& d, const SRECT& dc)
{
    // With D from 0 to 100 clipped to 10 to 90, an S from 5 to 105 becomes 15 to 95: each edge
    // moves by its own difference, so source and destination pixels still pair up.
    return SRECT{s.xmin + (dc.xmin - d.xmin), s.xmax + (dc.xmax - d.xmax), s.ymin + (dc.ymin - d.ymin),
                 s.ymax + (dc.ymax - d.ymax)};
}

// A copy of src when it is the destination, so the source stays unchanged
// while the destination is written.
bool separateSource(const FilterSurface& src, const FilterSurface& dst, FilterBuffer& copy, FilterSurface& out)
{
    out = src;
    if (!src.sameAs(dst))
        return true;
    // The caller owns copy and must keep it as long as it reads through out.
    if (!copy.make(src.width, src.height, src.format))
        return false;
    copyPixels(src, src.bounds(), copy.surface, 0, 0);
    out = copy.surface;
    return true;
}

} // namespace

// ---- Colour matrix ----------------------------------------------------------

static const float kIdentity[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

// A new filter has the identity matrix: rows give red, green, blue and alpha, columns weigh the
// same four channels, and the fifth column is an offset.
ColorMatrixFilter::ColorMatrixFilter() { std::memcpy(matrix, kIdentity, sizeof matrix); }

// Chooses how mapPixel works: alpha scaling alone, 32-bit fixed point, or floating point when both
// flags stay false. It has to run again after the matrix changes, since mapPixel reads the flags
// and the fixed table, which are derived here.
void ColorMatrixFilter::prepare()
{
    useFixed = false;
    alphaOnly = false;
    bool identityButAlpha = true;
    for (int i = 0; i < 20; ++i)
        if (i != 18 && matrix[i] != kIdentity[i])
            identityButAlpha = false;
    // Entry 18 is the weight of alpha in the alpha row. Above 1 the plain scaling could carry out
    // of a byte, so such a matrix goes on to the general paths.
    if (identityButAlpha && matrix[18] >= 0.0f && matrix[18] <= 1.0f) {
        alphaOnly = true;
        return;
    }
    for (int r = 0; r < 4; ++r) {
        float pos = 0.0f, neg = 0.0f;
        for (int c = 0; c < 4; ++c) {
            // Weights carry 11 fractional bits, so 1.0 is 2048. Positive and negative weights are
            // summed apart, as either side alone gives the extreme of a row.
            float v = matrix[5 * r + c] * 2048.0f;
            if (v > 0)
                pos += v;
            else
                neg += v;
        }
        // The limit keeps mapPixel's sums inside 32 bits. An offset counts 2048 per unit there,
        // which is at most 512 times the o * 4 tested here, and a channel is at most 255, so a row
        // stays near 512 * 32000 = 16384000.
        float o = matrix[5 * r + 4];
        // NaN weights fail both tests and must not take the fixed path.
        if (!(pos + (o > 0 ? o * 4 : 0.0f) <= 32000.0f) || !(neg + (o < 0 ? o * 4 : 0.0f) >= -32000.0f))
            return;
    }
    for (int i = 0; i < 20; ++i)
        fixed[i] = static_cast<int32_t>(std::rint(matrix[i] * 2048.0f));
    useFixed = true;
}

bool ColorMatrixFilter::equals(const BitmapFilter& other) const
{
    // The kind must match before the cast below. Written as a negated ==, the comparison makes a
    // matrix that holds a NaN unequal even to itself.
    if (other.kind() != kind())
        return false;
    const auto& o = static_cast<const ColorMatrixFilter&>(other);
    for (int i = 0; i < 20; ++i)
        if (!(matrix[i] == o.matrix[i]))
            return false;
    return true;
}

// Maps one pixel by the path prepare chose. Except for alpha scaling into a premultiplied
// destination, the matrix sees unmultiplied colours, and alpha goes back into the result only when
// the destination is premultiplied.
uint32_t ColorMatrixFilter::mapPixel(uint32_t p, bool srcPremultiplied, bool dstPremultiplied) const
{
    if (alphaOnly) {
        // An opaque destination keeps no alpha: the pixel's colour, opaque
        // (what the other paths give it for such a matrix), not its bytes
        // scaled, which would darken it.
        if (!dstPremultiplied)
            return (srcPremultiplied ? unpremultiplyARGB(p) : p) | 0xff000000u;
        // A premultiplied pixel fades by scaling all four bytes alike. Weight 1.0 gives k = 256
        // and leaves each byte as it was; 0.5 gives 128 and turns 255 into 127.
        uint32_t k = static_cast<uint32_t>(matrix[18] * 256.0f);
        uint32_t out = 0;
        for (int sh = 0; sh < 32; sh += 8)
            out |= ((((p >> sh) & 0xff) * k) >> 8) << sh;
        return out;
    }
    uint32_t q = srcPremultiplied ? unpremultiplyARGB(p) : p;
    // The order is red, green, blue, alpha, that of the matrix columns.
    int32_t ch[4] = {static_cast<int32_t>((q >> 16) & 0xff), static_cast<int32_t>((q >> 8) & 0xff),
                     static_cast<int32_t>(q & 0xff), static_cast<int32_t>(q >> 24)};
    uint32_t rgb[3], alpha;
    if (useFixed) {
        int32_t res[4];
        for (int r = 0; r < 4; ++r) {
            const int32_t* f = fixed + 5 * r;
            res[r] = ch[0] * f[0] + ch[1] * f[1] + ch[2] * f[2] + ch[3] * f[3] + f[4];
        }
        // Dropping 11 bits truncates: 255 at weight 0.5 is 255 * 1024 = 261120, which gives 127.
        // 0x7ffff is 256 * 2048 - 1, the last sum that still shifts to 255.
        for (int r = 0; r < 3; ++r)
            rgb[r] = res[r] < 0 ? 0 : (res[r] > 0x7ffff ? 255 : static_cast<uint32_t>(res[r]) >> 11);
        // 522239 is 255 * 2048 - 1, the last sum that gives 254; anything above it is full alpha.
        alpha = res[3] < 0 ? 0 : (res[3] <= 522239 ? static_cast<uint32_t>(res[3]) >> 11 : 255);
    } else {
        long res[4];
        for (int r = 0; r < 4; ++r) {
            const float* m = matrix + 5 * r;
            double v = ch[0] * static_cast<double>(m[0]) + ch[1] * static_cast<double>(m[1]) +
                       ch[2] * static_cast<double>(m[2]) + ch[3] * static_cast<double>(m[3]) + m[4];
            // A NaN or huge sum is taken as below range or above it.
            res[r] = std::isnan(v) ? 0 : (v > 1e6 ? 1000000 : (v < -1e6 ? -1000000 : std::lrint(v)));
        }
        for (int r = 0; r < 3; ++r)
            rgb[r] = clampByte(res[r]);
        alpha = clampByte(res[3]);
    }
    uint32_t out = 0xff000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
    // For an opaque destination the computed alpha is dropped and the pixel stays at 255.
    if (dstPremultiplied && alpha < 255)
        out = premultiplyARGB(out, alpha);
    return out;
}

// The size comes from srcRect; dstRect gives only the corner to write at, and an empty one means
// there is nothing to do.
bool ColorMatrixFilter::apply(const FilterSurface& src, const SRECT& srcRect, const FilterSurface& dst,
                              const SRECT& dstRect, const SRECT&, const FilterScale&, const FilterEnv& env)
{
    if (!src.addressable() || !dst.addressable() || !src.is32Bit() || !dst.is32Bit())
        return false;
    SRECT sr = srcRect;
    int32_t dx = dstRect.xmin, dy = dstRect.ymin;
    // clipCopyRects adjusts sr, dx and dy together, so the loops below need no bounds checks.
    if (SRECT::isEmpty(dstRect) || !clipCopyRects(src, sr, dst, dx, dy))
        return true;
    const bool sp = src.format == FilterSurface::kFormatPremultiplied;
    const bool dp = dst.format == FilterSurface::kFormatPremultiplied;
    // The result for a transparent black pixel, worked out once: all four channels are 0, so the
    // weights drop out and only the offsets in entries 4, 9, 14 and 19 remain.
    uint32_t t = 0xff000000u | clampByte(std::lrint(matrix[4])) << 16 | clampByte(std::lrint(matrix[9])) << 8 |
                 clampByte(std::lrint(matrix[14]));
    if (dp)
        t = premultiplyARGB(t, clampByte(std::lrint(matrix[19])));
    const int32_t w = sr.xmax - sr.xmin, h = sr.ymax - sr.ymin;
    // Row for row, in place or not: each pixel is read before it is written.
    runFilterBands(env, h, static_cast<int64_t>(w) * h, kBandThreshold, [&](int32_t j0, int32_t j1) {
        for (int32_t j = j0; j < j1; ++j) {
            const uint32_t* s = src.row(sr.ymin + j) + sr.xmin;
            uint32_t* d = dst.row(dy + j) + dx;
            for (int32_t i = 0; i < w; ++i) {
                uint32_t p = s[i];
                d[i] = (!alphaOnly && p == 0) ? t : mapPixel(p, sp, dp);
            }
        }
    });
    return true;
}

// ---- Convolution --------------------------------------------------------------

void ConvolutionFilter::setMatrixSize(int32_t x, int32_t y)
{
    // Negative sizes count as 0, which apply treats as a matrix without weights.
    matrixX = std::max(0, x);
    matrixY = std::max(0, y);
    size_t want = static_cast<size_t>(matrixX) * static_cast<size_t>(matrixY);
    // Storage grows but never shrinks. Old weights keep their flat positions and are not laid out
    // anew: going from 3 x 3 to 5 x 5, the old nine fill the first row and four cells of the
    // second.
    if (want > matrix.size())
        matrix.resize(want, 0.0f);
}

SRECT ConvolutionFilter::growBounds(const SRECT&, const SRECT& in, int32_t factor, const FilterScale&) const
{
    if (SRECT::isEmpty(in))
        return in;
    // Half the matrix, rounded down, is added on each side: a width of 3 spreads by 1, a width of
    // 4 or 5 by 2.
    int32_t gx = factor * (matrixX >> 1), gy = factor * (matrixY >> 1);
    return SRECT{in.xmin - gx, in.xmax + gx, in.ymin - gy, in.ymax + gy};
}

bool ConvolutionFilter::equals(const BitmapFilter& other) const
{
    if (other.kind() != kind())
        return false;
    const auto& o = static_cast<const ConvolutionFilter&>(other);
    return matrixX == o.matrixX && matrixY == o.matrixY && matrix == o.matrix && divisor == o.divisor &&
           bias == o.bias && preserveAlpha == o.preserveAlpha && clamp == o.clamp && color == o.color;
}

bool ConvolutionFilter::apply(const FilterSurface& srcIn, const SRECT& srcRect, const FilterSurface& dst,
                              const SRECT& dstRect, const SRECT& sourceBounds, const FilterScale&,
                              const FilterEnv& env)
{
    if (!srcIn.addressable() || !dst.addressable() || !srcIn.is32Bit() || !dst.is32Bit())
        return false;
    FilterBuffer copy;
    FilterSurface src;
    // Every output pixel reads its neighbours, so writing into the source would feed finished
    // pixels into later sums.
    if (!separateSource(srcIn, dst, copy, src))
        return false;
    if (SRECT::isEmpty(srcRect) || SRECT::isEmpty(dstRect))
        return true;
    // The destination comes moved back by the output's margin, and d0 moves it forward again. With
    // a 3 x 3 matrix, srcRect at 0 and dstRect at -1, d0 starts at 0 and s, moved by -hx below, at
    // -1: the first column written is the margin left of the source.
    const int32_t hx = matrixX >> 1, hy = matrixY >> 1;
    SRECT s{srcRect.xmin, srcRect.xmin + rectWidth(dstRect), srcRect.ymin, srcRect.ymin + rectHeight(dstRect)};
    SRECT d0 = rectOffset(dstRect, hx, hy), d;
    rectIntersect(d, d0, dst.bounds());
    if (!rectHasArea(d))
        return true;
    // Without usable weights the pixels are copied unfiltered.
    if (matrixX == 0 || matrixY == 0 || matrixCapacity() < matrixX * matrixY) {
        copyPixels(src, s, dst, d.xmin, d.ymin);
        return true;
    }
    s = rectOffset(clipLike(s, d0, d), -hx, -hy);
    const int32_t bw = std::min(rectWidth(sourceBounds), src.width), bh = std::min(rectHeight(sourceBounds), src.height);
    if (bw <= 0 || bh <= 0)
        return true;
    const bool sp = src.format == FilterSurface::kFormatPremultiplied;
    const bool dp = dst.format == FilterSurface::kFormatPremultiplied;
    // A divisor of 0 counts as 1, so the sum is used as it is.
    const float gain = divisor == 0.0f ? 1.0f : 1.0f / divisor;
    // With the rounding in toByte this nearly truncates: a sum of 100 becomes 99.501 and rounds to
    // 100, and 100.9 becomes 100.401 and also gives 100.
    const float c0 = bias - 0.499f;
    const int32_t w = rectWidth(d), h = rectHeight(d);
    // Reads a source pixel as unmultiplied colour. Beyond the edges it gives the nearest edge
    // pixel when clamp is set, otherwise color just as stored.
    auto pixel = [&](int32_t x, int32_t y, bool& outside) -> uint32_t {
        outside = x < 0 || y < 0 || x >= bw || y >= bh;
        if (outside) {
            if (!clamp)
                return color;
            x = std::clamp(x, 0, bw - 1);
            y = std::clamp(y, 0, bh - 1);
            outside = false;
        }
        uint32_t p = src.at(x, y);
        return sp ? unpremultiplyARGB(p) : p;
    };
    auto toByte = [&](float sum) -> uint32_t {
        float v = c0 + gain * sum;
        // Written so that a NaN sum also ends as 0 and never reaches the integer cast.
        if (!(v > 0.0f))
            return 0;
        if (v >= 255.0f)
            return 255;
        return static_cast<uint32_t>(std::nearbyint(v));
    };
    runFilterBands(env, h, static_cast<int64_t>(w) * h, kBandThreshold, [&](int32_t j0, int32_t j1) {
        for (int32_t i = j0; i < j1; ++i) {
            uint32_t* out = dst.row(d.ymin + i) + d.xmin;
            for (int32_t j = 0; j < w; ++j) {
                float sa = 0, sr = 0, sg = 0, sb = 0;
                for (int32_t k = 0; k < matrixY; ++k) {
                    const float* row = matrix.data() + static_cast<size_t>(k) * matrixX;
                    // The matrix is laid over the source unflipped, its cell (hx, hy) on the
                    // centre pixel. A width of 4 has hx = 2 and covers offsets -2 to +1.
                    int32_t y = s.ymin + i + k - hy;
                    for (int32_t l = 0; l < matrixX; ++l) {
                        float wt = row[l];
                        if (wt == 0.0f)
                            continue;
                        bool outside;
                        uint32_t p = pixel(s.xmin + j + l - hx, y, outside);
                        sa += wt * static_cast<float>(p >> 24);
                        sr += wt * static_cast<float>((p >> 16) & 0xff);
                        sg += wt * static_cast<float>((p >> 8) & 0xff);
                        sb += wt * static_cast<float>(p & 0xff);
                    }
                }
                uint32_t o = 0xff000000u | toByte(sr) << 16 | toByte(sg) << 8 | toByte(sb);
                if (dp) {
                    uint32_t a;
                    // With preserveAlpha the centre pixel's alpha is kept and the alpha sum
                    // ignored. The colours were summed unmultiplied, so they are premultiplied
                    // with whichever alpha was chosen.
                    if (preserveAlpha) {
                        bool outside;
                        uint32_t p = pixel(s.xmin + j, s.ymin + i, outside);
                        a = p >> 24;
                    } else {
                        a = toByte(sa);
                    }
                    if (a != 255)
                        o = premultiplyARGB(o, a);
                }
                out[j] = o;
            }
        }
    });
    return true;
}

// ---- Displacement map ------------------------------------------------------------

int32_t DisplacementMapFilter::modeFromName(const char* name)
{
    if (!name)
        return kWrap;
    if (std::strcmp(name, "clamp") == 0)
        return kClamp;
    if (std::strcmp(name, "color") == 0)
        return kColor;
    if (std::strcmp(name, "ignore") == 0)
        return kIgnore;
    return kWrap;
}

const char* DisplacementMapFilter::modeName(int32_t m)
{
    switch (m) {
    case kWrap: return "wrap";
    case kClamp: return "clamp";
    case kIgnore: return "ignore";
    case kColor: return "color";
    default: return "unknown";
    }
}

// Gives the position of a channel in an ARGB word. The components are single bits, so a
// combination such as 3 gives -1, and that axis is then not displaced.
int32_t DisplacementMapFilter::channelShift(int32_t component)
{
    switch (component) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

std::unique_ptr<BitmapFilter> DisplacementMapFilter::clone() const
{
    auto c = std::make_unique<DisplacementMapFilter>(*this);
    // The copy measures its map again on first need instead of relying on the cached deviations.
    c->deviationKnown_ = false;
    return c;
}

bool DisplacementMapFilter::equals(const BitmapFilter& other) const
{
    if (other.kind() != kind())
        return false;
    // Maps are compared by identity, not by their pixels. The cached deviations are derived from
    // the map and take no part.
    const auto& o = static_cast<const DisplacementMapFilter&>(other);
    return map == o.map && mapPointX == o.mapPointX && mapPointY == o.mapPointY && componentX == o.componentX &&
           componentY == o.componentY && scaleX == o.scaleX && scaleY == o.scaleY && mode == o.mode &&
           color == o.color;
}

// Finds how far the chosen channels stray from 128, the value for no shift, so that growBounds can
// bound the reach. The most possible is 128, from a channel value of 0. Without a usable map
// nothing is marked as known.
void DisplacementMapFilter::computeDeviations() const
{
    if (!map || !map->pixels.surface.addressable())
        return;
    const FilterSurface& m = map->pixels.surface;
    int32_t sx = channelShift(componentX), sy = channelShift(componentY);
    int32_t mx = 0, my = 0;
    for (int32_t y = 0; y < m.height; ++y) {
        const uint32_t* row = m.row(y);
        for (int32_t x = 0; x < m.width; ++x) {
            // The channels are unmultiplied just as apply does it, or the bound would not fit the
            // shifts made there.
            uint32_t p = m.format == FilterSurface::kFormatPremultiplied ? unpremultiplyARGB(row[x]) : row[x];
            if (sx >= 0)
                mx = std::max(mx, std::abs(static_cast<int32_t>((p >> sx) & 0xff) - 128));
            if (sy >= 0)
                my = std::max(my, std::abs(static_cast<int32_t>((p >> sy) & 0xff) - 128));
        }
    }
    maxDeviationX_ = mx;
    maxDeviationY_ = my;
    deviationKnown_ = true;
}

static int32_t reachOf(float param, double scale, int32_t deviation)
{
    // The largest shift in whole pixels: a scale of 20 and a deviation of 128 give 20 * 128 / 256
    // = 10. Negative scales reach equally far.
    double g = static_cast<double>(param) * scale * deviation / 256.0;
    // The negated test also catches NaN, which counts as no reach; huge values stop at 1e7 so that
    // the cast stays in range.
    if (!(std::fabs(g) < 1e7))
        g = std::isnan(g) ? 0.0 : 1e7;
    return std::abs(static_cast<int32_t>(g));
}

SRECT DisplacementMapFilter::growBounds(const SRECT& sourceBounds, const SRECT& in, int32_t factor,
                                        const FilterScale& scale) const
{
    SRECT out = in;
    // Outside color mode the output never leaves the source, so a rectangle that is already the
    // whole source needs no measuring.
    if (SRECT::isEmpty(in) || (mode != kColor && rectNearlyEqual(in, sourceBounds, 0)))
        return out;
    if (!deviationKnown_)
        computeDeviations();
    int32_t gx = factor * reachOf(scaleX, scale.x, maxDeviationX_);
    int32_t gy = factor * reachOf(scaleY, scale.y, maxDeviationY_);
    out.xmin -= gx;
    out.xmax += gx;
    out.ymin -= gy;
    out.ymax += gy;
    // Only color mode draws beyond the source's edges.
    if (mode != kColor)
        rectIntersect(out, out, sourceBounds);
    return out;
}

// Places source, map and destination in one coordinate system, deals with the areas that are not
// displaced, then shifts the pixels where map and destination overlap.
bool DisplacementMapFilter::apply(const FilterSurface& srcIn, const SRECT& srcRect, const FilterSurface& dst,
                                  const SRECT& dstRect, const SRECT& sourceBounds, const FilterScale& scale,
                                  const FilterEnv& env)
{
    if (!srcIn.addressable() || !dst.addressable())
        return false;
    if (SRECT::isEmpty(srcRect) || SRECT::isEmpty(dstRect))
        return true;
    // The map at the device scale: an mw x mh copy when that is not its
    // own size (see scaledMapIndex).
    FilterBuffer scaled;
    const FilterSurface* mapSurface = nullptr;
    if (map && map->pixels.surface.addressable()) {
        const FilterSurface& m = map->pixels.surface;
        // Adding 0.99 before the cast rounds up: 10 pixels at scale 1.25 give 13.49 and so 13,
        // while an exact 15 stays 15.
        double mwd = scale.x * m.width + 0.99, mhd = scale.y * m.height + 0.99;
        // Phrased as a negation so that a NaN scale is refused as well.
        if (!(mwd >= 1.0 && mhd >= 1.0 && filterSizeAllowed(static_cast<int64_t>(mwd), static_cast<int64_t>(mhd))))
            return false;
        int32_t mw = static_cast<int32_t>(mwd), mh = static_cast<int32_t>(mhd);
        if (mw != m.width || mh != m.height) {
            if (!scaled.make(mw, mh, m.format))
                return false;
            for (int32_t y = 0; y < mh; ++y)
                for (int32_t x = 0; x < mw; ++x)
                    scaled.surface.at(x, y) = m.at(scaledMapIndex(x, m.width, mw), scaledMapIndex(y, m.height, mh));
            mapSurface = &scaled.surface;
        } else {
            mapSurface = &m;
        }
    }
    // Also fills the deviation cache if needed, here on the calling thread before any band runs.
    SRECT g = growBounds(sourceBounds, srcRect, 1, scale);
    if (SRECT::isEmpty(g))
        return true;
    const int32_t leftX = srcRect.xmin - g.xmin, topY = srcRect.ymin - g.ymin;
    // color holds unmultiplied ARGB, while the fills and fetch below write premultiplied words.
    const uint32_t pcolor = premultiplyARGB(color | 0xff000000u, color >> 24);
    // The destination comes moved back by the output's margin: forward
    // again by that margin, in every mode. (Only "color" grows a whole
    // source; the others grow a part of it, clipped to the source, and
    // without this a part would land off its point by that clipped margin.)
    SRECT d = rectOffset(dstRect, leftX, topY);
    // Source coordinates plus (ox, oy) are destination coordinates.
    const int32_t ox = d.xmin + leftX - srcRect.xmin, oy = d.ymin + topY - srcRect.ymin;
    // The place the whole source takes up in the destination.
    SRECT b = rectOffset(sourceBounds, ox, oy);
    FilterBuffer copy;
    FilterSurface src;
    if (!separateSource(srcIn, dst, copy, src))
        return false;
    SRECT parts[4];
    int n = rectSubtract(b, d, parts);
    for (int i = 0; i < n; ++i)
        fillPixels(dst, parts[i], pcolor);
    // Without a map nothing is shifted and the source is copied as it is.
    if (!mapSurface) {
        copyPixels(src, srcRect, dst, d.xmin, d.ymin);
        return true;
    }
    // SRECT lists xmin, xmax, ymin, ymax, so the zeros are the far edges, set in the next two
    // lines. The map point is relative to the source's origin and scales with the device.
    SRECT mr{static_cast<int32_t>(mapPointX * scale.x), 0, static_cast<int32_t>(mapPointY * scale.y), 0};
    mr.xmax = mr.xmin + mapSurface->width;
    mr.ymax = mr.ymin + mapSurface->height;
    mr = rectOffset(mr, ox, oy);
    n = rectSubtract(mr, d, parts);
    for (int i = 0; i < n; ++i) {
        SRECT p;
        // Cut to the source's place first, so that taking (ox, oy) off again gives a rectangle
        // inside the source bounds.
        rectIntersect(p, parts[i], b);
        if (rectHasArea(p))
            copyPixels(src, rectOffset(p, -ox, -oy), dst, p.xmin, p.ymin);
    }
    // Displacement happens only in j, where the map, the destination rectangle and the surface all
    // overlap.
    SRECT j;
    rectIntersect(j, mr, d);
    rectIntersect(j, j, dst.bounds());
    if (!rectHasArea(j))
        return true;
    // The same area j in the map's own coordinates, and in the next line in the source's, so one
    // pair of counters walks all three.
    const SRECT mapRect = rectOffset(j, -mr.xmin, -mr.ymin);
    const SRECT sr = rectOffset(j, -ox, -oy);
    // The scale with 8 fractional bits; the 64-bit type leaves room for its product with a
    // channel.
    const int64_t kx = static_cast<int64_t>(static_cast<double>(scaleX) * scale.x * 256.0);
    const int64_t ky = static_cast<int64_t>(static_cast<double>(scaleY) * scale.y * 256.0);
    const int32_t shx = channelShift(componentX), shy = channelShift(componentY);
    const int64_t bw = std::min(rectWidth(sourceBounds), src.width), bh = std::min(rectHeight(sourceBounds), src.height);
    if (bw <= 0 || bh <= 0)
        return true;
    const bool mapPremul = mapSurface->format == FilterSurface::kFormatPremultiplied;
    const int32_t w = rectWidth(j), h = rectHeight(j);
    // Reads a source pixel for coordinates that may lie outside, by mode. It also serves the right
    // and lower neighbours of the blend, which can step over an edge when the base pixel does not.
    auto fetch = [&](int64_t x, int64_t y) -> uint32_t {
        switch (mode) {
        case kWrap:
            x %= bw;
            // The remainder of a negative number is negative or 0 in C++: with bw = 10, x = -3
            // stays -3 and needs 10 added to become 7.
            if (x < 0)
                x += bw;
            y %= bh;
            if (y < 0)
                y += bh;
            break;
        case kClamp:
        case kIgnore:
            x = std::clamp<int64_t>(x, 0, bw - 1);
            y = std::clamp<int64_t>(y, 0, bh - 1);
            break;
        case kColor:
            if (x < 0 || y < 0 || x >= bw || y >= bh)
                return pcolor;
            break;
        default:
            return 0;
        }
        return src.at(static_cast<int32_t>(x), static_cast<int32_t>(y));
    };
    runFilterBands(env, h, static_cast<int64_t>(w) * h, 1, [&](int32_t i0, int32_t i1) {
        for (int32_t i = i0; i < i1; ++i) {
            const uint32_t* mrow = mapSurface->row(mapRect.ymin + i) + mapRect.xmin;
            uint32_t* out = dst.row(j.ymin + i) + j.xmin;
            for (int32_t c = 0; c < w; ++c) {
                uint32_t m = mapPremul ? unpremultiplyARGB(mrow[c]) : mrow[c];
                // The shift in 1/256 pixel. With a scale of 20, kx is 5120: a channel of 192 gives
                // 5120 * 64 >> 8 = 1280, exactly 5 pixels. A channel of 127 gives -20, which
                // splits into -1 whole pixel and a fraction of 236.
                int64_t ex = shx >= 0 ? (kx * (static_cast<int64_t>((m >> shx) & 0xff) - 128)) >> 8 : 0;
                int64_t ey = shy >= 0 ? (ky * (static_cast<int64_t>((m >> shy) & 0xff) - 128)) >> 8 : 0;
                int64_t x = sr.xmin + c + (ex >> 8), y = sr.ymin + i + (ey >> 8);
                // Each axis falls back by itself: an x that leaves the source returns to the
                // undisplaced column while y may stay shifted.
                if (mode == kIgnore) {
                    if (x < 0 || x >= bw)
                        x = sr.xmin + c;
                    if (y < 0 || y >= bh)
                        y = sr.ymin + i;
                }
                uint32_t fx = static_cast<uint32_t>(ex & 0xff), fy = static_cast<uint32_t>(ey & 0xff);
                uint32_t p00 = fetch(x, y);
                // With no fraction the one pixel is the whole answer, and the three other fetches
                // are saved.
                if (fx == 0 && fy == 0) {
                    out[c] = p00;
                    continue;
                }
                uint32_t p10 = fetch(x + 1, y), p01 = fetch(x, y + 1), p11 = fetch(x + 1, y + 1);
                // Bilinear weights out of 256; at fx = fy = 128 each is 64. The cut-off bits can
                // make their sum fall short of 256 but never exceed it, so no channel carries into
                // the next one.
                uint32_t w00 = ((256 - fy) * (256 - fx)) >> 8, w10 = (fx * (256 - fy)) >> 8;
                uint32_t w01 = (fy * (256 - fx)) >> 8, w11 = (fx * fy) >> 8;
                uint32_t o = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    uint32_t v = ((p00 >> sh) & 0xff) * w00 + ((p10 >> sh) & 0xff) * w10 +
                                 ((p01 >> sh) & 0xff) * w01 + ((p11 >> sh) & 0xff) * w11;
                    o |= (v >> 8) << sh;
                }
                out[c] = o;
            }
        }
    });
    return true;
}

} // namespace coreplayer
