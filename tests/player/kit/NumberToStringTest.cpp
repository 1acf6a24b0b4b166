#include "player/kit/NumberToString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "KitTestSupport.h"

using namespace coreplayer;
using kittest::HeapText;

namespace {

std::string text(double x) { return kittest::str(HeapText(numberToString(x))); }

TEST(NumberToString, Table) {
    struct Case { double x; const char* want; };
    const Case cases[] = {
        {-0.0, "0"}, {2147483647.0, "2147483647"}, {-2147483648.0, "-2147483648"},
        {1e23, "1e+23"}, {0.1 + 0.2, "0.3"}, {1e21, "1e+21"}, {1.5e-7, "1.5e-7"},
        {-1.5e-7, "-1.5e-7"}, {DBL_MAX, "1.79769313486231e+308"}, {-9.999999999999999e24, "-1e+25"},
        {0.5, "0.5"}, {0.00001234, "0.00001234"}, {0.000001, "1e-6"}, {1e12, "1000000000000"},
        {1e15, "1e+15"}, {1.0 / 3.0, "0.333333333333333"}, {2147483648.0, "2147483648"},
        {-7.25, "-7.25"}, {123456789012345678.0, "1.23456789012346e+17"}, {1e-7, "1e-7"},
        {9.9999999999999999e-7, "1e-6"}, {0.99999999999999999, "1"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {4.9e-324, "4.94065645841247e-324"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(c.x), c.want) << c.want;
}

TEST(NumberToString, ScaleByPowerOfTen) {
    EXPECT_EQ(scaleByPowerOfTen(3.0, 0), 3.0);
    EXPECT_EQ(scaleByPowerOfTen(1.0, 5), 100000.0);
    EXPECT_EQ(scaleByPowerOfTen(100000.0, -5), 1.0);
    EXPECT_EQ(scaleByPowerOfTen(1.0, INT32_MIN), 0.0);
    EXPECT_TRUE(std::isinf(scaleByPowerOfTen(1.0, 400)));
}

TEST(NumberToString, IntToStringRadix) {
    EXPECT_EQ(kittest::str(HeapText(intToStringRadix(-255, 16))), "-ff");
    EXPECT_EQ(kittest::str(HeapText(intToStringRadix(0, 2))), "0");
    EXPECT_EQ(kittest::str(HeapText(intToStringRadix(71, 36))), "1z");
    EXPECT_EQ(intToStringRadix(5, 1), nullptr);
    EXPECT_EQ(intToStringRadix(5, 37), nullptr);
}

} // namespace
