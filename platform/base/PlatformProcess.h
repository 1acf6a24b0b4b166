// Process and scheduler facts of the platform layer.
#pragma once

#include <cstdint>

// Sleeps the calling thread (a cancellation point); 0 or less returns at once.
void platformSleep(int32_t milliseconds);
void platformYield();

// Online processors, at least 1; read once.
int32_t getProcessorCount();

// Processor seconds used by the process, divided by the processor count.
double getAverageProcessCpuSeconds();

// A new four-character string of the code, most significant byte first;
// released with std::free.
char* fourCharCodeToString(int32_t code);

// The player activity level (0, 1 or 2) after a life-cycle change; no
// scheduling follows from it on this platform.
void platformApplyActivityState(int32_t level);
