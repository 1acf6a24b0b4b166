/*
 * Implements the script Math functions, most of them as direct calls into the C++ math library.
 * The minimum and maximum functions add their own rules for NaN and signed zero, and the random
 * functions draw from one generator whose state, randomState_, lives in the class object and
 * advances with every draw.
 */
#include "vm/builtins/MathClass.h"

#include "gc/PerformanceCounter.h"
#include "vm/AvmCore.h"
#include "vm/CompatibilityFlags.h"
#include "vm/MathUtils.h"
#include "vm/Toplevel.h"

#include <bit>
#include <cmath>

namespace skarvel {

namespace {

uint32_t tickSeed() {
    uint32_t s = uint32_t(QzGC::performanceCounter());
    // A zero seed would keep the shift register at zero for good.
    return s ? s : 0x2545F491u;
}

bool minMaxSignedZero(AvmCore* core) {
    // Without compatibility flags the answer is false, and _min and _max then do not tell the two
    // zeros apart.
    const CompatibilityFlags* f = core->currentCompatibilityFlags();
    return f && f->has(CompatibilityFlags::kMinMaxSignedZero);
}

} // namespace

MathClass::MathClass(VTable* cvtable) : ClassClosure(cvtable) {
    createDefaultPrototype();
    randomState_.seed = tickSeed();
}

MathClass::~MathClass() { randomState_ = RandomState{0, 0, 0}; }

// Math is neither a function nor a constructor, so both ways of calling it throw.
Atom MathClass::call(int32_t, Atom*) { toplevel()->throwTypeError(1075); }
Atom MathClass::construct(int32_t, Atom*) { toplevel()->throwTypeError(1076); }

double MathClass::mathAbs(double x) {
    // Clearing the sign bit needs no branch and also turns -0 into +0.
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t(1) << 63));
}

// Halves go up, towards positive infinity: 2.5 gives 3 and -2.5 gives -2.
double MathClass::mathRound(double x) { return std::floor(x + 0.5); }

double MathClass::mathMin(AvmCore* core, double x, double y, const Atom* rest, int32_t restCount) {
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    double r = x;
    auto take = [&r](double v) {
        // -0 and +0 compare equal, so the sign bit decides: the minimum of 0 and -0 is -0 in
        // either order.
        if (v < r || (v == 0 && r == 0 && std::signbit(v)))
            r = v;
    };
    take(y);
    for (int32_t i = 0; i < restCount; i++) {
        double v = core->number(rest[i]);
        // The first NaN ends the call, and the arguments after it are no longer converted to
        // numbers.
        if (std::isnan(v))
            return v;
        take(v);
    }
    return r;
}

double MathClass::mathMax(AvmCore* core, double x, double y, const Atom* rest, int32_t restCount) {
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    double r = x;
    auto take = [&r](double v) {
        if (v > r || (v == 0 && r == 0 && !std::signbit(v)))
            r = v;
    };
    take(y);
    for (int32_t i = 0; i < restCount; i++) {
        double v = core->number(rest[i]);
        if (std::isnan(v))
            return v;
        take(v);
    }
    return r;
}

double MathClass::twoArgMin(double x, double y, bool signedZero) {
    // A NaN in y fails every comparison and is returned by the last line. For x = -0 and y = 0 the
    // result is -0 with signedZero and 0 without it.
    if (std::isnan(x) || x < y)
        return x;
    if (x == 0 && y == 0 && signedZero && std::signbit(x))
        return x;
    return y;
}

double MathClass::twoArgMax(double x, double y, bool signedZero) {
    if (std::isnan(x) || x > y)
        return x;
    // The mirror case: for x = 0 and y = -0 the result is 0 with signedZero and -0 without it.
    if (x == 0 && y == 0 && signedZero && !std::signbit(x))
        return x;
    return y;
}

int32_t MathClass::stepRandom(RandomState& s) {
    // One step of a shift register: seed 6 becomes 3, while seed 5 drops a 1 bit and becomes 2 XOR
    // mask. Only this value is kept as state; the mixing below works on a copy.
    uint32_t t = s.seed >> 1;
    if (s.seed & 1)
        t ^= s.mask;
    s.seed = t;
    // 32-bit wrapping arithmetic; the right shifts of c are arithmetic.
    uint32_t n = 71u * t;
    uint32_t c = ((n << 13) ^ n) - uint32_t(int32_t(n) >> 21);
    c = c + ((c * (c * c * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    // The final mask clears the top bit, so the result is never negative.
    return int32_t(((c ^ (c << 13)) - uint32_t(int32_t(c) >> 21)) & 0x7FFFFFFFu);
}

int32_t MathClass::nextRandom() {
    if (randomState_.seed == 0) {
        randomState_.seed = tickSeed();
        randomState_.mask = 0x48000000u;
        randomState_.range = 0x7FFFFFFF;
    }
    return stepRandom(randomState_);
}

// Yields 0 to n - 1. The test for n <= 0 also keeps the remainder from dividing by zero.
int32_t MathClass::randomInt(int32_t n) { return n <= 0 ? 0 : nextRandom() % n; }

double MathClass::abs(double x) { return mathAbs(x); }
double MathClass::acos(double x) { return std::acos(x); }
double MathClass::asin(double x) { return std::asin(x); }
double MathClass::atan(double x) { return std::atan(x); }
double MathClass::atan2(double y, double x) { return std::atan2(y, x); }
double MathClass::ceil(double x) { return std::ceil(x); }
double MathClass::cos(double x) { return std::cos(x); }
double MathClass::exp(double x) { return std::exp(x); }
double MathClass::floor(double x) { return std::floor(x); }
double MathClass::log(double x) { return std::log(x); }
double MathClass::pow(double x, double y) { return MathUtils::pow(x, y); }
// The largest draw, 0x7FFFFFFF, gives 1 - 2^-31, so the result stays below 1.
double MathClass::random() { return double(nextRandom()) * 0x1p-31; }
double MathClass::round(double x) { return mathRound(x); }
double MathClass::sin(double x) { return std::sin(x); }
double MathClass::sqrt(double x) { return std::sqrt(x); }
double MathClass::tan(double x) { return std::tan(x); }

double MathClass::min(double x, double y, Atom* rest, int32_t restCount) {
    return mathMin(core(), x, y, rest, restCount);
}

double MathClass::max(double x, double y, Atom* rest, int32_t restCount) {
    return mathMax(core(), x, y, rest, restCount);
}

// The two-argument forms follow the compatibility flag, whereas min and max above always respect
// the sign of zero.
double MathClass::_min(double x, double y) { return twoArgMin(x, y, minMaxSignedZero(core())); }
double MathClass::_max(double x, double y) { return twoArgMax(x, y, minMaxSignedZero(core())); }

} // namespace skarvel
