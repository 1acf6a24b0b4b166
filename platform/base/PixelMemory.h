// Pixel memory of drawing targets and bitmaps. A buffer of kLargeBytes or
// more is a mapping of its own that starts on a 2 MB boundary and asks the
// kernel for huge pages: every whole 2 MB of it is then one page (one TLB
// entry instead of 512 while a frame is painted or read), and the tail past
// the last whole 2 MB keeps small pages, so it takes no more memory than a
// heap block. Smaller buffers come from the heap, 16-byte aligned. Either
// kind arrives cleared when asked (a fresh mapping always is).
#pragma once

#include <cstddef>
#include <cstdint>

class PixelMemory {
public:
    static constexpr size_t kLargeBytes = size_t(4) << 20;

    PixelMemory() = default;
    ~PixelMemory() { release(); }
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;
    PixelMemory(PixelMemory&& o) noexcept : data_(o.data_), bytes_(o.bytes_), mapped_(o.mapped_) { o.forget(); }
    PixelMemory& operator=(PixelMemory&& o) noexcept;

    // Replaces the buffer with one of `bytes` (0 frees it). False: no memory
    // (the object is then empty).
    bool allocate(size_t bytes, bool cleared = true);
    void release();

    uint8_t* data() const { return data_; }
    uint32_t* words() const { return reinterpret_cast<uint32_t*>(data_); }
    size_t size() const { return bytes_; }
    bool empty() const { return data_ == nullptr; }
    // Whether the buffer is a huge-page mapping (for tests and benchmarks).
    bool mapped() const { return mapped_; }

private:
    void forget() { data_ = nullptr, bytes_ = 0, mapped_ = false; }
    uint8_t* data_ = nullptr;
    size_t bytes_ = 0;
    bool mapped_ = false;
};
