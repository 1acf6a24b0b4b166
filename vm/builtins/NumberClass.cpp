/*
 * Implements Number's conversions, number formatting and math statics. Formatting checks its radix
 * or precision here, then leaves the digits to MathUtils or the core. The math functions call the
 * C library, MathUtils or MathClass's shared static code, so results that need script-specific
 * rules are computed in one place. Only random needs a live object, the toplevel's Math class
 * object.
 */
#include "vm/builtins/NumberClass.h"

#include "vm/AvmCore.h"
#include "vm/BuiltinClassIds.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MathUtils.h"
#include "vm/String.h"
#include "vm/Toplevel.h"
#include "vm/builtins/MathClass.h"

#include <bit>
#include <cmath>

namespace skarvel {

NumberClass::NumberClass(VTable* cvtable) : ClassClosure(cvtable) {
    // Publishes this class object on the toplevel, where other code can reach it without a class
    // lookup.
    toplevel()->numberClass = this;
    createDefaultPrototype();
}

NumberClass::~NumberClass() = default;

Atom NumberClass::construct(int32_t argc, Atom* argv) {
    if (argc == 0)
        return zeroIntAtom;
    // argv[0] is the receiver, so the first script argument is argv[1]; argc does not count the
    // receiver.
    return core()->numberAtom(argv[1]);
}

Atom NumberClass::call(int32_t argc, Atom* argv) { return construct(argc, argv); }

// Yields the smallest positive double that the running hardware can tell from zero. The volatile
// makes the comparison happen at run time, since a compiler folding it would miss the processor's
// flush mode. The fallback pattern is the smallest normal double, about 2.2e-308, against about
// 4.9e-324 for the denormal.
double NumberClass::_minValue() {
    // Hardware that flushes denormals to zero sees the smallest denormal as 0.
    volatile double denormal = std::bit_cast<double>(uint64_t(1));
    if (denormal != 0.0)
        return denormal;
    return std::bit_cast<double>(uint64_t(0x0010000000000000ull));
}

String* NumberClass::_numberToString(double n, int32_t radix) {
    AvmCore* c = core();
    // Infinities and NaN leave before the radix check, so NaN with radix 99 still gives text while
    // 5 with radix 99 throws.
    if (radix == 10 || std::isinf(n) || std::isnan(n))
        return c->doubleToString(n);
    if (radix < 2 || radix > 36)
        toplevel()->throwRangeError(1003, c->intToString(radix));
    return MathUtils::convertDoubleToStringRadix(c, n, radix);
}

String* NumberClass::_convert(double n, int32_t precision, int32_t mode) {
    AvmCore* c = core();
    // Precision mode counts significant digits, so it needs at least one: 0 is refused with the
    // bounds 1 and 21, while the other modes accept 0 to 20.
    const int32_t lower = mode == MathUtils::kPrecision ? 1 : 0;
    const int32_t upper = mode == MathUtils::kPrecision ? 21 : 20;
    if (precision < lower || precision > upper)
        toplevel()->throwRangeError(1002, c->intToString(precision), c->intToString(lower), c->intToString(upper));
    // Whether toFixed(0) of a fraction keeps its point depends on the
    // content's version.
    const CompatibilityFlags* flags = c->currentCompatibilityFlags();
    char text[MathUtils::kDtoaBufferSize];
    // Missing compatibility flags count as the flag being off.
    int32_t length = MathUtils::formatDouble(text, n, mode, precision,
                                             flags && flags->has(CompatibilityFlags::kFixedDecimalFormat));
    return String::createLatin1(c, text, length);
}

double NumberClass::abs(double x) { return MathClass::mathAbs(x); }
double NumberClass::acos(double x) { return std::acos(x); }
double NumberClass::asin(double x) { return std::asin(x); }
double NumberClass::atan(double x) { return std::atan(x); }
double NumberClass::atan2(double y, double x) { return std::atan2(y, x); }
double NumberClass::ceil(double x) { return std::ceil(x); }
double NumberClass::cos(double x) { return std::cos(x); }
double NumberClass::exp(double x) { return std::exp(x); }
double NumberClass::floor(double x) { return std::floor(x); }
double NumberClass::log(double x) { return std::log(x); }
double NumberClass::pow(double x, double y) { return MathUtils::pow(x, y); }
double NumberClass::round(double x) { return MathClass::mathRound(x); }
double NumberClass::sin(double x) { return std::sin(x); }
double NumberClass::sqrt(double x) { return std::sqrt(x); }
double NumberClass::tan(double x) { return std::tan(x); }

double NumberClass::random() {
    // Draws from the Math class object, so both classes share one generator state and calls on
    // either advance the same sequence.
    return static_cast<MathClass*>(toplevel()->getBuiltinClass(kMathClassId))->random();
}

double NumberClass::min(double x, double y, Atom* rest, int32_t restCount) {
    return MathClass::mathMin(core(), x, y, rest, restCount);
}

double NumberClass::max(double x, double y, Atom* rest, int32_t restCount) {
    return MathClass::mathMax(core(), x, y, rest, restCount);
}

} // namespace skarvel
