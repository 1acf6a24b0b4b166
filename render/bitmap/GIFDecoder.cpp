/*
 * Turns the first image of a GIF byte stream into palette indices on a canvas of the logical
 * screen's size. readHeader has to run first, since it sets the read position, screen size and
 * global table that decode relies on. decode walks the blocks, noting a transparent index on the
 * way, and hands the image to decodeImage, which expands its LZW codes through CodeReader. They
 * share pos_, which stays at or below size_, so size_ - pos_ cannot wrap.
 */
#include "render/bitmap/GIFDecoder.h"

#include <cstring>

namespace coreplayer {

namespace {

// Screens past this many pixels are refused before anything is allocated.
constexpr size_t kMaxScreenPixels = size_t(64) << 20;

// Codes of an image's data sub-blocks, least significant bit first.
class CodeReader {
public:
    CodeReader(const uint8_t* data, size_t size, size_t& pos) : data_(data), size_(size), pos_(pos) {}
    // 1: a code; 0: the terminator was reached; -1: the data ran out.
    int read(int width, int& code) {
        // Codes may straddle bytes and sub-blocks. With widths of at most 12, at most 11 bits are
        // held before a refill, so the buffer never holds more than 19.
        while (bits_ < width) {
            if (at_ == length_) {
                if (pos_ >= size_) return -1;
                length_ = data_[pos_++];
                if (length_ == 0) return 0;
                if (pos_ + length_ > size_) return -1;
                std::memcpy(block_, data_ + pos_, length_);
                pos_ += length_;
                at_ = 0;
            }
            buffer_ |= uint32_t(block_[at_++]) << bits_;
            bits_ += 8;
        }
        // At width 3 the byte 0x8C (10001100) gives code 4 (100), then code 1 (001), and leaves 2
        // bits for the next code.
        code = int(buffer_ & ((1u << width) - 1));
        buffer_ >>= width;
        bits_ -= width;
        return 1;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t& pos_;
    uint8_t block_[255] = {};
    size_t length_ = 0, at_ = 0;
    uint32_t buffer_ = 0;
    int bits_ = 0;
};

void readTable(const uint8_t* p, int count, uint32_t* table) {
    for (int i = 0; i < count; ++i)
        table[i] = 0xFF000000u | uint32_t(p[3 * i]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i + 2];
}

} // namespace

bool GIFDecoder::readByte(uint8_t& b) {
    if (pos_ >= size_) return false;
    b = data_[pos_++];
    return true;
}

bool GIFDecoder::readHeader() {
    pos_ = 0;
    if (size_ < 13 || (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0)) return false;
    width_ = data_[6] | data_[7] << 8;
    height_ = data_[8] | data_[9] << 8;
    const uint8_t packed = data_[10];
    background_ = data_[11];
    pos_ = 13;
    std::memset(global_, 0, sizeof global_);
    // A power of two from 2 to 256, set even without a global table, whose entries then stay 0.
    globalCount_ = 2 << (packed & 7);
    if (packed & 0x80) {
        if (size_ - pos_ < size_t(globalCount_) * 3) return false;
        readTable(data_ + pos_, globalCount_, global_);
        pos_ += size_t(globalCount_) * 3;
    }
    return true;
}

bool GIFDecoder::decode(IndexedImage& out) {
    for (;;) {
        uint8_t b;
        if (!readByte(b)) return false;
        if (b == 0x2C) {
            if (size_ - pos_ < 9) return false;
            const uint8_t* d = data_ + pos_;
            int left = d[0] | d[1] << 8, top = d[2] | d[3] << 8, w = d[4] | d[5] << 8, h = d[6] | d[7] << 8;
            uint8_t packed = d[8];
            pos_ += 9;
            uint32_t local[256] = {};
            const uint32_t* table = global_;
            int count = globalCount_;
            if (packed & 0x80) {
                count = 2 << (packed & 7);
                if (size_ - pos_ < size_t(count) * 3) return false;
                readTable(data_ + pos_, count, local);
                pos_ += size_t(count) * 3;
                table = local;
            }
            return decodeImage(out, left, top, w, h, table, count, (packed & 0x40) != 0);
        }
        // Neither an image nor an extension: the trailer ends up here too, so a file without an
        // image fails.
        if (b != 0x21) return false;
        uint8_t label;
        if (!readByte(label)) return false;
        bool first = true;
        for (;;) {
            uint8_t n;
            if (!readByte(n)) return false;
            // A graphic control carries its 4 bytes in its first sub-block;
            // one that ends at once is as damaged as one of another length.
            if (first && label == 0xF9 && n != 4) return false;
            if (n == 0) break;
            if (size_ - pos_ < n) return false;
            // Bit 0 of the first byte says that the fourth is a transparent index; the two checks
            // above keep both reads inside the data.
            if (first && label == 0xF9 && (data_[pos_] & 1)) transparent_ = data_[pos_ + 3];
            first = false;
            pos_ += n;
        }
    }
}

bool GIFDecoder::decodeImage(IndexedImage& out, int left, int top, int w, int h, const uint32_t* table, int count,
                             bool interlaced) {
    // An empty out gets a canvas filled with the background index, which stays wherever the image
    // places nothing. Indices already present are drawn over, so they must have the screen's size.
    if (out.indices.empty()) {
        if (size_t(width_) * size_t(height_) > kMaxScreenPixels) return false;
        std::memcpy(out.palette, table, sizeof out.palette);
        if (transparent_ >= 0) out.palette[transparent_] = 0;
        out.hasAlpha = transparent_ >= 0;
        out.width = width_;
        out.height = height_;
        out.indices.assign(size_t(width_) * size_t(height_), uint8_t(background_));
    }
    uint8_t minimum;
    if (!readByte(minimum)) return false;
    if (minimum > 11) return false; // codes are at most 12 bits wide
    const int clear = 1 << minimum, end = clear + 1;
    int next = clear + 2, width = minimum + 1, previous = clear;
    std::vector<uint16_t> prefix(4096, 0);
    std::vector<uint8_t> suffix(4096, 0), stack(4097, 0);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);
    // count is a power of two, so the mask keeps indices inside the table: with 4 colours, 6
    // becomes 2.
    const uint8_t mask = uint8_t(count - 1);
    int x = 0, y = 0, pass = 0;
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    auto emit = [&](uint8_t v) {
        // A frame of no columns or no rows places none of its bytes.
        if (y >= h || w <= 0) return;
        // Pixels outside the screen are dropped, but x and y still advance, so the rest stays
        // aligned.
        int sx = left + x, sy = top + y;
        if (sx < width_ && sy < height_) out.indices[size_t(sy) * size_t(width_) + size_t(sx)] = v & mask;
        if (++x < w) return;
        x = 0;
        if (!interlaced) {
            ++y;
            return;
        }
        // Interlaced rows come in four passes: a frame 5 rows high is filled in the order 0, 4, 2,
        // 1, 3.
        y += kStep[pass];
        while (y >= h && pass < 3) y = kStart[++pass];
    };
    CodeReader codes(data_, size_, pos_);
    bool ended = false;
    for (;;) {
        int code = 0;
        int got = codes.read(width, code);
        if (got == 0) return true;
        if (got < 0) return false;
        if (ended) continue; // after the end code: up to the terminator
        if (code == end) {
            ended = true;
            continue;
        }
        if (code == clear) {
            next = clear + 2;
            width = minimum + 1;
            // previous == clear means no string precedes: the next code must be a literal and adds
            // no entry.
            previous = clear;
            continue;
        }
        // Build the string of code (or of previous + its first byte) on the stack.
        size_t depth = 0;
        int walk = code;
        // The code may name the entry about to be made. With minimum 2, codes 1 and 6 after a
        // clear: 6 equals next, so its string is that of 1 plus its own first byte, 1 1.
        if (code >= next) {
            if (previous == clear || code > next) return false;
            depth = 1; // the first byte goes last; filled in below
            walk = previous;
        }
        // The walk yields the string last byte first. An entry's prefix is a lower code than the
        // entry, so it ends at a literal.
        while (walk >= clear + 2) {
            if (walk >= 4096 || depth >= 4096) return false;
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        if (walk == clear || walk == end) return false;
        stack[depth++] = uint8_t(walk);
        const uint8_t firstByte = uint8_t(walk);
        if (code >= next) stack[0] = firstByte;
        for (size_t i = depth; i-- > 0;) emit(stack[i]);
        // A full table takes no more entries until the next clear code.
        if (previous != clear && next < 4096) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = firstByte;
            ++next;
            // Once entry 7 is filled at width 3, next is 8 and the following code is read with 4
            // bits.
            if (next == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
}

} // namespace coreplayer
