// The LZMA coder calls behind ByteArray's compression, over plain buffers:
// the one-call encoder with our settings (level 9, 1 MiB dictionary, one
// thread) and the one-call decoder, with allocation from the system allocator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace skarvel::compression {

enum LzmaResult : int { kLzmaOk = 0, kLzmaOutputFull = 1, kLzmaFailed = 2 };

constexpr size_t kLzmaPropsSize = 5;

// Compresses `srcLength` bytes into `dest` (room for *destLength bytes; the
// size written comes back there) and the 5 property bytes into `props`.
int lzmaEncode(uint8_t* dest, size_t* destLength, const uint8_t* src, size_t srcLength, uint8_t* props);
// Decodes up to *destLength bytes (the count decoded comes back there).
int lzmaDecode(uint8_t* dest, size_t* destLength, const uint8_t* src, size_t srcLength, const uint8_t* props);

// The uncompressed length field of the 13-byte header (bytes 5-12, little-endian).
uint32_t readLzmaLength(const uint8_t* header);
void writeLzmaLength(uint8_t* header, uint32_t length);

} // namespace skarvel::compression
