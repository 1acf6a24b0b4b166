#pragma once
// Camera pictures coded as Sorenson H.263 FLV video messages: for the
// streams a camera publishes on, for its loopback picture and for the
// motion figure its activity detection reads. One codec encoder of the
// current picture size; key frames by the camera's key-frame interval; the
// camera's quality, or its bandwidth as a byte budget per frame; frames that
// would exceed the bandwidth are dropped.
#include "media/codecs/CameraDevice.h"
#include "media/codecs/H263Encoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace coreplayer {

class FlvMessage;

// What one picture is coded with.
struct VideoEncodeParams {
    // The camera's settings, read when the params are made.
    int32_t keyFrameInterval = 15;
    int32_t bandwidth = 16384; // bytes per second
    int32_t quality = 0;       // 0..100; 0: by the bandwidth
    int32_t width = 0;
    int32_t height = 0;
    float frameRate = 0;
    // The picture: rows as the camera's frame buffers hold them (the last
    // row is the top), 4 bytes per pixel (0xAARRGGBB words) or 3 (B, G, R).
    const uint8_t* pixels = nullptr;
    int32_t bytesPerPixel = 0;

    void init(const CoreCamera& camera, int32_t width, int32_t height, float frameRate);
    void setPicture(const uint8_t* p, int32_t bpp) {
        pixels = p;
        bytesPerPixel = bpp;
    }
};

// The motion figure of a key picture against the picture before: 0..100,
// 100 for an unchanged picture. S is the largest sum of absolute luma
// differences of any 16 x 16 block (65280 when there is no picture before).
// The encoder's similarity score gives it for each picture it codes.
int32_t sorensonMotionFigure(int64_t largestBlockDifference, float frameRate);

class SorensonEncoder {
public:
    SorensonEncoder();
    ~SorensonEncoder();
    int32_t getCodecId() const { return 2; }

    // A new FLV video message (type 9, the frame-type byte then the coded
    // bytes), or null when the frame is dropped or nothing can be coded;
    // `motion` receives the motion figure of the last picture coded.
    FlvMessage* encodeFrame(const VideoEncodeParams& params, int32_t& motion);

    // The quantiser the last picture was coded with (1..31).
    int32_t lastQuantiser() const { return quant_; }

private:
    int32_t width_ = -1, height_ = -1, bytesPerPixel_ = -1;
    std::unique_ptr<H263Encoder> codec_;
    std::vector<uint32_t> picture_; // top-down ARGB of the current frame
    std::vector<uint8_t> output_;
    int32_t frameCounter_ = 0;
    int32_t rateBandwidth_ = -1, rateQuality_ = -1;
    int32_t bytesPerFrame_ = 0, quality_ = 0;
    int32_t quant_ = 8;
    H263RateControl rate_;
    int32_t motion_ = 0;
    RateHistory dataRate_;
};

} // namespace coreplayer
