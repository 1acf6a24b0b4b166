#include "diagnostics/debugger/DataRecorder.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace qeldiag {

namespace {
constexpr size_t kInitialCapacity = 1024;
}

DataRecorder::DataRecorder() : bytes_(static_cast<uint8_t*>(std::calloc(kInitialCapacity, 1))), capacity_(kInitialCapacity) {
    if (!bytes_)
        throw std::bad_alloc();
}

DataRecorder::~DataRecorder() { std::free(bytes_); }

void DataRecorder::ensure(size_t n) {
    if (capacity_ >= length_ + n)
        return;
    size_t grown = n + 2 * length_ + 8192;
    auto* fresh = static_cast<uint8_t*>(std::calloc(grown, 1));
    if (!fresh)
        throw std::bad_alloc();
    std::memcpy(fresh, bytes_, capacity_);
    std::free(bytes_);
    bytes_ = fresh;
    capacity_ = grown;
}

void DataRecorder::writeU8(uint32_t v) {
    ensure(1);
    bytes_[length_++] = uint8_t(v);
}

void DataRecorder::writeU16(uint32_t v) {
    ensure(2);
    bytes_[length_++] = uint8_t(v);
    bytes_[length_++] = uint8_t(v >> 8);
}

void DataRecorder::writeU32(uint32_t v) {
    ensure(4);
    for (int i = 0; i < 4; i++)
        bytes_[length_++] = uint8_t(v >> (8 * i));
}

void DataRecorder::writeBytes(const void* data, size_t n) {
    ensure(n);
    if (n)
        std::memcpy(bytes_ + length_, data, n);
    length_ += n;
}

void DataRecorder::writeString(const char* text) {
    if (!text) {
        writeU8(0);
        return;
    }
    writeBytes(text, std::strlen(text) + 1);
}

void DataRecorder::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeU32(uint32_t(bits));
    writeU32(uint32_t(bits >> 32));
}

void DataRecorder::consume(size_t n) {
    if (n >= length_) {
        length_ = 0;
        return;
    }
    std::memmove(bytes_, bytes_ + n, length_ - n);
    length_ -= n;
}

void DataRecorder::clear() {
    std::memset(bytes_, 0, capacity_);
    length_ = 0;
}

} // namespace qeldiag
