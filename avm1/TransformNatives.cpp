// Native classes 1105 (ColorTransform), 1106 (Transform) and 105 (Button).

#include "avm1/TransformNatives.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "avm1/BitmapDataNatives.h"
#include "avm1/DisplayProperties.h"
#include "avm1/FilterNatives.h"
#include "avm1/GeometryGlue.h"
#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/movie/SObject.h"

namespace avm1 {

using coreplayer::ColorTransform;
using coreplayer::MATRIX;
using coreplayer::SObject;

namespace {

// Red, green, blue and alpha, each multiplier then offset.
struct ColorValues final : NativeData {
    // The defaults are the identity, multiply by 1 and add 0. The constructor relies on them when
    // it gets no usable arguments.
    double v[8] = {1, 0, 1, 0, 1, 0, 1, 0};
    // Plain numbers only, so there are no counted values to report.
    void forEachHeldValue(const std::function<void(ScriptAtom)>&) const override {}
};

// The clip a Transform was made for (counted like a member).
struct TransformData final : NativeData {
    // Holds a count on the clip's script object, so it is written through assignCounted and has to
    // be reported by forEachHeldValue.
    ScriptAtom clip;
    void forEachHeldValue(const std::function<void(ScriptAtom)>& f) const override { f(clip); }
};

// Each value is the slot of a channel's multiplier in ColorValues::v, and the slot after it (Red +
// 1) is the same channel's offset.
enum ColorChannel { Red = 0, Green = 2, Blue = 4, Alpha = 6 };

// Returns null unless both the kind and the type of the native data match. The result points into
// the object, so writing through it changes what script sees.
ColorValues* colorValues(ScriptAtom v) {
    ScriptObject* o = v.object();
    if (!o || o->kind() != ObjectKindTransform::ColorTransform) return nullptr;
    return dynamic_cast<ColorValues*>(o->nativeData.get());
}

// Eight doubles from a ColorTransform object, or from the members of any
// object that has all eight; false otherwise.
bool readColorValues(ScriptRuntime& rt, ScriptAtom v, double out[8]) {
    // A real ColorTransform is read from its stored numbers, not through its script members.
    if (const ColorValues* c = colorValues(v)) {
        std::copy(c->v, c->v + 8, out);
        return true;
    }
    ScriptObject* o = v.object();
    if (!o) return false;
    const char* names[8] = {"redMultiplier", "redOffset", "greenMultiplier", "greenOffset",
                            "blueMultiplier", "blueOffset", "alphaMultiplier", "alphaOffset"};
    // Collected here first so that out is untouched on failure. The constructor passes its own
    // defaults as out and depends on that.
    double read[8];
    for (int i = 0; i < 8; ++i) {
        ScriptAtom m = rt.getMember(o, names[i]);
        // A member that exists but holds undefined counts as missing, and the members after it are
        // not read.
        if (m.isUndefined()) return false;
        read[i] = rt.toNumber(m);
    }
    std::copy(read, read + 8, out);
    return true;
}

int16_t low16(double x) {
    const double t = std::trunc(x);
    if (!std::isfinite(t)) return 0;
    // The clamp keeps the value within int64_t, because casting a double outside the integer's
    // range is undefined.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(std::clamp(t, -1e15, 1e15)) & 0xFFFF));
}

// Converts script numbers to the player's 8.8 form. Multipliers are scaled by 256, so 0.5 becomes
// 128 and -1.5 becomes -384, while offsets are stored as whole numbers without scaling.
ColorTransform colorTransformFromDoubles(const double v[8]) {
    ColorTransform ct{0, 256, 0, 256, 0, 256, 0, 256, 0};
    ct.rMul = low16(v[0] * 256);
    ct.rAdd = low16(v[1]);
    ct.gMul = low16(v[2] * 256);
    ct.gAdd = low16(v[3]);
    ct.bMul = low16(v[4] * 256);
    ct.bAdd = low16(v[5]);
    ct.aMul = low16(v[6] * 256);
    ct.aAdd = low16(v[7]);
    ct.flags = 0;
    // The flags are worked out from the converted numbers, not the doubles. A multiplier of 1.001
    // becomes 256.256, is cut to 256 and so does not count as a multiply.
    if (ct.rMul != 256 || ct.gMul != 256 || ct.bMul != 256 || ct.aMul != 256) ct.flags |= ColorTransform::kHasMultiply;
    if (ct.rAdd || ct.gAdd || ct.bAdd || ct.aAdd) ct.flags |= ColorTransform::kHasAdd;
    return ct;
}

// Only reorders the fields. The numbers stay in 8.8 form, with nothing scaled back to doubles
// here.
ColorTransformRecord recordOf(const ColorTransform& ct) {
    ColorTransformRecord r;
    r.alphaMul = ct.aMul, r.alphaAdd = ct.aAdd, r.redMul = ct.rMul, r.redAdd = ct.rAdd;
    r.greenMul = ct.gMul, r.greenAdd = ct.gAdd, r.blueMul = ct.bMul, r.blueAdd = ct.bAdd;
    return r;
}

// The four scale and skew terms go through the MATRIX accessors because a matrix may or may not
// hold floats (see useFloatMatrices below). The translation is copied in the matrix's own units.
GeometryMatrix geometryOf(const MATRIX& m) {
    return {MATRIX::getA(m), MATRIX::getB(m), MATRIX::getC(m), MATRIX::getD(m), m.tx, m.ty};
}

// Selector 0 constructs, 1 is concat and 101 to 118 are the accessor pairs. Apart from the
// constructor, a this value that is no ColorTransform leaves the result unset.
void dispatchColorTransform(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == 0) {
        ScriptObject* self = c.thisValue.object();
        if (!c.constructing || !self) return;
        auto data = std::make_unique<ColorValues>();
        // Arguments past the eighth are ignored, and two to seven arguments leave the identity in
        // place.
        if (c.argc() >= 8) {
            // Multipliers red, green, blue, alpha, then the offsets.
            const int order[8] = {Red, Green, Blue, Alpha, Red + 1, Green + 1, Blue + 1, Alpha + 1};
            // The order table sends argument i to its slot: the fifth argument (i = 4) lands in
            // slot 1, the red offset.
            for (int i = 0; i < 8; ++i) data->v[order[i]] = rt.toNumber(c.arg(size_t(i)));
        } else if (c.argc() == 1) {
            // The return value can be ignored because a failed read leaves the identity defaults
            // in data->v.
            readColorValues(rt, c.arg(0), data->v);
        }
        // The object gets its kind and data together, after the arguments are converted, so
        // colorValues never meets one without the other.
        self->setKind(ObjectKindTransform::ColorTransform);
        self->nativeData = std::move(data);
        return;
    }
    ColorValues* cv = colorValues(c.thisValue);
    if (!cv) return;
    double* v = cv->v;
    if (c.selector == 1) {
        // A copy of the argument's values, which keeps the loop below right when an object is
        // concatenated with itself.
        double second[8];
        if (!c.argc() || !readColorValues(rt, c.arg(0), second)) return;
        for (int ch = 0; ch < 8; ch += 2) {
            // The offset has to be updated first, because it needs the old multiplier. With 0.5
            // and 10 here and 0.5 and 20 in the argument, the offset becomes 10 + 0.5 * 20 = 20
            // and the multiplier 0.25. In the other order the offset would come out as 15.
            v[ch + 1] += v[ch] * second[ch + 1];
            v[ch] *= second[ch];
        }
        return;
    }
    // Accessors 101 .. 116: alpha, red, green, blue multipliers, then offsets.
    const int fields[8] = {Alpha, Red, Green, Blue, Alpha + 1, Red + 1, Green + 1, Blue + 1};
    if (c.selector >= 101 && c.selector <= 116) {
        // A getter and its setter share one entry: 111 and 112 both give index 5, the red offset.
        // Odd selectors read and even ones write.
        double& field = v[fields[(c.selector - 101) / 2]];
        if (c.selector % 2 == 1) c.result = rt.number(field);
        else if (c.argc()) field = rt.toNumber(c.arg(0));
        return;
    }
    // Cuts to a whole number and saturates at the int32_t limits, as the bare cast would be
    // undefined outside them. NaN and the infinities give 0.
    auto asInt = [](double x) { return std::isfinite(x) ? static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0)) : 0; };
    if (c.selector == 117) {
        // Packs the three offsets into one number: red 255, green 128 and blue 0 give 0xFF8000, or
        // 16744448. The cast to uint32_t keeps the number script gets from being negative.
        c.result = rt.number(double(uint32_t(asInt(v[Blue + 1]) | asInt(v[Red + 1]) << 16 | asInt(v[Green + 1]) << 8)));
    } else if (c.selector == 118 && c.argc()) {
        // Setting rgb makes a solid colour: 0x336699 gives the offsets 51, 102 and 153, and the
        // colour multipliers drop to 0 so that nothing of the original colour remains. Alpha keeps
        // both its values.
        const int32_t rgb = rt.toInt32(c.arg(0));
        v[Red + 1] = (rgb >> 16) & 255;
        v[Green + 1] = (rgb >> 8) & 255;
        v[Blue + 1] = rgb & 255;
        v[Red] = v[Green] = v[Blue] = 0;
    }
}

// Serves two kinds of this value: a MovieClip for selectors 419 and 420, and a Transform for 101
// to 110. The selectors without a case, such as the setters of the concatenated values and
// pixelBounds, do nothing.
void dispatchTransform(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    ScriptObject* self = c.thisValue.object();
    if (c.selector == 0) {
        if (!c.constructing || !self) return;
        // Anything but one clip is refused; a clip gone from the display
        // list makes a plain object that answers nothing.
        if (c.argc() != 1 || !c.arg(0).isObject() || c.arg(0).object()->kind() != ObjectKind::Clip) {
            c.thisValue = ScriptAtom::undefined();
            return;
        }
        // The object keeps its old kind here, so the kind test further down turns away every later
        // property access.
        if (!displayObjectNode(c.arg(0))) return;
        auto data = std::make_unique<TransformData>();
        // Takes a count on the clip's script object. The display node itself is not stored.
        ScriptObject::assignCounted(data->clip, c.arg(0));
        self->setKind(ObjectKindTransform::Transform);
        self->nativeData = std::move(data);
        return;
    }
    // This has to come before the test for a Transform below, because this is a clip here and
    // would be turned away.
    if (c.selector == 419 || c.selector == 420) {
        // MovieClip's "transform": a new Transform of the clip, or the
        // matrix and colour of another Transform's clip taken over.
        SObject* clip = displayObjectNode(c.thisValue);
        if (!clip || c.thisValue.object()->kind() != ObjectKind::Clip) return;
        if (c.selector == 419) {
            // The class is looked up at each read. If script has removed it, the result stays
            // undefined.
            ScriptObject* cls = classByDottedName(rt, "tevix.geom.Transform");
            // The clip is passed as the single argument, which is the one form the constructor
            // above accepts.
            if (cls) c.result = rt.construct(rt.objectValue(cls), std::span<const ScriptAtom>(&c.thisValue, 1));
            return;
        }
        ScriptObject* other = c.arg(0).object();
        if (!other || other->kind() != ObjectKindTransform::Transform) return;
        auto* od = dynamic_cast<TransformData*>(other->nativeData.get());
        SObject* from = od ? displayObjectNode(od->clip) : nullptr;
        // A Transform whose clip has left the display list changes nothing on the target.
        if (!from) return;
        clip->setMatrix(from->matrix);
        clip->updateTransformCache();
        clip->setColorTransform(from->aux().colorTransform);
        clip->flags |= SObject::kScriptTransformed;
        // Marked without a condition, unlike the colorTransform setter, because the matrix was
        // replaced as well.
        clip->markChanged(SObject::kChangeGeneral);
        return;
    }
    if (!self || self->kind() != ObjectKindTransform::Transform) return;
    auto* data = dynamic_cast<TransformData*>(self->nativeData.get());
    // The node is looked up again on each call, since the clip may have left the display list
    // after the Transform was made. All properties then read as undefined and ignore writes.
    SObject* node = data ? displayObjectNode(data->clip) : nullptr;
    if (!node) return;
    switch (c.selector) {
    case 101: c.result = newMatrix(rt, geometryOf(node->matrix)); break;
    case 102: {
        GeometryMatrix gm;
        // A value that cannot be read as a matrix leaves the node as it was.
        if (!c.argc() || !valueToMatrix(rt, c.arg(0), gm)) return;
        MATRIX m;
        // setIdentity prepares m in the number format the node uses, so it has to run before
        // setValues fills in the terms.
        MATRIX::setIdentity(m, node->useFloatMatrices());
        MATRIX::setValues(m, gm.a, gm.b, gm.c, gm.d, gm.tx, gm.ty);
        node->setMatrix(m);
        node->updateTransformCache();
        node->flags |= SObject::kScriptTransformed;
        node->markChanged(SObject::kChangeGeneral);
        break;
    }
    case 103: {
        MATRIX m;
        node->getConcatenatedMatrix(m, true);
        c.result = newMatrix(rt, geometryOf(m));
        break;
    }
    case 105: c.result = newColorTransform(rt, recordOf(node->aux().colorTransform)); break;
    case 106: {
        // The eight slots follow ColorValues. They are converted to 8.8 only after the whole
        // argument has been read.
        double v[8] = {1, 0, 1, 0, 1, 0, 1, 0};
        if (!c.argc() || !readColorValues(rt, c.arg(0), v)) return;
        // The node is marked changed only when setColorTransform returns true, but the script flag
        // below is set either way.
        if (node->setColorTransform(colorTransformFromDoubles(v))) node->markChanged(SObject::kChangeGeneral);
        node->flags |= SObject::kScriptTransformed;
        break;
    }
    case 107: {
        ColorTransform ct;
        node->getConcatenatedColorTransform(ct);
        c.result = newColorTransform(rt, recordOf(ct));
        break;
    }
    case 109: {
        coreplayer::SRECT b;
        node->getPixelBounds(b);
        // Empty bounds leave the result undefined. Otherwise the corners become a position and a
        // size: xmin 10 and xmax 110 give x 10 and width 100.
        if (!coreplayer::SRECT::isEmpty(b)) c.result = newRectangle(rt, b.xmin, b.ymin, b.xmax - b.xmin, b.ymax - b.ymin);
        break;
    }
    default: break;
    }
}

void dispatchButton(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    // Constructing a Button sets nothing up. The other selectors work only on an object of kind
    // Button that has a display node.
    if (c.selector == 0) return;
    ScriptObject* self = c.thisValue.object();
    SObject* node = self && self->kind() == ObjectKind::Button ? displayObjectNode(self) : nullptr;
    if (!node) return;
    switch (c.selector) {
    case 1:
        // -1 stands for no tab index, which script reads as undefined.
        if (node->aux().tabIndex != -1) c.result = rt.integer(node->aux().tabIndex);
        break;
    case 2:
        if (c.argc()) {
            // Null and undefined clear the index by storing -1, as do NaN and the infinities.
            // Other numbers are cut to whole ones, 3.9 to 3, and held within int32_t.
            const double d = c.arg(0).isUndefinedOrNull() ? -1 : rt.toNumber(c.arg(0));
            node->setTabIndex(std::isfinite(d) ? static_cast<int32_t>(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)) : -1);
        }
        break;
    // Stored depths are shifted by kDepthOffset, and script gets the number without the shift.
    case 3: c.result = rt.integer(node->depth - kDepthOffset); break;
    case 4: {
        const coreplayer::SRECT& r = node->aux().scale9Grid;
        // The grid is reported only for SWF 8 and later and when it is not empty. Its edges are
        // divided by 20, so xmin 200 and xmax 1000 give x 10 and width 40.
        if (node->swfVersion >= 8 && !coreplayer::SRECT::isEmpty(r))
            c.result = newRectangle(rt, r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20, (r.ymax - r.ymin) / 20);
        break;
    }
    case 5:
        if (node->swfVersion >= 8) {
            const GeometryRect grid = scaleNineGridFromArguments(rt, c.args);
            // SRECT takes both x edges and then both y edges, unlike newRectangle, which takes x,
            // y, width and height.
            node->setScale9Grid(coreplayer::SRECT{grid.xmin, grid.xmax, grid.ymin, grid.ymax});
            node->markChanged(SObject::kChangeGeneral);
        }
        break;
    case 6: runSurfaceProperty(c, *node, SurfaceProperty::GetFilters); break;
    case 7: runSurfaceProperty(c, *node, SurfaceProperty::SetFilters); break;
    case 8: runSurfaceProperty(c, *node, SurfaceProperty::GetCacheAsBitmap); break;
    case 9: runSurfaceProperty(c, *node, SurfaceProperty::SetCacheAsBitmap); break;
    case 10:
        // A null name leaves the result undefined.
        if (const char* name = legacyBlendModeName(*node)) c.result = rt.string(std::string_view(name));
        break;
    case 11:
        // mode is set only when valueToBlendMode accepts the argument. Any other value keeps the
        // current mode.
        if (int mode; c.argc() && valueToBlendMode(rt, c.arg(0), mode)) setLegacyBlendMode(*node, mode);
        break;
    default: break;
    }
}

} // namespace

// Walks down from the global object one name at a time. An empty list returns the global object
// itself.
ScriptObject* packageObject(ScriptRuntime& rt, std::initializer_list<const char*> names) {
    ScriptObject* o = rt.global;
    for (const char* n : names) {
        ScriptObject* next = rt.getMember(o, n).object();
        // A member that holds something other than an object is replaced by a new object too.
        if (!next) {
            next = rt.newObject();
            rt.setMember(o, n, rt.objectValue(next), VarFlags::DontEnum);
        }
        o = next;
    }
    return o;
}

// A setter function is installed even for read-only properties, so the dispatcher has to ignore
// the selectors it has no use for.
void addAccessors(ScriptRuntime& rt, ScriptObject* proto, int nativeClass,
                  std::initializer_list<std::pair<const char*, int>> props) {
    for (const auto& [name, get] : props)
        proto->addProperty(rt.intern(name), rt.objectValue(rt.newNativeFunction(nativeClass, get)),
                           rt.objectValue(rt.newNativeFunction(nativeClass, get + 1)), VarFlags::DontEnum);
}

// out is written only on success, so a caller may fill it with a default beforehand.
bool valueToColorTransform(ScriptRuntime& rt, ScriptAtom v, ColorTransform& out) {
    double values[8];
    if (!readColorValues(rt, v, values)) return false;
    out = colorTransformFromDoubles(values);
    return true;
}

void installTransformNatives(ScriptRuntime& rt) {
    ScriptObject* geom = packageObject(rt, {"tevix", "geom"});
    // Reused by both class installs below, so each constructor has to be stored in the package
    // before the next install overwrites it.
    ScriptObject* ctor = nullptr;
    const NativeMethod colorMethods[] = {{"concat", 1}};
    ScriptObject* colorProto =
        installNativeClass(rt, kColorTransformNatives, dispatchColorTransform, 0, "ColorTransform", colorMethods, &ctor);
    addAccessors(rt, colorProto, kColorTransformNatives,
                 {{"alphaMultiplier", 101}, {"redMultiplier", 103}, {"greenMultiplier", 105}, {"blueMultiplier", 107},
                  {"alphaOffset", 109}, {"redOffset", 111}, {"greenOffset", 113}, {"blueOffset", 115}, {"rgb", 117}});
    // The classes live in their package, not on the global object.
    rt.global->deleteMember(rt.intern("ColorTransform"));
    rt.setMember(geom, "ColorTransform", rt.objectValue(ctor), VarFlags::DontEnum);
    ScriptObject* transformProto = installNativeClass(rt, kTransformNatives, dispatchTransform, 0, "Transform", {}, &ctor);
    addAccessors(rt, transformProto, kTransformNatives,
                 {{"matrix", 101}, {"concatenatedMatrix", 103}, {"colorTransform", 105},
                  {"concatenatedColorTransform", 107}, {"pixelBounds", 109}});
    rt.global->deleteMember(rt.intern("Transform"));
    rt.setMember(geom, "Transform", rt.objectValue(ctor), VarFlags::DontEnum);
    // MovieClip has to be installed already. Without it the clips get no transform property, and
    // nothing reports it.
    if (ScriptObject* clipClass = rt.getMember(rt.global, "MovieClip").object())
        if (ScriptObject* clipProto = rt.getMember(clipClass, rt.nPrototype).object())
            addAccessors(rt, clipProto, kTransformNatives, {{"transform", 419}});
    // getDepth takes selector 3, between the pair 1 and 2 of tabIndex and the pair 4 and 5 of
    // scale9Grid. A new pair needs two neighbouring numbers that are both free.
    const NativeMethod buttonMethods[] = {{"getDepth", 3}};
    ScriptObject* buttonProto = installNativeClass(rt, kButtonNatives, dispatchButton, 0, "Button", buttonMethods);
    addAccessors(rt, buttonProto, kButtonNatives, {{"tabIndex", 1}, {"scale9Grid", 4}, {"filters", 6}, {"cacheAsBitmap", 8}, {"blendMode", 10}});
}

} // namespace avm1
