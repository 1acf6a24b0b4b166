// The C library allocator with an out-of-memory retry.
#pragma once

#include <cstddef>

namespace QzGC {

enum { kSystemAllocZero = 1, kSystemAllocCanFail = 2 };

// malloc; flag 1 zero-fills, flag 2 may fail (null). Without flag 2 a failure
// asks the heap's listeners to free memory and retries once; a second failure
// takes the heap's out-of-memory abort.
void* systemAlloc(size_t size, int flags = 0);
void systemFree(void* ptr);
inline void systemFreeIfNotNull(void* ptr) {
    if (ptr)
        systemFree(ptr);
}

// Tests replace the C allocator to simulate exhaustion; null restores malloc.
using SystemMallocFn = void* (*)(size_t);
void setSystemMallocForTesting(SystemMallocFn fn);

} // namespace QzGC
