#pragma once
// The runtime's compressed texture container ("VXF"): the header checks, the
// output buffer of one target encoding behind a 52-byte PVR header, and the
// software decoding of DXT, PVRTC and ETC1 blocks to 32-bit pixels.
//
// Raw block files (formats 3 and 5) and packed ones (2 and 4: LZMA sections
// and JPEG XR endpoint images) are read for every target, JPEG XR pictures
// (formats 0 and 1) as 32-bit pixels; the software target decodes the first
// part with data (DXT, PVRTC or ETC1).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace coreplayer {

enum CompressedTarget : int32_t { kTargetDXT = 0, kTargetPVRTC = 1, kTargetETC1 = 2, kTargetPixels = 3 };

class CompressedTextureReader {
public:
    CompressedTextureReader(const uint8_t* bytes, size_t length, bool allowAlphaFormats);

    // Validates, allocates and fills the output for the target.
    bool parse(int32_t target);
    // The level's data in the output, or null past the last level or face.
    const uint8_t* levelDataOffset(int32_t level, int32_t face) const;
    // The byte count of a level of the parsed output.
    size_t levelSize(int32_t level) const;
    // Every section of the target's part was empty.
    bool levelAbsent(int32_t level, int32_t face) const;
    // Every level of every face is absent for the parsed target.
    bool allAbsent() const;

    int32_t format() const { return format_; }
    int32_t levels() const { return levels_; }
    int32_t log2Width() const { return log2Width_; }
    int32_t log2Height() const { return log2Height_; }
    bool isCube() const { return cube_; }
    int32_t faces() const { return cube_ ? 6 : 1; }
    bool hasAlpha() const { return format_ == 4 || format_ == 5; }
    uint32_t dataLength() const { return dataLength_; }
    const std::vector<uint8_t>& output() const { return output_; }

    static constexpr size_t kHeaderSize = 52;

private:
    bool readLength(uint32_t* length);
    // A section: its 24-bit length, then the bytes (the cursor moves past).
    bool readSection(const uint8_t** data, uint32_t* length);
    bool readRawLevel(int32_t level, uint8_t* out, bool* absent);
    bool readPixelLevel(int32_t level, uint8_t* out, bool* absent);
    bool readPackedLevel(int32_t level, uint8_t* out, bool* absent);
    struct Section {
        const uint8_t* data = nullptr;
        uint32_t length = 0;
    };
    // A packed part's sections rebuilt into the blocks of a w x h level.
    bool packedDXT(const Section* sections, int32_t w, int32_t h, uint8_t* blocks);
    bool packedPVRTC(const Section* sections, int32_t w, int32_t h, uint8_t* blocks);
    bool packedETC1(const Section* sections, int32_t w, int32_t h, uint8_t* blocks);
    size_t levelSizeFor(int32_t target, int32_t level) const;
    void writeHeader();

    const uint8_t* input_;
    size_t length_;
    size_t cursor_ = 0;
    bool allowAlpha_;
    int32_t target_ = -1;
    int32_t format_ = 0, levels_ = 0, log2Width_ = 0, log2Height_ = 0;
    bool cube_ = false;
    uint32_t dataLength_ = 0;
    std::vector<uint8_t> output_;
    std::vector<uint8_t> blocks_;      // a level's blocks before the software decoding
    std::vector<uint8_t> absent_;      // by face * levels + level
};

// One 4x4 block decoded to blue, green, red, alpha bytes, 16 pixels in rows.
// The colour part of a DXT5 block always has four colours.
void decodeDXT1Block(const uint8_t block[8], uint8_t out[64]);
void decodeDXT5Block(const uint8_t block[16], uint8_t out[64]);
// Blocks of a w x h level (rows of max(1, w / 4) blocks) into w x h pixels.
void decodeS3TC(const uint8_t* blocks, bool dxt5, int32_t width, int32_t height, uint8_t* pixels);
// ETC1 (individual and differential modes, flip bit); alpha 255, or with
// alpha the first channel of the blocks of the doubled rows' second half.
void decodeETC1Block(const uint8_t block[8], uint8_t out[64]);
void decodeETC1(const uint8_t* blocks, bool alpha, int32_t width, int32_t height, uint8_t* pixels);
// The index of PVRTC block (x, y) of a level of across x down blocks
// (Morton order: y's bits below x's over the smaller side).
uint32_t pvrtcBlockIndex(uint32_t x, uint32_t y, uint32_t across, uint32_t down);
// PVRTC 4 bpp blocks of a w x h level (at least 2 x 2 blocks, in Morton
// order) into w x h pixels: colours A and B interpolated between the
// centres of the four nearest blocks, each pixel modulated between them.
void decodePVRTC(const uint8_t* blocks, int32_t width, int32_t height, uint8_t* pixels);

} // namespace coreplayer
