#pragma once
// Unsigned 256-bit numbers modulo 2^256: positions of peers on a group's
// ring (word 0 the most significant).
#include "net/rtmfp/base/RefObject.h"

#include <cstdint>

namespace coreplayer::rtmfp {

class RingNumber : public RefObject {
public:
    RingNumber() = default;
    explicit RingNumber(const RingNumber* source) { assign(source); }
    void assign(const RingNumber* other);
    void setZero();
    void setOne();
    void setMax();
    void setHalf();
    void fromBytes(const uint8_t bytes[32]);
    void toBytes(uint8_t bytes[32]) const;
    uint32_t word(int i) const { return w_[i]; }

    static void add(const RingNumber& a, const RingNumber& b, RingNumber& out);
    static void negate(const RingNumber& a, RingNumber& out);
    static void subtract(const RingNumber& a, const RingNumber& b, RingNumber& out);
    static void halve(const RingNumber& a, RingNumber& out);
    static bool less(const RingNumber& a, const RingNumber& b);
    static bool equals(const RingNumber& a, const RingNumber& b);
    static bool differs(const RingNumber& a, const RingNumber& b) { return !equals(a, b); }
    static bool isZero(const RingNumber& a);
    // The shorter way round the ring between a and b.
    static void ringDistance(const RingNumber& a, const RingNumber& b, RingNumber& out);
    // Walking up from start, x comes no later than end.
    static bool withinArc(const RingNumber& start, const RingNumber& end, const RingNumber& x);
    static double toFraction(const RingNumber& a);
    static void fromFraction(double x, RingNumber& out);

private:
    uint32_t w_[8] = {};
};

} // namespace coreplayer::rtmfp
