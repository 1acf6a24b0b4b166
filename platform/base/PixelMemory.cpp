#include "platform/base/PixelMemory.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20, kSmall = 4096;

// A mapping of `bytes` (a multiple of the small page) at a 2 MB boundary:
// mapped 2 MB longer, then the parts before the boundary and past the end
// are given back.
uint8_t* mapAligned(size_t bytes) {
    const size_t span = bytes + kHuge;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = (base + kHuge - 1) & ~(kHuge - 1);
    if (start > base) munmap(p, start - base);
    const uintptr_t end = start + bytes;
    if (base + span > end) munmap(reinterpret_cast<void*>(end), base + span - end);
#ifdef MADV_HUGEPAGE
    // Refused by kernels without transparent huge pages: small pages then.
    if (bytes >= kHuge) madvise(reinterpret_cast<void*>(start), bytes & ~(kHuge - 1), MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(start);
}

} // namespace

PixelMemory& PixelMemory::operator=(PixelMemory&& o) noexcept {
    if (this != &o) {
        release();
        data_ = o.data_, bytes_ = o.bytes_, mapped_ = o.mapped_;
        o.forget();
    }
    return *this;
}

bool PixelMemory::allocate(size_t bytes, bool cleared) {
    release();
    if (bytes == 0) return true;
    if (bytes >= kLargeBytes && bytes <= SIZE_MAX - 2 * kHuge) {
        const size_t rounded = (bytes + kSmall - 1) & ~(kSmall - 1);
        if (uint8_t* p = mapAligned(rounded)) {
            data_ = p, bytes_ = rounded, mapped_ = true;
            return true;
        }
    }
    if (bytes > SIZE_MAX - 16) return false;
    const size_t rounded = (bytes + 15) & ~size_t(15);
    void* p = std::aligned_alloc(16, rounded);
    if (!p) return false;
    if (cleared) std::memset(p, 0, rounded);
    data_ = static_cast<uint8_t*>(p), bytes_ = rounded, mapped_ = false;
    return true;
}

void PixelMemory::release() {
    if (data_) {
        if (mapped_)
            munmap(data_, bytes_);
        else
            std::free(data_);
    }
    forget();
}
