// The rules of nested stack overflows, on stack positions given by the test.
#include "vm/StackOverflowRules.h"

#include <gtest/gtest.h>

namespace {

using skarvel::ExceptionFrame;
using skarvel::StackOverflowRules;
using Catch = StackOverflowRules::Catch;

constexpr uintptr_t kReserve = 8192;
constexpr uintptr_t kNormal = 0x100000;

// n overflows before any catch; whether the last is uncatchable.
bool overflows(StackOverflowRules& r, int n) {
    bool uncatchable = false;
    for (int i = 0; i < n; i++) {
        EXPECT_TRUE(r.beginOverflow());
        EXPECT_EQ(r.buildLimit(), kNormal - kReserve);
        uncatchable = r.endOverflow();
        EXPECT_EQ(r.loweredLimit(), kNormal - 5120);
    }
    return uncatchable;
}

TEST(StackOverflowRulesTest, TheFourthNestedOverflowIsUncatchable) {
    for (int n = 1; n <= 6; n++) {
        StackOverflowRules r(kReserve);
        r.enter(kNormal);
        EXPECT_EQ(overflows(r, n), n >= 4) << n;
        EXPECT_EQ(r.depth(), n);
    }
}

TEST(StackOverflowRulesTest, AnOverflowWhileItsErrorIsBuiltAborts) {
    StackOverflowRules r(kReserve);
    r.enter(kNormal);
    ASSERT_TRUE(r.beginOverflow());
    EXPECT_FALSE(r.beginOverflow());
    EXPECT_FALSE(r.endOverflow());
    // Built: the next one may be built again.
    EXPECT_TRUE(r.beginOverflow());
}

TEST(StackOverflowRulesTest, CatchesRestoreOrAbortByPositionKindAndDepth) {
    const int32_t script = ExceptionFrame::kCatchActionSearchForScriptExceptionHandler;
    const int32_t rethrow = ExceptionFrame::kCatchActionRethrow;
    const int32_t report = ExceptionFrame::kCatchActionReport;
    const int32_t ignore = ExceptionFrame::kCatchActionIgnore;
    struct Case {
        int depth;
        uintptr_t sp;
        int32_t action;
        Catch expected;
        int depthAfter;
    } cases[] = {
        // No overflow pending: nothing, wherever it is.
        {0, kNormal - 100000, report, Catch::kNothing, 0},
        // At or above the normal limit: the limit comes back, any kind.
        {1, kNormal, report, Catch::kRestore, 0},
        {3, kNormal + 64, script, Catch::kRestore, 0},
        {5, kNormal + 4096, ignore, Catch::kRestore, 0},
        // Below it, script handlers and rethrowing drivers go on.
        {1, kNormal - 1, script, Catch::kNothing, 1},
        {4, kNormal - 100000, script, Catch::kNothing, 4},
        {4, kNormal - 100000, rethrow, Catch::kNothing, 4},
        // Native catches below it: fine near the limit with few overflows,
        // an abort far below it or from the fourth overflow.
        {1, kNormal - 2000, report, Catch::kNothing, 1},
        {3, kNormal - kReserve, ignore, Catch::kNothing, 3},
        {1, kNormal - kReserve - 1, report, Catch::kAbort, 1},
        {4, kNormal - 16, report, Catch::kAbort, 4},
        {4, kNormal - 16, ignore, Catch::kAbort, 4},
    };
    for (const Case& c : cases) {
        StackOverflowRules r(kReserve);
        r.enter(kNormal);
        overflows(r, c.depth);
        EXPECT_EQ(r.onCatch(c.sp, c.action), c.expected) << c.depth << " " << (long(c.sp) - long(kNormal));
        EXPECT_EQ(r.depth(), c.depthAfter);
    }
}

TEST(StackOverflowRulesTest, ARestoringCatchStartsTheCountAgain) {
    StackOverflowRules r(kReserve);
    r.enter(kNormal);
    overflows(r, 3);
    EXPECT_EQ(r.onCatch(kNormal - 100, ExceptionFrame::kCatchActionSearchForScriptExceptionHandler), Catch::kNothing);
    EXPECT_EQ(r.onCatch(kNormal + 100, ExceptionFrame::kCatchActionSearchForScriptExceptionHandler), Catch::kRestore);
    EXPECT_FALSE(overflows(r, 3));
    // A new outermost entry forgets what was nested.
    r.enter(kNormal);
    EXPECT_FALSE(overflows(r, 1));
}

} // namespace
