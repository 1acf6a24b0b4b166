#pragma once
// Counts a benchmark program's heap through operator new: the allocations,
// the bytes allocated, the bytes held now and the most held at once (by
// the allocator's usable sizes). Include in exactly one file of the program
// (it replaces the global operator new and delete).
#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace liveheap {
inline std::atomic<long> allocations{0};
inline std::atomic<long long> bytes{0}, live{0}, peak{0};
// Starts a new largest-held count from what is held now.
inline void resetPeak() { peak.store(live.load()); }
} // namespace liveheap

[[gnu::noinline]] void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const long long size = (long long)malloc_usable_size(p);
    liveheap::allocations.fetch_add(1, std::memory_order_relaxed);
    liveheap::bytes.fetch_add(size, std::memory_order_relaxed);
    const long long now = liveheap::live.fetch_add(size, std::memory_order_relaxed) + size;
    long long most = liveheap::peak.load(std::memory_order_relaxed);
    while (now > most && !liveheap::peak.compare_exchange_weak(most, now)) {}
    return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    if (p) liveheap::live.fetch_sub((long long)malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { operator delete(p); }
