/*
 * Formats trace messages and passes them to one process-wide sink, held in an atomic pointer;
 * without a sink nothing is formatted.
 */
#include "platform/ios/PlatformTrace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
std::atomic<PlatformTraceSink> gSink{nullptr};
}

void setPlatformTraceSink(PlatformTraceSink sink) { gSink.store(sink, std::memory_order_release); }

void platformTracef(uint32_t category, const char* format, ...) {
    PlatformTraceSink sink = gSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    // Longer messages are cut to 511 characters, and the buffer ends with the call.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    sink(category, line);
}
