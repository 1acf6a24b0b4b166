/*
 * Produces decimal digits by exact long division of big integers. The constructor writes the value
 * as a fraction r_ / s_, scaled so that its integer part is the first digit, with mPlus_ and
 * mMinus_ as the distances to the edges of the accepted interval. Each nextDigit call divides,
 * then multiplies by ten, until the remainder falls within one of those distances.
 */
#include "vm/DoubleDigitGenerator.h"

#include <cmath>

namespace skarvel {

DoubleDigitGenerator::DoubleDigitGenerator(double value, int32_t mode, int32_t parameter) : value_(value) {
    int exp = 0;
    double frac = std::frexp(value, &exp);
    f_ = uint64_t(std::ldexp(frac, 53));
    e_ = exp - 53;
    if (value == 0) {
        // Zero has one digit, 0.
        f_ = 0;
        e_ = 0;
        k_ = 1;
        done_ = false;
        lowOk_ = highOk_ = true;
        r_.setUint64(0);
        s_.setUint64(1);
        mPlus_.setUint64(1);
        mMinus_.setUint64(1);
        return;
    }
    bool even = (f_ & 1) == 0;
    lowOk_ = highOk_ = (mode != 0) || even;
    // At a power of two the gap to the next lower double is half the gap above, so mPlus_ is twice
    // mMinus_ and everything gets an extra factor of two to stay integral.
    bool unequal = f_ == (uint64_t(1) << 52);
    if (e_ >= 0) {
        BigInteger be;
        be.setUint64(1);
        be.lshift(e_);
        r_.setUint64(f_);
        if (!unequal) {
            r_.lshift(e_ + 1);
            s_.setUint64(2);
            mPlus_.copyFrom(be);
            mMinus_.copyFrom(be);
        } else {
            r_.lshift(e_ + 2);
            s_.setUint64(4);
            mPlus_.copyFrom(be);
            mPlus_.lshift(1);
            mMinus_.copyFrom(be);
        }
    } else {
        r_.setUint64(f_);
        s_.setUint64(1);
        if (!unequal) {
            r_.lshift(1);
            s_.lshift(1 - e_);
            mPlus_.setUint64(1);
            mMinus_.setUint64(1);
        } else {
            r_.lshift(2);
            s_.lshift(2 - e_);
            mPlus_.setUint64(2);
            mMinus_.setUint64(1);
        }
    }
    if (mode == 1 && parameter > 0) {
        r_.multByPow10(parameter);
        s_.multByPow10(parameter);
    }
    // Estimates the decimal exponent, possibly one too low. For 5, e_ is -50, so k = ceil(2 *
    // 0.30103) = 1.
    int32_t k = int32_t(std::ceil((e_ + 53 - 1) * 0.3010299956639812 - 1e-10));
    if (k >= 0) {
        s_.multByPow10(k);
    } else {
        r_.multByPow10(-k);
        mPlus_.multByPow10(-k);
        mMinus_.multByPow10(-k);
    }
    BigInteger sum;
    BigInteger::addOrSubtract(r_, mPlus_, true, sum);
    int32_t c = sum.compare(s_);
    // Reaching s_ means the estimate was low: k grows and the first digit is ready without
    // multiplying by ten.
    if (c > 0 || (highOk_ && c == 0)) {
        k++;
    } else {
        r_.multAndIncrementBy(10, 0);
        mPlus_.multAndIncrementBy(10, 0);
        mMinus_.multAndIncrementBy(10, 0);
    }
    k_ = k;
}

int32_t DoubleDigitGenerator::nextDigit() {
    if (done_)
        return -1;
    if (value_ == 0) {
        done_ = true;
        return 0;
    }
    int32_t d = int32_t(BigInteger::quickDivMod(r_, s_, r_));
    int32_t cl = r_.compare(mMinus_);
    bool low = lowOk_ ? cl <= 0 : cl < 0;
    BigInteger sum;
    BigInteger::addOrSubtract(r_, mPlus_, true, sum);
    int32_t ch = sum.compare(s_);
    bool high = highOk_ ? ch >= 0 : ch > 0;
    if (!low && !high) {
        r_.multAndIncrementBy(10, 0);
        mPlus_.multAndIncrementBy(10, 0);
        mMinus_.multAndIncrementBy(10, 0);
        return d;
    }
    done_ = true;
    if (high && !low)
        return d + 1;
    if (low && !high)
        return d;
    // Both neighbours are acceptable, so the remainder is rounded, with a half going up.
    BigInteger twice;
    twice.copyFrom(r_);
    twice.lshift(1);
    return twice.compare(s_) >= 0 ? d + 1 : d;
}

} // namespace skarvel
