// Native class 901: movie-clip drawing onto the clip's command list.

#include "avm1/DrawingNatives.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "avm1/BitmapDataNatives.h"
#include "avm1/ClipCreation.h"
#include "avm1/GeometryGlue.h"
#include "avm1/MovieClipNatives.h"
#include "avm1/PlayerScriptSide.h"
#include "player/movie/SObject.h"
#include "player/movie/SObjectGraphics.h"
#include "render/bitmap/BitmapDataImpl.h"
#include "render/raster/GraphicsCommands.h"

namespace avm1 {

using coreplayer::GraphicsCommands;
using coreplayer::MATRIX;
using coreplayer::SObject;

namespace {

enum {
    CreateEmptyMovieClip = 0, BeginFill = 1, BeginGradientFill = 2, MoveTo = 3, LineTo = 4, CurveTo = 5,
    LineStyle = 6, EndFill = 7, Clear = 8, LineGradientStyle = 9, BeginBitmapFill = 11, GetScale9Grid = 12,
    SetScale9Grid = 13,
};

// Script pixels to twips: NaN is 0, other values truncate toward zero.
int32_t twips(double pixels) {
    // A pixel is 20 twips, so 1.99 pixels give 39.8 and then 39. The clamp is done on the double
    // because converting an out-of-range value to int32_t is undefined; NaN passes through the
    // clamp, hence its own test.
    const double t = std::trunc(pixels * 20);
    if (std::isnan(t)) return 0;
    return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

int32_t truncatedInt(double x) {
    if (std::isnan(x)) return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// Alpha in percent: an integer for content up to SWF 7, a number later.
float alphaArgument(ScriptRuntime& rt, ScriptAtom v) {
    return rt.contentVersion() <= 7 ? static_cast<float>(rt.toInt32(v)) : static_cast<float>(rt.toNumber(v));
}

// The index of text among names (exact), -1 when none matches.
int nameIndex(const std::string& text, std::initializer_list<const char*> names) {
    int i = 0;
    for (const char* n : names) {
        if (text == n) return i;
        ++i;
    }
    return -1;
}

// Packs the optional arguments into flags: bit 0 for the fourth argument, bits 1 and 2 for the
// fifth, bits 4 and 5 for the joint, and bits 6 to 9 for the caps. The miter limit is passed apart
// from them, in 1/256 units.
void lineStyle(NativeCall& c, GraphicsCommands& g, coreplayer::GraphicsOwner& owner) {
    ScriptRuntime& rt = c.rt;
    // A missing or undefined thickness means no line at all, which differs from thickness 0; the 1
    // only fills the parameter.
    const bool noLine = !c.argc() || c.arg(0).isUndefined();
    const int32_t thickness = noLine ? 1 : truncatedInt(rt.toNumber(c.arg(0)));
    const uint32_t colour = c.argc() >= 2 ? static_cast<uint32_t>(rt.toInt32(c.arg(1))) : 0;
    const float alpha = c.argc() >= 3 ? alphaArgument(rt, c.arg(2)) : 100.0f;
    uint16_t flags = 0;
    int32_t miter = 0;
    // Older content can pass these arguments, but they are not read and the flags stay 0.
    if (rt.contentVersion() >= 8 && c.argc() >= 4) {
        if (rt.toBoolean(c.arg(3))) flags |= 1;
        // nameIndex gives -1 for an unknown name, which std::max turns into 0, the first name of
        // the list. "none" is index 3 and sets the bits to 6.
        if (c.argc() >= 5) flags |= uint16_t(std::max(nameIndex(rt.toUtf8(c.arg(4)), {"normal", "vertical", "horizontal", "none"}), 0) << 1);
        if (c.argc() >= 6) {
            const int cap = std::max(nameIndex(rt.toUtf8(c.arg(5)), {"round", "none", "square"}), 0);
            // The one cap name is stored twice, in two fields of two bits. "square" is 2, which
            // gives 128 + 512 = 640.
            flags |= uint16_t(cap << 6 | cap << 8);
        }
        if (c.argc() >= 7) {
            const int joint = std::max(nameIndex(rt.toUtf8(c.arg(6)), {"round", "bevel", "miter"}), 0);
            flags |= uint16_t(joint << 4);
            // 768 is a limit of 3 in 1/256 units, the default for "miter". An eighth argument
            // replaces it whatever the joint is: 3.5 becomes 896.
            miter = joint == 2 ? 768 : 0;
        }
        if (c.argc() >= 8) miter = truncatedInt(rt.toNumber(c.arg(7)) * 256);
    }
    g.lineStyle(&owner, thickness, colour, alpha, noLine, flags, miter);
}

// The gradient's matrix from a matrix object, a box description or the
// older a, b, d, e, g, h form; false when none reads.
bool gradientMatrix(ScriptRuntime& rt, ScriptObject* o, bool useFloat, MATRIX& out) {
    // The three forms are tried in a fixed order: a matrix object first, then a description with
    // matrixType, then the single letters. On false the caller must drop the gradient, as out then
    // holds only the identity.
    MATRIX::setIdentity(out, useFloat);
    GeometryMatrix gm;
    if (valueToMatrix(rt, rt.objectValue(o), gm)) {
        MATRIX::setValues(out, gm.a, gm.b, gm.c, gm.d, gm.tx, gm.ty);
        return true;
    }
    // Every member is required; prototypes' members count.
    auto member = [&](const char* name, double& v) {
        const ScriptAtom value = rt.getMember(o, name);
        if (value.isUndefined()) return false;
        v = rt.toNumber(value);
        return true;
    };
    // A gradient is defined on a square 32768 twips wide, so this factor turns a size in pixels
    // into a scale. A width of 100 pixels is 2000 twips, a scale of about 0.061.
    constexpr double kUnit = 20.0 / 32768.0;
    ScriptAtom type = rt.getMember(o, "matrixType");
    if (!type.isUndefined()) {
        // Once matrixType is present it must be "box"; there is no fallback to the single letters.
        if (rt.toUtf8(type) != "box") return false;
        double x, y, w, h, r;
        if (!member("x", x) || !member("y", y) || !member("w", w) || !member("h", h) || !member("r", r)) return false;
        MATRIX rotation, scale;
        // r is in radians, while the rotation functions are given degrees. The branch without
        // floats passes 16.16 fixed-point numbers, so 90 degrees become 5898240.
        const double degrees = r * 180 / std::numbers::pi;
        if (useFloat) {
            MATRIX::setRotationFloat(static_cast<float>(degrees), rotation);
            MATRIX::setScaleFloat(static_cast<float>(w * kUnit), static_cast<float>(h * kUnit), scale);
        } else {
            MATRIX::setRotation(truncatedInt(degrees * 65536), rotation);
            MATRIX::setScale(truncatedInt(w * kUnit * 65536), truncatedInt(h * kUnit * 65536), scale);
        }
        MATRIX::concat(rotation, scale, out);
        // The gradient square is centred on its origin, so the translation is the middle of the
        // box: x = 10 and w = 100 give 60 pixels, 1200 twips. It is set after concat so that it
        // replaces whatever translation the product had.
        out.tx = twips(x + w / 2);
        out.ty = twips(y + h / 2);
        return true;
    }
    double a, b, d, e, g, h;
    if (!member("a", a) || !member("b", b) || !member("d", d) || !member("e", e) || !member("g", g) || !member("h", h))
        return false;
    // g and h are the translation in pixels and only need converting to twips; the other four are
    // scales and take the unit factor.
    MATRIX::setValues(out, a * kUnit, b * kUnit, d * kUnit, e * kUnit, twips(g), twips(h));
    return true;
}

// Serves both beginGradientFill and lineGradientStyle, told apart by forLine. Arguments are
// checked and read completely before the one command is issued, so a bad call adds nothing to the
// list.
void gradient(NativeCall& c, GraphicsCommands& g, coreplayer::GraphicsOwner& owner, bool useFloat, bool forLine) {
    ScriptRuntime& rt = c.rt;
    const int version = rt.contentVersion();
    // Without a type the call still reaches the command list, with no colours and the no-fill
    // argument set to true.
    if (!c.argc() || c.arg(0).isUndefined()) {
        MATRIX none;
        MATRIX::setIdentity(none, useFloat);
        g.beginGradientFill(&owner, 0, 0, nullptr, nullptr, nullptr, none, true, 0, forLine);
        return;
    }
    const size_t n = c.argc();
    // Content before version 8 must pass exactly five arguments; later content may pass five to
    // eight.
    if (!(n == 5 || (version >= 8 && n >= 6 && n <= 8))) return;
    uint32_t flags = 0;
    if (n >= 6) {
        // Any other spread name sets neither bit.
        const std::string spread = rt.toUtf8(c.arg(5));
        if (spread == "reflect") flags |= 0x800;
        else if (spread == "repeat") flags |= 0x1000;
    }
    if (n >= 7 && rt.toUtf8(c.arg(6)) == "linearRGB") flags |= 0x200;
    const std::string type = rt.toUtf8(c.arg(0));
    int kind;
    if (type == "linear") {
        kind = 1;
    } else if (type == "radial") {
        kind = 0;
        if (n == 8) {
            // The focal point from -1 to 1 is scaled to -255 to 255 and kept as a signed number in
            // the low nine bits: 0.5 becomes 127, and -1 becomes 0x101. It is read only for a
            // radial gradient with all eight arguments.
            const int32_t focal = std::clamp(truncatedInt(rt.toNumber(c.arg(7)) * 255), -255, 255);
            flags |= static_cast<uint32_t>(focal) & 0x1ff;
        }
    } else {
        return;
    }
    ScriptObject* colours = c.arg(1).object();
    ScriptObject* alphas = c.arg(2).object();
    ScriptObject* ratios = c.arg(3).object();
    ScriptObject* matrixObject = c.arg(4).object();
    if (!colours || !alphas || !ratios || !matrixObject) return;
    auto lengthOf = [&](ScriptObject* o) { return rt.toInt32(rt.getMember(o, rt.nLength)); };
    const int32_t count = lengthOf(colours);
    // Colours, alphas and ratios are read in parallel, so unequal lengths reject the call. Equal
    // lengths of 0 pass.
    if (count != lengthOf(alphas) || count != lengthOf(ratios) || count < 0) return;
    // Entries beyond the limit are ignored rather than refused; 16 is also the size of the arrays
    // below.
    const int used = std::min(count, version >= 8 ? 16 : 8);
    uint32_t colourValues[16] = {}, ratioValues[16] = {};
    float alphaValues[16] = {};
    auto element = [&](ScriptObject* o, int i) { return rt.getMember(o, rt.indexName(i)); };
    for (int i = 0; i < used; ++i) {
        const ScriptAtom cv = element(colours, i), av = element(alphas, i), rv = element(ratios, i);
        if (version >= 8) {
            colourValues[i] = static_cast<uint32_t>(rt.toInt32(cv));
            alphaValues[i] = static_cast<float>(rt.toNumber(av));
            ratioValues[i] = static_cast<uint32_t>(rt.toInt32(rv));
        } else {
            // Older content takes numbers only, without conversion.
            auto number = [](ScriptAtom v) { return v.isNumber() ? truncatedInt(v.numberValue()) : 0; };
            colourValues[i] = static_cast<uint32_t>(number(cv));
            alphaValues[i] = static_cast<float>(number(av));
            ratioValues[i] = static_cast<uint32_t>(number(rv));
        }
    }
    MATRIX m;
    if (!gradientMatrix(rt, matrixObject, useFloat, m)) return;
    g.beginGradientFill(&owner, kind, used, colourValues, alphaValues, ratioValues, m, false, flags, forLine);
}

// beginBitmapFill (bitmap, matrix, repeat, smoothing): a matrix object's
// a to d count per pixel (twips here), its translation is in twips already;
// without one the bitmap draws at one pixel per pixel.
void bitmapFill(NativeCall& c, SObject& node, GraphicsCommands& g, coreplayer::GraphicsOwner& owner) {
    ScriptRuntime& rt = c.rt;
    coreplayer::BitmapDataImpl* impl = c.argc() ? valueToBitmapData(rt, c.arg(0), false) : nullptr;
    // A bitmap with neither pixels of its own nor a shared image can't fill anything, so the call
    // is ignored.
    if (!impl || (!impl->surface().pixels && !impl->sharesImage())) return;
    MATRIX m;
    MATRIX::setIdentity(m, node.useFloatMatrices());
    GeometryMatrix gm;
    if (c.argc() >= 2 && valueToMatrix(rt, c.arg(1), gm)) MATRIX::setValues(m, gm.a * 20, gm.b * 20, gm.c * 20, gm.d * 20, gm.tx, gm.ty);
    else MATRIX::setValues(m, 20, 0, 0, 20, 0, 0);
    // Repeating is on unless switched off, smoothing is off unless asked for. The command takes
    // the opposite of repeat, hence the negation below.
    const bool repeat = c.argc() < 3 || rt.toBoolean(c.arg(2));
    const bool smooth = c.argc() >= 4 && rt.toBoolean(c.arg(3));
    g.bitmapFill(&owner, coreplayer::bitmapDataFill(impl, &node), m, !repeat, smooth, false);
}

// Works in two stages. Creating a clip and the scale9Grid accessors need only the node and return
// from the first switch; the drawing selectors go on to fetch the command list and detach a
// picture before the second switch.
void dispatchDrawing(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    SObject* node = displayObjectNode(c.thisValue);
    auto* side = dynamic_cast<PlayerScriptSide*>(rt.player);
    if (!node || !side || c.thisValue.object()->kind() != ObjectKind::Clip) return;
    switch (c.selector) {
    case CreateEmptyMovieClip: {
        if (c.argc() < 2) return;
        ScriptString* name = rt.toName(c.arg(0));
        if (!name) return;
        // Added in 64 bits, because a script depth near the top of the int32_t range would
        // overflow with the offset; the sum is then capped at INT32_MAX.
        const int32_t depth = static_cast<int32_t>(std::min<int64_t>(int64_t(rt.toInt32(c.arg(1))) + kDepthOffset, INT32_MAX));
        if (SObject* o = createEmptyClip(*side, node, utf8(name->text), depth))
            if (ScriptObject* obj = side->objectFor(o)) c.result = rt.objectValue(obj);
        return;
    }
    case GetScale9Grid: {
        const coreplayer::SRECT& r = node->aux().scale9Grid;
        // The grid is stored in twips and answered in pixels as x, y, width and height. An empty
        // grid leaves the result untouched.
        if (!coreplayer::SRECT::isEmpty(r))
            c.result = newRectangle(rt, r.xmin / 20, r.ymin / 20, (r.xmax - r.xmin) / 20, (r.ymax - r.ymin) / 20);
        return;
    }
    case SetScale9Grid: {
        const GeometryRect grid = scaleNineGridFromArguments(rt, c.args);
        // The initializer goes by axis, both x values before both y values, unlike the corner
        // order used elsewhere.
        node->setScale9Grid(coreplayer::SRECT{grid.xmin, grid.xmax, grid.ymin, grid.ymax});
        node->markChanged(SObject::kChangeGeneral);
        return;
    }
    default: break;
    }
    GraphicsCommands* g = node->getGraphics();
    if (!g) return;
    // Drawn into, an attached picture's clip shows its drawing: the picture
    // is its filled rectangle again.
    if (node->bitmapState && node->characterKind != SObject::kBitmapImage) {
        // This comes before the arguments are looked at, so even a lineTo with too few of them
        // gives up the attached picture.
        node->bitmapState.reset();
        node->markChanged(SObject::kChangeGeneral);
    }
    coreplayer::SObjectGraphicsOwner owner(node);
    switch (c.selector) {
    case BeginFill: {
        const bool noFill = !c.argc() || c.arg(0).isUndefined();
        // A missing or undefined colour passes white along with noFill set, while an explicit 0 is
        // a real black fill.
        const uint32_t colour = noFill ? 0xFFFFFFu : static_cast<uint32_t>(rt.toInt32(c.arg(0)));
        const float alpha = c.argc() >= 2 ? alphaArgument(rt, c.arg(1)) : 100.0f;
        g->beginFill(&owner, colour, alpha, noFill);
        break;
    }
    case BeginGradientFill:
    case LineGradientStyle:
        gradient(c, *g, owner, node->useFloatMatrices(), c.selector == LineGradientStyle);
        break;
    case MoveTo:
        // With fewer than two arguments nothing is added to the list; lineTo and curveTo follow
        // the same rule.
        if (c.argc() >= 2) g->moveTo(&owner, twips(rt.toNumber(c.arg(0))), twips(rt.toNumber(c.arg(1))));
        break;
    case LineTo:
        if (c.argc() >= 2) g->lineTo(&owner, twips(rt.toNumber(c.arg(0))), twips(rt.toNumber(c.arg(1))));
        break;
    case CurveTo:
        if (c.argc() >= 4)
            g->curveTo(&owner, twips(rt.toNumber(c.arg(0))), twips(rt.toNumber(c.arg(1))), twips(rt.toNumber(c.arg(2))),
                       twips(rt.toNumber(c.arg(3))));
        break;
    case LineStyle: lineStyle(c, *g, owner); break;
    case EndFill: g->endFill(&owner); break;
    case Clear: g->clear(&owner); break;
    case BeginBitmapFill: bitmapFill(c, *node, *g, owner); break;
    default: break;
    }
}

} // namespace

// Replaces the node's drawing with one rectangle filled by the bitmap. The offsets are in twips,
// as they go to the commands unconverted. Returns false, with the drawing left as it was, when
// there is no command list or no bitmap.
bool drawBitmapRectangle(SObject& node, coreplayer::BitmapDataImpl* impl, bool smoothing, int32_t offsetX,
                         int32_t offsetY, double scaleX, double scaleY) {
    GraphicsCommands* g = node.getGraphics();
    if (!g || !impl) return false;
    coreplayer::SObjectGraphicsOwner owner(&node);
    // The rectangle keeps the picture's size: a scale only makes its pixels
    // exact within it.
    const int32_t w = twips(impl->surfaceWidth()), h = twips(impl->surfaceHeight());
    MATRIX m;
    MATRIX::setIdentity(m, node.useFloatMatrices());
    // The 20 maps a bitmap pixel to twips. The translation equals the rectangle's first corner, so
    // the picture's origin falls exactly there.
    MATRIX::setValues(m, 20 * scaleX, 0, 0, 20 * scaleY, offsetX, offsetY);
    // Earlier commands must go first, or repeated calls would pile up rectangles.
    g->clear(&owner);
    g->bitmapFill(&owner, coreplayer::bitmapDataFill(impl, &node), m, true, smoothing, false);
    // A bitmap of 100 by 50 pixels gives sides of 2000 and 1000 twips. The last line returns to
    // the start so that the outline is closed before endFill.
    g->moveTo(&owner, offsetX, offsetY);
    g->lineTo(&owner, offsetX + w, offsetY);
    g->lineTo(&owner, offsetX + w, offsetY + h);
    g->lineTo(&owner, offsetX, offsetY + h);
    g->lineTo(&owner, offsetX, offsetY);
    g->endFill(&owner);
    return true;
}

// Extends the prototype of an existing MovieClip class, so that class must be installed first;
// without it the dispatcher is registered but no methods are added.
void installDrawingNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kDrawingNatives, dispatchDrawing);
    ScriptObject* cls = rt.getMember(rt.global, "MovieClip").object();
    ScriptObject* proto = cls ? rt.getMember(cls, rt.nPrototype).object() : nullptr;
    if (!proto) return;
    const NativeMethod methods[] = {
        {"createEmptyMovieClip", CreateEmptyMovieClip}, {"beginFill", BeginFill}, {"beginGradientFill", BeginGradientFill},
        {"moveTo", MoveTo}, {"lineTo", LineTo}, {"curveTo", CurveTo}, {"lineStyle", LineStyle}, {"endFill", EndFill},
        {"clear", Clear}, {"lineGradientStyle", LineGradientStyle}, {"beginBitmapFill", BeginBitmapFill}};
    for (const NativeMethod& m : methods)
        proto->setMember(rt.intern(m.name), rt.objectValue(rt.newNativeFunction(kDrawingNatives, m.selector)),
                         VarFlags::DontEnum);
    // scale9Grid is a property rather than a method: reading and writing it call the two selectors
    // that are absent from the table above.
    proto->addProperty(rt.intern("scale9Grid"), rt.objectValue(rt.newNativeFunction(kDrawingNatives, GetScale9Grid)),
                       rt.objectValue(rt.newNativeFunction(kDrawingNatives, SetScale9Grid)), VarFlags::DontEnum);
}

} // namespace avm1
