// ByteArray compression and uncompression in place: zlib, raw deflate and
// LZMA (a 13-byte header of the coder properties and the 64-bit uncompressed
// length, then the stream). A failed run leaves the bytes as they were.
#include "vm/builtins/ByteArray.h"
#include "vm/builtins/ByteArrayGrower.h"

#include "vm/AvmCore.h"
#include "vm/Exception.h"
#include "vm/Toplevel.h"
#include "vm/builtins/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace skarvel {

namespace {

// Five property bytes, then the eight length bytes at offsets 5 to 12.
constexpr uint32_t kLzmaHeaderSize = 13;
constexpr uint32_t kInflateChunk = 8192;

// Ends a zlib stream however the run leaves.
struct ZStreamEnd {
    z_stream* z;
    int (*end)(z_streamp);
    ~ZStreamEnd() { end(z); }
};

} // namespace

// Moves the bytes out without freeing them, so the codec reads from `saved` while ensureCapacity
// and write fill a fresh array in the emptied buffer.
void ByteArray::detachForCodec(Saved& saved) {
    Buffer* b = buffer_;
    saved.array = b->array;
    saved.length = b->length;
    saved.capacity = b->capacity;
    saved.position = position_;
    saved.borrowedFrom = borrowedFrom_.value();
    b->array = nullptr;
    b->capacity = 0;
    b->length = 0;
    borrowedFrom_ = nullptr;
    position_ = 0;
}

void ByteArray::restoreAfterCodec(const Saved& saved) {
    // Frees the failed output while borrowedFrom_ is still null. With a borrowed source put back
    // first, dropArray would take the output for borrowed bytes and leave it.
    dropArray();
    Buffer* b = buffer_;
    b->array = saved.array;
    b->length = saved.length;
    b->capacity = saved.capacity;
    borrowedFrom_ = saved.borrowedFrom.value();
    position_ = saved.position;
}

template <class Run>
void ByteArray::runCodec(bool compressing, Run run) {
    AvmCore* core = toplevel_->core();
    // The outermost grower frees the source once a new array replaced it.
    Grower g(this);
    Saved src;
    detachForCodec(src);
    int32_t error = 0;
    ExceptionFrame ef;
    ef.beginTry(core);
    try {
        error = run(src);
        ef.endTry();
    } catch (const ScriptUnwind&) {
        ef.beginCatch();
        Exception* e = core->exceptionAddr();
        // The old bytes go back before the exception is thrown on, so a script handler sees the
        // array unchanged.
        restoreAfterCodec(src);
        if (compressing)
            position_ = buffer_->length;
        core->throwException(e);
    }
    // An error id arrives after the try frame has ended, so the throws below go straight to the
    // caller.
    if (error) {
        restoreAfterCodec(src);
        if (compressing)
            position_ = buffer_->length;
        if (error == 1000)
            toplevel_->throwMemoryError(1000);
        toplevel_->throwIOError(error);
    }
}

// ---- Compression ------------------------------------------------------------------------

void ByteArray::compress(int32_t algorithm) {
    if (buffer_->length == 0)
        return;
    runCodec(true, [&](const Saved& src) -> int32_t {
        // Any algorithm other than kLzma and kDeflate is handled as zlib.
        int32_t err = algorithm == kLzma ? lzmaCompressFrom(src) : deflateFrom(src, algorithm == kDeflate);
        if (!err)
            position_ = buffer_->length;
        return err;
    });
}

int32_t ByteArray::deflateFrom(const Saved& src, bool raw) {
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Negative window bits make zlib write a raw deflate stream, without its header and checksum.
    if (deflateInit2(&z, 9, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return 1000;
    ZStreamEnd end{&z, deflateEnd};
    uLong bound = deflateBound(&z, src.length);
    // A bound too large is passed as kMaxSize, which ensureCapacity refuses with error 1000; a
    // plain cast could cut it to a small size.
    ensureCapacity(bound >= kMaxSize ? kMaxSize : uint32_t(bound));
    z.next_in = src.array;
    z.avail_in = src.length;
    z.next_out = buffer_->array;
    z.avail_out = buffer_->capacity;
    // The output has room for the bound, so one call finishes; anything else
    // is an internal failure, not a shorter result.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END)
        return 1000;
    buffer_->length = uint32_t(z.total_out);
    return 0;
}

int32_t ByteArray::lzmaCompressFrom(const Saved& src) {
    // The first try has the source's capacity. With 8192 bytes, a full output is retried at 16384
    // and then 32768, as ensureCapacity at least doubles, until it fits or the size is refused.
    uint64_t want = std::max<uint32_t>(kLzmaHeaderSize, src.capacity);
    for (;;) {
        ensureCapacity(want >= kMaxSize ? kMaxSize : uint32_t(want));
        uint8_t* out = buffer_->array;
        size_t outSize = buffer_->capacity - kLzmaHeaderSize;
        int rc = compression::lzmaEncode(out + kLzmaHeaderSize, &outSize, src.array, src.length, out);
        if (rc == compression::kLzmaOk) {
            compression::writeLzmaLength(out, src.length);
            buffer_->length = kLzmaHeaderSize + uint32_t(outSize);
            return 0;
        }
        if (rc != compression::kLzmaOutputFull)
            return 1000;
        want = uint64_t(buffer_->capacity) + src.capacity;
    }
}

// ---- Uncompression ----------------------------------------------------------------------

void ByteArray::uncompress(int32_t algorithm) {
    Buffer* b = buffer_;
    if (algorithm == kLzma) {
        // Data shorter than the header is left alone without an error.
        if (!b->array || b->length <= kLzmaHeaderSize - 1)
            return;
        const uint8_t* h = b->array;
        // These are the high four bytes of the length; any bit set means 4 GiB or more, beyond
        // what an array can hold.
        if (h[9] | h[10] | h[11] | h[12])
            toplevel_->throwMemoryError(1000);
        uint32_t outLength = compression::readLzmaLength(h);
        runCodec(false, [&](const Saved& src) { return lzmaUncompressFrom(src, outLength); });
        return;
    }
    if (b->length == 0)
        return;
    runCodec(false, [&](const Saved& src) { return inflateFrom(src, algorithm == kDeflate); });
}

int32_t ByteArray::inflateFrom(const Saved& src, bool raw) {
    ensureCapacity(src.capacity);
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit2(&z, raw ? -15 : 15) != Z_OK)
        return 1000;
    // Declared after z, so it ends the stream before z goes away, also when write() throws.
    ZStreamEnd end{&z, inflateEnd};
    z.next_in = src.array;
    z.avail_in = src.length;
    uint8_t chunk[kInflateChunk];
    int rc;
    do {
        z.next_out = chunk;
        z.avail_out = kInflateChunk;
        rc = inflate(&z, Z_NO_FLUSH);
        uint32_t produced = kInflateChunk - z.avail_out;
        // The detach set the position to 0, so each write appends. An output of 20000 bytes
        // arrives as 8192, 8192 and 3616.
        if (produced)
            write(chunk, produced);
    } while (rc == Z_OK);
    // Input that stops early makes inflate return something other than Z_OK without reaching the
    // end, and is reported as 2058. Bytes after the end of the stream are ignored.
    if (rc != Z_STREAM_END)
        return 2058;
    position_ = 0;
    return 0;
}

int32_t ByteArray::lzmaUncompressFrom(const Saved& src, uint32_t outLength) {
    if (outLength >= kMaxSize)
        toplevel_->throwMemoryError(1000);
    // Not zero-filled up front: a header may claim far more than the stream
    // holds, and only the bytes decoded are touched.
    reallocate(std::max(outLength, kMinCapacity), false);
    Buffer* b = buffer_;
    size_t produced = outLength;
    int rc = compression::lzmaDecode(b->array, &produced, src.array + kLzmaHeaderSize,
                                     src.length - kLzmaHeaderSize, src.array);
    size_t done = produced <= b->capacity ? produced : 0;
    // Restores the rule that bytes past the length are zero: an output of 100 bytes in a block of
    // 4096 has bytes 100 to 4095 cleared.
    std::memset(b->array + done, 0, b->capacity - done);
    // A stream that decodes without error but gives fewer bytes than the header claims also fails.
    if (rc != compression::kLzmaOk || produced != outLength)
        return 2058;
    b->length = outLength;
    position_ = 0;
    return 0;
}

} // namespace skarvel
