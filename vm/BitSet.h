// A growable set of bits in 32-bit words, four of them inline: the code lines
// and breakpoint lines of a debugged source file.
#pragma once

#include <cstdint>

namespace skarvel {

class BitSet {
public:
    BitSet() = default;
    ~BitSet();
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;

    // Grows (doubling the word count) until the bit fits.
    void set(uint32_t bit);
    // A bit beyond the words is clear; clearing it does nothing.
    void clear(uint32_t bit) {
        if (bit / 32 < count_)
            words()[bit / 32] &= ~(1u << (bit % 32));
    }
    bool get(uint32_t bit) const { return bit / 32 < count_ && (words()[bit / 32] >> (bit % 32)) & 1u; }
    uint32_t wordCount() const { return count_; }

private:
    static constexpr uint32_t kInlineWords = 4;
    uint32_t* words() { return heap_ ? heap_ : inline_; }
    const uint32_t* words() const { return heap_ ? heap_ : inline_; }

    uint32_t inline_[kInlineWords] = {0, 0, 0, 0};
    uint32_t* heap_ = nullptr;
    uint32_t count_ = kInlineWords;
};

} // namespace skarvel
