/*
 * Converts filters between script objects and native BitmapFilter records by reading and writing
 * the script objects' slots. Setting runs from setDisplayObjectFilters through scriptFiltersToList
 * to scriptFilterToNative, element by element, and the finished list goes to the node's surface.
 * Reading runs from displayObjectFilters through filterListToScript to nativeFilterToScript and
 * builds new script objects on every call. Both directions share the slot numbers below, which
 * have to match the script classes. Displacement maps also depend on a process-wide reader that
 * must be installed before such a filter is converted.
 */
#include "api/display/FilterGlue.h"

#include <algorithm>

#include "player/PlayerAvmCore.h"
#include "player/movie/RasterTarget.h"
#include "player/movie/RenderSurfaces.h"
#include "player/movie/SObject.h"
#include "render/bitmap/FilterSurfaceList.h"
#include "render/bitmap/BlurFilter.h"
#include "render/bitmap/DropShadowFilter.h"
#include "render/bitmap/ShaderFilter.h"
#include "api/display/ShaderGlue.h"
#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

using namespace skarvel;

namespace coreplayer {

namespace {

// Slots of the script classes (abc/player/Filters.as), in declaration order
// after BitmapFilter's type code in slot 0.
enum ScriptType : int32_t {
    // Slot 0 of a script filter holds one of these codes and selects the case in
    // scriptFilterToNative; a code not listed, such as 9, is refused. The native kinds of
    // BitmapFilter are a separate enumeration, used in the other direction.
    kScriptDropShadow = 0, kScriptBlur = 1, kScriptGlow = 2, kScriptBevel = 3, kScriptGradientBevel = 4,
    kScriptConvolution = 5, kScriptColorMatrix = 6, kScriptGradientGlow = 7, kScriptDisplacementMap = 8,
    kScriptShader = 10
};
// Only the first number is written out and the rest count up from it, so inserting a name in the
// middle moves every slot after it, here and in the enums below.
enum BlurSlot : uint32_t { kBlurX = 1, kBlurY, kBlurQuality };
enum ShadowSlot : uint32_t {
    // One layout serves drop shadow, glow, bevel and both gradient filters. Only the gradient
    // filters use the last two slots, 13 for colours and 14 for ratios.
    kShColor = 1, kShShadowColor, kShBlurX, kShBlurY, kShQuality, kShStrength, kShAngle, kShDistance, kShInner,
    kShKnockout, kShCompositeSource, kShOnTop, kShColors, kShRatios
};
enum MatrixSlot : uint32_t { kCmMatrix = 1 };
enum ShaderSlot : uint32_t { kSfShader = 1, kSfLeft, kSfTop, kSfRight, kSfBottom };
enum ConvolutionSlot : uint32_t {
    kCvMatrixX = 1, kCvMatrixY, kCvMatrix, kCvDivisor, kCvBias, kCvPreserveAlpha, kCvClamp, kCvColor
};
enum DisplacementSlot : uint32_t {
    kDmMapBitmap = 1, kDmPointX, kDmPointY, kDmComponentX, kDmComponentY, kDmScaleX, kDmScaleY, kDmMode, kDmColor
};

// Null until setFilterMapReader is called; it is shared by all cores in the process.
FilterMapReader mapReader = nullptr;

ClassClosure* filterClass(PlayerAvmCore& core, const char* name)
{
    return static_cast<ClassClosure*>(
        AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8(name), true)));
}

ScriptObject* newObject(PlayerAvmCore& core, const char* className)
{
    ClassClosure* cls = filterClass(core, className);
    // argv[0] is the receiver and is not part of the count, so the constructor runs without
    // arguments. Slots that are not written afterwards keep the values it gave them.
    Atom argv[1] = {cls->toAtom()};
    return AvmCore::atomToScriptObject(cls->construct(0, argv));
}

// Reading one object's slots.
struct Slots {
    PlayerAvmCore& core;
    ScriptObject* o;
    double num(uint32_t s) const { return core.number(o->getSlotAtom(s)); }
    int32_t i32(uint32_t s) const { return core.integer(o->getSlotAtom(s)); }
    uint32_t u32(uint32_t s) const { return core.toUInt32(o->getSlotAtom(s)); }
    bool flag(uint32_t s) const { return AvmCore::boolean(o->getSlotAtom(s)); }
    ScriptObject* object(uint32_t s) const { return AvmCore::atomToScriptObject(o->getSlotAtom(s)); }
    // The elements of an Array slot as numbers, at most max of them.
    std::vector<double> numbers(uint32_t s, uint32_t max) const
    {
        std::vector<double> out;
        ScriptObject* a = object(s);
        if (!a)
            return out;
        // The cap bounds the work and the memory whatever length the script array has: a
        // convolution matrix of 300 entries yields the first 225.
        uint32_t n = std::min(a->getLengthProperty(), max);
        out.reserve(n);
        for (uint32_t i = 0; i < n; ++i)
            out.push_back(core.number(a->getUintProperty(i)));
        return out;
    }
};

// Writing them.
struct SlotWriter {
    PlayerAvmCore& core;
    ScriptObject* o;
    void num(uint32_t s, double v) { o->coerceAndSetSlotAtom(s, core.doubleToAtom(v)); }
    void i32(uint32_t s, int32_t v) { o->coerceAndSetSlotAtom(s, core.intToAtom(v)); }
    void u32(uint32_t s, uint32_t v) { o->coerceAndSetSlotAtom(s, core.uintToAtom(v)); }
    void flag(uint32_t s, bool v) { o->coerceAndSetSlotAtom(s, booleanToAtom(v)); }
    void numbers(uint32_t s, const double* v, size_t n, bool asUint)
    {
        ScriptObject* a = newObject(core, "Array");
        // Colours go out as uint, so 0xff000000 reaches script as a positive number and not as a
        // negative int.
        for (size_t i = 0; i < n; ++i)
            a->setUintProperty(static_cast<uint32_t>(i), asUint ? core.uintToAtom(static_cast<uint32_t>(v[i]))
                                                                : core.doubleToAtom(v[i]));
        o->coerceAndSetSlotAtom(s, a->toAtom());
    }
};

bool isFilter(PlayerAvmCore& core, ScriptObject* o)
{
    if (!o)
        return false;
    ClassClosure* base = filterClass(core, "tevix.filters.BitmapFilter");
    // Compares instance traits, since the traits of the class closure itself describe the class
    // object. Script subclasses of a filter pass too, and their type code then decides the native
    // type.
    return base && o->traits()->subtypeof(base->ivtable()->traits());
}

void readShadow(const Slots& s, DropShadowFilter& f)
{
    // Fills the part that five filter types share through their native base class. A field added
    // here needs its counterpart in writeShadow, or it is lost when script reads the filters back.
    f.color = s.u32(kShColor);
    f.shadowColor = s.u32(kShShadowColor);
    f.blurX = s.num(kShBlurX);
    f.blurY = s.num(kShBlurY);
    f.quality = s.i32(kShQuality);
    f.strength = s.i32(kShStrength);
    f.angle = s.num(kShAngle);
    f.distance = s.num(kShDistance);
    f.inner = s.flag(kShInner);
    f.knockout = s.flag(kShKnockout);
    f.compositeSource = s.flag(kShCompositeSource);
    f.onTop = s.flag(kShOnTop);
}

// The mirror of readShadow, slot for slot. The colour and ratio arrays are not included; the
// gradient case writes them itself.
void writeShadow(SlotWriter& w, const DropShadowFilter& f)
{
    w.u32(kShColor, f.color);
    w.u32(kShShadowColor, f.shadowColor);
    w.num(kShBlurX, f.blurX);
    w.num(kShBlurY, f.blurY);
    w.i32(kShQuality, f.quality);
    w.i32(kShStrength, f.strength);
    w.num(kShAngle, f.angle);
    w.num(kShDistance, f.distance);
    w.flag(kShInner, f.inner);
    w.flag(kShKnockout, f.knockout);
    w.flag(kShCompositeSource, f.compositeSource);
    w.flag(kShOnTop, f.onTop);
}

} // namespace

void setFilterMapReader(FilterMapReader reader) { mapReader = reader; }

std::unique_ptr<BitmapFilter> scriptFilterToNative(PlayerAvmCore& core, ScriptObject* o, FilterListStatus* status)
{
    // Set in advance so that the plain returns for a non-filter and for an unknown type code
    // report the right status. Only a shader refusal and success overwrite it.
    if (status)
        *status = FilterListStatus::kNotAFilter;
    if (!isFilter(core, o))
        return nullptr;
    Slots s{core, o};
    std::unique_ptr<BitmapFilter> out;
    switch (s.i32(0)) {
    case kScriptBlur: {
        auto f = std::make_unique<BlurFilter>();
        f->blurX = s.num(kBlurX);
        f->blurY = s.num(kBlurY);
        f->quality = s.i32(kBlurQuality);
        out = std::move(f);
        break;
    }
    case kScriptDropShadow:
    case kScriptGlow:
    case kScriptBevel: {
        // The pointer has the base type so that one readShadow call serves all three; what sets
        // them apart natively is the class created here.
        std::unique_ptr<DropShadowFilter> f;
        int32_t t = s.i32(0);
        if (t == kScriptDropShadow)
            f = std::make_unique<DropShadowFilter>();
        else if (t == kScriptGlow)
            f = std::make_unique<GlowFilter>();
        else
            f = std::make_unique<BevelFilter>();
        readShadow(s, *f);
        out = std::move(f);
        break;
    }
    case kScriptGradientBevel:
    case kScriptGradientGlow: {
        auto f = std::make_unique<GradientFilter>(s.i32(0) == kScriptGradientBevel);
        readShadow(s, *f);
        f->bevel = s.i32(0) == kScriptGradientBevel;
        std::vector<double> colours = s.numbers(kShColors, GradientRecord::kMaxStops);
        std::vector<double> ratios = s.numbers(kShRatios, GradientRecord::kMaxStops);
        // A stop needs both a colour and a ratio, so the shorter array decides: 4 colours with 3
        // ratios give 3 stops. The cap of kMaxStops on both reads keeps the loop inside the
        // record's arrays.
        size_t n = std::min(colours.size(), ratios.size());
        f->gradient.stopCount = static_cast<uint8_t>(n);
        for (size_t i = 0; i < n; ++i) {
            // Goes through a signed 64-bit integer because converting a negative double straight
            // to unsigned is undefined; -1 becomes 0xffffffff this way.
            f->gradient.stopColours[i] = static_cast<uint32_t>(static_cast<int64_t>(colours[i]));
            // Clamped before narrowing, so a ratio of 300 becomes 255 instead of wrapping to 44.
            f->gradient.stopRatios[i] = static_cast<uint8_t>(std::clamp(ratios[i], 0.0, 255.0));
        }
        // The ramp is derived from the stops and has to be rebuilt once they are all in place.
        f->rebuildRamp();
        out = std::move(f);
        break;
    }
    case kScriptColorMatrix: {
        auto f = std::make_unique<ColorMatrixFilter>();
        // Entries beyond 20 are ignored and missing ones count as 0, so a short array still fills
        // the whole matrix.
        std::vector<double> m = s.numbers(kCmMatrix, 20);
        for (int i = 0; i < 20; ++i)
            f->matrix[i] = i < static_cast<int>(m.size()) ? static_cast<float>(m[i]) : 0.0f;
        // Must follow the matrix, whose final values it works from.
        f->prepare();
        out = std::move(f);
        break;
    }
    case kScriptConvolution: {
        auto f = std::make_unique<ConvolutionFilter>();
        std::vector<double> m = s.numbers(kCvMatrix, 15 * 15);
        f->matrix.assign(m.begin(), m.end());
        // Each side is limited to 15, so the product cannot exceed the 225 entries that were read
        // at most.
        f->setMatrixSize(std::clamp(s.i32(kCvMatrixX), 0, 15), std::clamp(s.i32(kCvMatrixY), 0, 15));
        f->divisor = static_cast<float>(s.num(kCvDivisor));
        f->bias = static_cast<float>(s.num(kCvBias));
        f->preserveAlpha = s.flag(kCvPreserveAlpha);
        f->clamp = s.flag(kCvClamp);
        f->color = s.u32(kCvColor);
        out = std::move(f);
        break;
    }
    case kScriptDisplacementMap: {
        auto f = std::make_unique<DisplacementMapFilter>();
        // Without a map bitmap or an installed reader the filter is still accepted, and its map
        // simply stays as constructed.
        if (ScriptObject* map = s.object(kDmMapBitmap); map && mapReader)
            f->map = mapReader(core, map);
        f->mapPointX = s.i32(kDmPointX);
        f->mapPointY = s.i32(kDmPointY);
        // The script slot is unsigned and the native field signed; nativeFilterToScript casts the
        // other way, so the bits survive a round trip.
        f->componentX = static_cast<int32_t>(s.u32(kDmComponentX));
        f->componentY = static_cast<int32_t>(s.u32(kDmComponentY));
        f->scaleX = static_cast<float>(s.num(kDmScaleX));
        f->scaleY = static_cast<float>(s.num(kDmScaleY));
        f->mode = s.i32(kDmMode);
        f->color = s.u32(kDmColor);
        out = std::move(f);
        break;
    }
    case kScriptShader: {
        // A filter without a shader, or whose shader cannot run, is refused.
        auto f = std::make_unique<ShaderFilter>();
        ScriptObject* shader = s.object(kSfShader);
        PreparedShader prepared;
        // prepareShader answers 0 for success. The null test comes first, so it is never called
        // without a shader.
        if (!shader || prepareShader(core, shader, prepared, 0) != 0) {
            if (status)
                *status = FilterListStatus::kShaderFilter;
            return nullptr;
        }
        f->program = prepared.program;
        // The prepared inputs are local to this case, so their data is moved into the filter
        // rather than copied.
        for (PreparedShader::Input& in : prepared.inputs)
            f->inputs.push_back(ShaderFilter::Input{in.image, std::move(in.data)});
        // Only the address is kept, as a number. nativeFilterToScript does not turn it back into
        // an object and restores just the four extensions.
        f->shader = reinterpret_cast<uintptr_t>(shader);
        f->leftExtension = s.i32(kSfLeft);
        f->topExtension = s.i32(kSfTop);
        f->rightExtension = s.i32(kSfRight);
        f->bottomExtension = s.i32(kSfBottom);
        out = std::move(f);
        break;
    }
    default:
        return nullptr;
    }
    if (status)
        *status = FilterListStatus::kOk;
    return out;
}

FilterListStatus scriptFiltersToList(PlayerAvmCore& core, Atom filters, FilterList& out, int32_t* badIndex)
{
    // Built aside and moved to out at the very end, so a refused element leaves the caller's list
    // untouched. Null and undefined skip the loop and give an empty list, which is a success.
    FilterList list;
    if (!isNullOrUndefined(filters)) {
        ScriptObject* a = AvmCore::atomToScriptObject(filters);
        if (!a) {
            // Index 0 says that no element came before the failure, so setDisplayObjectFilters has
            // no earlier filters to keep.
            if (badIndex)
                *badIndex = 0;
            return FilterListStatus::kNotAFilter;
        }
        uint32_t n = a->getLengthProperty();
        for (uint32_t i = 0; i < n; ++i) {
            FilterListStatus st;
            // A null or primitive element arrives as a null object and comes back as kNotAFilter,
            // with its index reported.
            auto f = scriptFilterToNative(core, AvmCore::atomToScriptObject(a->getUintProperty(i)), &st);
            if (!f) {
                if (badIndex)
                    *badIndex = static_cast<int32_t>(i);
                return st;
            }
            list.append(std::move(f));
        }
    }
    out = std::move(list);
    return FilterListStatus::kOk;
}

ScriptObject* nativeFilterToScript(PlayerAvmCore& core, const BitmapFilter& filter)
{
    // The native filter names its script class. The object starts with that class's defaults, and
    // the cases below overwrite the slots they know.
    ScriptObject* o = newObject(core, filter.className());
    SlotWriter w{core, o};
    switch (filter.kind()) {
    case BitmapFilter::kBlur: {
        const auto& f = static_cast<const BlurFilter&>(filter);
        w.num(kBlurX, f.blurX);
        w.num(kBlurY, f.blurY);
        w.i32(kBlurQuality, f.quality);
        break;
    }
    case BitmapFilter::kDropShadow:
    case BitmapFilter::kGlow:
    case BitmapFilter::kBevel:
        writeShadow(w, static_cast<const DropShadowFilter&>(filter));
        break;
    case BitmapFilter::kGradientGlow:
    case BitmapFilter::kGradientBevel: {
        const auto& f = static_cast<const GradientFilter&>(filter);
        writeShadow(w, f);
        double colours[GradientRecord::kMaxStops], ratios[GradientRecord::kMaxStops];
        // Bounds the loop by the two local arrays, even if the record's count were larger.
        size_t n = std::min<size_t>(f.gradient.stopCount, GradientRecord::kMaxStops);
        for (size_t i = 0; i < n; ++i) {
            colours[i] = f.gradient.stopColours[i];
            ratios[i] = f.gradient.stopRatios[i];
        }
        // Colours are written as uint and ratios as numbers. Both arrays get the same length n, so
        // reading them back yields the same number of stops.
        w.numbers(kShColors, colours, n, true);
        w.numbers(kShRatios, ratios, n, false);
        break;
    }
    case BitmapFilter::kColorMatrix: {
        const auto& f = static_cast<const ColorMatrixFilter&>(filter);
        double m[20];
        for (int i = 0; i < 20; ++i)
            m[i] = f.matrix[i];
        w.numbers(kCmMatrix, m, 20, false);
        break;
    }
    case BitmapFilter::kConvolution: {
        const auto& f = static_cast<const ConvolutionFilter&>(filter);
        std::vector<double> m(f.matrix.begin(), f.matrix.end());
        w.i32(kCvMatrixX, f.matrixX);
        w.i32(kCvMatrixY, f.matrixY);
        w.numbers(kCvMatrix, m.data(), m.size(), false);
        w.num(kCvDivisor, f.divisor);
        w.num(kCvBias, f.bias);
        w.flag(kCvPreserveAlpha, f.preserveAlpha);
        w.flag(kCvClamp, f.clamp);
        w.u32(kCvColor, f.color);
        break;
    }
    case BitmapFilter::kDisplacementMap: {
        // The map's pixels are native; the script bitmap is not kept.
        const auto& f = static_cast<const DisplacementMapFilter&>(filter);
        w.i32(kDmPointX, f.mapPointX);
        w.i32(kDmPointY, f.mapPointY);
        w.u32(kDmComponentX, static_cast<uint32_t>(f.componentX));
        w.u32(kDmComponentY, static_cast<uint32_t>(f.componentY));
        w.num(kDmScaleX, f.scaleX);
        w.num(kDmScaleY, f.scaleY);
        w.i32(kDmMode, f.mode);
        w.u32(kDmColor, f.color);
        break;
    }
    case BitmapFilter::kShader: {
        // As with the map bitmap, the script shader is not kept natively.
        const auto& f = static_cast<const ShaderFilter&>(filter);
        w.i32(kSfLeft, f.leftExtension);
        w.i32(kSfTop, f.topExtension);
        w.i32(kSfRight, f.rightExtension);
        w.i32(kSfBottom, f.bottomExtension);
        break;
    }
    // A kind without a case keeps the slots its constructor set.
    default:
        break;
    }
    return o;
}

Atom filterListToScript(PlayerAvmCore& core, const FilterList& list)
{
    ScriptObject* a = newObject(core, "Array");
    // Each element is a new object holding copied values. Script that changes a filter it has read
    // must assign the Array again for the change to reach the display object.
    for (size_t i = 0; i < list.size(); ++i)
        a->setUintProperty(static_cast<uint32_t>(i), nativeFilterToScript(core, *list.at(i))->toAtom());
    return a->toAtom();
}

FilterListStatus setDisplayObjectFilters(PlayerAvmCore& core, SObject& object, Atom filters, int32_t* badIndex)
{
    FilterList list;
    // Stays -1 unless an element is refused, and is passed on as it is, so a caller can tell
    // success by the index as well.
    int32_t bad = -1;
    FilterListStatus st = scriptFiltersToList(core, filters, list, &bad);
    if (badIndex)
        *badIndex = bad;
    if (st != FilterListStatus::kOk) {
        // The old list is gone by then and the filters before the refused
        // element stay: nothing is rolled back.
        ScriptObject* a = AvmCore::atomToScriptObject(filters);
        // scriptFiltersToList gave nothing back on failure, so the leading elements are converted
        // a second time. For blur, a string, glow, bad is 1: the blur is applied, the glow is not,
        // and the status is still kNotAFilter.
        for (int32_t i = 0; a && i < bad; ++i)
            list.append(scriptFilterToNative(core, AvmCore::atomToScriptObject(a->getUintProperty(uint32_t(i))), nullptr));
    }
    // An empty list is passed on as null rather than as an empty FilterSurfaceList.
    setRenderFilters(object, list.empty() ? nullptr : std::make_shared<FilterSurfaceList>(std::move(list)));
    return st;
}

Atom displayObjectFilters(PlayerAvmCore& core, const SObject& object)
{
    const RasterTarget* s = object.aux().cacheSurface;
    // With no surface, no filters, or filters of another type, list is null and script gets an
    // empty Array, not null.
    const auto* list = s ? dynamic_cast<const FilterSurfaceList*>(s->filters.get()) : nullptr;
    return filterListToScript(core, list ? list->filters() : FilterList{});
}

} // namespace coreplayer
