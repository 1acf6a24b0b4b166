/*
 * Wraps the LZMA library's one-call encoder and decoder, turning its result codes into LzmaResult,
 * and packs the length field of the header. The stream carries no end mark, so a decoder has to
 * learn the size from elsewhere, such as that field.
 */
#include "vm/builtins/Compression.h"

#include "gc/SystemAlloc.h"

#include "LzmaDec.h"
#include "LzmaEnc.h"

namespace skarvel::compression {

namespace {

void* lzmaAlloc(void*, size_t size) { return size ? QzGC::systemAlloc(size, QzGC::kSystemAllocCanFail) : nullptr; }
void lzmaFree(void*, void* address) { QzGC::systemFreeIfNotNull(address); }
ISzAlloc gLzmaAlloc = {lzmaAlloc, lzmaFree};

} // namespace

int lzmaEncode(uint8_t* dest, size_t* destLength, const uint8_t* src, size_t srcLength, uint8_t* props) {
    CLzmaEncProps p;
    // Fills in the defaults, so it must run before the settings below.
    LzmaEncProps_Init(&p);
    p.level = 9;
    p.dictSize = 1u << 20;
    p.numThreads = 1;
    SizeT outSize = *destLength;
    SizeT propsSize = kLzmaPropsSize;
    SRes rc = LzmaEncode(dest, &outSize, src, srcLength, &p, props, &propsSize, 0, nullptr, &gLzmaAlloc, &gLzmaAlloc);
    *destLength = outSize;
    if (rc == SZ_OK)
        return kLzmaOk;
    return rc == SZ_ERROR_OUTPUT_EOF ? kLzmaOutputFull : kLzmaFailed;
}

int lzmaDecode(uint8_t* dest, size_t* destLength, const uint8_t* src, size_t srcLength, const uint8_t* props) {
    SizeT outSize = *destLength;
    SizeT inSize = srcLength;
    ELzmaStatus status;
    // LZMA_FINISH_ANY lets decoding succeed once `dest` is full, even if the stream could yield
    // more.
    SRes rc = LzmaDecode(dest, &outSize, src, &inSize, props, unsigned(kLzmaPropsSize), LZMA_FINISH_ANY, &status,
                         &gLzmaAlloc);
    *destLength = outSize;
    return rc == SZ_OK ? kLzmaOk : kLzmaFailed;
}

uint32_t readLzmaLength(const uint8_t* h) {
    return uint32_t(h[5]) | (uint32_t(h[6]) << 8) | (uint32_t(h[7]) << 16) | (uint32_t(h[8]) << 24);
}

void writeLzmaLength(uint8_t* h, uint32_t length) {
    // The upper four bytes are zeroed. Length 256 is written as 0, 1, 0, 0 and four zeros.
    for (int i = 0; i < 8; i++)
        h[5 + i] = i < 4 ? uint8_t(length >> (8 * i)) : 0;
}

} // namespace skarvel::compression
