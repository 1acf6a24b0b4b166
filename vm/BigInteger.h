// A fixed-capacity unsigned big integer for exact decimal/binary conversion.
// Lives on the stack; no operation allocates. Callers keep values within
// kMaxWords words.
#pragma once

#include <cstdint>

namespace skarvel {

class BigInteger {
public:
    static constexpr int32_t kMaxWords = 130;

    BigInteger() { setUint64(0); }
    void setUint64(uint64_t v);
    // The exact integer value of a non-negative integral double.
    void setFromDouble(double v);
    void setFromWords(const uint32_t* words, int32_t start, int32_t count);
    void copyFrom(const BigInteger& o);
    // Correctly rounded (nearest, ties to even).
    double toDouble() const;

    int32_t compare(const BigInteger& o) const;
    bool isZero() const { return numWords == 1 && words[0] == 0; }
    int32_t bitLength() const;

    // this = this * factor + addend.
    void multAndIncrementBy(uint32_t factor, uint32_t addend);
    static void mult(const BigInteger& a, const BigInteger& b, BigInteger& result);
    void multBy(const BigInteger& b);
    // this *= 10^power.
    void multByPow10(int32_t power);
    void lshift(int32_t bits);
    void rshift(int32_t bits);
    // The sum, or the larger magnitude minus the smaller.
    static void addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& result);
    // A quotient of 0 to 9 (10 or more reports 0); `remainder` gets the rest.
    static uint32_t quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder);
    // this becomes the remainder of this / divisor; the quotient must fit 64
    // bits.
    uint64_t divBy(const BigInteger& divisor);

    uint32_t words[kMaxWords];
    int32_t numWords;

private:
    void trim() {
        while (numWords > 1 && words[numWords - 1] == 0)
            numWords--;
    }
    // this -= o, for o <= this.
    void subtract(const BigInteger& o);
};

} // namespace skarvel
