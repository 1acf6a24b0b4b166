// Native class 200: Math, with isNaN and isFinite. The C library's double
// functions; Math.random draws from one generator shared by the process.

#include <cmath>
#include <limits>

#include "avm1/ScriptRuntime.h"
#include "player/kit/NumericHelpers.h"

namespace avm1 {

namespace {

coreplayer::TRandomFast& sharedRandom() {
    static coreplayer::TRandomFast r;
    return r;
}

void dispatchMath(NativeCall& c) {
    ScriptRuntime& rt = c.rt;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A missing argument counts as NaN, so abs() gives NaN and isNaN() true. Both are converted
    // before the selector is looked at, even for random, which uses neither.
    const double x = c.argc() >= 1 ? rt.toNumber(c.arg(0)) : nan;
    const double y = c.argc() >= 2 ? rt.toNumber(c.arg(1)) : nan;
    double r;
    switch (c.selector) {
    case 0: r = std::fabs(x); break;
    // Comparisons with NaN are false, so without the explicit test min(3, NaN) would give 3. A
    // single argument leaves y as NaN and gives NaN; arguments past the second are ignored.
    case 1: r = c.argc() == 0 ? inf : std::isnan(x) || std::isnan(y) ? nan : (y < x ? y : x); break;
    case 2: r = c.argc() == 0 ? -inf : std::isnan(x) || std::isnan(y) ? nan : (y > x ? y : x); break;
    case 3: r = std::sin(x); break;
    case 4: r = std::cos(x); break;
    // The first argument is the vertical coordinate: atan2(1, 0) gives half of pi.
    case 5: r = std::atan2(x, y); break;
    case 6: r = std::tan(x); break;
    case 7: r = std::exp(x); break;
    case 8: r = std::log(x); break;
    case 9: r = std::sqrt(x); break;
    // Halves go up, not away from zero: 2.5 gives 3 but -2.5 gives -2, where std::round would give
    // -3.
    case 10: r = std::floor(x + 0.5); break;
    // Scales by 2 to the power -31, so a draw of 1073741824 becomes 0.5.
    case 11: r = coreplayer::TRandomFast::next(sharedRandom()) * (1.0 / 2147483648.0); break;
    case 12: r = std::floor(x); break;
    case 13: r = std::ceil(x); break;
    case 14: r = std::atan(x); break;
    case 15: r = std::asin(x); break;
    case 16: r = std::acos(x); break;
    case 17: r = std::pow(x, y); break;
    case 18: c.result = ScriptAtom::boolean(std::isnan(x)); return;
    case 19: c.result = ScriptAtom::boolean(std::isfinite(x)); return;
    // An unknown selector leaves the result untouched and must return here, since r was never set.
    default: return;
    }
    c.result = rt.number(r);
}

} // namespace

void installMathNatives(ScriptRuntime& rt) {
    rt.registerNativeClass(kMathNatives, dispatchMath);
    ScriptObject* math = rt.newObject();
    // The position of a name is its selector in dispatchMath, so "random" at index 11 reaches case
    // 11; reordering would bind names to the wrong functions.
    const char* const names[] = {"abs", "min", "max", "sin", "cos", "atan2", "tan", "exp", "log", "sqrt",
                                 "round", "random", "floor", "ceil", "atan", "asin", "acos", "pow"};
    const uint16_t hidden = VarFlags::DontEnum;
    for (int i = 0; i < 18; ++i)
        rt.setMember(math, names[i], rt.objectValue(rt.newNativeFunction(kMathNatives, i)), hidden);
    struct Constant { const char* name; double value; };
    const Constant constants[] = {{"E", M_E}, {"LN10", M_LN10}, {"LN2", M_LN2}, {"LOG10E", M_LOG10E},
                                  {"LOG2E", M_LOG2E}, {"PI", M_PI}, {"SQRT1_2", M_SQRT1_2}, {"SQRT2", M_SQRT2}};
    // Constants are also marked ReadOnly and DontDelete; the functions get DontEnum alone.
    for (const Constant& k : constants)
        rt.setMember(math, k.name, rt.number(k.value), hidden | VarFlags::DontDelete | VarFlags::ReadOnly);
    if (rt.global) {
        rt.setMember(rt.global, "Math", rt.objectValue(math), hidden);
        rt.setMember(rt.global, "isNaN", rt.objectValue(rt.newNativeFunction(kMathNatives, 18)), hidden);
        rt.setMember(rt.global, "isFinite", rt.objectValue(rt.newNativeFunction(kMathNatives, 19)), hidden);
    }
}

} // namespace avm1
