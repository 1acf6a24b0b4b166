#pragma once
// Screen video (codec 3) and its second version (codec 6): lossless
// pictures split into a grid of blocks, each a zlib stream of 24-bit
// pixels (version 2 also: a palette with 15-bit colours, blocks that change
// only a band of rows, and streams primed with the block's previous data).
// A frame carries only the blocks that changed; the grid keeps the rest.
#include "player/VideoService.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace coreplayer {

class ScreenVideoBlockDecoder {
public:
    // One packet from its first byte (frame type and codec) on. The picture
    // is repainted from the grid after the blocks are decoded; blocks decoded
    // before an error keep their new content.
    VideoDecodeResult decodePacket(const uint8_t* data, size_t length, VideoPicture& picture);
    const std::string& lastError() const { return error_; }

    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }

private:
    struct Block {
        std::vector<uint8_t> pixels;   // blue, green, red; rows bottom-up
        std::vector<uint8_t> previous; // the last decoded pixels (priming data)
        std::vector<uint8_t> primeData; // the last inflated 15/7-bit data
        int32_t width = 0, height = 0;
        bool updated = false;
    };

    bool setupGrid(int32_t width, int32_t height, int32_t blockWidth, int32_t blockHeight);
    // Bytes consumed, or -1.
    long parseBlocks(const uint8_t* data, size_t length, int32_t codec);
    long readPalette(const uint8_t* data, size_t length);
    bool decodeBlockV2(Block& block, const uint8_t* data, size_t size);
    bool expandHybrid(const uint8_t* in, size_t count, std::vector<uint8_t>& out, size_t offset, size_t room) const;
    void paint(VideoPicture& picture) const;
    VideoDecodeResult fail(VideoDecodeResult r, const char* why) {
        error_ = why;
        return r;
    }

    int32_t width_ = 0, height_ = 0;
    int32_t blockWidth_ = 0, blockHeight_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<Block> blocks_; // column + row * columns, row 0 at the bottom
    std::vector<uint32_t> palette_;
    std::vector<uint8_t> scratch_;
    std::string error_;
};

} // namespace coreplayer
