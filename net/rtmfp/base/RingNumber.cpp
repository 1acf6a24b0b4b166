/*
 * Does fixed-width 256-bit arithmetic on eight 32-bit words, with overflow simply dropped so that
 * results wrap round the ring. Subtraction is addition of the two's complement, and distance and
 * arc tests build on it. Results pass through temporaries or are written word by word after
 * reading, so out may be one of the inputs.
 */
#include "net/rtmfp/base/RingNumber.h"

#include <cmath>

namespace coreplayer::rtmfp {

// A null source sets the number to zero.
void RingNumber::assign(const RingNumber* o) {
    for (int i = 0; i < 8; ++i)
        w_[i] = o ? o->w_[i] : 0;
}
void RingNumber::setZero() { assign(nullptr); }
void RingNumber::setOne() {
    setZero();
    w_[7] = 1;
}
void RingNumber::setMax() {
    for (uint32_t& w : w_)
        w = 0xFFFFFFFFu;
}
void RingNumber::setHalf() {
    setZero();
    w_[0] = 0x80000000u;
}

void RingNumber::fromBytes(const uint8_t b[32]) {
    for (int i = 0; i < 8; ++i)
        w_[i] = uint32_t(b[4 * i]) << 24 | uint32_t(b[4 * i + 1]) << 16 | uint32_t(b[4 * i + 2]) << 8 | b[4 * i + 3];
}

void RingNumber::toBytes(uint8_t b[32]) const {
    for (int i = 0; i < 8; ++i) {
        b[4 * i] = uint8_t(w_[i] >> 24);
        b[4 * i + 1] = uint8_t(w_[i] >> 16);
        b[4 * i + 2] = uint8_t(w_[i] >> 8);
        b[4 * i + 3] = uint8_t(w_[i]);
    }
}

// Starts at the least significant word, 7; the carry out of word 0 is discarded, which gives the
// modulo.
void RingNumber::add(const RingNumber& a, const RingNumber& b, RingNumber& out) {
    uint64_t carry = 0;
    for (int i = 7; i >= 0; --i) {
        uint64_t s = uint64_t(a.w_[i]) + b.w_[i] + carry;
        out.w_[i] = uint32_t(s);
        carry = s >> 32;
    }
}

void RingNumber::negate(const RingNumber& a, RingNumber& out) {
    RingNumber inverted, one;
    for (int i = 0; i < 8; ++i)
        inverted.w_[i] = ~a.w_[i];
    one.setOne();
    add(inverted, one, out);
}

void RingNumber::subtract(const RingNumber& a, const RingNumber& b, RingNumber& out) {
    RingNumber nb;
    negate(b, nb);
    add(a, nb, out);
}

// Each word's lowest bit becomes the top bit of the next; the last one is lost, so 3 becomes 1.
void RingNumber::halve(const RingNumber& a, RingNumber& out) {
    uint32_t carry = 0;
    for (int i = 0; i < 8; ++i) {
        uint32_t w = a.w_[i];
        out.w_[i] = (w >> 1) | carry;
        carry = w << 31;
    }
}

bool RingNumber::less(const RingNumber& a, const RingNumber& b) {
    for (int i = 0; i < 8; ++i)
        if (a.w_[i] != b.w_[i])
            return a.w_[i] < b.w_[i];
    return false;
}

bool RingNumber::equals(const RingNumber& a, const RingNumber& b) {
    for (int i = 0; i < 8; ++i)
        if (a.w_[i] != b.w_[i])
            return false;
    return true;
}

bool RingNumber::isZero(const RingNumber& a) {
    for (uint32_t w : a.w_)
        if (w)
            return false;
    return true;
}

void RingNumber::ringDistance(const RingNumber& a, const RingNumber& b, RingNumber& out) {
    RingNumber d;
    subtract(a, b, d);
    // A set top bit means at least half the ring, so the other direction is no longer. For a = 1
    // and b = 3, a - b is 2^256 - 2, and b - a gives 2.
    if (d.w_[0] & 0x80000000u)
        subtract(b, a, d);
    out.assign(&d);
}

// Compares offsets from start, so arcs across zero work: from 2^256 - 2 to 3, x = 1 has offset 3
// against 5 and lies within.
bool RingNumber::withinArc(const RingNumber& start, const RingNumber& end, const RingNumber& x) {
    RingNumber dx, de;
    subtract(x, start, dx);
    subtract(end, start, de);
    return !less(de, dx);
}

// Divides by 2^256 word by word, lowest first; values near the maximum can round to 1.0.
double RingNumber::toFraction(const RingNumber& a) {
    double s = 0;
    for (int i = 7; i >= 0; --i)
        s = (s + a.w_[i]) * std::ldexp(1.0, -32);
    return s;
}

void RingNumber::fromFraction(double x, RingNumber& out) {
    // Written as a negation so that NaN also yields zero.
    if (!(x > 0)) {
        out.setZero();
        return;
    }
    if (x >= 1) {
        out.setMax();
        return;
    }
    // Each pass peels off 32 bits: 0.75 gives 0xC0000000 in word 0 and zeros after it. As x stays
    // below 1, the word fits in 32 bits.
    for (int i = 0; i < 8; ++i) {
        double scaled = x * 4294967296.0;
        double word = std::floor(scaled);
        out.w_[i] = uint32_t(word);
        x = scaled - word;
    }
}

} // namespace coreplayer::rtmfp
