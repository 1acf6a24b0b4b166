#pragma once
// Counts the allocations of a benchmark program: include in exactly one
// file of the program (it replaces the global operator new and delete).
#include <atomic>
#include <cstdlib>
#include <new>

namespace benchalloc {
inline std::atomic<long> allocations{0};
} // namespace benchalloc

// Out of line, so that the compiler does not pair the malloc inside with
// the delete expressions of the library.
[[gnu::noinline]] void* operator new(size_t n) {
    benchalloc::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
