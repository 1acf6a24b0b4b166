/*
 * Carries rectangles, points, matrices, colour transforms and number lists between native records
 * and script objects. On the way out, a builder fills an argument array in the constructor's order
 * and hands it to one helper, which finds the class by name and constructs it. On the way in, the
 * readers collect the members into locals and write the output after the last one was found, so a
 * failed read changes nothing.
 */
#include "avm1/GeometryGlue.h"

#include <cmath>
#include <vector>

namespace avm1 {

namespace {

// The class is looked up again at each call, so script that replaced it gets its own constructor
// run. A name that leads nowhere, a value that can't be called and a constructor that yields no
// object all end as undefined.
ScriptAtom constructByName(ScriptRuntime& rt, std::string_view dotted, std::span<const ScriptAtom> args) {
    ScriptObject* cls = classByDottedName(rt, dotted);
    if (!cls || !rt.isCallable(rt.objectValue(cls))) return ScriptAtom::undefined();
    ScriptAtom made = rt.construct(rt.objectValue(cls), args);
    return made.isObject() ? made : ScriptAtom::undefined();
}

// A member read as a number; false when it is missing.
bool numberMember(ScriptRuntime& rt, ScriptObject* o, const char* name, double& out) {
    ScriptAtom v = rt.getMember(o, name);
    if (v.isUndefined()) return false;
    out = rt.toNumber(v);
    return true;
}

// The range tests must come before the cast, which is undefined behaviour for a double outside
// int32. Fractions drop toward zero (-1.9 gives -1), large finite values saturate, and NaN and
// both infinities give 0.
int32_t truncated(double d) {
    if (!std::isfinite(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

} // namespace

ScriptObject* classByDottedName(ScriptRuntime& rt, std::string_view dotted) {
    ScriptObject* o = rt.global;
    while (o && !dotted.empty()) {
        const size_t dot = dotted.find('.');
        o = rt.toScriptObject(rt.getMember(o, dotted.substr(0, dot)));
        // After the last piece the rest becomes empty, which ends the loop; an empty name
        // therefore returns the global object itself.
        dotted = dot == std::string_view::npos ? std::string_view() : dotted.substr(dot + 1);
    }
    return o;
}

ScriptAtom newRectangle(ScriptRuntime& rt, double x, double y, double width, double height) {
    const ScriptAtom args[4] = {rt.number(x), rt.number(y), rt.number(width), rt.number(height)};
    return constructByName(rt, "tevix.geom.Rectangle", args);
}

ScriptAtom newMatrix(ScriptRuntime& rt, const GeometryMatrix& m) {
    // Twips become pixels here, 30 giving 1.5; valueToMatrix multiplies by 20 again.
    const ScriptAtom args[6] = {rt.number(m.a), rt.number(m.b), rt.number(m.c), rt.number(m.d),
                                rt.number(m.tx / 20.0), rt.number(m.ty / 20.0)};
    return constructByName(rt, "tevix.geom.Matrix", args);
}

ScriptAtom newColorTransform(ScriptRuntime& rt, const ColorTransformRecord& ct) {
    // The order is red, green, blue, alpha, while the record stores alpha first. A multiplier of
    // 128 is passed as 0.5.
    const ScriptAtom args[8] = {rt.number(ct.redMul / 256.0), rt.number(ct.greenMul / 256.0),
                                rt.number(ct.blueMul / 256.0), rt.number(ct.alphaMul / 256.0),
                                rt.number(ct.redAdd), rt.number(ct.greenAdd), rt.number(ct.blueAdd),
                                rt.number(ct.alphaAdd)};
    return constructByName(rt, "tevix.geom.ColorTransform", args);
}

ScriptAtom newNumberArray(ScriptRuntime& rt, std::span<const float> values) {
    ScriptObject* a = rt.newArray();
    for (float f : values) a->pushElement(rt.number(static_cast<double>(f)));
    return rt.objectValue(a);
}

bool valueToRect(ScriptRuntime& rt, ScriptAtom v, GeometryRect& out) {
    ScriptObject* o = v.object();
    double x, y, w, h;
    if (!o || !numberMember(rt, o, "x", x) || !numberMember(rt, o, "y", y) || !numberMember(rt, o, "width", w) ||
        !numberMember(rt, o, "height", h))
        return false;
    out.xmin = truncated(x);
    out.ymin = truncated(y);
    // The position and size are each truncated before the sum, so x 1.9 with width 2.9 spans 1 to
    // 3. Adding as doubles lets a sum beyond int32 saturate instead of overflowing.
    out.xmax = truncated(static_cast<double>(out.xmin) + truncated(w));
    out.ymax = truncated(static_cast<double>(out.ymin) + truncated(h));
    return true;
}

bool valueToPoint(ScriptRuntime& rt, ScriptAtom v, double& x, double& y) {
    ScriptObject* o = v.object();
    double px, py;
    if (!o || !numberMember(rt, o, "x", px) || !numberMember(rt, o, "y", py)) return false;
    x = px;
    y = py;
    return true;
}

bool valueToMatrix(ScriptRuntime& rt, ScriptAtom v, GeometryMatrix& out) {
    ScriptObject* o = v.object();
    double a, b, c, d, tx, ty;
    if (!o || !numberMember(rt, o, "a", a) || !numberMember(rt, o, "b", b) || !numberMember(rt, o, "c", c) ||
        !numberMember(rt, o, "d", d) || !numberMember(rt, o, "tx", tx) || !numberMember(rt, o, "ty", ty))
        return false;
    out = {a, b, c, d, truncated(tx * 20), truncated(ty * 20)};
    return true;
}

GeometryRect scaleNineGridFromArguments(ScriptRuntime& rt, std::span<const ScriptAtom> args) {
    GeometryRect grid;
    if (args.size() != 1 || !args[0].isObject()) return grid;
    GeometryRect r;
    if (!valueToRect(rt, args[0], r) || r.empty()) return grid;
    auto twips = [](int32_t px) { return truncated(static_cast<double>(px) * 20); };
    // The record's field order is both x values, then both y values. Position 10, 20 with size 30,
    // 40 gives 200, 800, 400, 1200. A negative size puts a maximum below its minimum, which the
    // next test turns into the empty grid.
    grid = {twips(r.xmin), twips(r.xmax), twips(r.ymin), twips(r.ymax)};
    if (grid.xmin > grid.xmax || grid.ymin > grid.ymax) grid = GeometryRect::makeEmpty();
    return grid;
}

} // namespace avm1
