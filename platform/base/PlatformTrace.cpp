/*
 * Sink and mask are atomics, so either can change while other threads log.
 */
#include "platform/base/PlatformTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<PlatformTraceSink> gSink{nullptr};
std::atomic<uint32_t> gMask{0};
}

void setPlatformTraceSink(PlatformTraceSink sink) { gSink.store(sink, std::memory_order_release); }

void setPlatformTraceMask(uint32_t mask) { gMask.store(mask, std::memory_order_relaxed); }

bool platformTraceOn(uint32_t category) {
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return category < 32 && (gMask.load(std::memory_order_relaxed) & (1u << category)) &&
           gSink.load(std::memory_order_acquire) != nullptr;
}

void platformTracef(uint32_t category, const char* format, ...) {
    // Loaded once, so the pointer tested is the pointer called.
    PlatformTraceSink sink = gSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    char line[2048];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 2047 characters.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(category, line);
}
