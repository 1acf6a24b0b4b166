#pragma once
// Text of numbers as legacy script content sees it: 15 significant digits,
// digits produced by repeated multiplication (not exact decimal rounding).

#include <cstdint>

namespace coreplayer {

// x * 10^n by repeated squaring of 10, every step a double operation.
double scaleByPowerOfTen(double x, int32_t n);

// Heap C strings (QzGC::systemFree).
char* numberToString(double x);
// Null for a radix outside 2..36.
char* intToStringRadix(int32_t value, int radix);

} // namespace coreplayer
