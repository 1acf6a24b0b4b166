#pragma once
// The root movie read only as far as its header: signature, version, stage
// size, frame rate and frame count. Stands behind PlayerMovie until the movie
// library's loader plays the tags; its frames carry nothing.
#include "player/PlayerMovie.h"

namespace coreplayer {

struct SwfHeader {
    char signature = 0; // 'F' plain, 'C' zlib, 'Z' LZMA
    int version = 0;
    uint32_t fileLength = 0;
    int32_t xmin = 0, xmax = 0, ymin = 0, ymax = 0; // twips
    uint16_t frameRate88 = 0;                       // 8.8 fixed
    uint16_t frameCount = 0;
};

// Reads the header of SWF bytes; false with `error` set when they are not a
// SWF movie (bad signature, truncated, corrupt compressed data).
bool readSwfHeader(const std::vector<uint8_t>& bytes, SwfHeader& header, std::string& error);

class SwfHeaderMovie final : public PlayerMovie {
public:
    explicit SwfHeaderMovie(const SwfHeader& header) : header_(header) {}
    static std::unique_ptr<PlayerMovie> create(CorePlayer& player, std::vector<uint8_t>&& bytes,
                                               const std::string& url, std::string& error);

    int swfVersion() const override { return header_.version; }
    double frameRate() const override { return header_.frameRate88 / 256.0; }
    double frameInterval() const override;
    int frameCount() const override { return header_.frameCount; }
    int currentFrame() const override { return frame_; }
    void advanceFrame() override;
    bool isAs3() const override { return false; }
    int stageWidth() const override { return (header_.xmax - header_.xmin) / 20; }
    int stageHeight() const override { return (header_.ymax - header_.ymin) / 20; }
    void reset() override { frame_ = 0; }

private:
    SwfHeader header_;
    int frame_ = 0;
};

} // namespace coreplayer
