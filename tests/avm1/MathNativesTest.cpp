// Math, isNaN and isFinite through the native dispatch.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "NativesFixture.h"

using namespace avm1;
using avm1test::Natives;

TEST(MathNatives, FunctionsAndMissingArguments) {
    Natives n;
    ScriptAtom math = n.global("Math");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { const char* fn; std::vector<double> args; double want; };
    // With no arguments min starts at +infinity and max at -infinity, while a single argument
    // leaves the second operand missing, so min(5) is NaN and not 5. Ties in round go towards
    // +infinity: -2.5 gives -2 and 2.5 gives 3, where std::round would give -3 for the first.
    const Case cases[] = {
        {"abs", {-3}, 3}, {"abs", {}, nan}, {"min", {}, inf}, {"min", {5}, nan}, {"min", {1, nan}, nan},
        {"min", {2, -1}, -1}, {"max", {}, -inf}, {"max", {2, 7}, 7}, {"round", {-2.5}, -2}, {"round", {2.5}, 3},
        {"round", {-0.4}, 0}, {"atan2", {1, 0}, M_PI / 2}, {"floor", {-1.5}, -2}, {"ceil", {1.2}, 2},
        {"pow", {2, 10}, 1024}, {"pow", {2}, nan}, {"sqrt", {-1}, nan}, {"log", {0}, -inf}, {"exp", {0}, 1},
    };
    for (const Case& c : cases) {
        std::vector<ScriptAtom> args;
        for (double a : c.args) args.push_back(n.rt.number(a));
        double got = n.rt.toNumber(n.method(math, c.fn, args));
        // NaN is unequal even to itself, so the equality check below would fail on a correct NaN
        // result.
        if (std::isnan(c.want)) {
            EXPECT_TRUE(std::isnan(got)) << c.fn;
        } else {
            // Infinities compare equal here, and so do -0 and 0, so round(-0.4) passes with either
            // sign of zero.
            EXPECT_DOUBLE_EQ(got, c.want) << c.fn;
        }
    }
    EXPECT_EQ(n.rt.toNumber(n.rt.getMember(math.object(), "PI")), M_PI);
    // A null result is how setMember reports the refused store.
    EXPECT_EQ(n.rt.setMember(math.object(), "PI", n.rt.integer(3)), nullptr); // read-only
}

TEST(MathNatives, IsNaNIsFiniteAndRandom) {
    Natives n;
    struct Case { const char* fn; std::vector<ScriptAtom> args; bool want; };
    // Arguments are converted to numbers first: "12" becomes 12, while "abc" becomes NaN, which is
    // not finite either.
    const Case cases[] = {
        {"isNaN", {}, true}, {"isNaN", {n.rt.string("abc")}, true}, {"isNaN", {n.rt.string("12")}, false},
        {"isFinite", {n.rt.string("abc")}, false}, {"isFinite", {n.rt.number(std::numeric_limits<double>::infinity())}, false},
        {"isFinite", {n.rt.integer(3)}, true},
    };
    for (const Case& c : cases) {
        ScriptAtom r = n.rt.call(n.global(c.fn), ScriptAtom::undefined(), c.args);
        ASSERT_TRUE(r.isBoolean()) << c.fn;
        EXPECT_EQ(r.boolValue(), c.want) << c.fn;
    }
    ScriptAtom math = n.global("Math");
    double first = n.rt.toNumber(n.method(math, "random"));
    bool varied = false;
    for (int i = 0; i < 50; ++i) {
        double d = n.rt.toNumber(n.method(math, "random"));
        EXPECT_GE(d, 0.0);
        EXPECT_LT(d, 1.0);
        varied |= d != first;
    }
    // A generator stuck on one value within the range would pass the bounds checks, so one draw
    // out of 50 must differ from the first.
    EXPECT_TRUE(varied);
}
