// The clocks of the platform layer: the millisecond tick clock, the media
// clock, the wall clock, the sixtieths-of-a-second boot clock, and the local
// time-zone offsets.
#pragma once

#include <cstdint>
#include <ctime>

// Fixes the tick clock's origin at the current media time on the first call;
// returns the origin in media-time microseconds.
uint64_t startTickClock();

// Milliseconds since the tick clock's origin, wrapping to 0 every 2^31 ms.
// Starts the tick clock when nothing has started it yet.
int32_t getTickCountMs();

// The tick count for a time elapsed since the origin.
int32_t tickCountMsForElapsed(uint64_t elapsedUs);

// Monotonic media time in microseconds (not affected by setting the clock).
uint64_t getMediaTimeUs();

// Milliseconds since 1970 (UTC).
double getWallClockMs();

// Sixtieths of a second since boot, wrapping modulo 2^32.
uint32_t getTickCount60();

// The standard offset of the local time zone at a time (ms since 1970), in
// ms east of Greenwich: daylight saving is left out.
double getTimeZoneOffsetAt(double timeMs);
// 3600000 while daylight saving is in effect at the time, else 0.
double getDaylightSavingOffsetAt(double timeMs);

// An absolute deadline on the monotonic clock, for timed condition waits.
timespec monotonicDeadlineAfter(uint32_t milliseconds);
