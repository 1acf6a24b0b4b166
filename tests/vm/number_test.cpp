// Number conversion: ToNumber over its grammar, parseInt, every text form of
// a double, radix text, pow and ToInteger, the digit generator and big
// integers; shortest output checked to read back exactly on a million
// pseudo-random doubles.
#include "vm_fixture.h"

#include "vm/BigInteger.h"
#include "vm/DoubleDigitGenerator.h"
#include "vm/MathUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace skarvelTest {
namespace {

using NumberTest = VmFixture;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Copies the representation out, so that 0.0 and -0.0, which compare equal as doubles, can be told
// apart.
uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// The false selects 8-bit units. The length comes from strlen, so a text with a NUL inside has to
// call the conversion directly.
double num(const char* text) { return MathUtils::convertUnitsToNumber(text, false, int32_t(std::strlen(text))); }

// Mode 0 is the shortest form, 1 fixed, 2 precision and 3 exponential. The count is digits after
// the point in modes 1 and 3, significant digits in mode 2, and in mode 0 the cut for the exponent
// form, where 0 means no cut.
std::string fmt(double v, int mode = 0, int count = 15) {
    char buf[MathUtils::kDtoaBufferSize];
    MathUtils::formatDouble(buf, v, mode, count);
    return buf;
}

// Compares bit patterns, so the sign of a zero matters. Each argument is evaluated again when a
// failure is printed, so pass expressions without side effects.
#define EXPECT_SAME_DOUBLE(a, b) EXPECT_EQ(bits(a), bits(b)) << (a) << " vs " << (b)

TEST_F(NumberTest, ToNumberGrammar) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"  12  ", 12},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-0x10", -16},
        {"12abc", kNaN},
        {"-Infinity", -kInf},
        {"+Infinity", kInf},
        {" Infinity ", kInf},
        {"Infinityx", kNaN},
        {"", 0},
        {"    ", 0},
        {"\t\n\v\f\r 1", 1},
        {"1.5e3", 1500},
        {"1.5E+3", 1500},
        {"15e-1", 1.5},
        {".5", 0.5},
        {"5.", 5},
        {"+.5", 0.5},
        {".", kNaN},
        {"-", kNaN},
        {"e5", kNaN},
        {"1e", kNaN},
        {"1e-", kNaN},
        {"1e+", kNaN},
        {"1 2", kNaN},
        {"1e999999999999", kInf},
        {"1e-999999999999", 0},
        {"0.1", 0.1},
        {"123.456", 123.456},
        {"\xA0" "1", kNaN}, // U+00A0 is not white space here
        {"0x", kNaN},
        {"0xG", kNaN},
        {"1.7976931348623157e308", 1.7976931348623157e308},
        {"1.7976931348623159e308", kInf},
        {"4.9406564584124654e-324", 4.9406564584124654e-324},
        {"2.4703282292062328e-324", 4.9406564584124654e-324},
        {"2.4703282292062327e-324", 0},
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        {"000000000000000000000000000001", 1},
        {"1.00000000000000011102230246251565404236316680908203125", 1.0},
        {"1.00000000000000011102230246251565404236316680908203126", 1.0000000000000002},
    };
    // NaN has many bit patterns, so it is matched by class and everything else bit for bit. The
    // long rows sit on rounding borders: 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one, ...992. The text ending in ...203125 is exactly 1 + 2^-53
    // and ties down to 1.0, while a last digit one higher must round up.
    for (const Case& c : cases) {
        double v = num(c.text);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_SAME_DOUBLE(v, c.value) << c.text;
    }
    EXPECT_TRUE(MathUtils::isNegZero(num("-0")));
    EXPECT_TRUE(MathUtils::isNegZero(num("-0.0e5")));
    // White space from the wider set, in a 16-bit text.
    const uint16_t wide[] = {0x3000, '4', '2', 0x2028};
    // The length counts 16-bit units, not bytes. U+3000 and U+2028 are both skipped as white
    // space.
    EXPECT_EQ(MathUtils::convertUnitsToNumber(wide, true, 4), 42);
    // A NUL unit ends the text.
    const char nul[] = {'7', 0, 'x'};
    // The length of 3 takes in the 'x', yet the result is 7: what follows the NUL is ignored and
    // does not make the text invalid.
    EXPECT_EQ(MathUtils::convertUnitsToNumber(nul, false, 3), 7);
    // Very long digit strings stay exact and bounded.
    std::string longText(5000, '1');
    longText += "e-4990";
    // The value is about 1.11e9, but 5000 digits alone would overflow a double and 1e-4990 alone
    // would underflow to zero. Digits and exponent have to be combined before rounding.
    EXPECT_SAME_DOUBLE(num(longText.c_str()), std::strtod(longText.c_str(), nullptr));
    String* s = latin1(" 2.5 ");
    EXPECT_EQ(String::toNumber(s), 2.5);
}

TEST_F(NumberTest, DecimalParserIsCorrectlyRounded) {
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937_64 rng(12345);
    char buf[64];
    for (int i = 0; i < 20000; i++) {
        // Random decimal texts of 1 to 25 digits with wide exponents.
        int nd = 1 + int(rng() % 25);
        int n = 0;
        for (int k = 0; k < nd; k++)
            buf[n++] = char('0' + rng() % 10);
        // Exponents run from -350 to 349, which reaches overflow and underflow as well as ordinary
        // values. The longest text is 25 digits plus "e-350" and its terminator, well within 64
        // bytes. strtod needs that terminator, which snprintf writes.
        n += std::snprintf(buf + n, sizeof buf - size_t(n), "e%d", int(rng() % 700) - 350);
        double want = std::strtod(buf, nullptr);
        EXPECT_SAME_DOUBLE(num(buf), want) << buf;
    }
}

TEST_F(NumberTest, NonStrictDecimalStopsAtTheNumber) {
    double v = 0;
    String* s = latin1("3.25px");
    // Strict mode refuses the trailing "px", while the other mode takes the leading number and
    // ignores the rest.
    EXPECT_FALSE(MathUtils::convertStringToDouble(s, v, true));
    EXPECT_TRUE(MathUtils::convertStringToDouble(s, v, false));
    EXPECT_EQ(v, 3.25);
    // A bare 'e' is dropped and the number ends at 1, but "1e-" below fails even in this mode.
    // ToNumber rejects both.
    EXPECT_TRUE(MathUtils::convertStringToDouble(latin1("1e"), v, false));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(MathUtils::convertStringToDouble(latin1("1e-"), v, false));
    EXPECT_TRUE(MathUtils::convertStringToDouble(latin1("Infinity and more"), v, false));
    EXPECT_EQ(v, kInf);
    EXPECT_EQ(MathUtils::skipSpaces(latin1("  x"), 0), 2);
}

TEST_F(NumberTest, ParseIntRadixes) {
    struct Case {
        const char* text;
        int radix;
        bool strict;
        double value;
    } cases[] = {
        {"0x10", 8, false, 0},   {"0x10", 16, false, 16}, {"0x10", 0, false, 16},  {"  -42abc", 0, false, -42},
        {"-42abc", 0, true, kNaN}, {"zz", 36, false, 1295}, {"12", 1, false, kNaN}, {"12", 37, false, kNaN},
        {"", 10, false, kNaN},   {"-", 10, false, kNaN},  {"101", 2, false, 5},    {"789", 8, false, 7}, {"89", 8, false, kNaN},
        {"0x", 16, false, kNaN}, {" 7 ", 10, true, 7},
        // Beyond 2^53 a power-of-two radix rounds exactly (ties to even).
        {"20000000000001", 16, false, 9007199254740992.0},
        {"20000000000003", 16, false, 9007199254740996.0},
        {"20000000000001000000000000000001", 16, false, std::ldexp(9007199254740994.0, 72)},
        {"1fffffffffffff800", 16, false, std::ldexp(1.0, 65)},
    };
    // Radix 0 takes the base from the text: 16 after "0x", otherwise 10. An explicit 8 stops at
    // the 'x' and gives 0. Digits are read up to the first one invalid in the radix, so "789" in
    // base 8 is 7, but "89" has no digit at all and is NaN. In the 32-digit row the top part is
    // 2^53 + 1, a tie, and the single 1 at the far end must break it upwards. In the last row
    // rounding carries out of the mantissa and gives 2^65.
    for (const Case& c : cases) {
        double v = MathUtils::parseIntUnits(c.text, false, int32_t(std::strlen(c.text)), c.radix, c.strict);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << c.text;
        else
            EXPECT_EQ(v, c.value) << c.text << " radix " << c.radix;
    }
    std::string huge(400, 'f');
    // 400 hex digits are close to 2^1600, past the largest double, so the result is infinity and
    // not NaN.
    EXPECT_EQ(MathUtils::parseIntUnits(huge.data(), false, int32_t(huge.size()), 16, false), kInf);
    EXPECT_EQ(MathUtils::parseInt(latin1("ff"), 16, true), 255);
}

TEST_F(NumberTest, ShortestForm) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1.2345678901234567e25, "1.23456789012345e+25"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {123.456, "123.456"},
        {-0.0, "0"},
        {-5, "-5"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {1e23, "1e+23"},
        {5e-324, "4.94065645841246e-324"},
        {1.7976931348623157e308, "1.79769313486231e+308"},
        {4294967296.5, "4294967296.5"},
        // The 15-digit cut leaves no zeros at the end of the mantissa.
        {0.1 / 10 / 10 / 10 / 10 / 10 / 10 / 10, "1e-8"},
        {2.2250738585072014e-308, "2.2250738585072e-308"},
        {1.0000000000000002e30, "1e+30"},
    };
    // The default count of 15 cuts the digits without rounding them: 1.2345678901234566e+25 ends
    // in ...345, not ...346. The cut applies to the exponent form, so 123456789012345680000 keeps
    // its 17 digits. The form changes between 1e20 and 1e21 at the top and between 0.000001 and
    // 1e-7 at the bottom. Negative zero prints without its sign.
    for (const Case& c : cases)
        EXPECT_EQ(fmt(c.v), c.text);
    EXPECT_EQ(fmt(1.2345678901234567e25, 0, 0), "1.2345678901234566e+25") << "no cut with count 0";
    String* s = MathUtils::convertDoubleToString(core, 0.25);
    EXPECT_EQ(narrow(s), "0.25");
}

TEST_F(NumberTest, FixedPrecisionAndExponentialForms) {
    struct Case {
        double v;
        int mode, count;
        const char* text;
    } cases[] = {
        {1e-7, 2, 2, "0.00000010"},
        {123.456, 1, 2, "123.46"},
        {0.125, 1, 2, "0.13"},
        {1.005, 1, 2, "1.00"},
        {9.96, 1, 1, "10.0"},
        {0.96, 1, 1, "1.0"},
        {0.06, 1, 1, "0.1"},
        {0.0009, 1, 2, "0.00"},
        {0.005, 1, 2, "0.01"},
        {0.3, 1, 0, "0."},
        {0.5, 1, 0, "1."},
        {2.5, 1, 0, "3"},
        {1e21, 1, 2, "1000000000000000000000.00"},
        {-1.5, 1, 3, "-1.500"},
        {-0.0, 1, 2, "0.00"},
        {0, 1, 2, "0.00"},
        {1.0 / 3, 1, 20, "0.33333333333333331483"},
        {123.456, 2, 4, "123.5"},
        {123.456, 2, 2, "1.2e+2"},
        {9.99, 2, 2, "10"},
        {99.99, 2, 3, "100"},
        {999.9, 2, 3, "1.00e+3"},
        {0, 2, 3, "0.00"},
        {0.000123, 2, 2, "0.00012"},
        {123.456, 3, 2, "1.23e+2"},
        {9.99, 3, 1, "1.0e+1"},
        {0, 3, 2, "0.00e+0"},
        {1.5, 3, 0, "2e+0"},
        {12345, 3, 20, "1.23450000000000000000e+4"},
        {1e-7, 3, 1, "1.0e-7"},
    };
    // Rounding works on the exact value of the double. 1.005 is stored slightly below its decimal
    // text and gives "1.00", while 0.125 is an exact half and goes up to "0.13". In precision mode
    // a carry can change the form: 99.99 to three digits is "100", but 999.9 becomes 1000, which
    // has more integer digits than the count, so it is written "1.00e+3".
    for (const Case& c : cases)
        EXPECT_EQ(fmt(c.v, c.mode, c.count), c.text) << c.v << " mode " << c.mode << " count " << c.count;
    char buf[MathUtils::kDtoaBufferSize];
    // The same value, mode and count give "0." in the table above, where the last argument is left
    // at its default.
    MathUtils::formatDouble(buf, 0.3, 1, 0, true);
    EXPECT_STREQ(buf, "0") << "with the toFixed switch the point is cut";
    // The largest inputs stay inside the buffer.
    EXPECT_EQ(fmt(1.7976931348623157e308, 1, 20).size(), 309u + 21u);
}

TEST_F(NumberTest, RadixAndIntegerText) {
    // Radix text drops the fraction towards zero, so 255.9 is "ff" and -0.5 below is "0" with no
    // minus sign.
    EXPECT_EQ(narrow(MathUtils::convertDoubleToStringRadix(core, 255.9, 16)), "ff");
    EXPECT_EQ(narrow(MathUtils::convertDoubleToStringRadix(core, -0.5, 2)), "0");
    EXPECT_EQ(narrow(MathUtils::convertDoubleToStringRadix(core, -10, 2)), "-1010");
    EXPECT_EQ(narrow(MathUtils::convertDoubleToStringRadix(core, 1295, 36)), "zz");
    // A radix outside 2 to 36 gives null instead of a string, so callers have to check the result.
    EXPECT_EQ(MathUtils::convertDoubleToStringRadix(core, 10, 37), nullptr);
    EXPECT_EQ(MathUtils::convertDoubleToStringRadix(core, 10, 1), nullptr);
    // 2^1023 in binary is a 1 followed by 1023 zeros, so long results must not be limited to the
    // width of an integer type.
    EXPECT_EQ(MathUtils::convertDoubleToStringRadix(core, std::ldexp(1.0, 1023), 2)->length(), 1024);
    // Radix text has no exponent form: 1e21 is written out in full here, while the shortest form
    // gives "1e+21".
    EXPECT_EQ(narrow(MathUtils::convertDoubleToStringRadix(core, 1e21, 10)), "1000000000000000000000");
    EXPECT_EQ(narrow(MathUtils::intToString(core, -2147483647 - 1)), "-2147483648");
    // The last argument reads the value as unsigned, so -1 becomes 2^32 - 1.
    EXPECT_EQ(narrow(MathUtils::intToString(core, -1, 16, true)), "ffffffff");
    EXPECT_EQ(narrow(MathUtils::intToString(core, 35, 36)), "z");
    EXPECT_EQ(MathUtils::intToString(core, 5, 40), nullptr);
    char small[11];
    int32_t size = sizeof small;
    // The text takes 11 characters and a terminator, so 11 bytes are one too few and the call
    // returns null. The 12 bytes of the next buffer fit exactly.
    EXPECT_EQ(MathUtils::convertIntegerToString(-2147483647 - 1, small, size, 10, false), nullptr);
    char big[12];
    size = sizeof big;
    // size goes in as the capacity and comes back as the text length, so it is set again before
    // each call. Read the text from the returned pointer, not from the start of the buffer.
    char* p = MathUtils::convertIntegerToString(-2147483647 - 1, big, size, 10, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, size_t(size)), "-2147483648");
    char tiny[3];
    size = sizeof tiny;
    EXPECT_EQ(MathUtils::convertIntegerToString(12345, tiny, size, 10, false), nullptr);
}

TEST_F(NumberTest, PowToIntegerAndClassification) {
    EXPECT_EQ(MathUtils::pow(kNaN, 0), 1);
    EXPECT_TRUE(std::isnan(MathUtils::pow(kNaN, kInf)));
    // Differs from the C library, whose pow gives 1 for a base of 1 with any exponent. Passing
    // this case straight to std::pow would break it.
    EXPECT_TRUE(std::isnan(MathUtils::pow(1, kInf)));
    EXPECT_TRUE(std::isnan(MathUtils::pow(-8, 1.0 / 3)));
    // With a base of -Infinity the sign survives only for an odd integer exponent: -3 gives -0,
    // while -2 gives +0 and 1.5 gives +Infinity.
    EXPECT_SAME_DOUBLE(MathUtils::pow(-kInf, -2), 0.0);
    EXPECT_SAME_DOUBLE(MathUtils::pow(-kInf, -3), -0.0);
    EXPECT_EQ(MathUtils::pow(-kInf, 1.5), kInf);
    EXPECT_EQ(MathUtils::pow(-kInf, 3), -kInf);
    // This is the smallest subnormal. Computing it as 1 / 2^1074 would give 0, because the divisor
    // overflows to infinity.
    EXPECT_EQ(MathUtils::pow(2, -1074), 4.9406564584124654e-324);
    EXPECT_EQ(MathUtils::pow(2, 10), 1024);
    EXPECT_EQ(MathUtils::pow(-2, 3), -8);
    EXPECT_EQ(MathUtils::pow(0.5, kInf), 0);
    EXPECT_EQ(MathUtils::pow(0.5, -kInf), kInf);
    EXPECT_EQ(MathUtils::pow(2, -kInf), 0);
    EXPECT_EQ(MathUtils::pow(0, -1.5), kInf);
    // The exponent does not fit in 32 bits but is still an even integer, so the result is
    // positive.
    EXPECT_EQ(MathUtils::pow(-2, 1e10), kInf);
    EXPECT_DOUBLE_EQ(MathUtils::pow(2, 0.5), std::sqrt(2.0));

    // Truncation is towards zero and keeps the sign, so -0.5 becomes -0. NaN becomes +0, and
    // values far beyond the integer types, such as 1e300, pass through unchanged.
    EXPECT_SAME_DOUBLE(MathUtils::toInteger(-0.5), -0.0);
    EXPECT_SAME_DOUBLE(MathUtils::toInteger(kNaN), 0.0);
    EXPECT_EQ(MathUtils::toInteger(1e300), 1e300);
    EXPECT_EQ(MathUtils::toInteger(-3.7), -3);
    EXPECT_EQ(MathUtils::toInteger(-kInf), -kInf);
    EXPECT_SAME_DOUBLE(MathUtils::toInteger(-0.0), -0.0);

    EXPECT_TRUE(MathUtils::isNaN(kNaN));
    EXPECT_FALSE(MathUtils::isNaN(kInf));
    // The result is the sign of the infinity, with 0 for a finite value, so it can be negative and
    // still mean yes.
    EXPECT_EQ(MathUtils::isInfinite(-kInf), -1);
    EXPECT_EQ(MathUtils::isInfinite(1e308), 0);
    EXPECT_TRUE(MathUtils::isNegZero(-0.0));
    EXPECT_FALSE(MathUtils::isNegZero(0.0));
    // Zero gives 2, not 1. A value that is already a power of two stays as it is, as 8 shows.
    EXPECT_EQ(MathUtils::nextPowerOfTwo(0), 2u);
    EXPECT_EQ(MathUtils::nextPowerOfTwo(5), 8u);
    EXPECT_EQ(MathUtils::nextPowerOfTwo(8), 8u);
    EXPECT_EQ(MathUtils::digitValue('Z'), 35);
    EXPECT_EQ(MathUtils::digitValue('!'), -1);
}

// Drains the generator until it returns a negative number. The exponent k places the point in
// front of the first digit, so the value is 0.d1d2... times 10^k: 123.456 gives 1 to 6 with k = 3,
// and 0.1 gives a single 1 with k = 0.
std::vector<int> digitsOf(double v, int mode, int param, int& k) {
    DoubleDigitGenerator g(v, mode, param);
    k = g.exponent();
    std::vector<int> d;
    for (int c; (c = g.nextDigit()) >= 0;)
        d.push_back(c);
    return d;
}

TEST_F(NumberTest, DigitGenerator) {
    int k;
    EXPECT_EQ(digitsOf(0.1, 0, 0, k), std::vector<int>{1});
    EXPECT_EQ(k, 0);
    EXPECT_EQ(digitsOf(1e21, 0, 0, k), std::vector<int>{1});
    EXPECT_EQ(k, 22);
    EXPECT_EQ(digitsOf(123.456, 0, 0, k), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(k, 3);
    EXPECT_EQ(digitsOf(1e23, 0, 0, k), std::vector<int>{1});
    EXPECT_EQ(k, 24);
    // The literal is 2^53 + 1, which no double can hold, so it is already ...992 when the
    // generator sees it.
    EXPECT_EQ(digitsOf(9007199254740993.0, 0, 0, k), (std::vector<int>{9, 0, 0, 7, 1, 9, 9, 2, 5, 4, 7, 4, 0, 9, 9, 2}));
    EXPECT_EQ(k, 16);
    // A subnormal gets 17 digits here, although the single digit 5 would read back to the same
    // value.
    EXPECT_EQ(digitsOf(4.9406564584124654e-324, 0, 0, k),
              (std::vector<int>{4, 9, 4, 0, 6, 5, 6, 4, 5, 8, 4, 1, 2, 4, 6, 5, 4}));
    EXPECT_EQ(k, -323);
    std::vector<int> third(16, 3);
    third.insert(third.end(), {1, 4, 8, 3});
    // The parameter 3 does not stop the generator after three digits. It yields 20, the last one
    // rounded from the exact expansion 0.33333333333333331482..., so a caller that wants fewer has
    // to stop asking.
    EXPECT_EQ(digitsOf(1.0 / 3, 1, 3, k), third);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(digitsOf(0.5, 1, 3, k), std::vector<int>{5});
    EXPECT_EQ(digitsOf(5e-324 * 3, 0, 0, k).empty(), false);
}

TEST_F(NumberTest, BigIntegerArithmetic) {
    BigInteger a, b, r;
    a.setUint64(0xFFFFFFFFFFFFFFFFull);
    // (2^64 - 1) * (2^32 - 1) + (2^32 - 1) equals 2^96 - 2^64, which fills three 32-bit words and
    // makes the carry run through to a new one.
    a.multAndIncrementBy(0xFFFFFFFFu, 0xFFFFFFFFu);
    EXPECT_EQ(a.numWords, 3);
    b.setFromDouble(std::ldexp(1.0, 100));
    EXPECT_EQ(b.bitLength(), 101);
    EXPECT_EQ(b.toDouble(), std::ldexp(1.0, 100));
    b.rshift(99);
    EXPECT_EQ(b.toDouble(), 2);
    BigInteger::mult(a, a, r);
    BigInteger q;
    q.copyFrom(r);
    // Multiplying by 1 makes this a plain addition, so q is a * a + 12345.
    q.multAndIncrementBy(1, 12345);
    BigInteger aa;
    aa.copyFrom(a);
    aa.lshift(70);
    // The divisor is a * 2^70, so the quotient is a / 2^70 = 2^26 - 2^-6, rounded down to
    // 67108863. An estimate that rounds up would give 67108864.
    EXPECT_EQ(q.divBy(aa), 67108863u) << "a / 2^70 with a = 2^96 - 2^64";
    BigInteger sq;
    sq.setUint64(1000003);
    BigInteger::mult(sq, sq, r);
    r.multAndIncrementBy(1, 17);
    // divBy returns the quotient and leaves the remainder in the dividend, so r is changed by this
    // call.
    EXPECT_EQ(r.divBy(sq), 1000003u);
    EXPECT_EQ(r.toDouble(), 17) << "the remainder stays";
    BigInteger x, y, sum, diff;
    x.setUint64(1000);
    y.setUint64(1);
    BigInteger::addOrSubtract(x, y, true, sum);
    // The smaller operand comes first, yet the result is 999: subtraction gives the size of the
    // difference in either order.
    BigInteger::addOrSubtract(y, x, false, diff);
    EXPECT_EQ(sum.toDouble(), 1001);
    EXPECT_EQ(diff.toDouble(), 999);
    BigInteger rem;
    BigInteger seven;
    seven.setUint64(7);
    BigInteger fifty;
    fifty.setUint64(50);
    EXPECT_EQ(BigInteger::quickDivMod(fifty, seven, rem), 7u);
    EXPECT_EQ(rem.toDouble(), 1);
    // A dividend smaller than the divisor gives quotient 0 and comes back whole as the remainder.
    EXPECT_EQ(BigInteger::quickDivMod(seven, fifty, rem), 0u);
    EXPECT_EQ(rem.toDouble(), 7);
    // Rounding of the top 53 bits: ties go to even.
    BigInteger t;
    // 2^53 + 1 is halfway between 2^53 and 2^53 + 2 and goes down to the even mantissa. 2^53 + 3
    // is also a tie, but its even neighbour is above, at 2^53 + 4.
    t.setUint64((uint64_t(1) << 53) + 1);
    EXPECT_EQ(t.toDouble(), 9007199254740992.0);
    t.setUint64((uint64_t(1) << 53) + 3);
    EXPECT_EQ(t.toDouble(), 9007199254740996.0);
    // The low word comes first, so the two zeros are high words and have to be dropped from the
    // count.
    uint32_t w[] = {5, 0, 0};
    t.setFromWords(w, 0, 3);
    EXPECT_EQ(t.numWords, 1) << "normalised";
}

// Shortest output reads back to the same bits for a million doubles drawn
// from all bit patterns, and is never longer than the shortest "%.*g" form
// that reads back (subnormals excepted: their digits come from a 53-bit
// mantissa). The sanitizer build, where the loop took a minute and a half,
// checks the first fifth of the same doubles; the release build all of them.
TEST_F(NumberTest, ShortestRoundTripOnAMillionDoubles) {
#if defined(__SANITIZE_ADDRESS__)
    const int count = 200000;
#else
    const int count = 1000000;
#endif
    std::mt19937_64 rng(20261215);
    char buf[MathUtils::kDtoaBufferSize];
    int failures = 0;
    // Stops after about ten failures so that a broken build does not flood the log. One double can
    // add up to three, and skipped values use up an iteration too.
    for (int i = 0; i < count && failures < 10; i++) {
        uint64_t b = rng();
        double v;
        std::memcpy(&v, &b, 8);
        if (!std::isfinite(v))
            continue;
        // Count 0 turns off the 15-digit cut, which would lose digits needed to read the value
        // back.
        int32_t n = MathUtils::formatDouble(buf, v, 0, 0);
        double back = MathUtils::convertUnitsToNumber(buf, false, n);
        // A second reader, so that a mistake shared by the formatter and this parser cannot hide
        // itself.
        double c = std::strtod(buf, nullptr);
        // Negative zero prints as "0" and reads back as +0, so the bits differ. Two zeros are
        // therefore accepted.
        if (bits(back) != bits(v) && !(v == 0 && back == 0)) {
            ADD_FAILURE() << buf << " reads back differently";
            failures++;
        }
        if (bits(c) != bits(v) && !(v == 0 && c == 0)) {
            ADD_FAILURE() << buf << " is not the same double for the C library";
            failures++;
        }
        // The bound is the smallest normal double. Only the first 100000 draws get this check, as
        // it can take up to 17 format and parse passes for each value.
        if (i < 100000 && std::fabs(v) >= 2.2250738585072014e-308) {
            // Significant digits: without the leading and trailing zeros of
            // the fixed form.
            std::string ds;
            // Stopping at 'e' keeps the digits of the exponent out of the count.
            for (const char* p = buf; *p && *p != 'e'; p++)
                if (*p >= '0' && *p <= '9')
                    ds.push_back(*p);
            // For "0.0025" the collected digits are "00025", and the span from the first to the
            // last non-zero digit is 2.
            size_t first = ds.find_first_not_of('0'), last = ds.find_last_not_of('0');
            int digits = first == std::string::npos ? 1 : int(last - first + 1);
            char ref[40];
            int prec = 1;
            // 17 significant digits are enough to identify any double, so the search ends by break
            // with the shortest precision that reads back.
            for (; prec <= 17; prec++) {
                std::snprintf(ref, sizeof ref, "%.*g", prec, v);
                if (std::strtod(ref, nullptr) == v)
                    break;
            }
            if (digits > prec) {
                ADD_FAILURE() << buf << " is longer than " << ref;
                failures++;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
} // namespace skarvelTest
