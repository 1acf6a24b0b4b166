#pragma once
// A circular byte buffer: the streamed sound conversion feeds a download
// through it while it looks for whole MP3 frames. It holds at most
// capacity - 1 bytes.
#include <cstdint>
#include <memory>

namespace coreplayer {

class ByteRing {
public:
    explicit ByteRing(int32_t capacity) : data_(new uint8_t[static_cast<size_t>(capacity)]), capacity_(capacity) {}

    int32_t used() const { return (write_ - read_ + capacity_) % capacity_; }
    int32_t freeSpace() const { return capacity_ - 1 - used(); }
    // n, or 0 (nothing written) when n does not fit.
    int32_t write(const uint8_t* source, int32_t n);
    // min(used, maximum) bytes copied out; consumed only when consume is set.
    int32_t read(uint8_t* destination, int32_t maximum, bool consume);
    // Bytes copied from offset bytes past the read position, not consumed;
    // 0 when the offset is negative or not below the used count.
    int32_t peek(int32_t offset, uint8_t* destination, int32_t maximum) const;
    // Drops up to n bytes from the read side.
    void skip(int32_t n);

private:
    std::unique_ptr<uint8_t[]> data_;
    int32_t capacity_;
    int32_t write_ = 0;
    int32_t read_ = 0;
};

} // namespace coreplayer
