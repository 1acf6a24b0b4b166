/*
 * Implements a growable byte buffer and the wire encodings built on it: hexadecimal text,
 * variable-length numbers, options and a checksum. The append methods all come down to
 * setLength(), which decides whether memory may grow, be copied or stay as it is, and they report
 * failure by returning false. The encoders write through append(), while the decoders work on
 * plain pointers with a limit and return the number of bytes read, 0 meaning failure.
 */
#include "net/rtmfp/base/ByteBuffer.h"

#include <cstdlib>
#include <cstring>

namespace coreplayer::rtmfp {

ByteBuffer::ByteBuffer(const void* source, uint32_t length, uint32_t initFlags) {
    // During construction a virtual call reaches this class's own init(), not an override in a
    // derived class.
    if (!init(source, length, initFlags))
        std::abort();
}

ByteBuffer::~ByteBuffer() {
    if (flags_ & kOwn)
        std::free(data_);
}

// Wrapped memory without kOwn must outlive its use here. With kOwn it is released with free(), so
// it must come from malloc() or a relative.
bool ByteBuffer::init(const void* source, uint32_t length, uint32_t initFlags) {
    if (data_ || ((initFlags & kWrap) && !source))
        return false;
    if ((initFlags & kWrap) && source) {
        data_ = static_cast<uint8_t*>(const_cast<void*>(source));
        flags_ = initFlags & (kOwn | kGrowable | kCapped);
    } else {
        // At least one byte is allocated even for length 0, because a non-null data_ is what marks
        // the buffer as initialised.
        data_ = static_cast<uint8_t*>(std::calloc(length ? length : 1, 1));
        if (!data_)
            return false;
        if (source && length)
            std::memcpy(data_, source, length);
        flags_ = kOwn | kGrowable | (initFlags & kCapped);
    }
    length_ = length;
    capacity_ = length;
    return true;
}

// Shrinking keeps the memory. For a capped buffer the limit is the length given to init(); a
// buffer without memory is initialised here as an owned, growable one.
bool ByteBuffer::setLength(uint32_t n) {
    if (!data_)
        return init(nullptr, n, 0);
    if ((flags_ & kCapped) && n > capacity_)
        return false;
    if (n > length_) {
        if (flags_ & kGrowable) {
            // Wrapped memory that is not owned is copied on any growth, even within its capacity,
            // so the caller's bytes past the current length are not overwritten.
            if (n > capacity_ || !(flags_ & kOwn)) {
                uint8_t* bigger;
                if (flags_ & kOwn) {
                    bigger = static_cast<uint8_t*>(std::realloc(data_, n));
                } else {
                    bigger = static_cast<uint8_t*>(std::malloc(n));
                    if (bigger)
                        std::memcpy(bigger, data_, length_);
                }
                if (!bigger)
                    return false;
                data_ = bigger;
                flags_ |= kOwn;
            }
            std::memset(data_ + length_, 0, n - length_);
        } else if (n > capacity_) {
            // A buffer that may not grow can still regain length up to its capacity; the bytes
            // there keep their old contents and are not zeroed.
            return false;
        }
    }
    length_ = n;
    return true;
}

bool ByteBuffer::append(const void* source, uint32_t n) {
    uint32_t at = length_;
    // The sum is taken in 64 bits, so that a total past 32 bits is refused instead of wrapping to
    // a short length.
    if (uint64_t(at) + n > 0xFFFFFFFFu || !setLength(at + n))
        return false;
    if (source && n)
        std::memmove(data_ + at, source, n);
    return true;
}

bool ByteBuffer::appendBuffer(const ByteBuffer* other) {
    return other && append(other->data_, other->length_);
}

// Null `bytes` writes n pairs of "00"; the byte 0xAB becomes "ab".
bool ByteBuffer::appendHex(const uint8_t* bytes, uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    uint32_t at = length_;
    if (uint64_t(n) * 2 + at > 0xFFFFFFFFu || !setLength(at + 2 * n))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = bytes ? bytes[i] : 0;
        data_[at + 2 * i] = uint8_t(digits[b >> 4]);
        data_[at + 2 * i + 1] = uint8_t(digits[b & 15]);
    }
    return true;
}

bool ByteBuffer::appendHexOf(const ByteBuffer* other) {
    return other && appendHex(other->data_, other->length_);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "4aF0" appends 0x4A and 0xF0. Null text appends nothing and succeeds; an odd number of digits
// fails before anything changes.
bool ByteBuffer::appendFromHex(const char* text) {
    if (!text)
        return true;
    size_t n = std::strlen(text);
    if (n % 2)
        return false;
    uint32_t at = length_;
    if (!setLength(at + uint32_t(n / 2)))
        return false;
    for (size_t i = 0; i < n; i += 2) {
        int hi = hexDigit(text[i]), lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) {
            // A bad digit part-way restores the old length, so no half-decoded bytes remain
            // visible.
            length_ = at;
            return false;
        }
        data_[at + i / 2] = uint8_t(hi << 4 | lo);
    }
    return true;
}

uint32_t bufferHash(const uint8_t* bytes, size_t n) {
    uint32_t h = 0;
    // Bytes from 0x80 up count as negative: {0x01, 0xFF} gives 1, then 65587 - 1 = 65586.
    for (size_t i = 0; i < n; ++i)
        h = h * 65587u + uint32_t(int32_t(int8_t(bytes[i])));
    return h;
}

uint32_t ByteBuffer::hash() const { return data_ ? bufferHash(data_, length_) : 0; }

// Orders by the common prefix and then by length, so "ab" comes before "abc". The prefix test also
// keeps memcmp away from the null data_ of an uninitialised buffer.
int ByteBuffer::compare(const uint8_t* bytes, uint32_t n) const {
    if (n > 0 && !bytes)
        return 1;
    uint32_t common = n < length_ ? n : length_;
    int c = common ? std::memcmp(data_, bytes, common) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    return length_ < n ? -1 : length_ > n ? 1 : 0;
}

int ByteBuffer::compareTo(const ByteBuffer* other) const {
    return other ? compare(other->data_, other->length_) : -1;
}

// --- VLU and options ----------------------------------------------------------

int encodeVlu(uint64_t value, uint8_t* destination) {
    // The digits of 7 bits are filled in from the end, the last byte without the 0x80 continuation
    // bit. For 300 that is 0x2C, then 0x82 in front, so 82 2C. Ten bytes hold 70 bits, enough for
    // any 64-bit value.
    uint8_t tmp[10];
    int n = 0;
    tmp[9] = uint8_t(value & 0x7F);
    n = 1;
    value >>= 7;
    while (value) {
        tmp[9 - n] = uint8_t(0x80 | (value & 0x7F));
        ++n;
        value >>= 7;
    }
    if (destination)
        std::memcpy(destination, tmp + 10 - n, size_t(n));
    return n;
}

int decodeVlu64(const uint8_t* position, uint64_t* out, const uint8_t* limit) {
    if (!position || !limit)
        return 0;
    uint64_t value = 0;
    bool overflow = false;
    const uint8_t* p = position;
    while (p < limit) {
        uint8_t c = *p++;
        // If any of the top 7 bits is set, the next shift would lose it. Reading goes on so that
        // the returned count still covers the whole number.
        if (value >> 57)
            overflow = true;
        value = (value << 7) | (c & 0x7F);
        if (!(c & 0x80)) {
            if (out)
                *out = overflow ? ~uint64_t(0) : value;
            return int(p - position);
        }
    }
    return 0;
}

int decodeVlu32(const uint8_t* position, uint32_t* out, const uint8_t* limit) {
    uint64_t v = 0;
    int n = decodeVlu64(position, &v, limit);
    if (n && out)
        *out = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(v);
    return n;
}

int decodeLengthField(const uint8_t* position, uint64_t* out, const uint8_t* limit) {
    if (!limit || limit < position)
        return 0;
    uint64_t v = 0;
    int n = decodeVlu64(position, &v, limit);
    // The remaining space is compared in 64 bits, so the all-ones value of an overflowing number
    // is refused as well.
    if (!n || v > uint64_t(limit - position - n))
        return 0;
    if (out)
        *out = v;
    return n;
}

bool appendVlu(ByteBuffer& buffer, uint64_t value) {
    uint8_t tmp[10];
    return buffer.append(tmp, uint32_t(encodeVlu(value, tmp)));
}

bool appendOption(ByteBuffer& buffer, uint64_t type, const void* value, uint32_t valueLength) {
    uint32_t old = buffer.length();
    uint8_t head[20];
    int typeLength = encodeVlu(type, nullptr);
    // The length counts the type's own bytes too: type 5 with a 3-byte value is written as 04 05
    // and then the value. Two numbers of up to 10 bytes fill at most the 20 bytes of `head`.
    int n = encodeVlu(uint64_t(valueLength) + uint64_t(typeLength), head);
    n += encodeVlu(type, head + n);
    if (!buffer.append(head, uint32_t(n)) || !buffer.append(value, valueLength)) {
        buffer.setLength(old);
        return false;
    }
    // A null value stands for zeros. They are written explicitly because append() leaves old
    // contents in place when a fixed-size buffer regains length.
    if (!value && valueLength)
        std::memset(buffer.data() + old + n, 0, valueLength);
    return true;
}

bool nextOption(const uint8_t*& position, const uint8_t* limit, Option& out) {
    uint64_t length = 0;
    int n = decodeLengthField(position, &length, limit);
    if (!n)
        return false;
    const uint8_t* p = position + n;
    // `out` is reset before the type is read, but `position` moves only on success, so after a
    // failure it still points at the option that could not be read. The value points into the list
    // and is not copied.
    out = Option{};
    if (length == 0) {
        out.marker = true;
        position = p;
        return true;
    }
    const uint8_t* end = p + length;
    int t = decodeVlu64(p, &out.type, end);
    if (!t)
        return false;
    out.value = p + t;
    out.length = uint32_t(end - out.value);
    position = end;
    return true;
}

uint16_t internetChecksum(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < n; i += 2)
        sum += uint32_t(bytes[i]) << 8 | bytes[i + 1];
    if (i < n)
        sum += bytes[i];
    // The first fold can itself carry, hence the second: FF FF 00 02 sums to 0x10001, folds to
    // 0x0002 and returns 0xFFFD.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum = (sum >> 16) + (sum & 0xFFFF);
    return uint16_t(~sum);
}

} // namespace coreplayer::rtmfp
