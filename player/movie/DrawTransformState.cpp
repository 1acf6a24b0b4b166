/*
 * Folds a child's colour transform into its parent's, so one multiply and add per channel does the
 * work of both.
 */
#include "player/movie/DrawTransformState.h"

namespace coreplayer {

void colorTransformProduct(ColorTransform& out, const ColorTransform& outer, const ColorTransform& inner)
{
    if (inner.flags == 0) {
        out = outer;
        return;
    }
    if (outer.flags == 0) {
        out = inner;
        return;
    }
    auto mul = [](int16_t a, int16_t b) { return static_cast<int16_t>((int32_t(a) * b) / 256); };
    // Division drops the fraction toward zero: offsets 10 and -5 under an outer multiplier of 128
    // give 10 + (-640 / 256) = 8.
    auto add = [](int16_t outerAdd, int16_t outerMul, int16_t innerAdd) {
        return static_cast<int16_t>(outerAdd + (int32_t(outerMul) * innerAdd) / 256);
    };
    ColorTransform r;
    r.aAdd = add(outer.aAdd, outer.aMul, inner.aAdd);
    r.rAdd = add(outer.rAdd, outer.rMul, inner.rAdd);
    r.gAdd = add(outer.gAdd, outer.gMul, inner.gAdd);
    r.bAdd = add(outer.bAdd, outer.bMul, inner.bAdd);
    r.aMul = mul(outer.aMul, inner.aMul);
    r.rMul = mul(outer.rMul, inner.rMul);
    r.gMul = mul(outer.gMul, inner.gMul);
    r.bMul = mul(outer.bMul, inner.bMul);
    // The short cuts above trust flags alone, so they must match the new values before r becomes
    // an operand.
    r.updateFlags();
    out = r;
}

void concatColorTransform(ColorTransform& acc, const ColorTransform& own) { colorTransformProduct(acc, acc, own); }

} // namespace coreplayer
