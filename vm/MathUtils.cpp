/*
 * Converts between numbers and text, and adds bit tests on doubles, truncation to integers and
 * powers with special cases of their own. Text to number goes through convertUnitsToDouble, which
 * reduces the input to significant digits and a power of ten; decimalToDouble then rounds that
 * once. Number to text goes through formatDouble, which draws digits from DoubleDigitGenerator,
 * rounds them in decimal and lays them out with putFixed or putExp. The String versions wrap
 * functions that work on raw units or a stack buffer, and no state is kept between calls.
 */
#include "vm/MathUtils.h"

#include "vm/BigInteger.h"
#include "vm/DoubleDigitGenerator.h"
#include "vm/String.h"
#include "vm/StringFactory.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace skarvel {

namespace {

const double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// Borrowed view of 8-bit or 16-bit text, so one scanner serves both widths. Indexing has no bounds
// check; callers compare with len first.
struct Units {
    const void* p;
    bool wide;
    int32_t len;
    uint32_t operator[](int32_t i) const {
        return wide ? static_cast<const uint16_t*>(p)[i] : static_cast<const uint8_t*>(p)[i];
    }
};

int32_t skip(const Units& u, int32_t i) {
    while (i < u.len && MathUtils::isSpace(u[i]))
        i++;
    return i;
}

// Correctly rounds q x 2^-k (plus a sticky tail below q) to a double,
// subnormals included.
double roundScaled(uint64_t q, bool sticky, int32_t k) {
    if (q == 0)
        return 0;
    // q has its top bit at position bits - 1, so topExp is the binary exponent of the result. A
    // normal double keeps 53 bits, and each step below 2^-1022 costs one: topExp -1074 leaves keep
    // at 1, the smallest subnormal.
    int32_t bits = 64 - __builtin_clzll(q);
    int32_t topExp = bits - 1 - k;
    int32_t keep = 53;
    if (topExp < -1022)
        keep = 53 - (-1022 - topExp);
    // keep == 0 must still go on: the value is then at least half the smallest subnormal and may
    // round up to it. Anything lower is 0.
    if (keep < 0)
        return 0;
    int32_t drop = bits - keep;
    if (drop <= 0)
        return std::ldexp(double(q), -k);
    uint64_t mant = drop >= 64 ? 0 : q >> drop;
    bool half = (q >> (drop - 1)) & 1;
    bool rest = sticky || (drop >= 2 && (q & ((uint64_t(1) << (drop - 1)) - 1)) != 0);
    // Ties go to the even mantissa. sticky stands for a nonzero remainder below q, so an apparent
    // tie with it set is above the half and rounds up. A carry to 2^53 is still exact in a double.
    if (half && (rest || (mant & 1)))
        mant++;
    return std::ldexp(double(mant), drop - k);
}

// digits x 10^scale, exactly rounded. `digits` are ASCII digits without
// leading zeros.
double decimalToDouble(const char* digits, int32_t nd, int64_t scale) {
    if (nd == 0)
        return 0;
    // Fifteen digits stay below 2^53 and the power is exact, so the single multiplication or
    // division is the one rounding. "123" with scale -2 is 123 / 100 = 1.23.
    if (nd <= 15 && scale >= -22 && scale <= 22) {
        double x = 0;
        for (int32_t i = 0; i < nd; i++)
            x = x * 10 + (digits[i] - '0');
        return scale >= 0 ? x * kPow10[scale] : x / kPow10[-scale];
    }
    // The value lies in [10^(de-1), 10^de), so these cuts are beyond the largest double and below
    // half the smallest one. They also bound scale, so the casts to int32_t below lose nothing.
    int64_t de = nd + scale;
    if (de > 310)
        return std::numeric_limits<double>::infinity();
    if (de < -325)
        return 0;
    BigInteger d;
    for (int32_t i = 0; i < nd; i++)
        d.multAndIncrementBy(10, uint32_t(digits[i] - '0'));
    if (scale >= 0) {
        d.multByPow10(int32_t(scale));
        return d.toDouble();
    }
    BigInteger m;
    m.setUint64(1);
    m.multByPow10(int32_t(-scale));
    // This shift puts the quotient d / m between 2^62 and 2^64, so it fits uint64_t with at least
    // ten bits to spare over a mantissa. A negative k scales the divisor instead. What divBy
    // leaves in d becomes the sticky flag.
    int32_t k = 63 + m.bitLength() - d.bitLength();
    if (k >= 0)
        d.lshift(k);
    else
        m.lshift(-k);
    uint64_t q = d.divBy(m);
    return roundScaled(q, !d.isZero(), k);
}

} // namespace

bool MathUtils::isNaN(double v) {
    uint64_t b = bitsOf(v);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (b & 0x000FFFFFFFFFFFFFull) != 0;
}

int MathUtils::isInfinite(double v) {
    uint64_t b = bitsOf(v);
    if (b == 0x7FF0000000000000ull)
        return 1;
    if (b == 0xFFF0000000000000ull)
        return -1;
    return 0;
}

bool MathUtils::isNegZero(double v) { return bitsOf(v) == 0x8000000000000000ull; }

// Truncates toward zero: -2.7 gives -2 and -0.5 gives -0. NaN becomes 0, while infinities and -0
// pass through.
double MathUtils::toInteger(double v) {
    if (isNaN(v))
        return 0;
    if (isInfinite(v))
        return v;
    if (v > -2147483648.0 && v <= 2147483647.0 && v == double(int32_t(v)))
        return v;
    double m = std::floor(std::fabs(v));
    return v < 0 || isNegZero(v) ? -m : m;
}

// The result is at least 2; 5 gives 8 and 8 stays 8. For n above 0x80000000 the loop stops there,
// because another shift would give 0 and the loop would not end.
uint32_t MathUtils::nextPowerOfTwo(uint32_t n) {
    uint32_t p = 2;
    while (p < n && p < 0x80000000u)
        p <<= 1;
    return p;
}

double MathUtils::pow(double base, double exponent) {
    // The order of these tests decides the overlaps: a NaN exponent wins over base 1, for which
    // std::pow gives 1, and a zero exponent wins over a NaN base.
    if (isNaN(exponent))
        return exponent;
    if (exponent == 0)
        return 1;
    if (isNaN(base))
        return base;
    const double inf = std::numeric_limits<double>::infinity();
    bool intExp = std::isfinite(exponent) && std::floor(exponent) == exponent;
    bool oddExp = intExp && std::fabs(exponent) < 9007199254740992.0 && std::fmod(exponent, 2.0) != 0;
    if (isInfinite(base) == 1)
        return exponent > 0 ? inf : 0.0;
    if (isInfinite(base) == -1) {
        if (oddExp)
            return exponent > 0 ? -inf : -0.0;
        return exponent > 0 ? inf : 0.0;
    }
    if (intExp && exponent >= -2147483648.0 && exponent <= 2147483647.0) {
        int64_t k = int64_t(exponent);
        // Square and multiply over the bits of n: 3^5 has bits 101, so r takes 3, b becomes 9 then
        // 81, and r ends at 243. A negative exponent divides by the same squares. k is 64-bit so
        // that negating -2147483648 can't overflow.
        uint64_t n = uint64_t(k < 0 ? -k : k);
        double r = 1, b = base;
        while (n) {
            if (n & 1) {
                if (k < 0)
                    r /= b;
                else
                    r *= b;
                // For 2^-1074 the squares reach infinity at 2^1024, and dividing by it gives 0
                // although the true result is a subnormal. The b != 0 test lets a zero base keep
                // its zero.
                if (r == 0 && b != 0)
                    return std::pow(base, exponent); // keeps gradual underflow right
            }
            n >>= 1;
            if (n)
                b *= b;
        }
        return r;
    }
    if (!std::isfinite(exponent)) {
        double a = std::fabs(base);
        if (a == 1)
            return std::numeric_limits<double>::quiet_NaN();
        if (a < 1)
            return exponent > 0 ? 0.0 : inf;
        return exponent > 0 ? inf : 0.0;
    }
    if (base < 0) {
        if (!intExp)
            return std::numeric_limits<double>::quiet_NaN();
        return oddExp ? -std::pow(-base, exponent) : std::pow(-base, exponent);
    }
    if (base == 0)
        return exponent < 0 ? inf : 0.0;
    return std::pow(base, exponent);
}

// ---- Integer text -----------------------------------------------------------------------

char* MathUtils::convertIntegerToString(int32_t value, char* buffer, int32_t& size, int32_t radix, bool isUnsigned) {
    if (radix < 2 || radix > 36 || size < 2)
        return nullptr;
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    bool neg = !isUnsigned && value < 0;
    // Negating as unsigned gives the magnitude even for INT32_MIN, 2147483648, where signed
    // negation would overflow.
    uint32_t v = isUnsigned ? uint32_t(value) : (neg ? 0u - uint32_t(value) : uint32_t(value));
    if (neg && value == INT32_MIN && size <= 11)
        return nullptr;
    // Digits are written backwards from the end, so the text starts at the returned pointer, not
    // at buffer. -255 in radix 16 gives "-ff" and size 3, without the NUL. When null is returned,
    // size is unchanged.
    char* end = buffer + size - 1;
    *end = 0;
    char* p = end;
    do {
        if (p == buffer)
            return nullptr;
        *--p = kDigits[v % uint32_t(radix)];
        v /= uint32_t(radix);
    } while (v);
    if (neg) {
        if (p == buffer)
            return nullptr;
        *--p = '-';
    }
    size = int32_t(end - p);
    return p;
}

String* MathUtils::intToString(StringFactory* core, int32_t value, int32_t radix, bool isUnsigned) {
    char buf[40];
    int32_t n = sizeof buf;
    char* p = convertIntegerToString(value, buf, n, radix, isUnsigned);
    return p ? String::createLatin1(core, p, n) : nullptr;
}

String* MathUtils::convertDoubleToStringRadix(StringFactory* core, double value, int32_t radix) {
    if (radix < 2 || radix > 36)
        return nullptr;
    if (isNaN(value))
        return String::createLatin1(core, "NaN", 3, 0, true);
    if (isInfinite(value))
        return String::createLatin1(core, value > 0 ? "Infinity" : "-Infinity", -1, 0, true);
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The fraction is dropped: 255.9 in radix 16 gives "ff", and -0.5 gives "0" without a sign.
    double v = std::floor(std::fabs(value));
    if (v < 1)
        return core->cachedChar('0');
    char buf[1100];
    char* end = buf + sizeof buf;
    char* p = end;
    while (v >= 1 && p > buf + 1) {
        double q = std::floor(v / radix);
        int d = int(v - q * radix);
        if (d < 0 || d >= radix)
            d = 0;
        *--p = kDigits[d];
        v = q;
    }
    if (value < 0)
        *--p = '-';
    return String::createLatin1(core, p, int32_t(end - p));
}

// ---- Double text ------------------------------------------------------------------------

namespace {

struct Out {
    char* p;
    int32_t n = 0;
    void put(char c) {
        // Excess characters are dropped silently, leaving one byte for the NUL that formatDouble
        // adds.
        if (n < MathUtils::kDtoaBufferSize - 1)
            p[n++] = c;
    }
    void puts(const char* s) {
        while (*s)
            put(*s++);
    }
    void putInt(int32_t v) {
        char buf[16];
        int32_t size = sizeof buf;
        puts(MathUtils::convertIntegerToString(v, buf, size, 10, false));
    }
};

void putFixed(Out& o, const char* d, int32_t nd, int32_t e, int32_t frac) {
    // d[0] has weight 10^e, and positions outside the drawn digits read as 0. Digits "45" with e =
    // -2 and frac = 3 map places 0, 1, 2 to indexes -1, 0, 1 and give 0.045.
    auto digit = [&](int32_t i) { return i >= 0 && i < nd ? d[i] : '0'; };
    if (e >= 0) {
        for (int32_t i = 0; i <= e; i++)
            o.put(digit(i));
        if (frac > 0) {
            o.put('.');
            for (int32_t i = 0; i < frac; i++)
                o.put(digit(e + 1 + i));
        }
    } else {
        o.put('0');
        if (frac > 0) {
            o.put('.');
            for (int32_t i = 0; i < frac; i++)
                o.put(digit(i - (-e - 1)));
        }
    }
}

void putExp(Out& o, const char* d, int32_t nd, int32_t shown, int32_t e) {
    o.put(nd > 0 ? d[0] : '0');
    if (shown > 1) {
        o.put('.');
        for (int32_t i = 1; i < shown; i++)
            o.put(i < nd ? d[i] : '0');
    }
    o.put('e');
    if (e >= 0)
        o.put('+');
    o.putInt(e);
}

// Enough narrowing for exact digits of any finite double: a non-zero rest
// after a digit is at least 2^-53 * 5^-(places after the point) of the
// value (at least 1 for whole numbers below 2^1024), so below 10^-340 of
// half a unit in the last place it is zero.
constexpr int32_t kExactPlaces = 340;

} // namespace

int32_t MathUtils::formatDouble(char* out, double value, int32_t mode, int32_t count, bool toFixedCutsPoint) {
    Out o{out};
    if (isNaN(value)) {
        o.puts("NaN");
    } else if (isInfinite(value)) {
        o.puts(value > 0 ? "Infinity" : "-Infinity");
    } else if (mode == kShortest && value > -2147483648.0 && value <= 2147483647.0 && value == double(int32_t(value))) {
        o.putInt(int32_t(value));
    } else {
        bool neg = value < 0;
        double mag = std::fabs(value);
        if (count < 0)
            count = 0;
        if (mode != kShortest && count > 100)
            count = 100;
        // The precision and exponential forms round on the digit after the
        // last one they write. Drawn from a window narrowed by only `count`
        // places, that digit can itself be the generator's rounded last
        // digit of a short form (0.045 gives 4 then a rounded 5, though the
        // value is 0.04499...), and rounding it again gives 5e-2. A window
        // narrowed by kExactPlaces leaves every digit these forms draw an
        // exact digit of the binary value (the generator stops early only
        // when the rest is zero).
        const int32_t places = mode == kShortest ? 0 : mode == kFixed ? count : kExactPlaces;
        DoubleDigitGenerator gen(mag, mode == kShortest ? 0 : 1, places);
        int32_t e = gen.exponent() - 1;
        char d[380];
        int32_t nd = 0;
        if (mode == kShortest) {
            int32_t c;
            while (nd < 370 && (c = gen.nextDigit()) >= 0)
                d[nd++] = char('0' + c);
        } else {
            // Counts the digits up to the last one written. For 12.345 with one fixed place, e is
            // 1 and want is 3: 1, 2, 3 are kept and the 4 decides the rounding. 0.001 gives -1:
            // even the rounding digit is a leading zero, so nothing is drawn.
            int32_t want;
            if (mode == kFixed)
                want = e >= 0 ? e + 1 + count : count - (-e - 1);
            else if (mode == kPrecision)
                want = count;
            else
                want = count + 1;
            if (want > 370)
                want = 370;
            if (want >= 0) {
                for (nd = 0; nd < want; nd++) {
                    int32_t c = gen.nextDigit();
                    d[nd] = char('0' + (c < 0 ? 0 : c));
                }
                // This digit rounds halves away from zero, since the sign is written later. An
                // exhausted generator returns a negative value, which rounds nothing. With want ==
                // 0 it can still create a digit: 0.07 with one fixed place becomes 0.1.
                int32_t next = gen.nextDigit();
                if (next >= 5) {
                    int32_t i = nd - 1;
                    while (i >= 0 && d[i] == '9')
                        d[i--] = '0';
                    if (i >= 0) {
                        d[i]++;
                    } else {
                        // Carried out of the first digit: one more power of ten.
                        std::memmove(d + 1, d, size_t(nd));
                        d[0] = '1';
                        e++;
                        // The fixed form keeps its number of places, so the new power of ten needs
                        // one more digit: 9.96 with one place turns "99" into "100" and prints
                        // 10.0. The other forms keep their digit count and let the last zero fall
                        // off.
                        if (mode == kFixed)
                            nd++;
                    }
                }
            }
        }
        if (neg && !isNegZero(value))
            o.put('-');
        switch (mode) {
        case kShortest:
            // Plain notation covers e from -6 to 20, so 0.000001 is written out and 1e21 becomes
            // 1e+21. Below 1 the fraction length is the digits plus the leading zeros, 2 + 1 for
            // 0.045.
            if (e >= -6 && e <= 20) {
                putFixed(o, d, nd, e, e >= 0 ? (nd > e + 1 ? nd - e - 1 : 0) : nd + (-e - 1));
            } else {
                int32_t shown = count > 0 && nd > count ? count : nd;
                // The cut can leave zeros at the end of the mantissa: the
                // shortest form drops them.
                while (shown > 1 && d[shown - 1] == '0')
                    shown--;
                putExp(o, d, nd, shown, e);
            }
            break;
        case kFixed:
            putFixed(o, d, nd, e, count);
            if (count == 0 && mag < 1 && !toFixedCutsPoint)
                o.put('.');
            break;
        case kPrecision:
            // e already includes a rounding carry: 99.96 at two digits becomes "10" with e = 2 and
            // prints 1.0e+2.
            if (e >= count)
                putExp(o, d, nd, count, e);
            else
                putFixed(o, d, nd, e, count - e - 1);
            break;
        default:
            putExp(o, d, nd, count + 1, e);
            break;
        }
    }
    out[o.n] = 0;
    return o.n;
}

String* MathUtils::convertDoubleToString(StringFactory* core, double value, int32_t mode, int32_t count) {
    char buf[kDtoaBufferSize];
    int32_t n = formatDouble(buf, value, mode, count, core->toFixedCutsPoint);
    return String::createLatin1(core, buf, n);
}

// ---- Text to number -------------------------------------------------------------------------

bool MathUtils::isSpace(uint32_t c) {
    return (c >= 9 && c <= 13) || c == 32 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

int32_t MathUtils::digitValue(uint32_t c) {
    if (c >= '0' && c <= '9')
        return int32_t(c - '0');
    if (c >= 'a' && c <= 'z')
        return int32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z')
        return int32_t(c - 'A' + 10);
    return -1;
}

int32_t MathUtils::skipSpaces(const String* s, int32_t position) {
    Units u{s->chars(), !s->is8Bit(), s->length()};
    return skip(u, position < 0 ? 0 : position);
}

bool MathUtils::convertUnitsToDouble(const void* units, bool wide, int32_t length, double& value, bool strict,
                                     bool bounded) {
    Units u{units, wide, length};
    // A NUL unit ends the text.
    for (int32_t i = 0; i < u.len; i++)
        if (u[i] == 0) {
            u.len = i;
            break;
        }
    (void)bounded; // the digit scan ends at the number either way
    int32_t i = skip(u, 0);
    // Empty or blank text is the number 0, even in strict mode. When the function returns false,
    // value is not written.
    if (i == u.len) {
        value = 0;
        return true;
    }
    bool neg = false;
    if (u[i] == '-' || u[i] == '+')
        neg = u[i++] == '-';
    // Significant digits, without leading zeros; at most kMaxDigits kept, the
    // rest folded into a sticky digit so that rounding stays exact.
    constexpr int32_t kMaxDigits = 800;
    char digits[kMaxDigits + 1];
    int32_t nd = 0, n = 0;
    int64_t scale = 0;
    bool dropped = false;
    // Until digits are dropped, keeps the number equal to digits x 10^scale. "0.0450" skips its
    // leading zeros, ends with "450" and scale -4, and is trimmed further down to "45" and -3. n
    // counts the skipped zeros too, so "0" is told apart from text without digits.
    auto take = [&](uint32_t c, bool fraction) {
        n++;
        if (nd == 0 && c == '0') {
            if (fraction)
                scale--;
            return;
        }
        if (nd < kMaxDigits) {
            digits[nd++] = char(c);
            if (fraction)
                scale--;
        } else {
            if (c != '0')
                dropped = true;
            if (!fraction)
                scale++;
        }
    };
    while (i < u.len && u[i] >= '0' && u[i] <= '9')
        take(u[i++], false);
    if (i < u.len && u[i] == '.') {
        i++;
        while (i < u.len && u[i] >= '0' && u[i] <= '9')
            take(u[i++], true);
    }
    if (n > 0 && i < u.len && (u[i] == 'e' || u[i] == 'E')) {
        int32_t j = i + 1;
        bool eneg = false, sign = false;
        if (j < u.len && (u[j] == '-' || u[j] == '+')) {
            sign = true;
            eneg = u[j++] == '-';
        }
        if (j < u.len && u[j] >= '0' && u[j] <= '9') {
            int64_t ev = 0;
            while (j < u.len && u[j] >= '0' && u[j] <= '9') {
                if (ev < 100000000)
                    ev = ev * 10 + (u[j] - '0'); // saturates far beyond any double
                j++;
            }
            scale += eneg ? -ev : ev;
            i = j;
        } else if (sign && eneg) {
            // "1e-" is refused even when strict is off, whereas "1e" and "1e+" then stop before
            // the e and give 1.
            return false;
        }
    }
    int32_t end = skip(u, i);
    if (n == 0) {
        static const char kInf[] = "Infinity";
        if (u.len - i < 8)
            return false;
        for (int32_t k = 0; k < 8; k++)
            if (u[i + k] != uint32_t(uint8_t(kInf[k])))
                return false;
        end = skip(u, i + 8);
        if (end != u.len && strict)
            return false;
        value = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (strict && end != u.len)
        return false;
    // An extra 1 below the kept digits puts the value just above them, which is enough to break a
    // tie upward. The array has one spare place for it.
    if (dropped) {
        digits[nd++] = '1';
        scale--;
    }
    // Trailing zeros only scale.
    while (nd > 0 && digits[nd - 1] == '0') {
        nd--;
        scale++;
    }
    double v = decimalToDouble(digits, nd, scale);
    value = neg ? -v : v;
    return true;
}

bool MathUtils::convertStringToDouble(const String* s, double& value, bool strict) {
    return convertUnitsToDouble(s->chars(), !s->is8Bit(), s->length(), value, strict);
}

double MathUtils::parseIntUnits(const void* units, bool wide, int32_t length, int32_t radix, bool strict) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Units u{units, wide, length};
    int32_t i = skip(u, 0);
    bool neg = false;
    if (i < u.len && (u[i] == '-' || u[i] == '+'))
        neg = u[i++] == '-';
    // The prefix counts for radix 0 or 16 and follows the sign, so "-0x10" gives -16. "0x" alone
    // has no digits after it and gives NaN.
    if (u.len - i >= 2 && u[i] == '0' && (u[i + 1] == 'x' || u[i + 1] == 'X') && (radix == 0 || radix == 16)) {
        i += 2;
        radix = 16;
    }
    if (radix == 0)
        radix = 10;
    if (radix < 2 || radix > 36)
        return nan;
    int32_t start = i;
    double sum = 0;
    while (i < u.len) {
        int32_t d = digitValue(u[i]);
        if (d < 0 || d >= radix)
            break;
        sum = sum * radix + d;
        i++;
    }
    int32_t end = i;
    if (strict && skip(u, i) != u.len)
        return nan;
    if (end == start)
        return nan;
    // Below 2^53 the running sum is exact; above it each step may have rounded, so the digits are
    // read again into one big integer. radix & (radix - 1) is 0 for powers of two.
    if (sum >= 9007199254740992.0 && (radix & (radix - 1)) == 0) {
        // Exact for power-of-two radixes: the bits are known, so round once.
        int32_t bitsPer = __builtin_ctz(uint32_t(radix));
        int32_t k = start;
        while (k < end && digitValue(u[k]) == 0)
            k++;
        // Leading zeros are skipped, so more than 1100 bits exceed the largest double, which is
        // below 2^1024.
        if (int64_t(end - k) * bitsPer > 1100) {
            sum = std::numeric_limits<double>::infinity();
        } else {
            BigInteger b;
            for (; k < end; k++)
                b.multAndIncrementBy(uint32_t(radix), uint32_t(digitValue(u[k])));
            sum = b.toDouble();
        }
    }
    return neg ? -sum : sum;
}

double MathUtils::parseInt(const String* s, int32_t radix, bool strict) {
    return parseIntUnits(s->chars(), !s->is8Bit(), s->length(), radix, strict);
}

double MathUtils::convertUnitsToNumber(const void* units, bool wide, int32_t length) {
    if (length == 0)
        return 0;
    double v;
    // Decimal text is tried first. "0x1F" stops at the x and fails there, then radix 0 reads it as
    // 31; "abc" fails both and gives NaN.
    if (convertUnitsToDouble(units, wide, length, v, true))
        return v;
    return parseIntUnits(units, wide, length, 0, true);
}

double MathUtils::convertStringToNumber(const String* s) {
    return convertUnitsToNumber(s->chars(), !s->is8Bit(), s->length());
}

} // namespace skarvel
