// The class object of Number: construction and calls convert to a Number
// atom; static natives format numbers and forward the math functions to the
// Math class object's implementations.
#pragma once

#include "vm/ClassClosure.h"
#include "vm/VmNatives.h"

namespace skarvel {

class NumberClass : public ClassClosure {
public:
    explicit NumberClass(VTable* cvtable);
    ~NumberClass() override;

    // No argument: the int 0; otherwise the argument as a Number atom.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // ---- Natives ------------------------------------------------------------
    double _minValue();
    // RangeError 1003 for a radix outside 2..36.
    String* _numberToString(double n, int32_t radix);
    // mode 1 fixed, 2 precision, 3 exponential; RangeError 1002 out of range.
    String* _convert(double n, int32_t precision, int32_t mode);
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

    NumberClassSlots m_slots_NumberClass;
};

} // namespace skarvel
