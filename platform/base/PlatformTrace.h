// Log lines of the platform layer. The diagnostics layer installs the sink
// that writes them to its per-category log files; without a sink the lines
// are dropped without being formatted.
#pragma once

#include <cstdint>

// Category of the shell's life-cycle and thread lines ("playerlifeevents.txt").
inline constexpr uint32_t kTraceCategoryLifeEvents = 2;

// Receives one formatted line, which carries its own line end.
using PlatformTraceSink = void (*)(uint32_t category, const char* line);

void setPlatformTraceSink(PlatformTraceSink sink);
// The categories the sink writes (bit n for category n), for code that only
// gathers what it would log while its category is on.
void setPlatformTraceMask(uint32_t mask);
bool platformTraceOn(uint32_t category);

void platformTracef(uint32_t category, const char* format, ...) __attribute__((format(printf, 2, 3)));
