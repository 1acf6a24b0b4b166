#pragma once
// Geometry exchanged with old content as objects of its geometry classes,
// found by their dotted names from the global object and built through
// their own constructors, and read back member by member.

#include <cstdint>
#include <span>

#include "avm1/ScriptRuntime.h"

namespace avm1 {

struct GeometryMatrix {
    double a = 1, b = 0, c = 0, d = 1;
    int32_t tx = 0, ty = 0; // twips
};

// Multipliers 8.8 fixed point (256 = 1.0), offsets in colour units.
struct ColorTransformRecord {
    int16_t alphaMul = 256, alphaAdd = 0, redMul = 256, redAdd = 0, greenMul = 256, greenAdd = 0, blueMul = 256,
            blueAdd = 0;
};

// Integer rectangle; an empty one holds kEmptyRectField everywhere.
struct GeometryRect {
    static constexpr int32_t kEmptyRectField = 0x7ffffff;
    int32_t xmin = kEmptyRectField, xmax = kEmptyRectField, ymin = kEmptyRectField, ymax = kEmptyRectField;
    bool empty() const { return xmin == kEmptyRectField; }
    static GeometryRect makeEmpty() { return {}; }
};

// The object a dotted name such as "tevix.geom.Rectangle" names, or null.
ScriptObject* classByDottedName(ScriptRuntime& rt, std::string_view dotted);

// New script objects (undefined when the class is missing or makes no object).
ScriptAtom newRectangle(ScriptRuntime& rt, double x, double y, double width, double height);
ScriptAtom newMatrix(ScriptRuntime& rt, const GeometryMatrix& m);
ScriptAtom newColorTransform(ScriptRuntime& rt, const ColorTransformRecord& ct);
ScriptAtom newNumberArray(ScriptRuntime& rt, std::span<const float> values);

// Readers: false when a member is missing (the outputs stay as they were).
bool valueToRect(ScriptRuntime& rt, ScriptAtom v, GeometryRect& out);
bool valueToPoint(ScriptRuntime& rt, ScriptAtom v, double& x, double& y);
bool valueToMatrix(ScriptRuntime& rt, ScriptAtom v, GeometryMatrix& out);

// The scale-nine grid a setter's arguments give, in twips: one rectangle
// argument read as pixels, empty when it cannot be read or is inverted.
GeometryRect scaleNineGridFromArguments(ScriptRuntime& rt, std::span<const ScriptAtom> args);

} // namespace avm1
