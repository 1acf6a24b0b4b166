// The transform properties script and the timeline set on a display object
// (matrix, scales, rotation, size), the rarer auxiliary setters, and small
// rectangle helpers of the display code.
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "player/movie/ClipActions.h"
#include "player/movie/DisplayList.h"
#include "player/movie/EditText.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/SObject.h"
#include "player/movie/ScriptThread.h"

namespace coreplayer {

namespace {

// Indexed by mode number. Slot 0 is null, so searches must start at 1: comparing a string_view
// with a null pointer is undefined.
constexpr const char* kBlendModeNames[16] = {
    nullptr,    "normal",   "layer", "multiply", "screen", "lighten", "darken",  "difference",
    "add",      "subtract", "invert", "alpha",   "erase",  "overlay", "hardlight", "shader",
};

// (x * y) >> 16 rounded at bit 15, in 16.16.
int32_t fixedMul(int32_t x, int32_t y)
{
    // The product of two 16.16 values needs 64 bits. Adding 0x8000 before the shift rounds to
    // nearest: 1.5 times 0.5 is 0x18000 * 0x8000, giving 0xC000, or 0.75.
    int64_t p = static_cast<int64_t>(x) * y;
    return static_cast<int32_t>((p + 0x8000) >> 16);
}

int32_t toFixed(double v)
{
    double r = std::rint(v * 65536.0);
    // Written as a negated comparison so that NaN takes this branch too and becomes INT32_MIN.
    // Both ends clamp because casting an out-of-range double is undefined.
    if (!(r > -2147483648.0))
        return INT32_MIN;
    if (r > 2147483647.0)
        return INT32_MAX;
    return static_cast<int32_t>(r);
}

} // namespace

const char* blendModeName(int mode) { return mode >= 1 && mode <= 15 ? kBlendModeNames[mode] : nullptr; }

int parseBlendMode(std::string_view text)
{
    for (int i = 1; i <= 15; ++i) {
        if (text == kBlendModeNames[i])
            return i;
    }
    // Names are tried first, in exact lower case. The three-character limit keeps n at 999 or
    // less, so it can't overflow; "015" gives 15, while "0" and "16" give -1.
    if (text.empty() || text.size() > 3)
        return -1;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 15 ? n : -1;
}

void rectInset(SRECT& r, int32_t n)
{
    if (SRECT::isEmpty(r))
        return;
    r.xmin += n;
    r.ymin += n;
    r.xmax -= n;
    r.ymax -= n;
    // Zero width or height is kept: 0..10 inset by 5 becomes 5..5, but inset by 6 it inverts to
    // 6..4 and the whole rectangle turns empty.
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        SRECT::setEmpty(r);
}

void rectOutset(SRECT& r, int32_t n) { rectInset(r, -n); }

void floatRectAddPoint(FloatRect& r, float x, float y)
{
    // One coordinate holding the marker is enough for the rectangle to count as empty.
    if (r.xmin == kFloatRectEmpty || r.ymin == kFloatRectEmpty || r.xmax == kFloatRectEmpty ||
        r.ymax == kFloatRectEmpty) {
        r = FloatRect{x, y, x, y};
        return;
    }
    floatRectExtend(r, x, y);
}

SRECT rectFromFloatRect(const FloatRect& r)
{
    auto round = [](float v) { return static_cast<int32_t>(std::lrint(v)); };
    // SRECT lists both x values before the y values, whereas FloatRect is built as x, y, x, y.
    return SRECT{round(r.xmin), round(r.xmax), round(r.ymin), round(r.ymax)};
}

int32_t fixedAtan2Degrees(double y, double x)
{
    // Unrotated matrices, the common case, need no arc tangent.
    if (y == 0 && x >= 0)
        return 0;
    // The result lies between -180 and 180 degrees; straight up the y axis gives 90 * 65536 =
    // 5898240.
    return toFixed(std::atan2(y, x) * 180.0 / std::numbers::pi);
}

void SObject::setMatrix(const MATRIX& m)
{
    matrix = m;
    // Old timelines keep the values their script set; the placement
    // refreshes them (updateTransformCache).
    if (thread && swfVersion <= 8)
        return;
    double a = MATRIX::getA(m), b = MATRIX::getB(m), c = MATRIX::getC(m), d = MATRIX::getD(m);
    rotation = 0;
    xAxisAngle = yAxisAngle = 0;
    xScale = yScale = 100.0;
    // A matrix that scales a single axis keeps its sign on that axis: a = -1, d = 1 gives xScale
    // -100 and rotation 0, not a half turn with a negative yScale.
    if (b == 0 && c == 0 && d == 1) {
        xScale = a * 100;
    } else if (b == 0 && a == 1 && c == 0) {
        yScale = d * 100;
    } else {
        xScale = std::sqrt(a * a + b * b) * 100;
        yScale = std::sqrt(c * c + d * d) * 100;
        // A negative determinant means a mirror. The sign moves to yScale and the y axis is
        // flipped before its angle is taken, so rebuildMatrixFromCache gets the same matrix back:
        // a = 2, d = -2 gives yScale -200 with angle 0, and -2 * cos 0 is d again.
        if (a * d - b * c < 0) {
            yScale = -yScale;
            c = -c;
            d = -d;
        }
        rotation = std::atan2(b, a) * 180.0 / std::numbers::pi;
        xAxisAngle = fixedAtan2Degrees(b, a);
        // Measured so that a plain rotation gives the same angle on both axes; a difference
        // between the two is the skew.
        yAxisAngle = fixedAtan2Degrees(-c, d);
    }
}

void SObject::updateTransformCache()
{
    // Scales are never negative on either path here, unlike in setMatrix. A mirror shows in the
    // angles instead: d = -1 gives yScale 100 and a y axis angle of 180 degrees.
    if (useFloatMatrices()) {
        double a = MATRIX::getA(matrix), b = MATRIX::getB(matrix), c = MATRIX::getC(matrix),
               d = MATRIX::getD(matrix);
        if (!matrix.isFloat()) {
            // The float form of the fixed values, as the matrix would hold them.
            a = static_cast<float>(a), b = static_cast<float>(b), c = static_cast<float>(c), d = static_cast<float>(d);
        }
        xScale = std::sqrt(a * a + b * b) * 100;
        yScale = std::sqrt(c * c + d * d) * 100;
        // Rounding to whole 16.16 units first drops tiny residues, so a b below half a unit counts
        // as unrotated.
        xAxisAngle = fixedAtan2Degrees(std::rint(b * 65536), std::rint(a * 65536));
        yAxisAngle = fixedAtan2Degrees(std::rint(-c * 65536), std::rint(d * 65536));
    } else {
        int32_t a = matrix.a, b = matrix.b, c = matrix.c, d = matrix.d;
        if (matrix.isFloat()) {
            a = toFixed(MATRIX::getA(matrix)), b = toFixed(MATRIX::getB(matrix));
            c = toFixed(MATRIX::getC(matrix)), d = toFixed(MATRIX::getD(matrix));
        }
        // The squares are summed in double since they overflow 32 bits; the root is taken in float
        // and cut to a whole 16.16 unit. For a 45 degree turn, a = b = 46341 gives about 65536.07,
        // cut to 65536, so exactly 100.
        auto length = [](int32_t x, int32_t y) {
            double sq = static_cast<double>(x) * x + static_cast<double>(y) * y;
            return std::trunc(std::sqrt(static_cast<float>(sq))) * 100 / 65536;
        };
        xScale = length(a, b);
        yScale = length(c, d);
        xAxisAngle = fixedAtan2Degrees(b, a);
        yAxisAngle = fixedAtan2Degrees(-static_cast<double>(c), d);
    }
    rotation = xAxisAngle / 65536.0;
}

void SObject::rebuildMatrixFromCache()
{
    // Replaces NaN only; infinities pass through and are clamped by toFixed.
    auto finite = [](double v) { return std::isnan(v) ? 0.0 : v; };
    double rot = finite(rotation);
    int32_t xs = toFixed(finite(xScale) / 100), ys = toFixed(finite(yScale) / 100);
    constexpr double kRadiansPerFixedDegree = std::numbers::pi / 180.0 / 65536.0;
    int64_t r = toFixed(rot);
    // Only the difference of the cached angles is used, so a new rotation turns both axes and
    // keeps the skew: angles 0 and 10 with rotation 30 put the y axis at 40. The sum is 64-bit
    // because it can exceed 32 bits.
    int64_t s = static_cast<int64_t>(yAxisAngle) - xAxisAngle;
    double ra = static_cast<double>(r) * kRadiansPerFixedDegree, rsa = static_cast<double>(r + s) * kRadiansPerFixedDegree;
    int32_t a = fixedMul(xs, toFixed(std::cos(ra)));
    int32_t b = fixedMul(xs, toFixed(std::sin(ra)));
    int32_t c = -fixedMul(ys, toFixed(std::sin(rsa)));
    int32_t d = fixedMul(ys, toFixed(std::cos(rsa)));
    // Float matrices are also built from the 16.16 products, so both forms hold the same steps of
    // 1/65536.
    if (useFloatMatrices()) {
        MATRIX m{0, 0, 0, 0, matrix.tx, matrix.ty, 1};
        MATRIX::setValues(m, a / 65536.0, b / 65536.0, c / 65536.0, d / 65536.0, matrix.tx, matrix.ty);
        matrix = m;
    } else {
        matrix = MATRIX{a, b, c, d, matrix.tx, matrix.ty, 0};
    }
}

void SObject::setTransformProperty(int index, double value)
{
    bool size = index == kPropWidth || index == kPropHeight;
    SRECT before;
    SRECT::setEmpty(before);
    auto extent = [](const SRECT& r, bool horizontal) {
        if (SRECT::isEmpty(r))
            return 0.0;
        return horizontal ? (static_cast<double>(r.xmax) - r.xmin) / 20 : (static_cast<double>(r.ymax) - r.ymin) / 20;
    };
    switch (index) {
    case kPropXScale: xScale = value; break;
    case kPropYScale: yScale = value; break;
    case kPropRotation: rotation = value; break;
    case kPropWidth:
    case kPropHeight:
        // A text field's size changes its box, not its scale. The value is in pixels, 20 twips
        // each: 100.5 becomes 2010. Negative values and NaN leave the box alone.
        if (characterKind == kEditText) {
            EditTextField* field = editTextField(*this);
            if (!field)
                return;
            SRECT b = field->edit.bounds();
            if (value >= 0) {
                int32_t twips = static_cast<int32_t>(std::lrint(std::min(value * 20, 2147483647.0)));
                SRECT nb = b;
                if (index == kPropWidth)
                    nb.xmax = nb.xmin + twips;
                else
                    nb.ymax = nb.ymin + twips;
                if (nb.xmax == b.xmax && nb.ymax == b.ymax)
                    return;
                field->edit.setBounds(nb);
                syncEditTextBounds(*this);
                markChanged(kChangeGeneral);
            } else {
                bool zero = index == kPropWidth ? b.xmax == b.xmin : b.ymax == b.ymin;
                if (!zero)
                    markChanged(kChangeGeneral);
            }
            // This branch has done its own marking, so the comparison of extents at the end is
            // skipped.
            size = false;
            break;
        }
        {
            // Measure the current size, then the size at 100% with the same rotation and skew, and
            // derive both scales from the ratio. An unrotated object 50 by 40 at 100%, now 100 by
            // 40, set to width 200 gets xScale 400 and yScale 100.
            getTransformedBounds(before, false, false);
            double width = extent(before, true), height = extent(before, false);
            xScale = yScale = 100;
            rebuildMatrixFromCache();
            SRECT unit;
            getTransformedBounds(unit, false, false);
            double unitWidth = extent(unit, true), unitHeight = extent(unit, false);
            // An object without extent has no ratio to take; it gets scale 0 instead of a division
            // by zero.
            auto scale = [](double want, double unitSize) { return unitSize == 0 ? 0.0 : want / unitSize * 100; };
            if (index == kPropWidth) {
                xScale = scale(value, unitWidth);
                yScale = scale(height, unitHeight);
            } else {
                xScale = scale(width, unitWidth);
                yScale = scale(value, unitHeight);
            }
        }
        break;
    default: return;
    }
    // The cached values are cleaned as well as the matrix, so NaN does not stay in the properties.
    if (std::isnan(rotation))
        rotation = 0;
    if (std::isnan(xScale))
        xScale = 0;
    if (std::isnan(yScale))
        yScale = 0;
    rebuildMatrixFromCache();
    // Only width and height are marked here, and only if the extents really changed; scale and
    // rotation return without a mark.
    if (size) {
        SRECT after;
        getTransformedBounds(after, false, false);
        if (extent(after, true) != extent(before, true) || extent(after, false) != extent(before, false))
            markChanged(kChangeGeneral);
    }
}

ScriptThread* SObject::getTargetThread() const
{
    // Before SWF 6 an object with a timeline answers through that timeline's root at once, without
    // walking up.
    if (thread && swfVersion < 6) {
        SObject* root = thread->rootObject();
        return root ? root->thread : nullptr;
    }
    for (const SObject* o = this; o; o = o->parent) {
        // The answer is the thread of the timeline's root object, which need not be o's own.
        // Buttons and text fields are passed over.
        if (o->thread && o->thread->rootObject() && o->characterKind != kButton && o->characterKind != kEditText)
            return o->thread->rootObject()->thread;
    }
    return nullptr;
}

bool SObject::hasScale9Grid() const
{
    if (!SRECT::isEmpty(aux().scale9Grid))
        return true;
    // Only the direct parent is asked, not further ancestors.
    return (characterKind == kShape || characterKind == kMorphShape) && parent &&
           !SRECT::isEmpty(parent->aux().scale9Grid);
}

void SObject::setBlendShader(RBlendShader* shader)
{
    // Comparing through aux() first avoids giving the node a private record for a write that
    // changes nothing.
    if (aux().blendShader == shader)
        return;
    writableAux().blendShader = shader;
    // The layer composes differently from the next frame on.
    markChanged(kChangeGeneral);
}

void SObject::setTextRenderSettings(SObjectOpaque* settings)
{
    if (aux().textRenderSettings != settings)
        writableAux().textRenderSettings = settings;
}

void SObject::setAttachedStream(void* stream) { writableAux().videoStream = stream; }

void SObject::setAuxFlag3(bool on)
{
    SObjectAuxiliaryData& a = writableAux();
    a.focusFlags = on ? (a.focusFlags | 8) : (a.focusFlags & ~8);
}

void SObject::setPixelSource(SObjectPixelSource* source)
{
    SObjectPixelSource* old = aux().pixelSource;
    if (old == source)
        return;
    // Stored before the callbacks, so either source already sees the new one on the object. The
    // old source is told first.
    writableAux().pixelSource = source;
    if (old)
        old->detachedFrom(this);
    if (source)
        source->attachedTo(this);
}

bool SObject::setBlendModeValue(std::string_view value)
{
    int mode = parseBlendMode(value);
    if (mode < 0)
        return false;
    if (aux().blendMode != mode) {
        setBlendMode(static_cast<uint8_t>(mode));
        markChanged(kChangeGeneral);
        if (aux().cacheSurface)
            flags |= kSurfaceChanged;
    }
    // Set for an accepted value even when the mode stays the same.
    if (getSWFVersion() >= 9)
        flags |= kScriptTransformed;
    return true;
}

bool SObject::hasButtonClipEvents() const
{
    // Only legacy movies' placements carry clip actions; the script side
    // may wrap such a clip for the events it sends without changing that.
    if ((characterKind != kSprite && characterKind != kLoadedMovie) || !thread || thread->rootObject() != this)
        return false;
    // Reached only for the root of its own timeline, so a clip never answers for another object's
    // actions.
    const ClipActions* actions = thread->clipActions();
    return actions && (actions->allEvents() & ClipActions::kButtonEvents) != 0;
}

} // namespace coreplayer
