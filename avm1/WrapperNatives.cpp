// Native classes 106 (Number) and 107 (Boolean): the wrapper constructors and
// their valueOf/toString. A wrapper keeps its value in the object's primitive.

#include <cmath>

#include "avm1/ScriptRuntime.h"
#include "gc/SystemAlloc.h"
#include "player/kit/NumberToString.h"

namespace avm1 {

namespace {

enum { ValueOf = 0, ToString = 1, Construct = 2 };

// Calling a method on an object of another kind gives null, and the callers then leave the result
// undefined.
ScriptObject* wrapperOf(NativeCall& c, uint8_t kind) {
    // A primitive this is called through its wrapper.
    ScriptObject* o = c.rt.toScriptObject(c.thisValue);
    return o && o->kind() == kind ? o : nullptr;
}

// Saturates at both ends, as casting a double outside int32_t is undefined: 3e9 gives 2147483647.
// NaN gives 0.
int32_t saturatingInt32(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(d);
}

void dispatchNumber(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        // Number() without an argument is 0, whether called or constructed.
        double d = c.argc() ? rt.toNumber(c.arg(0)) : 0.0;
        if (!c.constructing) {
            c.result = rt.number(d);
        } else if (ScriptObject* o = c.thisValue.object()) {
            o->setKind(ObjectKind::Number);
            o->setPrimitive(rt.number(d));
        }
        return;
    }
    ScriptObject* self = wrapperOf(c, ObjectKind::Number);
    if (!self) return;
    // A wrapper whose primitive is no number reads as 0.
    double d = self->primitive().isNumber() ? self->primitive().numberValue() : 0.0;
    if (c.selector == ValueOf) {
        c.result = rt.number(d);
    } else if (c.selector == ToString) {
        double r = c.argc() ? std::trunc(rt.toNumber(c.arg(0))) : 10;
        // The range test is negated so that a NaN radix, which fails both comparisons, also falls
        // back to decimal.
        if (!(r >= 2 && r <= 36) || r == 10) {
            c.result = rt.string(numberText16(d));
        } else {
            // Other radixes work on whole numbers only: 255.9 in radix 2 gives "11111111". The
            // buffer is freed once rt.string has read it, and a null one reads as empty text.
            char* s = coreplayer::intToStringRadix(saturatingInt32(d), static_cast<int>(r));
            c.result = rt.string(std::string_view(s ? s : ""));
            QzGC::systemFreeIfNotNull(s);
        }
    }
}

void dispatchBoolean(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    if (c.selector == Construct) {
        if (!c.constructing) {
            // Boolean() called without an argument returns undefined, whereas new Boolean() below
            // holds false.
            if (c.argc()) c.result = ScriptAtom::boolean(rt.toBoolean(c.arg(0)));
        } else if (ScriptObject* o = c.thisValue.object()) {
            o->setKind(ObjectKind::Boolean);
            o->setPrimitive(ScriptAtom::boolean(c.argc() && rt.toBoolean(c.arg(0))));
        }
        return;
    }
    ScriptObject* self = wrapperOf(c, ObjectKind::Boolean);
    if (!self) return;
    // Anything but the exact true word reads as false, including a primitive that was never set.
    bool b = self->primitive().word() == ScriptAtom::kTrueWord;
    if (c.selector == ValueOf) c.result = ScriptAtom::boolean(b);
    else if (c.selector == ToString) c.result = rt.string(b ? u"true" : u"false");
}

// Both classes share these selectors, so their dispatchers have to keep the same numbers for
// valueOf and toString.
ScriptObject* installClass(ScriptRuntime& rt, int nativeClass, NativeDispatch d, const char* name) {
    const NativeMethod methods[] = {{"valueOf", ValueOf}, {"toString", ToString}};
    return installNativeClass(rt, nativeClass, d, Construct, name, methods);
}

} // namespace

void installWrapperNatives(ScriptRuntime& rt) {
    rt.numberPrototype = installClass(rt, kNumberNatives, dispatchNumber, "Number");
    rt.booleanPrototype = installClass(rt, kBooleanNatives, dispatchBoolean, "Boolean");
}

} // namespace avm1
