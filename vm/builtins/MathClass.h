// The class object of Math: the static mathematical natives and the
// per-toplevel random-number generator. Math can be neither called nor
// constructed.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class MathClass : public ClassClosure {
public:
    explicit MathClass(VTable* cvtable);
    ~MathClass() override;

    // TypeError 1075 / 1076.
    Atom call(int32_t argc, Atom* argv) override;
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives ------------------------------------------------------------
    double abs(double x);
    double acos(double x);
    double asin(double x);
    double atan(double x);
    double atan2(double y, double x);
    double ceil(double x);
    double cos(double x);
    double exp(double x);
    double floor(double x);
    double log(double x);
    double pow(double x, double y);
    double random();
    double round(double x);
    double sin(double x);
    double sqrt(double x);
    double tan(double x);
    double min(double x, double y, Atom* rest, int32_t restCount);
    double max(double x, double y, Atom* rest, int32_t restCount);
    double _min(double x, double y);
    double _max(double x, double y);

    // The generator's next 31-bit value.
    int32_t nextRandom();
    // 0 for n <= 0, else the next value modulo n.
    int32_t randomInt(int32_t n);

    // ---- Shared implementations (also used by Number's statics) ------------
    static double mathAbs(double x);
    static double mathRound(double x);
    // Rest arguments convert with ToNumber in order; a NaN ends the scan.
    static double mathMin(AvmCore* core, double x, double y, const Atom* rest, int32_t restCount);
    static double mathMax(AvmCore* core, double x, double y, const Atom* rest, int32_t restCount);
    // Both zero: `signedZero` keeps x when it is -0 (min) / +0 (max).
    static double twoArgMin(double x, double y, bool signedZero);
    static double twoArgMax(double x, double y, bool signedZero);

    // The generator state, exposed for the stepping rule's tests.
    struct RandomState {
        uint32_t seed = 0;
        uint32_t mask = 0x48000000u;
        int32_t range = 0x7FFFFFFF;
    };
    // One step from a non-zero seed.
    static int32_t stepRandom(RandomState& state);

    MathClassSlots m_slots_MathClass;

private:
    RandomState randomState_;
};

} // namespace skarvel
