/*
 * Does unsigned arithmetic on arrays of 32-bit words, least significant word first. A value keeps
 * at least one word and no leading zero words; comparison, the zero test and the bit length all
 * depend on that, so operations that can shorten a value end in a trim. A result wider than
 * kMaxWords words is cut to its low words. The two divisions are built from comparison and
 * subtraction, and leave a remainder as well as a quotient.
 */
#include "vm/BigInteger.h"

#include <cmath>
#include <cstring>

namespace skarvel {

void BigInteger::setUint64(uint64_t v) {
    words[0] = uint32_t(v);
    words[1] = uint32_t(v >> 32);
    numWords = words[1] ? 2 : 1;
}

void BigInteger::setFromDouble(double v) {
    int exp;
    double frac = std::frexp(v, &exp);
    if (v <= 0 || frac == 0) {
        setUint64(0);
        return;
    }
    // Scales the fraction to a 53-bit integer, which loses nothing. For 5, frexp gives 0.625 and
    // exponent 3, so mant is 5 * 2^50 and the shift of -50 brings it back to 5.
    uint64_t mant = uint64_t(std::ldexp(frac, 53));
    int32_t shift = exp - 53;
    if (shift >= 0) {
        setUint64(mant);
        lshift(shift);
    } else {
        setUint64(shift <= -64 ? 0 : mant >> -shift);
    }
}

void BigInteger::setFromWords(const uint32_t* w, int32_t start, int32_t count) {
    if (count <= 0) {
        setUint64(0);
        return;
    }
    std::memcpy(words, w + start, size_t(count) * 4);
    numWords = count;
    trim();
}

void BigInteger::copyFrom(const BigInteger& o) {
    std::memcpy(words, o.words, size_t(o.numWords) * 4);
    numWords = o.numWords;
}

// Zero has length 0; the words {0, 1} have length 33.
int32_t BigInteger::bitLength() const {
    uint32_t top = words[numWords - 1];
    int32_t n = 0;
    while (top) {
        n++;
        top >>= 1;
    }
    return (numWords - 1) * 32 + n;
}

double BigInteger::toDouble() const {
    if (numWords <= 2) // the conversion of a 64-bit integer rounds to nearest even
        return double((uint64_t(numWords == 2 ? words[1] : 0) << 32) | words[0]);
    int32_t bits = bitLength();
    // The top 53 bits, then round on the bits below them.
    auto bit = [&](int32_t i) -> uint32_t { return (words[i >> 5] >> (i & 31)) & 1; };
    uint64_t mant = 0;
    for (int32_t i = bits - 1; i >= bits - 53; i--)
        mant = (mant << 1) | bit(i);
    int32_t low = bits - 53;
    if (low > 0) {
        // half is the first bit dropped and sticky tells whether a lower one is set. Exactly half
        // rounds up only when mant is odd, which gives ties to even. If mant++ reaches 2^53, that
        // is still exact as a double.
        uint32_t half = bit(low - 1);
        bool sticky = false;
        for (int32_t i = 0; i < low - 1 && !sticky; i++)
            sticky = bit(i) != 0;
        if (half && (sticky || (mant & 1)))
            mant++;
    }
    return std::ldexp(double(mant), low);
}

int32_t BigInteger::compare(const BigInteger& o) const {
    if (numWords != o.numWords)
        return numWords < o.numWords ? -1 : 1;
    for (int32_t i = numWords - 1; i >= 0; i--)
        if (words[i] != o.words[i])
            return words[i] < o.words[i] ? -1 : 1;
    return 0;
}

// The carry stays within 32 bits, since the largest product plus the largest carry is (2^32 - 1) *
// 2^32. The final trim matters for a factor of 0, which leaves zero words behind.
void BigInteger::multAndIncrementBy(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int32_t i = 0; i < numWords; i++) {
        uint64_t p = uint64_t(words[i]) * factor + carry;
        words[i] = uint32_t(p);
        carry = p >> 32;
    }
    if (carry && numWords < kMaxWords)
        words[numWords++] = uint32_t(carry);
    trim();
}

void BigInteger::mult(const BigInteger& a, const BigInteger& b, BigInteger& r) {
    // The product is built apart from the operands, so r may be a or b, as multBy needs.
    uint32_t tmp[kMaxWords] = {};
    int32_t n = a.numWords + b.numWords;
    if (n > kMaxWords)
        n = kMaxWords;
    for (int32_t i = 0; i < a.numWords; i++) {
        uint64_t carry = 0;
        for (int32_t j = 0; j < b.numWords && i + j < n; j++) {
            // Cannot overflow: the largest product plus two full words is exactly 2^64 - 1.
            uint64_t p = uint64_t(a.words[i]) * b.words[j] + tmp[i + j] + carry;
            tmp[i + j] = uint32_t(p);
            carry = p >> 32;
        }
        if (i + b.numWords < n)
            tmp[i + b.numWords] = uint32_t(carry);
    }
    std::memcpy(r.words, tmp, size_t(n) * 4);
    r.numWords = n;
    r.trim();
}

void BigInteger::multBy(const BigInteger& b) { mult(*this, b, *this); }

void BigInteger::multByPow10(int32_t power) {
    // 10^9 is the largest power of ten that fits one word. A power of 20 multiplies by 10^9 twice
    // and then by 100.
    while (power >= 9) {
        multAndIncrementBy(1000000000u, 0);
        power -= 9;
    }
    static const uint32_t kSmall[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    if (power > 0)
        multAndIncrementBy(kSmall[power], 0);
}

void BigInteger::lshift(int32_t bits) {
    if (isZero() || bits <= 0)
        return;
    int32_t ws = bits >> 5, bs = bits & 31;
    int32_t n = numWords + ws + 1;
    if (n > kMaxWords)
        n = kMaxWords;
    // Runs from the top down because each word is built from words at or below its own position,
    // which must still hold their old values.
    for (int32_t i = n - 1; i >= 0; i--) {
        int32_t src = i - ws;
        uint32_t hi = (src >= 0 && src < numWords) ? words[src] : 0;
        uint32_t lo = (src - 1 >= 0 && src - 1 < numWords) ? words[src - 1] : 0;
        // A whole-word shift is handled apart, since shifting a 32-bit value by 32 is undefined.
        words[i] = bs ? (hi << bs) | (lo >> (32 - bs)) : hi;
    }
    numWords = n;
    trim();
}

void BigInteger::rshift(int32_t bits) {
    if (bits <= 0)
        return;
    int32_t ws = bits >> 5, bs = bits & 31;
    if (ws >= numWords) {
        setUint64(0);
        return;
    }
    int32_t n = numWords - ws;
    // Runs upwards, as the sources lie at or above the word being written.
    for (int32_t i = 0; i < n; i++) {
        uint32_t lo = words[i + ws];
        uint32_t hi = i + ws + 1 < numWords ? words[i + ws + 1] : 0;
        words[i] = bs ? (lo >> bs) | (hi << (32 - bs)) : lo;
    }
    numWords = n;
    trim();
}

void BigInteger::subtract(const BigInteger& o) {
    int64_t borrow = 0;
    for (int32_t i = 0; i < numWords; i++) {
        int64_t d = int64_t(words[i]) - (i < o.numWords ? o.words[i] : 0) - borrow;
        borrow = d < 0;
        words[i] = uint32_t(d);
    }
    trim();
}

void BigInteger::addOrSubtract(const BigInteger& a, const BigInteger& b, bool add, BigInteger& r) {
    if (add) {
        const BigInteger& big = a.numWords >= b.numWords ? a : b;
        const BigInteger& small = a.numWords >= b.numWords ? b : a;
        uint64_t carry = 0;
        int32_t n = big.numWords;
        // Both words are read before the result word is written, so r may be either operand in an
        // addition.
        for (int32_t i = 0; i < n; i++) {
            uint64_t s = uint64_t(big.words[i]) + (i < small.numWords ? small.words[i] : 0) + carry;
            r.words[i] = uint32_t(s);
            carry = s >> 32;
        }
        r.numWords = n;
        if (carry && n < kMaxWords)
            r.words[r.numWords++] = uint32_t(carry);
        return;
    }
    // Ordering by magnitude meets the precondition of subtract; the sign of the difference is not
    // reported.
    const BigInteger& big = a.compare(b) >= 0 ? a : b;
    const BigInteger& small = &big == &a ? b : a;
    if (&r != &big)
        r.copyFrom(big);
    if (&r == &small) {
        BigInteger t;
        t.copyFrom(small);
        r.copyFrom(big);
        r.subtract(t);
        return;
    }
    r.subtract(small);
}

// For 47 and 10 the estimate 4.7 gives q = 4, the product is 40 and the remainder 7. The dividend
// is last read when it is copied to the remainder, so the two may be the same object.
uint32_t BigInteger::quickDivMod(const BigInteger& dividend, const BigInteger& divisor, BigInteger& remainder) {
    if (dividend.compare(divisor) < 0) {
        if (&remainder != &dividend)
            remainder.copyFrom(dividend);
        return 0;
    }
    // Estimate from the top three words of each (at the divisor's scale),
    // then correct by at most a step or two.
    int32_t n = divisor.numWords;
    auto top = [n](const BigInteger& x) {
        double v = 0;
        for (int32_t i = n; i >= n - 2; i--)
            v = v * 4294967296.0 + ((i >= 0 && i < x.numWords) ? x.words[i] : 0);
        return v;
    };
    double est = std::floor(top(dividend) / top(divisor));
    uint32_t q = est > 9 ? 9 : uint32_t(est);
    BigInteger prod;
    prod.copyFrom(divisor);
    prod.multAndIncrementBy(q, 0);
    // The estimate is rounded floating point and may be too high; the loop below handles one that
    // is too low.
    while (q > 0 && prod.compare(dividend) > 0) {
        prod.subtract(divisor);
        q--;
    }
    if (&remainder != &dividend)
        remainder.copyFrom(dividend);
    remainder.subtract(prod);
    while (remainder.compare(divisor) >= 0) {
        remainder.subtract(divisor);
        if (++q >= 10)
            return 0;
    }
    return q;
}

// Binary long division. For 13 / 3 the bit lengths 4 and 2 give a shift of 2: 12 is subtracted,
// setting quotient bit 2, then 6 and 3 do not fit in the 1 that is left, so 4 is returned and this
// holds 1.
uint64_t BigInteger::divBy(const BigInteger& divisor) {
    int32_t shift = bitLength() - divisor.bitLength();
    if (shift < 0)
        return 0;
    if (shift > 63)
        shift = 63;
    BigInteger d;
    d.copyFrom(divisor);
    d.lshift(shift);
    uint64_t q = 0;
    for (int32_t b = shift; b >= 0; b--) {
        if (compare(d) >= 0) {
            subtract(d);
            q |= uint64_t(1) << b;
        }
        d.rshift(1);
    }
    return q;
}

} // namespace skarvel
