// Decimal digits of a finite non-negative double, one at a time, with the
// decimal exponent of the first digit (free-format generation with exact
// big-integer arithmetic).
#pragma once

#include "vm/BigInteger.h"

#include <cstdint>

namespace skarvel {

class DoubleDigitGenerator {
public:
    // Mode 0: the shortest digits that read back as the value. Mode 1: the
    // acceptance window narrowed so that about `parameter` more decimal
    // places are produced.
    DoubleDigitGenerator(double value, int32_t mode, int32_t parameter);
    // value = 0.d1d2... x 10^k.
    int32_t exponent() const { return k_; }
    // The next digit, or -1 after the last (which is already rounded).
    int32_t nextDigit();

private:
    double value_;
    int32_t e_;
    uint64_t f_;
    int32_t k_;
    bool done_ = false;
    bool lowOk_, highOk_;
    BigInteger r_, s_, mPlus_, mMinus_;
};

} // namespace skarvel
