// The stack scan under AddressSanitizer's use-after-return detection, which
// moves the locals of instrumented functions to fake frames off the stack.
#pragma once

namespace QzGC {

// fn(arg, beg, end) for each live fake frame of this thread that a word of
// [low, high) points into; nothing without the sanitizer or the detection.
void forEachFakeFrame(const void* low, const void* high, void (*fn)(void* arg, void* low, void* high), void* arg);

} // namespace QzGC
