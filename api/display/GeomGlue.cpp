/*
 * Passes rectangles and points between native code and script objects. Rectangles going native
 * have their edges rounded to integers, and a script object is checked against the script class
 * before its slots are read. In the other direction, the class is looked up by name and
 * constructed with number atoms.
 */
#include "api/display/GeomGlue.h"

#include "player/PlayerAvmCore.h"

#include "vm/ClassClosure.h"
#include "vm/ScriptObject.h"
#include "vm/Traits.h"
#include "vm/VTable.h"

#include <cmath>
#include <limits>

using namespace skarvel;

namespace coreplayer {

namespace {

// Nearest with ties to even, clamped to the integer range (NaN gives 0), so
// no edge is undefined behaviour.
int32_t roundEdge(double v) {
    if (std::isnan(v))
        return 0;
    // The ties go to even only under the default rounding mode, which nearbyint follows.
    double r = std::nearbyint(v);
    if (r >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

ClassClosure* geomClass(PlayerAvmCore& core, const char* name) {
    return static_cast<ClassClosure*>(AvmCore::atomToScriptObject(core.lookupDefinition(core.internStringUTF8(name), true)));
}

} // namespace

SRECT rectangleToSRECT(double x, double y, double width, double height) {
    SRECT r;
    r.xmin = roundEdge(x);
    r.ymin = roundEdge(y);
    // The sum is rounded, not the width: x 0.5 and width 1 give edges 0 and 2.
    r.xmax = roundEdge(x + width);
    r.ymax = roundEdge(y + height);
    return r;
}

ScriptObject* constructPoint(PlayerAvmCore& core, double x, double y) {
    ClassClosure* cls = geomClass(core, "tevix.geom.Point");
    // Element 0 is the receiver, which the argument count of 2 leaves out.
    Atom argv[3] = {cls->toAtom(), core.doubleToAtom(x), core.doubleToAtom(y)};
    return AvmCore::atomToScriptObject(cls->construct(2, argv));
}

ScriptObject* constructRectangle(PlayerAvmCore& core, double x, double y, double width, double height) {
    ClassClosure* cls = geomClass(core, "tevix.geom.Rectangle");
    Atom argv[5] = {cls->toAtom(), core.doubleToAtom(x), core.doubleToAtom(y), core.doubleToAtom(width),
                    core.doubleToAtom(height)};
    return AvmCore::atomToScriptObject(cls->construct(4, argv));
}

bool rectangleObjectToSRECT(PlayerAvmCore& core, ScriptObject* rect, SRECT& out) {
    if (!rect)
        return false;
    ClassClosure* cls = geomClass(core, "tevix.geom.Rectangle");
    // A subclass of Rectangle passes too. The check must precede the slot reads, whose indices
    // mean x, y, width and height only for this class.
    if (!rect->traits()->subtypeof(cls->ivtable()->traits()))
        return false;
    out = rectangleToSRECT(core.number(rect->getSlotAtom(0)), core.number(rect->getSlotAtom(1)),
                           core.number(rect->getSlotAtom(2)), core.number(rect->getSlotAtom(3)));
    return true;
}

} // namespace coreplayer
