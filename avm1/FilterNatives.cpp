// Native classes 1101 to 1112: the filters. Properties are getter/setter
// pairs over the native filter's fields with the units and clamps script
// sees (degrees, alphas of 0 to 1, strengths in 8.8); constructors run the
// same setters over their arguments in order.

#include "avm1/FilterNatives.h"

#include "avm1/DisplayProperties.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "avm1/BitmapDataNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/TransformNatives.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/SObject.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/PixelFilters.h"

namespace avm1 {

using coreplayer::BitmapDataImpl;
using coreplayer::BitmapFilter;
using coreplayer::SObject;

namespace {

// The filter and, for a displacement map, the bitmap it maps with (counted).
struct FilterHolder final : NativeData {
    // Owned by the holder alone. Script objects, nodes and clones each get their own copy through
    // clone(), so a setter on one object leaves the others unchanged.
    std::unique_ptr<BitmapFilter> filter;
    BitmapDataImpl* map = nullptr;
    ~FilterHolder() override {
        if (map) map->release();
    }
    // The new bitmap is counted before the old one is released. Setting the bitmap that is already
    // held would otherwise drop what may be its last count and then use it. Null clears the map.
    void setMap(BitmapDataImpl* m) {
        if (m) m->addRef();
        if (map) map->release();
        map = m;
    }
    // There is nothing to report: the holder keeps a native filter and a counted bitmap, but no
    // script values.
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// Gives null for a null object, for an object of a kind that is not a filter and for native data
// of another type. Callers take null to mean "not a filter" and do nothing.
FilterHolder* holderOf(ScriptObject* o) {
    if (!o || !ObjectKindFilter::isFilter(o->kind())) return nullptr;
    return dynamic_cast<FilterHolder*>(o->nativeData.get());
}

// Maps the native filter's kind to the script object's kind. 0 stands for a kind without a script
// class, which filterObjectFor answers with undefined.
uint8_t objectKindOf(const BitmapFilter& f) {
    switch (f.kind()) {
    case BitmapFilter::kDropShadow: return ObjectKindFilter::DropShadow;
    case BitmapFilter::kBlur: return ObjectKindFilter::Blur;
    case BitmapFilter::kGlow: return ObjectKindFilter::Glow;
    case BitmapFilter::kBevel: return ObjectKindFilter::Bevel;
    case BitmapFilter::kGradientGlow: return ObjectKindFilter::GradientGlow;
    case BitmapFilter::kGradientBevel: return ObjectKindFilter::GradientBevel;
    case BitmapFilter::kConvolution: return ObjectKindFilter::Convolution;
    case BitmapFilter::kColorMatrix: return ObjectKindFilter::ColorMatrix;
    case BitmapFilter::kDisplacementMap: return ObjectKindFilter::DisplacementMap;
    default: return 0;
    }
}

// ---- units shared by the families ------------------------------------------

uint32_t withRgb(uint32_t word, uint32_t rgb) { return (word & 0xFF000000u) | (rgb & 0xFFFFFFu); }
// Replaces the top byte and keeps the colour. The product is cut off, not rounded: 0.5 gives
// 127.5, stored as 127, and alphaOf reads it back as about 0.498. NaN is tested first because
// converting it to an integer is undefined.
uint32_t withAlpha(uint32_t word, double a) {
    uint32_t byte;
    if (std::isnan(a) || a < 0) byte = 0;
    else if (a > 1) byte = 255;
    else byte = static_cast<uint32_t>(a * 255);
    return (word & 0xFFFFFFu) | (byte << 24);
}
double alphaOf(uint32_t word) { return (word >> 24) / 255.0; }
// Whole turns are removed before the conversion and the sign is kept: 405 is stored as 45 degrees
// and reads back as 45, and -450 as -90.
double radiansFromDegrees(double deg) { return std::fmod(deg, 360.0) * std::numbers::pi / 180.0; }
double degreesFromRadians(double rad) { return rad * 180.0 / std::numbers::pi; }
// NaN needs its own test because std::clamp would let it through: its comparisons with both limits
// are false.
double blurSize(double b) { return std::isnan(b) ? 0 : std::clamp(b, 0.0, 255.0); }
// Fixed point with 8 fraction bits: 1.5 becomes 384, and getShadow divides by 256 to get 1.5 back.
// The upper limit 65280 is 255 * 256, so a strength of 300 is stored as 255.
int32_t strength88(double v) {
    const double s = v * 256;
    if (std::isnan(s)) return 0;
    return static_cast<int32_t>(std::clamp(s, 0.0, 65280.0));
}

// "inner", "outer" or "full" (any other text).
void setType(coreplayer::DropShadowFilter& f, const std::string& t) {
    // Two flags carry three states: "inner" sets inner alone, "outer" clears both, and other text
    // sets onTop alone. typeName tests onTop first, so it would win if both were set.
    f.inner = t == "inner";
    f.onTop = t != "inner" && t != "outer";
}
const char* typeName(const coreplayer::DropShadowFilter& f) { return f.onTop ? "full" : f.inner ? "inner" : "outer"; }

// ---- the shadow family and the blur -------------------------------------------

enum Prop {
    // Names a property independently of any class's selector numbers. The tables below give each
    // class its own numbering, while getShadow and setShadow work on these shared names.
    Distance, Angle, Color, Alpha, Quality, Inner, Knockout, BlurX, BlurY, Strength, HideObject, ShadowColor,
    ShadowAlpha, Type, Colors, Alphas, Ratios,
};

struct PropEntry {
    const char* name;
    // The number script calls with to read the property. dispatchFilter relies on the pairing, so
    // a table must leave the number after each getter free for its setter.
    int getter; // the setter is getter + 1
    Prop prop;
};

constexpr PropEntry kDropShadowProps[] = {
    {"distance", 1, Distance}, {"angle", 3, Angle},       {"color", 5, Color},       {"alpha", 7, Alpha},
    {"quality", 9, Quality},   {"inner", 11, Inner},      {"knockout", 13, Knockout}, {"blurX", 15, BlurX},
    {"blurY", 17, BlurY},      {"strength", 19, Strength}, {"hideObject", 21, HideObject}};
constexpr PropEntry kGlowProps[] = {
    {"color", 1, Color},     {"alpha", 3, Alpha},  {"quality", 5, Quality}, {"inner", 7, Inner},
    {"knockout", 9, Knockout}, {"blurX", 11, BlurX}, {"blurY", 13, BlurY},    {"strength", 15, Strength}};
constexpr PropEntry kBlurProps[] = {{"blurX", 1, BlurX}, {"blurY", 3, BlurY}, {"quality", 5, Quality}};
// The highlight of a bevel uses the same Color and Alpha entries as the colour of the other shadow
// filters; only the shadow side has entries of its own.
constexpr PropEntry kBevelProps[] = {
    {"distance", 1, Distance},        {"angle", 3, Angle},           {"highlightColor", 5, Color},
    {"highlightAlpha", 7, Alpha},     {"shadowColor", 9, ShadowColor}, {"shadowAlpha", 11, ShadowAlpha},
    {"quality", 13, Quality},         {"strength", 15, Strength},    {"knockout", 17, Knockout},
    {"blurX", 19, BlurX},             {"blurY", 21, BlurY},          {"type", 23, Type}};
constexpr PropEntry kGradientProps[] = {
    {"distance", 1, Distance}, {"angle", 3, Angle},       {"colors", 5, Colors},   {"alphas", 7, Alphas},
    {"ratios", 9, Ratios},     {"blurX", 11, BlurX},      {"blurY", 13, BlurY},    {"quality", 15, Quality},
    {"strength", 17, Strength}, {"knockout", 19, Knockout}, {"type", 21, Type}};

// Constructor argument orders.
constexpr Prop kDropShadowArgs[] = {Distance, Angle,    Color, Alpha,    BlurX,     BlurY,
                                    Strength, Quality,  Inner, Knockout, HideObject};
// These lists are separate from the property tables because the order differs: blurX is the first
// argument here, but the third of a glow filter. The length of a list also limits how many
// arguments are read.
constexpr Prop kBlurArgs[] = {BlurX, BlurY, Quality};
constexpr Prop kGlowArgs[] = {Color, Alpha, BlurX, BlurY, Strength, Quality, Inner, Knockout};
constexpr Prop kBevelArgs[] = {Distance, Angle, Color,    Alpha,   ShadowColor, ShadowAlpha,
                               BlurX,    BlurY, Strength, Quality, Type,        Knockout};
// Colors has to come before Alphas and Ratios. setGradient takes the number of stops from the
// colours, and the other two only work on the stops that exist by then.
constexpr Prop kGradientArgs[] = {Distance, Angle, Colors, Alphas, Ratios, BlurX, BlurY, Strength, Quality, Type, Knockout};

ScriptAtom numbers(ScriptRuntime& rt, const std::vector<double>& values) {
    ScriptObject* a = rt.newArray();
    for (double d : values) a->pushElement(rt.number(d));
    return rt.objectValue(a);
}

// The elements of an array-like object as numbers (at most cap of them).
std::vector<double> elements(ScriptRuntime& rt, ScriptObject* list, int32_t cap, int32_t* lengthOut = nullptr) {
    // A negative length counts as 0. lengthOut gets the length before the cap, so the caller can
    // tell how long the list really was, while the result holds at most cap numbers.
    const int32_t n = std::max(0, rt.toInt32(rt.getMember(list, rt.nLength)));
    if (lengthOut) *lengthOut = n;
    std::vector<double> out;
    for (int32_t i = 0; i < std::min(n, cap); ++i) {
        ScriptAtom e;
        // A missing element becomes NaN instead of being left out, so that the later values keep
        // their positions.
        out.push_back(list->getElement(i, e) ? rt.toNumber(e) : std::nan(""));
    }
    return out;
}

uint32_t toU32(double d) {
    return static_cast<uint32_t>(doubleToInt32(d));
}

// A plain blur is no DropShadowFilter, so its three properties are answered first from its own
// fields. The glow, bevel and gradient filters all go through the DropShadowFilter cast below. A
// property the filter doesn't have reads as undefined.
ScriptAtom getShadow(ScriptRuntime& rt, BitmapFilter& base, Prop p) {
    if (p == BlurX || p == BlurY || p == Quality)
        if (auto* b = dynamic_cast<coreplayer::BlurFilter*>(&base)) {
            if (p == Quality) return rt.integer(b->quality);
            return rt.number(p == BlurX ? b->blurX : b->blurY);
        }
    auto* f = dynamic_cast<coreplayer::DropShadowFilter*>(&base);
    if (!f) return ScriptAtom::undefined();
    auto* g = dynamic_cast<coreplayer::GradientFilter*>(&base);
    switch (p) {
    case Distance: return rt.number(f->distance);
    case Angle: return rt.number(degreesFromRadians(f->angle));
    case Color: return rt.integer(int32_t(f->color & 0xFFFFFFu));
    case Alpha: return rt.number(alphaOf(f->color));
    case ShadowColor: return rt.integer(int32_t(f->shadowColor & 0xFFFFFFu));
    case ShadowAlpha: return rt.number(alphaOf(f->shadowColor));
    case Quality: return rt.integer(f->quality);
    case Inner: return ScriptAtom::boolean(f->inner);
    case Knockout: return ScriptAtom::boolean(f->knockout);
    case BlurX: return rt.number(f->blurX);
    case BlurY: return rt.number(f->blurY);
    case Strength: return rt.number(f->strength / 256.0);
    // The native field has the opposite sense: hideObject is true when the source is not drawn
    // with the effect. The setter inverts it in the same way.
    case HideObject: return ScriptAtom::boolean(!f->compositeSource);
    case Type: return rt.string(std::string_view(typeName(*f)));
    case Colors:
    case Alphas:
    case Ratios: {
        if (!g) return ScriptAtom::undefined();
        std::vector<double> v;
        // Colours, alphas and ratios come from the same stops, so the three arrays have the same
        // length whichever was set last. Ratios are given as stored, 0 to 255, and alphas as 0 to
        // 1.
        for (int i = 0; i < g->gradient.stopCount; ++i) {
            const uint32_t c = g->gradient.stopColours[i];
            v.push_back(p == Colors ? double(c & 0xFFFFFFu) : p == Alphas ? alphaOf(c) : g->gradient.stopRatios[i]);
        }
        return numbers(rt, v);
    }
    }
    return ScriptAtom::undefined();
}

void setGradient(ScriptRuntime& rt, coreplayer::GradientFilter& g, Prop p, ScriptAtom v) {
    ScriptObject* list = v.object();
    // A value that is not an object leaves the gradient as it was.
    if (!list) return;
    coreplayer::GradientRecord& r = g.gradient;
    constexpr int32_t kMax = coreplayer::GradientRecord::kMaxStops;
    int32_t length = 0;
    const std::vector<double> e = elements(rt, list, kMax, &length);
    if (p == Colors) {
        // The colour list alone may raise the number of stops, up to kMaxStops. Only the low 24
        // bits of a stop are replaced; its alpha byte stays as the slot holds it.
        r.stopCount = static_cast<uint8_t>(std::min(length, kMax));
        for (int i = 0; i < r.stopCount; ++i) r.stopColours[i] = withRgb(r.stopColours[i], toU32(e[size_t(i)]));
    } else if (p == Alphas) {
        // The stop count is kept here. A stop past the end of the list becomes opaque: with three
        // colours, alphas of [0.5] give the bytes 128, 255 and 255. Entries beyond the last stop
        // are ignored.
        for (int i = 0; i < r.stopCount; ++i) {
            uint32_t byte = 255;
            if (i < length) {
                // Adding 0.5 before cutting off rounds to the nearest byte, unlike withAlpha: 0.5
                // gives 128 here and 127 there.
                const double a = e[size_t(i)] * 255 + 0.5;
                byte = std::isnan(a) ? 0 : static_cast<uint32_t>(std::clamp(std::trunc(a), 0.0, 255.0));
            }
            r.stopColours[i] = (r.stopColours[i] & 0xFFFFFFu) | (byte << 24);
        }
    } else {
        // A short ratio list removes stops, a long one adds none: two ratios for three colours
        // leave two stops. To get the third back, the colours have to be set again.
        r.stopCount = static_cast<uint8_t>(std::min<int32_t>(length, r.stopCount));
        for (int i = 0; i < r.stopCount; ++i)
            r.stopRatios[i] = static_cast<uint8_t>(std::clamp(doubleToInt32(e[size_t(i)]), 0, 255));
    }
    // The ramp is derived from the stops, so it is rebuilt after each of the three kinds of
    // change.
    g.rebuildRamp();
}

// Used both by the property setters and by the constructors, so an argument gets the same clamps
// as an assignment. A property that doesn't belong to the filter's type is ignored.
void setShadow(ScriptRuntime& rt, BitmapFilter& base, Prop p, ScriptAtom v) {
    if (p == BlurX || p == BlurY || p == Quality)
        if (auto* b = dynamic_cast<coreplayer::BlurFilter*>(&base)) {
            if (p == Quality) b->quality = std::clamp(rt.toInt32(v), 0, 15);
            else (p == BlurX ? b->blurX : b->blurY) = blurSize(rt.toNumber(v, true));
            return;
        }
    auto* f = dynamic_cast<coreplayer::DropShadowFilter*>(&base);
    if (!f) return;
    switch (p) {
    case Distance: f->distance = rt.toNumber(v, true); break;
    case Angle: f->angle = radiansFromDegrees(rt.toNumber(v, true)); break;
    // Colour and alpha share one word. Each setter replaces its own bits only, so script may set
    // them in either order.
    case Color: f->color = withRgb(f->color, uint32_t(rt.toInt32(v))); break;
    case Alpha: f->color = withAlpha(f->color, rt.toNumber(v, true)); break;
    case ShadowColor: f->shadowColor = withRgb(f->shadowColor, uint32_t(rt.toInt32(v))); break;
    case ShadowAlpha: f->shadowColor = withAlpha(f->shadowColor, rt.toNumber(v, true)); break;
    // Quality is limited to 0 to 15, the same range the plain blur uses above.
    case Quality: f->quality = std::clamp(rt.toInt32(v), 0, 15); break;
    case Inner: f->inner = rt.toBoolean(v); break;
    case Knockout: f->knockout = rt.toBoolean(v); break;
    case BlurX: f->blurX = blurSize(rt.toNumber(v, true)); break;
    case BlurY: f->blurY = blurSize(rt.toNumber(v, true)); break;
    case Strength: f->strength = strength88(rt.toNumber(v, true)); break;
    case HideObject: f->compositeSource = !rt.toBoolean(v); break;
    case Type: setType(*f, rt.toUtf8(v)); break;
    case Colors:
    case Alphas:
    case Ratios:
        if (auto* g = dynamic_cast<coreplayer::GradientFilter*>(f)) setGradient(rt, *g, p, v);
        break;
    }
}

// The shadow, bevel and gradient kinds start at 45 degrees, converted as
// the setter converts, so that the default reads back as exactly 45.
template <typename F, typename... A> std::unique_ptr<BitmapFilter> withDefaultAngle(A... args) {
    auto f = std::make_unique<F>(args...);
    f->angle = radiansFromDegrees(45);
    return f;
}

// Creates the filter with its defaults, before any argument is applied. The selector matters only
// for the gradient class, where 1000 asks for the bevel and 0 for the glow. An unknown class gives
// null, which dispatchFilter turns into an undefined this value.
std::unique_ptr<BitmapFilter> makeFilter(int nativeClass, int selector) {
    switch (nativeClass) {
    case kDropShadowFilterNatives: return withDefaultAngle<coreplayer::DropShadowFilter>();
    case kBlurFilterNatives: return std::make_unique<coreplayer::BlurFilter>();
    case kGlowFilterNatives: return std::make_unique<coreplayer::GlowFilter>();
    case kBevelFilterNatives: return withDefaultAngle<coreplayer::BevelFilter>();
    case kGradientFilterNatives: return withDefaultAngle<coreplayer::GradientFilter>(selector == 1000);
    case kConvolutionFilterNatives: {
        auto f = std::make_unique<coreplayer::ConvolutionFilter>();
        // Starts as black with alpha 0. The eighth constructor argument makes the colour opaque,
        // and the ninth then sets the alpha itself.
        f->color = 0;
        return f;
    }
    case kColorMatrixFilterNatives: return std::make_unique<coreplayer::ColorMatrixFilter>();
    case kDisplacementMapFilterNatives: return std::make_unique<coreplayer::DisplacementMapFilter>();
    default: return nullptr;
    }
}

// Empty for the convolution, colour matrix and displacement map classes: their selectors are
// handled by their own functions and their accessors are added in installFilterNatives.
std::span<const PropEntry> propsOf(int nativeClass) {
    switch (nativeClass) {
    case kDropShadowFilterNatives: return kDropShadowProps;
    case kBlurFilterNatives: return kBlurProps;
    case kGlowFilterNatives: return kGlowProps;
    case kBevelFilterNatives: return kBevelProps;
    case kGradientFilterNatives: return kGradientProps;
    default: return {};
    }
}

std::span<const Prop> argsOf(int nativeClass) {
    switch (nativeClass) {
    case kDropShadowFilterNatives: return kDropShadowArgs;
    case kBlurFilterNatives: return kBlurArgs;
    case kGlowFilterNatives: return kGlowArgs;
    case kBevelFilterNatives: return kBevelArgs;
    case kGradientFilterNatives: return kGradientArgs;
    default: return {};
    }
}

// ---- convolution, colour matrix, displacement map --------------------------------

void setConvolutionMatrix(ScriptRuntime& rt, coreplayer::ConvolutionFilter& f, ScriptAtom v) {
    // The old values go first, so a value that is not an object leaves no values of its own
    // behind. The size is then applied again with the unchanged dimensions, because the contents
    // under it were replaced.
    f.matrix.clear();
    if (ScriptObject* list = v.object()) {
        // A 15 x 15 kernel uses 225 values; a list past kMaxMatrixValues is
        // refused (the matrix stays empty) rather than copied at any length.
        constexpr int32_t kMaxMatrixValues = 65536;
        // The length is tested before anything is read. elements alone would shorten a longer list
        // to the cap, while here such a list is meant to be refused as a whole.
        const int32_t n = rt.toInt32(rt.getMember(list, rt.nLength));
        if (n <= kMaxMatrixValues)
            for (double d : elements(rt, list, kMaxMatrixValues)) f.matrix.push_back(static_cast<float>(d));
    }
    f.setMatrixSize(f.matrixX, f.matrixY);
}

// Odd selectors read and the even number after each writes, matching the getter numbers registered
// in installFilterNatives. A change of either dimension goes through setMatrixSize together with
// the other one, so the matrix is told of the new size.
void convolution(NativeCall& c, coreplayer::ConvolutionFilter& f) {
    ScriptRuntime& rt = c.rt;
    ScriptAtom v = c.arg(0);
    switch (c.selector) {
    case 1: c.result = rt.integer(f.matrixX); break;
    case 2: f.setMatrixSize(std::clamp(rt.toInt32(v), 0, 15), f.matrixY); break;
    case 3: c.result = rt.integer(f.matrixY); break;
    case 4: f.setMatrixSize(f.matrixX, std::clamp(rt.toInt32(v), 0, 15)); break;
    case 5: c.result = newNumberArray(rt, f.matrix); break;
    case 6: setConvolutionMatrix(rt, f, v); break;
    case 7: c.result = rt.number(f.divisor); break;
    case 8: f.divisor = static_cast<float>(rt.toNumber(v, true)); break;
    case 9: c.result = rt.number(f.bias); break;
    case 10: f.bias = static_cast<float>(rt.toNumber(v, true)); break;
    case 11: c.result = ScriptAtom::boolean(f.preserveAlpha); break;
    case 12: f.preserveAlpha = rt.toBoolean(v); break;
    case 13: c.result = ScriptAtom::boolean(f.clamp); break;
    case 14: f.clamp = rt.toBoolean(v); break;
    case 15: c.result = rt.integer(int32_t(f.color & 0xFFFFFFu)); break;
    case 16: f.color = withRgb(f.color, uint32_t(rt.toInt32(v))); break;
    case 17: c.result = rt.number(alphaOf(f.color)); break;
    case 18: f.color = withAlpha(f.color, rt.toNumber(v, true)); break;
    default: break;
    }
}

// Arguments are taken by position, and an absent one leaves the default. The dimensions come
// before the matrix because the number of values kept depends on them.
void constructConvolution(NativeCall& c, coreplayer::ConvolutionFilter& f) {
    ScriptRuntime& rt = c.rt;
    const size_t n = c.argc();
    if (n >= 1) f.matrixX = std::clamp(rt.toInt32(c.arg(0)), 0, 15);
    if (n >= 2) f.matrixY = std::clamp(rt.toInt32(c.arg(1)), 0, 15);
    if (n >= 3) setConvolutionMatrix(rt, f, c.arg(2));
    // The constructor keeps matrixX x matrixY values: those of the array
    // past them are dropped, those it lacks are 0.
    f.matrix.resize(size_t(f.matrixX) * size_t(f.matrixY), 0.0f);
    if (n >= 4) {
        f.divisor = static_cast<float>(rt.toNumber(c.arg(3), true));
    } else if (n > 0) {
        float sum = 0;
        // Without a divisor argument the weights are summed, after the resize, so only values that
        // are kept count. A 3 x 3 matrix of ones gives 9; a 2 x 2 matrix from [1, 1, 1, 1, 5]
        // gives 4.
        for (float w : f.matrix) sum += w;
        f.divisor = sum;
    } else {
        f.divisor = 1;
    }
    if (n >= 5) f.bias = static_cast<float>(rt.toNumber(c.arg(4), true));
    if (n >= 6) f.preserveAlpha = rt.toBoolean(c.arg(5));
    if (n >= 7) f.clamp = rt.toBoolean(c.arg(6));
    // Giving a colour also makes it opaque, unlike the property setter, which keeps the alpha. The
    // alpha argument has to follow, since this line overwrites the whole word.
    if (n >= 8) f.color = 0xFF000000u | (uint32_t(rt.toInt32(c.arg(7))) & 0xFFFFFFu);
    if (n >= 9) f.color = withAlpha(f.color, rt.toNumber(c.arg(8), true));
}

void setColorMatrix(ScriptRuntime& rt, coreplayer::ColorMatrixFilter& f, ScriptAtom v) {
    ScriptObject* list = v.object();
    if (!list) return;
    const std::vector<double> e = elements(rt, list, 20);
    // All 20 coefficients are replaced: a list of 5 leaves the other 15 at 0. Longer lists are cut
    // at 20.
    for (size_t i = 0; i < 20; ++i) f.matrix[i] = i < e.size() ? static_cast<float>(e[i]) : 0.0f;
    // Has to follow each change of the matrix, so that what the filter prepares from it matches
    // the new coefficients.
    f.prepare();
}

// Limits the scale to -65535 to 65535 and turns NaN into 0, which std::clamp would pass on.
float mapScale(double d) { return static_cast<float>(std::isnan(d) ? 0 : std::clamp(d, -65535.0, 65535.0)); }

// A value that gives no bitmap leaves the current map in place. The holder takes its own count of
// the new one, and the filter is then told that its map changed.
void setMapBitmap(ScriptRuntime& rt, FilterHolder& h, ScriptAtom v) {
    BitmapDataImpl* bitmap = valueToBitmapData(rt, v, true);
    if (!bitmap) return;
    h.setMap(bitmap);
    static_cast<coreplayer::DisplacementMapFilter&>(*h.filter).mapChanged();
}

void setMapPoint(ScriptRuntime& rt, coreplayer::DisplacementMapFilter& f, ScriptAtom v) {
    double x = 0, y = 0;
    // A value that can't be read as a point resets the map point to the origin instead of keeping
    // the old one.
    if (!valueToPoint(rt, v, x, y)) x = y = 0;
    f.mapPointX = doubleToInt32(x);
    f.mapPointY = doubleToInt32(y);
}

void setMapMode(ScriptRuntime& rt, coreplayer::DisplacementMapFilter& f, ScriptAtom v) {
    const std::string t = rt.toUtf8(v);
    // The numbers are the positions in the name table that displacement reads back: 0 wrap, 1
    // clamp, 2 ignore, 3 color. Other text selects wrap.
    f.mode = t == "clamp" ? 1 : t == "color" ? 3 : t == "ignore" ? 2 : 0;
}

// Takes the holder and not just the filter, because the map bitmap script sees is kept beside the
// filter. The cast relies on dispatchFilter having checked the object's kind.
void displacement(NativeCall& c, FilterHolder& h) {
    ScriptRuntime& rt = c.rt;
    auto& f = static_cast<coreplayer::DisplacementMapFilter&>(*h.filter);
    ScriptAtom v = c.arg(0);
    switch (c.selector) {
    case 1:
        if (h.map) c.result = newBitmapDataFor(rt, h.map);
        break;
    case 2: setMapBitmap(rt, h, v); break;
    case 3: {
        // Each read builds a new Point, so changing its x or y doesn't move the map; script has to
        // assign a point to mapPoint.
        const ScriptAtom args[2] = {rt.integer(f.mapPointX), rt.integer(f.mapPointY)};
        ScriptObject* cls = classByDottedName(rt, "tevix.geom.Point");
        if (cls) c.result = rt.construct(rt.objectValue(cls), args);
        break;
    }
    case 4: setMapPoint(rt, f, v); break;
    case 5: c.result = rt.integer(f.componentX); break;
    case 6:
        f.componentX = rt.toInt32(v);
        // The component choice affects how the map is read, so the filter is notified as it is for
        // a new bitmap. The scales, the mode and the colour need no such call.
        f.mapChanged();
        break;
    case 7: c.result = rt.integer(f.componentY); break;
    case 8:
        f.componentY = rt.toInt32(v);
        f.mapChanged();
        break;
    case 9: c.result = rt.number(f.scaleX); break;
    case 10: f.scaleX = mapScale(rt.toNumber(v, true)); break;
    case 11: c.result = rt.number(f.scaleY); break;
    case 12: f.scaleY = mapScale(rt.toNumber(v, true)); break;
    case 13: {
        static const char* const names[] = {"wrap", "clamp", "ignore", "color"};
        c.result = rt.string(std::string_view(f.mode >= 0 && f.mode <= 3 ? names[f.mode] : "unknown"));
        break;
    }
    case 14: setMapMode(rt, f, v); break;
    case 15: c.result = rt.integer(int32_t(f.color & 0xFFFFFFu)); break;
    case 16: f.color = withRgb(f.color, uint32_t(rt.toInt32(v))); break;
    case 17: c.result = rt.number(alphaOf(f.color)); break;
    case 18: f.color = withAlpha(f.color, rt.toNumber(v, true)); break;
    default: break;
    }
}

// Uses the helpers of the property setters, so a missing bitmap or an unreadable point is treated
// alike in both. As in the convolution constructor, a colour argument makes the colour opaque and
// the alpha argument after it may lower that.
void constructDisplacement(NativeCall& c, FilterHolder& h) {
    ScriptRuntime& rt = c.rt;
    auto& f = static_cast<coreplayer::DisplacementMapFilter&>(*h.filter);
    const size_t n = c.argc();
    if (n >= 1) setMapBitmap(rt, h, c.arg(0));
    if (n >= 2) setMapPoint(rt, f, c.arg(1));
    if (n >= 3) f.componentX = rt.toInt32(c.arg(2));
    if (n >= 4) f.componentY = rt.toInt32(c.arg(3));
    if (n >= 5) f.scaleX = mapScale(rt.toNumber(c.arg(4), true));
    if (n >= 6) f.scaleY = mapScale(rt.toNumber(c.arg(5), true));
    if (n >= 7) setMapMode(rt, f, c.arg(6));
    if (n >= 8) f.color = 0xFF000000u | (uint32_t(rt.toInt32(c.arg(7))) & 0xFFFFFFu);
    if (n >= 9) f.color = withAlpha(f.color, rt.toNumber(c.arg(8), true));
}

// Must agree with makeFilter: the kind stored on the object is what later permits the casts to the
// concrete filter type.
uint8_t kindOfClass(int nativeClass, int selector) {
    switch (nativeClass) {
    case kDropShadowFilterNatives: return ObjectKindFilter::DropShadow;
    case kBlurFilterNatives: return ObjectKindFilter::Blur;
    case kGlowFilterNatives: return ObjectKindFilter::Glow;
    case kBevelFilterNatives: return ObjectKindFilter::Bevel;
    case kGradientFilterNatives: return selector == 1000 ? ObjectKindFilter::GradientBevel : ObjectKindFilter::GradientGlow;
    case kConvolutionFilterNatives: return ObjectKindFilter::Convolution;
    case kColorMatrixFilterNatives: return ObjectKindFilter::ColorMatrix;
    case kDisplacementMapFilterNatives: return ObjectKindFilter::DisplacementMap;
    default: return 0;
    }
}

// The gradient class serves two kinds, and both share one set of selectors, so either is accepted.
// For the other classes the constructor selector makes no difference, hence the 0.
bool kindBelongsTo(uint8_t kind, int nativeClass) {
    if (nativeClass == kGradientFilterNatives)
        return kind == ObjectKindFilter::GradientGlow || kind == ObjectKindFilter::GradientBevel;
    return kind == kindOfClass(nativeClass, 0);
}

// Entry point for constructors and properties, with one instance per native class. A constructor
// call builds the holder, attaches it and applies the arguments; other calls find the holder again
// and pass the selector on. The class is a template argument so that only the code for its own
// filter type is compiled in.
template <int Class>
void dispatchFilter(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (!self) return;
    const bool constructor = c.selector == 0 || (Class == kGradientFilterNatives && c.selector == 1000);
    if (constructor) {
        // Calling the class as a plain function does nothing; only new creates a filter.
        if (!c.constructing) return;
        auto holder = std::make_unique<FilterHolder>();
        holder->filter = makeFilter(Class, c.selector);
        if (!holder->filter) {
            c.thisValue = ScriptAtom::undefined();
            return;
        }
        self->setKind(kindOfClass(Class, c.selector));
        // The reference is taken before the holder moves into the object. Moving the unique_ptr
        // doesn't move the FilterHolder itself, so h stays valid for the setters below.
        FilterHolder& h = *holder;
        self->nativeData = std::move(holder);
        if constexpr (Class == kConvolutionFilterNatives) {
            constructConvolution(c, static_cast<coreplayer::ConvolutionFilter&>(*h.filter));
        } else if constexpr (Class == kColorMatrixFilterNatives) {
            if (c.argc()) setColorMatrix(rt, static_cast<coreplayer::ColorMatrixFilter&>(*h.filter), c.arg(0));
        } else if constexpr (Class == kDisplacementMapFilterNatives) {
            constructDisplacement(c, h);
        } else {
            const std::span<const Prop> order = argsOf(Class);
            // Stops at the shorter of the two lists: properties without an argument keep their
            // defaults and extra arguments are ignored.
            for (size_t i = 0; i < order.size() && i < c.argc(); ++i) setShadow(rt, *h.filter, order[i], c.arg(i));
        }
        return;
    }
    FilterHolder* h = holderOf(self);
    // Script can take an accessor from one class and call it on an object of another. The kind
    // test stops that before the static_casts below, which would otherwise treat one filter type
    // as another.
    if (!h || !kindBelongsTo(self->kind(), Class)) return;
    if constexpr (Class == kConvolutionFilterNatives) {
        convolution(c, static_cast<coreplayer::ConvolutionFilter&>(*h->filter));
    } else if constexpr (Class == kColorMatrixFilterNatives) {
        auto& f = static_cast<coreplayer::ColorMatrixFilter&>(*h->filter);
        if (c.selector == 1) c.result = newNumberArray(rt, std::span<const float>(f.matrix, 20));
        else if (c.selector == 2) setColorMatrix(rt, f, c.arg(0));
    } else if constexpr (Class == kDisplacementMapFilterNatives) {
        displacement(c, *h);
    } else {
        for (const PropEntry& e : propsOf(Class)) {
            // A getter entry of 3 answers selector 3, and 4 sets the same property. A setter
            // called without an argument changes nothing.
            if (c.selector == e.getter) c.result = getShadow(rt, *h->filter, e.prop);
            else if (c.selector == e.getter + 1 && c.argc()) setShadow(rt, *h->filter, e.prop, c.arg(0));
        }
    }
}

// A new filter object of the filter's class over a copy of it.
ScriptAtom filterObjectFor(ScriptRuntime& rt, const BitmapFilter& f, ScriptObject* proto, BitmapDataImpl* map) {
    const uint8_t kind = objectKindOf(f);
    if (!kind) return ScriptAtom::undefined();
    ScriptObject* o = rt.newObject();
    if (proto) o->setPrototype(rt.objectValue(proto));
    auto holder = std::make_unique<FilterHolder>();
    // The filter is cloned but the map bitmap is shared: the new holder adds its own count, and
    // the caller keeps the one it had.
    holder->filter = f.clone();
    holder->setMap(map);
    o->setKind(kind);
    o->nativeData = std::move(holder);
    return rt.objectValue(o);
}

void dispatchFilterCopy(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    FilterHolder* h = holderOf(c.thisValue.object());
    if (c.selector != 1 || !h) return;
    // The copy gets the prototype of the object it was made from, so members added through a
    // derived prototype stay reachable.
    c.result = filterObjectFor(rt, *h->filter, rt.getMember(c.thisValue.object(), rt.nProto).object(), h->map);
}

// Creates the class and its accessors and returns the prototype, so that the caller can add
// accessors propsOf doesn't list. ctorSelector tells apart two constructors that share one native
// class number.
template <int Class>
ScriptObject* installFilter(ScriptRuntime& rt, ScriptObject* package, const char* name, int ctorSelector = 0) {
    ScriptObject* ctor = nullptr;
    ScriptObject* proto = installNativeClass(rt, Class, dispatchFilter<Class>, ctorSelector, name, {}, &ctor);
    // One native function serves the clone method of all filter classes: dispatchFilterCopy finds
    // the kind from the object and needs no class number.
    proto->setMember(rt.intern("clone"), rt.objectValue(rt.newNativeFunction(kFilterCopyNatives, 1)),
                     VarFlags::DontEnum);
    for (const PropEntry& e : propsOf(Class)) addAccessors(rt, proto, Class, {{e.name, e.getter}});
    // The class is to be reached through its package, so the plain global name is removed before
    // the constructor is stored there.
    rt.global->deleteMember(rt.intern(name));
    rt.setMember(package, name, rt.objectValue(ctor), VarFlags::DontEnum);
    return proto;
}

} // namespace

// Gives null for a value that is not a filter. The pointer still belongs to the script object, so
// a caller that keeps the filter must clone it, as setFiltersFromValue does.
BitmapFilter* filterOf(ScriptRuntime&, ScriptAtom v) {
    FilterHolder* h = holderOf(v.object());
    if (!h) return nullptr;
    // A filter read back from a node holds the map's pixels without the
    // bitmap: those pixels stay.
    if (auto* d = dynamic_cast<coreplayer::DisplacementMapFilter*>(h->filter.get()); d && h->map) {
        // The pixels are fetched from the bitmap each time the filter is asked for, and only then
        // is the filter told of the change, so that it works from the map just assigned.
        d->map = h->map->mapPixels();
        d->mapChanged();
    }
    return h->filter.get();
}

namespace {

// The map bitmap of a displacement filter read back from a node: a bitmap
// of the map's pixels (one count for the caller); null for other kinds.
BitmapDataImpl* mapBitmapOf(const BitmapFilter& f) {
    // Filters of other kinds and displacement filters without a map both give null, which
    // filterObjectFor accepts as "no bitmap".
    const auto* d = dynamic_cast<const coreplayer::DisplacementMapFilter*>(&f);
    if (!d || !d->map) return nullptr;
    const coreplayer::FilterSurface& m = d->map->pixels.surface;
    auto* impl = new BitmapDataImpl(m.width, m.height, d->map->transparent, 0);
    if (!impl->isValid()) {
        impl->release();
        return nullptr;
    }
    // Copied row by row through row(), so the two surfaces need not have the same distance between
    // rows.
    for (int32_t y = 0; y < m.height; ++y) std::copy_n(m.row(y), m.width, impl->row(y));
    return impl;
}

} // namespace

// Builds new script objects on each call, over clones of the node's filters. Changing one of them
// has no effect on the node until script assigns the array back. A node without a surface or a
// filter list gives an empty array.
ScriptAtom filtersArrayOf(ScriptRuntime& rt, SObject& node) {
    ScriptObject* a = rt.newArray();
    const coreplayer::RasterTarget* s = node.aux().cacheSurface;
    const auto* list = s ? dynamic_cast<const coreplayer::FilterSurfaceList*>(s->filters.get()) : nullptr;
    if (!list) return rt.objectValue(a);
    for (size_t i = 0; i < list->filters().size(); ++i) {
        const BitmapFilter& f = *list->filters().at(i);
        // The class by the filter's own name ("tevix.filters.BlurFilter").
        ScriptObject* cls = classByDottedName(rt, f.className());
        // If the class can't be found by name the object is still made, only without the class
        // prototype.
        ScriptObject* proto = cls ? rt.getMember(cls, rt.nPrototype).object() : nullptr;
        BitmapDataImpl* map = mapBitmapOf(f);
        ScriptAtom o = filterObjectFor(rt, f, proto, map);
        // mapBitmapOf gave this function one count and the new holder took its own, so the first
        // is released here. The bitmap then lives as long as the script object holds it.
        if (map) map->release();
        if (o.isObject()) a->pushElement(o);
    }
    return rt.objectValue(a);
}

void setFiltersFromValue(ScriptRuntime& rt, SObject& node, ScriptAtom v) {
    coreplayer::FilterList list;
    if (ScriptObject* items = v.object()) {
        // The length comes from script, so it is capped before the loop. A negative one runs no
        // iterations.
        const int32_t n = std::min(rt.toInt32(rt.getMember(items, rt.nLength)), kMaxDenseElements);
        for (int32_t i = 0; i < n; ++i) {
            ScriptAtom e;
            if (!items->getElement(i, e)) continue;
            // The node gets clones in the order of the array. Holes and values that are not
            // filters are skipped, and a filter listed twice is applied as two separate copies.
            if (BitmapFilter* f = filterOf(rt, e)) list.append(f->clone());
        }
    }
    // An empty result removes the filters. That covers an empty array, one without any filter in
    // it and a value that is not an object.
    if (list.empty()) coreplayer::setRenderFilters(node, nullptr);
    else coreplayer::setRenderFilters(node, std::make_shared<coreplayer::FilterSurfaceList>(std::move(list)));
}

void runSurfaceProperty(NativeCall& c, SObject& node, SurfaceProperty p) {
    ScriptRuntime& rt = c.rt;
    const coreplayer::RasterTarget* s = node.aux().cacheSurface;
    // A node without a surface has none of these properties set, so it reads as mode 0. In this
    // function bit 0x02 stands for cacheAsBitmap and bit 0x04 for an opaque background.
    const uint32_t mode = s ? s->mode : 0;
    switch (p) {
    case SurfaceProperty::GetFilters: c.result = filtersArrayOf(rt, node); break;
    case SurfaceProperty::SetFilters:
        if (c.argc()) {
            setFiltersFromValue(rt, node, c.arg(0));
            markChangedByScript(rt.contentVersion(), node);
        }
        break;
    case SurfaceProperty::GetCacheAsBitmap: c.result = ScriptAtom::boolean((mode & 0x02u) != 0); break;
    case SurfaceProperty::SetCacheAsBitmap:
        if (c.argc()) {
            const bool on = rt.toBoolean(c.arg(0));
            // Compared before the new value is stored: assigning the value the node already has
            // doesn't mark it as changed by script.
            if (on != ((mode & 0x02u) != 0)) markChangedByScript(rt.contentVersion(), node);
            coreplayer::setRenderCacheAsBitmap(node, on);
        }
        break;
    case SurfaceProperty::GetOpaqueBackground:
        // Without an opaque background the result is left unset. The test of the mode bit also
        // covers s, since a null surface gives mode 0.
        if (mode & 0x04u) c.result = rt.integer(int32_t(s->opaqueBackground & 0xFFFFFFu));
        break;
    case SurfaceProperty::SetOpaqueBackground:
        // A number sets the colour; anything else clears it.
        if (c.argc() && c.arg(0).isNumber()) coreplayer::setRenderOpaqueBackground(node, true, uint32_t(rt.toInt32(c.arg(0))));
        else coreplayer::setRenderOpaqueBackground(node, false, 0);
        break;
    case SurfaceProperty::GetScrollRect:
        if (s && s->hasScrollRect) {
            const coreplayer::SRECT& r = s->scrollRect;
            // The rectangle is stored in twips, 20 to a pixel, and is given as position and size
            // in whole pixels. The integer division drops fractions: a width of 50 twips reads as
            // 2.
            c.result = newRectangle(rt, r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20, (r.ymax - r.ymin) / 20);
        }
        break;
    case SurfaceProperty::SetScrollRect: {
        // No argument, or one that is not an object, removes the scroll rectangle.
        if (!c.argc() || !c.arg(0).isObject()) {
            coreplayer::setRenderScrollRect(node, nullptr);
            break;
        }
        GeometryRect r;
        // A rectangle that does not read keeps what was set.
        if (!valueToRect(rt, c.arg(0), r)) break;
        auto twips = [](int32_t px) {
            // Multiplied in 64 bits because the product may not fit in 32: 200000000 pixels would
            // be 4000000000 twips and are held at INT32_MAX.
            return static_cast<int32_t>(std::clamp<int64_t>(int64_t(px) * 20, INT32_MIN, INT32_MAX));
        };
        // The order here is both x edges and then both y edges, not corner by corner.
        const coreplayer::SRECT t{twips(r.xmin), twips(r.xmax), twips(r.ymin), twips(r.ymax)};
        coreplayer::setRenderScrollRect(node, &t);
        break;
    }
    }
}

// Classes whose properties are in the tables are complete after installFilter; the last three get
// their accessors here. The getter numbers must match the selectors in convolution, displacement
// and the colour matrix branch of dispatchFilter.
void installFilterNatives(ScriptRuntime& rt) {
    ScriptObject* filters = packageObject(rt, {"tevix", "filters"});
    installFilter<kDropShadowFilterNatives>(rt, filters, "DropShadowFilter");
    installFilter<kBlurFilterNatives>(rt, filters, "BlurFilter");
    installFilter<kGlowFilterNatives>(rt, filters, "GlowFilter");
    installFilter<kBevelFilterNatives>(rt, filters, "BevelFilter");
    installFilter<kGradientFilterNatives>(rt, filters, "GradientGlowFilter");
    // The same native class as the glow, with 1000 as its constructor selector; makeFilter and
    // kindOfClass use that number to choose the bevel.
    installFilter<kGradientFilterNatives>(rt, filters, "GradientBevelFilter", 1000);
    installFilter<kConvolutionFilterNatives>(rt, filters, "ConvolutionFilter");
    ScriptObject* cm = installFilter<kColorMatrixFilterNatives>(rt, filters, "ColorMatrixFilter");
    addAccessors(rt, cm, kColorMatrixFilterNatives, {{"matrix", 1}});
    ScriptObject* conv = classByDottedName(rt, "tevix.filters.ConvolutionFilter");
    if (ScriptObject* p = conv ? rt.getMember(conv, rt.nPrototype).object() : nullptr)
        addAccessors(rt, p, kConvolutionFilterNatives,
                     {{"matrixX", 1}, {"matrixY", 3}, {"matrix", 5}, {"divisor", 7}, {"bias", 9},
                      {"preserveAlpha", 11}, {"clamp", 13}, {"color", 15}, {"alpha", 17}});
    ScriptObject* dm = installFilter<kDisplacementMapFilterNatives>(rt, filters, "DisplacementMapFilter");
    addAccessors(rt, dm, kDisplacementMapFilterNatives,
                 {{"mapBitmap", 1}, {"mapPoint", 3}, {"componentX", 5}, {"componentY", 7}, {"scaleX", 9},
                  {"scaleY", 11}, {"mode", 13}, {"color", 15}, {"alpha", 17}});
    // Connects the class number that the clone functions were created with to dispatchFilterCopy,
    // once for all the filter classes.
    rt.registerNativeClass(kFilterCopyNatives, dispatchFilterCopy);
}

} // namespace avm1
