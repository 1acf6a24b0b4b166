/*
 * Unpacks a movie's zlib or LZMA body piece by piece into output windows the caller supplies. The
 * zlib stream is opened by the constructor. For LZMA, collectLzmaHeader must first gather the
 * whole header, and the first lzmaStep then builds the decoder from it. Both step methods report
 * the bytes written through `produced`, return false on bad data, and share finished_, which is
 * set at the end of the stream.
 */
#include "player/movie/MovieDecompressor.h"

#include <cstdlib>
#include <cstring>

#include <zlib.h>

extern "C" {
#include "LzmaDec.h"
}

namespace coreplayer {

struct MovieDecompressor::ZlibState {
    z_stream stream{};
    // Set after a successful inflateInit2, so that inflateEnd is not called on a stream that was
    // not opened.
    bool open = false;
};

namespace {
void* lzmaAllocBlock(void*, size_t size) { return std::malloc(size); }
void lzmaFreeBlock(void*, void* address) { std::free(address); }
} // namespace

struct MovieDecompressor::LzmaState {
    // Kept beside the decoder because LzmaDec_Free needs the same allocator that LzmaDec_Allocate
    // used.
    ISzAlloc alloc{lzmaAllocBlock, lzmaFreeBlock};
    CLzmaDec decoder;
    bool allocated = false;
    LzmaState() { LzmaDec_Construct(&decoder); }
};

MovieDecompressor::MovieDecompressor(Kind kind) : kind_(kind) {
    if (kind == kZlib) {
        zlib_ = std::make_unique<ZlibState>();
        // 15 window bits select the zlib format with its largest window. A failure here shows up
        // later, when inflateStep returns false.
        zlib_->open = inflateInit2(&zlib_->stream, 15) == Z_OK;
    }
}

MovieDecompressor::~MovieDecompressor() { release(); }

// Can be called repeatedly: the states are reset, so the destructor finds nothing left to free.
void MovieDecompressor::release() {
    if (lzma_ && lzma_->allocated) {
        // Must come before the reset, since LzmaState has no destructor that frees the decoder's
        // memory.
        LzmaDec_Free(&lzma_->decoder, &lzma_->alloc);
        lzma_->allocated = false;
    }
    lzma_.reset();
    std::memset(lzmaHeader_, 0, sizeof lzmaHeader_);
    lzmaHeaderCount_ = 0;
    lzmaConsumed_ = 0;
    leftover_ = 0;
    if (zlib_ && zlib_->open) inflateEnd(&zlib_->stream);
    zlib_.reset();
}

bool MovieDecompressor::inflateStep(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                                    uint32_t* produced) {
    *produced = 0;
    // Input after the end of a zlib stream is accepted and ignored, unlike in lzmaStep.
    if (finished_) return true;
    // One inflate call has to take the whole input; bytes left over from an earlier step make
    // every later one fail until the state changes.
    if (leftover_ != 0 || !zlib_ || !zlib_->open) return false;
    z_stream& z = zlib_->stream;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = inLength;
    z.next_out = out;
    z.avail_out = outLength;
    int r = inflate(&z, Z_NO_FLUSH);
    *produced = outLength - z.avail_out;
    leftover_ = z.avail_in;
    if (r == Z_STREAM_END) {
        finished_ = true;
        return true;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) return false;
    // The window is the rest of the file: a stream that still has data for it
    // when it is full says more than the header's file length.
    if (z.avail_out == 0 && leftover_ != 0) return false;
    // Z_BUF_ERROR means no progress, which is acceptable just when there was no input to work on.
    return r == Z_OK || inLength == 0;
}

// Returns how many bytes it took, so the caller can pass the rest of the piece to lzmaStep. Once
// the header is full it takes 0.
uint32_t MovieDecompressor::collectLzmaHeader(const uint8_t* in, uint32_t inLength) {
    uint32_t n = kLzmaHeaderSize - lzmaHeaderCount_;
    if (n > inLength) n = inLength;
    std::memcpy(lzmaHeader_ + lzmaHeaderCount_, in, n);
    lzmaHeaderCount_ += n;
    return n;
}

// Little-endian: 10 02 00 00 is 0x210, or 528 bytes.
uint32_t MovieDecompressor::lzmaPackedLength() const {
    return static_cast<uint32_t>(lzmaHeader_[0]) | static_cast<uint32_t>(lzmaHeader_[1]) << 8 |
           static_cast<uint32_t>(lzmaHeader_[2]) << 16 | static_cast<uint32_t>(lzmaHeader_[3]) << 24;
}

bool MovieDecompressor::lzmaStep(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength,
                                 uint32_t* produced) {
    *produced = 0;
    if (!lzmaHeaderComplete()) return false;
    if (!lzma_) {
        lzma_ = std::make_unique<LzmaState>();
        // The decoder properties follow the four length bytes in the collected header.
        if (LzmaDec_Allocate(&lzma_->decoder, lzmaHeader_ + 4, LZMA_PROPS_SIZE, &lzma_->alloc) != SZ_OK) return false;
        lzma_->allocated = true;
        LzmaDec_Init(&lzma_->decoder);
    }
    const uint32_t packed = lzmaPackedLength();
    while (inLength > 0) {
        // Input past the packed length, or after the end mark, is not LZMA data.
        if (finished_ || lzmaConsumed_ >= packed) return false;
        SizeT inAvail = inLength;
        // inAvail goes in as the bytes offered and comes back as the bytes used. The cut keeps the
        // decoder inside the packed length: with 10 packed bytes left and 50 given, it sees 10.
        if (inAvail > packed - lzmaConsumed_) inAvail = packed - lzmaConsumed_;
        const bool lastInput = lzmaConsumed_ + inAvail >= packed;
        const bool windowFull = *produced >= outLength;
        uint8_t scratch[32];
        // With the window full, decoding goes on into scratch so that the end mark can still be
        // read. One byte of real output there proves that the stream is longer than the window.
        uint8_t* dest = windowFull ? scratch : out + *produced;
        SizeT destLength = windowFull ? sizeof scratch : outLength - *produced;
        ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
        SRes r = LzmaDec_DecodeToBuf(&lzma_->decoder, dest, &destLength, in, &inAvail,
                                     lastInput ? LZMA_FINISH_END : LZMA_FINISH_ANY, &status);
        lzmaConsumed_ += static_cast<uint32_t>(inAvail);
        in += inAvail;
        inLength -= static_cast<uint32_t>(inAvail);
        if (windowFull) {
            // Only the end mark may follow a full window.
            if (destLength != 0 || r != SZ_OK) return false;
        } else {
            *produced += static_cast<uint32_t>(destLength);
        }
        if (r != SZ_OK) return false;
        // Nothing read and nothing written would repeat forever, so it counts as an error.
        if (inAvail == 0 && destLength == 0 && status != LZMA_STATUS_FINISHED_WITH_MARK) return false;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
            finished_ = true;
            if (inLength > 0) return false;
            // No input is left at this point, so this leaves the loop.
            continue;
        }
        if (status == LZMA_STATUS_NEEDS_MORE_INPUT) {
            if (lastInput) return false; // the packed data ended without its end mark
            continue;
        }
        // Output room ran out: the loop goes on with the scratch window.
        if (status == LZMA_STATUS_NOT_FINISHED || status == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK) continue;
        return false;
    }
    // Catches packed data used up exactly as the output filled, with no end mark seen; an empty
    // step after that fails here too.
    if (lzmaConsumed_ >= packed && !finished_) return false;
    return true;
}

} // namespace coreplayer
