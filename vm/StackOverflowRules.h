// What a core does when script runs out of stack, and again while it
// handles that: the normal limit sits a reserve above the thread's lowest
// usable address. At an overflow the limit drops by the whole reserve while
// the error is built, then stays lower by five eighths of it until a catch
// at or above the normal limit takes it back up. An overflow while the
// error is built, and one that reaches native code (a catch that is neither
// a script handler search nor a rethrowing driver) far below the normal
// limit or after three others, cannot be handled: the heap aborts. The
// fourth overflow before a catch restored the limit is uncatchable: no
// script handler takes it, so it unwinds to the entry that called script.
#pragma once

#include <cstdint>

#include "vm/Exception.h"

namespace skarvel {

class StackOverflowRules {
public:
    static constexpr int32_t kUncatchableFrom = 4;

    explicit StackOverflowRules(uintptr_t reserve) : reserve_(reserve) {}

    // A new outermost entry: the limit of its thread, nothing nested.
    void enter(uintptr_t normalLimit) {
        normalLimit_ = normalLimit;
        depth_ = 0;
        building_ = 0;
    }
    uintptr_t normalLimit() const { return normalLimit_; }
    // While the error of an overflow is built.
    uintptr_t buildLimit() const { return normalLimit_ - reserve_; }
    // After an overflow, until a catch restores the normal limit.
    uintptr_t loweredLimit() const { return normalLimit_ - reserve_ / 8 * 5; }
    int32_t depth() const { return depth_; }

    // An overflow: false when one is being built already (the heap must
    // abort); else the error may be built (under buildLimit()).
    bool beginOverflow() {
        if (building_ > 0)
            return false;
        depth_++;
        building_++;
        return true;
    }
    // Its error is built: true when it is to be uncatchable.
    bool endOverflow() {
        building_--;
        return depth_ >= kUncatchableFrom;
    }

    enum class Catch { kNothing, kRestore, kAbort };
    // A catch of the given catch action (ExceptionFrame's) at stack
    // position `sp`: kRestore when the normal limit is back, kAbort when
    // the heap must abort.
    Catch onCatch(uintptr_t sp, int32_t catchAction) {
        if (depth_ <= 0)
            return Catch::kNothing;
        if (sp >= normalLimit_) {
            depth_ = 0;
            return Catch::kRestore;
        }
        const bool scriptOrRethrow = catchAction == ExceptionFrame::kCatchActionRethrow ||
                                     catchAction == ExceptionFrame::kCatchActionSearchForScriptExceptionHandler;
        if (!scriptOrRethrow && (sp < normalLimit_ - reserve_ || depth_ >= kUncatchableFrom))
            return Catch::kAbort;
        return Catch::kNothing;
    }

private:
    uintptr_t reserve_;
    uintptr_t normalLimit_ = 0;
    int32_t depth_ = 0;
    int32_t building_ = 0;
};

} // namespace skarvel
