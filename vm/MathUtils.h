// Numeric helpers of the VM: classification, ToInteger, pow, and exact
// conversions between numbers and text.
#pragma once

#include <cstdint>

namespace skarvel {

class String;
class StringFactory;

class MathUtils {
public:
    enum DtoaMode { kShortest = 0, kFixed = 1, kPrecision = 2, kExponential = 3 };

    static bool isNaN(double v);
    static int isInfinite(double v);
    static bool isNegZero(double v);
    static double toInteger(double v);
    static uint32_t nextPowerOfTwo(uint32_t n);
    static double pow(double base, double exponent);

    // Right-aligned text of a 32-bit integer in `buffer`; null for a bad radix
    // or a buffer that is too small. `size` is the buffer size in, the text
    // length out.
    static char* convertIntegerToString(int32_t value, char* buffer, int32_t& size, int32_t radix, bool isUnsigned);
    static String* intToString(StringFactory* core, int32_t value, int32_t radix = 10, bool isUnsigned = false);
    static String* convertDoubleToStringRadix(StringFactory* core, double value, int32_t radix);
    static String* convertDoubleToString(StringFactory* core, double value, int32_t mode = kShortest,
                                         int32_t count = 15);
    // The text of convertDoubleToString into `out` (at least kDtoaBufferSize
    // bytes, NUL-terminated); returns its length.
    static constexpr int32_t kDtoaBufferSize = 400;
    static int32_t formatDouble(char* out, double value, int32_t mode, int32_t count, bool toFixedCutsPoint = false);

    static double convertStringToNumber(const String* s);
    static bool convertStringToDouble(const String* s, double& value, bool strict);
    static double parseInt(const String* s, int32_t radix, bool strict);
    // Over raw units (8- or 16-bit), for callers without a string.
    static double convertUnitsToNumber(const void* units, bool wide, int32_t length);
    static bool convertUnitsToDouble(const void* units, bool wide, int32_t length, double& value, bool strict,
                                     bool bounded = false);
    static double parseIntUnits(const void* units, bool wide, int32_t length, int32_t radix, bool strict);

    static int32_t skipSpaces(const String* s, int32_t position);
    static bool isSpace(uint32_t unit);
    static int32_t digitValue(uint32_t unit);
};

} // namespace skarvel
