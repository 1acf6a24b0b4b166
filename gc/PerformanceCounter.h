// Monotonic high-resolution tick counter and the system page size.
#pragma once

#include <cstdint>

namespace QzGC {

// Raw ticks of the monotonic clock.
uint64_t performanceCounter();
// Ticks per second, computed on first use and cached.
uint64_t performanceFrequency();
// Ticks per second for a timebase of `numer`/`denom` nanoseconds per tick:
// 1e9 / (numer / denom) in double precision, truncated. 0 for a zero timebase.
uint64_t frequencyFromTimebase(uint32_t numer, uint32_t denom);
// System page size in bytes (4096 when the system does not tell).
uint32_t vmPageSize();
// The page-size rule: `sysconfResult`, or 4096 when it is not positive.
uint32_t pageSizeFrom(long sysconfResult);

} // namespace QzGC
