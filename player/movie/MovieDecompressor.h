#pragma once
// Inflates a "CWS" (zlib) or "ZWS" (LZMA) movie body chunk by chunk straight
// into the movie's buffer. One per compressed movie while it loads.
#include <cstdint>
#include <memory>

namespace coreplayer {

class MovieDecompressor {
public:
    enum Kind : uint32_t { kZlib = 0, kLzma = 1 };
    static constexpr uint32_t kLzmaHeaderSize = 9; // packed length + 5 property bytes

    explicit MovieDecompressor(Kind kind);
    ~MovieDecompressor();
    MovieDecompressor(const MovieDecompressor&) = delete;
    MovieDecompressor& operator=(const MovieDecompressor&) = delete;

    Kind kind() const { return kind_; }

    // One zlib step over a chunk into the output window. False on corrupt
    // data, on input the previous step could not use, and when the window is
    // full while the stream still has data (the file length is too short).
    bool inflateStep(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength, uint32_t* produced);

    // Collects the ZWS packed length and properties; returns the bytes taken.
    uint32_t collectLzmaHeader(const uint8_t* in, uint32_t inLength);
    bool lzmaHeaderComplete() const { return lzmaHeaderCount_ == kLzmaHeaderSize; }
    uint32_t lzmaPackedLength() const;
    // One LZMA step; the stream must end with its end mark exactly when the
    // window is full, and no input may follow the packed length.
    bool lzmaStep(const uint8_t* in, uint32_t inLength, uint8_t* out, uint32_t outLength, uint32_t* produced);

    // Whether the compressed stream has ended.
    bool finished() const { return finished_; }

    void release();

private:
    struct ZlibState;
    struct LzmaState;

    Kind kind_;
    uint32_t leftover_ = 0;
    bool finished_ = false;
    uint8_t lzmaHeader_[kLzmaHeaderSize] = {};
    uint32_t lzmaHeaderCount_ = 0;
    uint32_t lzmaConsumed_ = 0;
    std::unique_ptr<ZlibState> zlib_;
    std::unique_ptr<LzmaState> lzma_;
};

} // namespace coreplayer
