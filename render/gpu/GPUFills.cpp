/*
 * Converts fill and line settings into the float matrices, stop tables and flags that the fill
 * objects hold, and moves the morph variants between two stored states. A morph's setRatio turns
 * the ratio into a 16.16 factor, interpolates the start and end values in integers, and hands the
 * matrix to the same setMatrix a static fill uses. Gradients refresh their hash whenever their
 * stops are rewritten, and a line style passes the ratio on to the fill it owns.
 */
#include "render/gpu/GPUFills.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace coreplayer {

namespace {

uint32_t rotateRight(uint32_t v, int n)
{
    n &= 31;
    // A shift by the full 32 bits is undefined, so zero is returned unrotated.
    return n == 0 ? v : (v >> n) | (v << (32 - n));
}

// start + ((end - start) * t >> 16), rounded half up on bit 15.
int32_t morphElement(int32_t start, int32_t end, int32_t t)
{
    // 64 bits hold the product of any two matrix elements' difference and t. Ties go upwards in
    // both directions: 10 to 13 and 13 to 10 at t = 32768 both give 12.
    const int64_t d = (int64_t(end) - start) * t;
    return int32_t(start + ((d + 0x8000) >> 16));
}

MATRIX morphMatrix(const MATRIX& s, const MATRIX& e, int32_t t)
{
    MATRIX m{};
    m.a = morphElement(s.a, e.a, t);
    m.b = morphElement(s.b, e.b, t);
    m.c = morphElement(s.c, e.c, t);
    m.d = morphElement(s.d, e.d, t);
    m.tx = morphElement(s.tx, e.tx, t);
    m.ty = morphElement(s.ty, e.ty, t);
    m.mode = 0;
    return m;
}

uint8_t morphByte(uint8_t start, uint8_t end, int32_t t)
{
    return uint8_t(std::clamp(int32_t(start) + (((int32_t(end) - int32_t(start)) * t + 0x8000) >> 16), 0, 255));
}

} // namespace

int32_t morphRatioFixed(float ratio, bool rounded)
{
    // Written as a negated test so that NaN gives 0 as well.
    if (!(ratio > 0))
        return 0;
    if (ratio >= 1)
        return 65536;
    const double v = double(ratio) * 65536.0;
    // The two modes can differ by one: 0.3 gives about 19660.8, so 19661 rounded and 19660
    // truncated.
    return int32_t(rounded ? std::lround(v) : std::trunc(v));
}

uint32_t morphColour(uint32_t start, uint32_t end, int32_t t)
{
    uint32_t out = 0;
    // Each byte, alpha included, moves on its own; 0 to 255 at t = 32768 gives 128.
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t s = int32_t((start >> shift) & 0xff), e = int32_t((end >> shift) & 0xff);
        const int32_t c = std::clamp(s + (((e - s) * t + 0x8000) >> 16), 0, 255);
        out |= uint32_t(c) << shift;
    }
    return out;
}

void GPUBitmapFill::setMatrix(const MATRIX& m)
{
    textureMatrixGiven = 0;
    projected = 0;
    matrix[0] = float(m.a) / 65536.0f;
    matrix[1] = float(m.b) / 65536.0f;
    matrix[2] = float(m.c) / 65536.0f;
    matrix[3] = float(m.d) / 65536.0f;
    matrix[4] = float(m.tx);
    matrix[5] = float(m.ty);
}

void GPUBitmapFill::setMatrixFloats(const float m[6])
{
    textureMatrixGiven = 0;
    projected = 0;
    std::memcpy(matrix, m, sizeof matrix);
}

void GPUBitmapFill::setTextureMatrix(const float m[16])
{
    projected = 0;
    textureMatrixGiven = 1;
    std::memcpy(matrix4, m, sizeof matrix4);
}

void GPUBitmapFill::setProjection(const float m[16])
{
    projected = 1;
    std::memcpy(matrix4, m, sizeof matrix4);
}

void GPUGradientFill::setStops(int n, const uint32_t* argb, const uint8_t* stopRatios)
{
    // Stops past the sixteenth are dropped, and a negative count leaves none.
    count = std::clamp(n, 0, kMaxStops);
    translucent = false;
    for (int i = 0; i < count; ++i) {
        colours[i] = argb[i];
        ratios[i] = stopRatios[i];
        if ((argb[i] >> 24) < 0xff)
            translucent = true;
    }
    rehash();
}

void GPUGradientFill::setFocal(float ratio)
{
    // NaN is caught first because clamp would let it through.
    focal = std::isnan(ratio) ? 0.0f : std::clamp(ratio, -kMaxFocal, kMaxFocal);
}

void GPUGradientFill::rehash()
{
    uint32_t h = uint32_t(count) ^ (uint32_t(type) << 4) ^ (uint32_t(interpolation) << 6);
    for (int i = 0; i < count; ++i)
        h ^= rotateRight(colours[i], i);
    h ^= h >> 16;
    // After both folds the low byte depends on all four bytes of the word.
    h ^= (h >> 8) & 0xff;
    hash = h;
}

void GPUGradientFill::setMatrix(const MATRIX& m)
{
    // The fill's 0..1 range spans the square: a radial gradient's radius is
    // a quarter of the 16.16 unit (16384 twips), a linear one's width half
    // of it, starting at the square's left edge.
    // The corner is moved by a quarter of the fixed values themselves (the
    // square's half width), in 64 bits so that large scales do not wrap.
    if (type == kLinear) {
        // With a = 65536, the other terms 0, x runs from -16384 at 0 to 16384 at 1.
        matrix[0] = float(m.a / 2);
        matrix[1] = float(m.b / 2);
        matrix[2] = float(m.c / 2);
        matrix[3] = float(m.d / 2);
        matrix[4] = float(int64_t(m.tx) - ((int64_t(m.a) + m.c) >> 2));
        matrix[5] = float(int64_t(m.ty) - ((int64_t(m.b) + m.d) >> 2));
    } else {
        matrix[0] = float(m.a / 4);
        matrix[1] = float(m.b / 4);
        matrix[2] = float(m.c / 4);
        matrix[3] = float(m.d / 4);
        matrix[4] = float(m.tx);
        matrix[5] = float(m.ty);
    }
}

void GPUMorphBitmapFill::setRatio(float ratio)
{
    setMatrix(morphMatrix(start, end, morphRatioFixed(ratio, false)));
}

void GPUMorphGradientFill::setMorphStops(int n, const uint32_t* sc, const uint8_t* sr, const uint32_t* ec,
                                         const uint8_t* er)
{
    morphCount = std::clamp(n, 0, kMaxStops);
    for (int i = 0; i < morphCount; ++i) {
        startColours[i] = sc[i];
        startRatios[i] = sr[i];
        endColours[i] = ec[i];
        endRatios[i] = er[i];
    }
    // No ratio in 0..1 equals -1, so the next setRatio rebuilds the current stops.
    lastRatio = -1.0f;
}

void GPUMorphGradientFill::setRatio(float ratio)
{
    // Start and end matrices or focal points changed directly take effect only once the ratio
    // differs or lastRatio is reset.
    if (ratio == lastRatio)
        return;
    const int32_t t = morphRatioFixed(ratio, false);
    // Cleared first, since an earlier ratio may have been translucent where this one is opaque.
    translucent = false;
    for (int i = 0; i < morphCount; ++i) {
        ratios[i] = morphByte(startRatios[i], endRatios[i], t);
        colours[i] = morphColour(startColours[i], endColours[i], t);
        if ((colours[i] >> 24) < 0xff)
            translucent = true;
    }
    count = morphCount;
    rehash();
    lastRatio = ratio;
    if (type == kFocal)
        setFocalPoint(startFocal + int32_t(((int64_t(endFocal) - startFocal) * t + 0x8000) >> 16));
    setMatrix(morphMatrix(start, end, t));
}

void GPUMorphLineStyle::setRatio(float ratio)
{
    const int32_t t = morphRatioFixed(ratio, false);
    const int32_t w = int32_t(startWidth) + (((int32_t(endWidth) - int32_t(startWidth)) * t + 0x8000) >> 16);
    width = float(uint16_t(w));
    if (fill)
        fill->setRatio(ratio);
}

} // namespace coreplayer
