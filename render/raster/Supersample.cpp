/*
 * Points are multiplied by aaFactor to reach supersampled units and shifted right to return to
 * pixels, while matrices are concatenated with a scale of 1/aaFactor.
 */
#include "render/raster/Supersample.h"

namespace coreplayer {

namespace {

int shiftForFactor(int aaFactor)
{
    switch (aaFactor) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 16: return 4;
    default: return 0;
    }
}

// The fixed form is 0x10000 / aaFactor, so a factor of 4 gives 0x4000. Both callers return early
// for factors below 2, so this never divides by zero.
MATRIX pixelScale(int aaFactor, bool useFloat)
{
    MATRIX s;
    if (useFloat)
        MATRIX::setScaleFloat(static_cast<float>(1.0 / aaFactor), static_cast<float>(1.0 / aaFactor), s);
    else
        MATRIX::setScale(0x10000 / aaFactor, 0x10000 / aaFactor, s);
    return s;
}

} // namespace

void scaleToSupersampled(int aaFactor, SPOINT& p)
{
    p.x = wrapMul(p.x, aaFactor);
    p.y = wrapMul(p.y, aaFactor);
}

void scaleToPixels(int aaFactor, SPOINT& p)
{
    // The shift rounds towards minus infinity: at factor 4, -1 stays -1 and 7 becomes 1.
    int shift = shiftForFactor(aaFactor);
    p.x >>= shift;
    p.y >>= shift;
}

void matrixToPixels(int aaFactor, bool useFloat, MATRIX& in, MATRIX& out)
{
    // A factor below 1 is never set by the rasteriser; treat it as 1 rather
    // than divide by it.
    if (aaFactor <= 1) {
        out = in;
        return;
    }
    MATRIX s = pixelScale(aaFactor, useFloat);
    MATRIX::concat(in, s, out);
}

void matrixToPixelsInPlace(int aaFactor, bool useFloat, MATRIX& m)
{
    if (aaFactor <= 1)
        return;
    MATRIX s = pixelScale(aaFactor, useFloat);
    MATRIX::concat(m, s, m);
}

} // namespace coreplayer
