/*
 * Turns doubles and 32-bit integers into heap strings. numberToString() settles NaN, the
 * infinities and integral values first, then hands the magnitude to formatMagnitude(), which
 * scales it to one digit before the point, peels off 15 digits by multiplying by ten, rounds the
 * last one and trims trailing zeros. Text is built in stack buffers and then duplicated for the
 * caller.
 */
#include "player/kit/NumberToString.h"

#include <cmath>
#include <cstring>

#include "gc/SystemAlloc.h"
#include "player/kit/CStringLibrary.h"

namespace coreplayer {

double scaleByPowerOfTen(double x, int32_t n) {
    if (n == 0) return x;
    // Magnitude as unsigned so that the most negative exponent is safe.
    uint32_t bits = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    double p = 10.0;
    for (; bits; bits >>= 1) {
        // Bit k of the exponent decides whether 10^(2^k) is applied: n = 5 multiplies by 10 and
        // then by 10^4. A negative n divides by the same powers.
        if (bits & 1) x = n < 0 ? x / p : x * p;
        p *= p;
    }
    return x;
}

namespace {

// Digits of value in radix into out (at least 35 bytes); returns the length.
int formatIntRadix(int32_t value, int radix, char* out) {
    char scratch[40];
    int n = 0;
    // Widened before negating, since the magnitude of -2^31 does not fit in 32 bits.
    int64_t mag = value < 0 ? -static_cast<int64_t>(value) : value;
    do {
        int64_t digit = mag % radix;
        scratch[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        mag /= radix;
    } while (mag);
    int len = 0;
    if (value < 0) out[len++] = '-';
    while (n) out[len++] = scratch[--n];
    out[len] = 0;
    return len;
}

int wholeDigit(double d) {
    // The integer part of d; clamped so that a rounding slip can never yield
    // a character outside '0'..'9'.
    double t = std::floor(d);
    if (!(t >= 0)) return 0;
    if (t > 9) return 9;
    return static_cast<int>(t);
}

// The text of a positive finite magnitude into out (at least 32 bytes).
void formatMagnitude(double m, char* out) {
    int e = 0;
    std::frexp(m, &e);
    // Estimates the decimal exponent as log10(2) times the binary one. The two checks below
    // correct a miss by one: 9.5 has e = 4, so 3 * 0.301 rounds to 1, d becomes 0.95, and o drops
    // to 0 with d = 9.5.
    int32_t o = static_cast<int32_t>(std::round((e - 1) * 0.301029995663981));
    double d = scaleByPowerOfTen(m, -o);
    if (std::floor(d) == 0) {
        d = scaleByPowerOfTen(m, 1 - o);
        --o;
    }
    if (std::floor(d) >= 10) {
        d = scaleByPowerOfTen(m, -(o + 1));
        ++o;
    }
    auto nextDigit = [&d]() {
        int digit = wholeDigit(d);
        d = (d - digit) * 10;
        return static_cast<char>('0' + digit);
    };

    char buf[40];
    int len = 0;
    bool exponent = false;
    if (o >= -5 && o <= -1) {
        buf[len++] = '0'; // carry slot
        buf[len++] = '0';
        buf[len++] = '.';
        for (int i = 0; i < -o - 1; ++i) buf[len++] = '0';
        for (int i = 0; i < 15; ++i) buf[len++] = nextDigit();
    } else if (o >= 0 && o <= 14) {
        buf[len++] = '0';
        for (int i = 0; i < o + 1; ++i) buf[len++] = nextDigit();
        // Written even when no digit follows (o = 14), so that the trim below stops at the point
        // and keeps the integer's own zeros.
        buf[len++] = '.';
        for (int i = 0; i < 14 - o; ++i) buf[len++] = nextDigit();
    } else {
        exponent = true;
        if (o <= -6) buf[len++] = '0';
        buf[len++] = nextDigit();
        buf[len++] = '.';
        for (int i = 0; i < 14; ++i) buf[len++] = nextDigit();
    }

    // d now holds the first digit not printed. A carry turns each 9 into 0 and moves left,
    // stepping over the point, which sorts below '0'.
    if (wholeDigit(d) >= 5) {
        for (int i = len - 1; i >= 0; --i) {
            if (buf[i] <= '/') continue;
            if (buf[i] < '9') {
                ++buf[i];
                break;
            }
            buf[i] = '0';
        }
    }

    while (len > 0 && buf[len - 1] == '0') --len;
    if (len > 0 && buf[len - 1] == '.') --len;
    if (len == 0) buf[len++] = '0';
    buf[len] = 0;

    if (exponent) {
        bool allZero = true;
        for (int i = 0; i < len; ++i)
            if (buf[i] != '0' && buf[i] != '.') allZero = false;
        // Without a carry slot (o >= 15), 9.99... rounds to all zeros: the text becomes 1 and the
        // exponent takes the carry.
        if (allZero) {
            buf[0] = '1';
            len = 1;
            ++o;
        } else {
            int first = 0;
            while (buf[first] == '0') ++first;
            bool onlyZerosAfter = true;
            for (int i = first + 1; i < len; ++i)
                if (buf[i] != '0') onlyZerosAfter = false;
            // A carry into the slot leaves "10", which becomes 1 with o one higher; "02" becomes 2
            // with o unchanged.
            if (onlyZerosAfter) {
                o += len - first - 1;
                buf[0] = buf[first];
                len = 1;
            }
        }
        buf[len++] = 'e';
        if (o >= 1) buf[len++] = '+';
        len += formatIntRadix(o, 10, buf + len);
        buf[len] = 0;
    }

    const char* start = buf;
    // Drops an unused carry slot: "00.05" becomes "0.05".
    if (buf[0] == '0' && buf[1] != '.' && buf[1] != 0) ++start;
    std::memcpy(out, start, std::strlen(start) + 1);
}

} // namespace

char* intToStringRadix(int32_t value, int radix) {
    if (radix < 2 || radix > 36) return nullptr;
    char buf[40];
    int n = formatIntRadix(value, radix, buf);
    return duplicateChars(buf, n);
}

char* numberToString(double x) {
    if (std::isnan(x)) return duplicateCString("NaN");
    if (std::isinf(x)) return duplicateCString(x > 0 ? "Infinity" : "-Infinity");
    // Integral values strictly inside the 32-bit range print as integers.
    if (x > -2147483648.0 && x < 2147483648.0) {
        // Negative zero equals its rounded value, so it prints as "0" without a sign.
        double g = std::nearbyint(x);
        if (g == x) return intToStringRadix(static_cast<int32_t>(g), 10);
    }
    char buf[48];
    int len = 0;
    double m = x;
    if (x < 0) {
        buf[len++] = '-';
        m = -x;
    }
    formatMagnitude(m, buf + len);
    return duplicateCString(buf);
}

} // namespace coreplayer
