/*
 * Fits the movie rectangle into the window and converts points through the result.
 * computeViewMatrix picks a scale per axis, then a translation that puts one anchor point of the
 * movie on the matching point of the window; applyViewMatrix stores that in the display list. The
 * remaining conversions read the stored matrix back and divide by the list's anti-aliasing factor,
 * so they follow the last matrix stored there.
 */
#include "player/StageLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/movie/DisplayList.h"

namespace coreplayer {

namespace {

using namespace StageLayoutFlags;

// a * 65536 / b rounded to nearest, halves away from zero, saturated.
int32_t fixedDivRound(int64_t a, int64_t b)
{
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    int64_t n = a * 65536;
    int64_t q = n / b, r = n % b;
    // The division truncates toward zero, so a remainder of half the divisor or more moves q one
    // step outward: 2 / 3 gives 43690 remainder 2, hence 43691.
    if (std::llabs(r) * 2 >= std::llabs(b))
        q += ((n < 0) != (b < 0)) ? -1 : 1;
    return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// Multiplies by a 16.16 scale; adding the highest dropped bit rounds to nearest with halves going
// up. With s = 32768 (one half), 3 gives 2 and -3 gives -1.
int32_t fixedProduct(int32_t v, int32_t s)
{
    int64_t p = static_cast<int64_t>(v) * s;
    return static_cast<int32_t>((p >> 16) + ((p >> 15) & 1));
}

} // namespace

MATRIX computeViewMatrix(const SRECT& movie, const SRECT& window, int shift, int32_t flags, bool useFloat)
{
    // A shift outside 0 to 30 leaves f at 0, which skips the snapping of the translation at the
    // end.
    int32_t f = shift >= 31 || shift < 0 ? 0 : 1 << shift;
    SRECT W = window;
    if (SRECT::isEmpty(W) || W.xmax == W.xmin || W.ymax == W.ymin)
        W = SRECT{movie.xmin / 20, movie.xmax / 20, movie.ymin / 20, movie.ymax / 20};
    int s = std::clamp(shift, 0, 30);
    // Window pixels become device units. The shift is done unsigned because edges may be negative.
    W = SRECT{static_cast<int32_t>(static_cast<uint32_t>(W.xmin) << s), static_cast<int32_t>(static_cast<uint32_t>(W.xmax) << s),
              static_cast<int32_t>(static_cast<uint32_t>(W.ymin) << s), static_cast<int32_t>(static_cast<uint32_t>(W.ymax) << s)};
    int64_t dw = static_cast<int64_t>(W.xmax) - W.xmin, dh = static_cast<int64_t>(W.ymax) - W.ymin;
    int64_t mw = static_cast<int64_t>(movie.xmax) - movie.xmin, mh = static_cast<int64_t>(movie.ymax) - movie.ymin;
    int mode = flags & kScaleModeMask;

    // Show-all normally uses the smaller scale for both axes. When the fitted side misses the
    // window by less than 2 units, each axis keeps its own scale, so no thin strip stays
    // uncovered. For a movie of 11000 by 8000 twips at shift 0, a 550 by 401 window matches (400
    // against 401), while 550 by 403 does not.
    bool aspectMatch = false;
    if (mode == kShowAll && dw > 0 && dh > 0 && mw > 0 && mh > 0) {
        double t = dh < dw ? std::trunc(static_cast<double>(dw) / static_cast<double>(mw) * static_cast<double>(mh)) - static_cast<double>(dh)
                           : std::trunc(static_cast<double>(mw) * (static_cast<double>(dh) / static_cast<double>(mh))) - static_cast<double>(dw);
        aspectMatch = std::fabs(t) < 2;
    }

    MATRIX m;
    MATRIX::setIdentity(m, useFloat);
    double fsx = 0, fsy = 0;
    int32_t sx = 0, sy = 0;
    if (useFloat) {
        // The floor of 16 keeps empty or inverted rectangles from giving a zero divisor or a
        // negative scale.
        fsx = static_cast<float>(std::max<int64_t>(dw, 16)) / static_cast<float>(std::max<int64_t>(mw, 16));
        fsy = static_cast<float>(std::max<int64_t>(dh, 16)) / static_cast<float>(std::max<int64_t>(mh, 16));
        if (mode == kNoScale)
            fsx = fsy = static_cast<float>(f) / 20.0f;
        else if (mode == kNoBorder)
            fsx = fsy = std::max(fsx, fsy);
        else if (mode == kShowAll && !aspectMatch)
            fsx = fsy = std::min(fsx, fsy);
    } else {
        sx = fixedDivRound(std::max<int64_t>(dw, 16), std::max<int64_t>(mw, 16));
        sy = fixedDivRound(std::max<int64_t>(dh, 16), std::max<int64_t>(mh, 16));
        // One pixel is 20 twips and 2^s device units: shift 2 gives 262144 / 20 = 13107, about 0.2
        // in 16.16.
        if (mode == kNoScale)
            sx = sy = static_cast<int32_t>(std::lrint(std::ldexp(65536.0, s)) / 20);
        else if (mode == kNoBorder)
            sx = sy = std::max(sx, sy);
        else if (mode == kShowAll && !aspectMatch)
            sx = sy = std::min(sx, sy);
    }

    int32_t mx, my, dx, dy;
    if (flags & kOriginMode) {
        mx = movie.xmin;
        my = movie.ymin;
        dx = -W.xmin;
        dy = -W.ymin;
    } else {
        // (mx, my) is the movie point that must land on (dx, dy). Left wins over right and top
        // over bottom when both bits are set; with neither, the centres are matched.
        if (flags & kAlignLeft) {
            mx = movie.xmin;
            dx = W.xmin;
        } else if (flags & kAlignRight) {
            mx = movie.xmax;
            dx = W.xmax;
        } else {
            mx = (movie.xmin + movie.xmax) >> 1;
            dx = (W.xmin + W.xmax) >> 1;
        }
        if (flags & kAlignTop) {
            my = movie.ymin;
            dy = W.ymin;
        } else if (flags & kAlignBottom) {
            my = movie.ymax;
            dy = W.ymax;
        } else {
            my = (movie.ymin + movie.ymax) >> 1;
            dy = (W.ymin + W.ymax) >> 1;
        }
    }
    // Solves scale * mx + tx = dx. Centring 11000 twips in 800 pixels without scaling at shift 0:
    // 400 - 275 = 125, half of the spare 250. The float path truncates the product, the fixed path
    // rounds it.
    int32_t tx, ty;
    if (useFloat) {
        tx = dx - static_cast<int32_t>(std::trunc(static_cast<float>(mx) * static_cast<float>(fsx)));
        ty = dy - static_cast<int32_t>(std::trunc(static_cast<float>(my) * static_cast<float>(fsy)));
        m.setFloatElements(static_cast<float>(fsx), 0, 0, static_cast<float>(fsy));
    } else {
        tx = dx - fixedProduct(mx, sx);
        ty = dy - fixedProduct(my, sy);
        m.a = sx;
        m.b = 0;
        m.c = 0;
        m.d = sy;
        m.mode = 0;
    }
    if (f > 0) {
        // Clears the low bits, rounding down to a multiple of f so the offset is whole pixels:
        // with f = 4, 125 becomes 124 and -125 becomes -128.
        tx &= -f;
        ty &= -f;
    }
    m.tx = tx;
    m.ty = ty;
    return m;
}

bool applyViewMatrix(DisplayList& list, const SRECT& movie, const SRECT& window, int shift, int32_t flags,
                     bool useFloat)
{
    MATRIX m = computeViewMatrix(movie, window, shift, flags, useFloat);
    const MATRIX& old = list.viewMatrix();
    // An identical matrix stops here, before the viewport reset and the full redraw.
    if (old.mode == m.mode && old.a == m.a && old.b == m.b && old.c == m.c && old.d == m.d && old.tx == m.tx &&
        old.ty == m.ty)
        return false;
    list.setViewMatrix(m);
    list.stageSurface().resetViewport();
    list.invalidateAll();
    list.getRoot()->markChanged(SObject::kChangeGeneral);
    return true;
}

bool stageSizeFor(int32_t flags, int swfVersion, const SRECT& movie, int32_t viewWidth, int32_t viewHeight,
                  double contentScale, int32_t& width, int32_t& height)
{
    if (swfVersion >= 9 && (flags & kScaleModeMask) != kNoScale) {
        width = static_cast<int32_t>((static_cast<int64_t>(movie.xmax) - movie.xmin) / 20);
        height = static_cast<int32_t>((static_cast<int64_t>(movie.ymax) - movie.ymin) / 20);
        return false;
    }
    // A zero, negative or non-finite content scale counts as 1.
    const double scale = std::isfinite(contentScale) && contentScale > 0 ? contentScale : 1.0;
    auto scaled = [scale](int32_t v) {
        // Clamped before the cast, since a tiny scale could push the quotient beyond int32_t. A
        // view of 1125 at scale 2 gives 563.
        return static_cast<int32_t>(std::clamp(std::round(std::max(v, 0) / scale), 0.0, 2147483647.0));
    };
    width = scaled(viewWidth);
    height = scaled(viewHeight);
    return true;
}

MATRIX deviceMatrix(const DisplayList& list)
{
    const MATRIX& v = list.viewMatrix();
    double f = list.getAntialiasFactor();
    MATRIX out;
    MATRIX::setIdentity(out, v.isFloat());
    // The casts drop any fraction of the translation; none arises while it is a multiple of f (124
    // / 4 = 31).
    MATRIX::setValues(out, MATRIX::getA(v) / f, MATRIX::getB(v) / f, MATRIX::getC(v) / f, MATRIX::getD(v) / f,
                      static_cast<int32_t>(v.tx / f), static_cast<int32_t>(v.ty / f));
    return out;
}

bool stageToPixels(const DisplayList& list, double x, double y, double& px, double& py)
{
    const MATRIX& v = list.viewMatrix();
    double f = list.getAntialiasFactor();
    // Fractions of a pixel are kept. Both outputs are written even when the answer is false.
    px = (MATRIX::getA(v) * x + MATRIX::getC(v) * y + v.tx) / f;
    py = (MATRIX::getB(v) * x + MATRIX::getD(v) * y + v.ty) / f;
    return std::isfinite(px) && std::isfinite(py);
}

bool pixelsToStage(const DisplayList& list, double px, double py, double& x, double& y)
{
    const MATRIX& v = list.viewMatrix();
    double f = list.getAntialiasFactor();
    double a = MATRIX::getA(v), b = MATRIX::getB(v), c = MATRIX::getC(v), d = MATRIX::getD(v);
    double det = a * d - b * c;
    // Written as a negated test so that a NaN determinant fails too; x and y are then left
    // untouched.
    if (!(std::fabs(det) > 0))
        return false;
    // Undoes stageToPixels in reverse order: factor, translation, then the inverse of the 2x2
    // part. With scale 0.2, f = 4 and tx = 124, pixel 32 gives (128 - 124) / 0.2 = 20 twips.
    double ux = px * f - v.tx, uy = py * f - v.ty;
    x = (d * ux - c * uy) / det;
    y = (-b * ux + a * uy) / det;
    return true;
}

} // namespace coreplayer
