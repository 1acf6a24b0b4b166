// Serialises an AbcFile to the bytes of an ABC block.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/qelc/AbcModel.h"

namespace qelc::abc {

// Little-endian byte sink with the block's variable-length encodings.
class ByteWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u16(uint16_t v);
    void u32Fixed(uint32_t v);   // 4 bytes little-endian
    void u30(uint32_t v);        // variable length; throws AbcError above 0x3FFFFFFF
    void u32(uint32_t v);        // variable length, 1 to 5 bytes
    void s32(int32_t v);         // variable length, the 32-bit pattern as u32
    void s24(int32_t v);         // 3 bytes little-endian, two's complement
    void d64(double v);          // IEEE-754, little-endian
    void bytes(const void* data, size_t n);
    void string(std::string_view s);  // u30 length then the bytes
    std::vector<uint8_t>& data() { return bytes_; }
    const std::vector<uint8_t>& data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The bytes of the block. Throws AbcError when a field cannot be encoded (a
// count or index over 0x3FFFFFFF, classes and instances of unequal number).
// Empty pools are written with count 0.
std::vector<uint8_t> writeAbc(const AbcFile& abc);

}  // namespace qelc::abc
