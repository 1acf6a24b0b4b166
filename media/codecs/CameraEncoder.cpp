#include "media/codecs/CameraEncoder.h"

#include "net/rtmp/FlvMessage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace coreplayer {

void VideoEncodeParams::init(const CoreCamera& camera, int32_t w, int32_t h, float fps) {
    keyFrameInterval = camera.keyFrameInterval;
    bandwidth = camera.bandwidth;
    quality = camera.quality;
    width = w;
    height = h;
    frameRate = fps;
    pixels = nullptr;
    bytesPerPixel = 0;
}

int32_t sorensonMotionFigure(int64_t s, float frameRate) { return h263SimilarityScore(s, 65280, frameRate); }

SorensonEncoder::SorensonEncoder() = default;
SorensonEncoder::~SorensonEncoder() { dataRate_.clear(); }


FlvMessage* SorensonEncoder::encodeFrame(const VideoEncodeParams& p, int32_t& motion) {
    // 1. A codec encoder of the picture's size.
    if (p.width != width_ || p.height != height_ || p.bytesPerPixel != bytesPerPixel_) {
        width_ = p.width;
        height_ = p.height;
        bytesPerPixel_ = p.bytesPerPixel;
        codec_ = std::make_unique<H263Encoder>();
        rate_ = H263RateControl();
        output_.clear();
        frameCounter_ = 0;
        if (!codec_->create(std::max(p.width, 0), std::max(p.height, 0))) {
            codec_.reset();
        } else {
            // The camera's settings: one disposable picture after each
            // reference picture, no motion search, no deblocking, I
            // pictures from their own tracked quantiser.
            codec_->setDisposableInterval(1);
            codec_->setMotionSearch(false);
            rate_.setIntraQuantMode(1);
            output_.reserve(size_t((p.width * 4 + 63) / 64 * 64) * size_t((p.height + 15) / 16 * 16) + 1024);
        }
    }
    // 2. Nothing to code with.
    if (!codec_ || !p.pixels || (p.bytesPerPixel != 3 && p.bytesPerPixel != 4)) {
        motion = 0;
        return nullptr;
    }
    // 3. The rate settings.
    if (p.bandwidth != rateBandwidth_ || p.quality != rateQuality_) {
        rateBandwidth_ = p.bandwidth;
        rateQuality_ = p.quality;
        if (p.quality >= 1) {
            quality_ = p.quality;
            bytesPerFrame_ = 0;
        } else {
            quality_ = 0;
            bytesPerFrame_ = p.frameRate > 0 ? int32_t(float(p.bandwidth) / p.frameRate) : 0;
        }
    }
    // 4. Key frames by the interval.
    const bool key = frameCounter_ == 0;
    frameCounter_ = (frameCounter_ + 1) % std::max(1, p.keyFrameInterval);

    // The picture top-down.
    const int32_t w = width_, h = height_;
    picture_.resize(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* src = p.pixels + size_t(h - 1 - y) * size_t(w) * size_t(p.bytesPerPixel);
        uint32_t* dst = picture_.data() + size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* px = src + size_t(x) * size_t(p.bytesPerPixel);
            const uint32_t b = px[0], g = px[1], r = px[2];
            dst[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }

    // 5. Code it: by the quality, or by the byte budget of a frame (the
    // rate controller moves the quantiser row by row toward it).
    rate_.setTarget(quality_ >= 1 ? 0 : uint32_t(std::max(0, bytesPerFrame_)) * 8, quality_);
    codec_->setFrameRate(p.frameRate);
    const int32_t type = codec_->encode(picture_.data(), w, key, rate_, output_);
    quant_ = rate_.quant();
    const size_t length = type < 0 ? 0 : output_.size();
    // The codec's similarity score of the picture is the motion figure.
    if (type >= 0 && length) motion_ = codec_->score();
    motion = motion_;
    // 6. The frame-type byte.
    const uint8_t first = type == 0 ? 0x12 : type == 1 ? 0x22 : type == 2 ? 0x32 : 0x02;
    // 7. Rate control against the bandwidth.
    if (p.bandwidth < 1 || p.quality < 1) {
        dataRate_.clear();
    } else if (dataRate_.stats().dataRate > double(p.bandwidth)) {
        dataRate_.record(0, std::max(1, int32_t(p.frameRate)));
        frameCounter_ = 0;
        return nullptr;
    } else {
        dataRate_.record(uint32_t(length), std::max(1, int32_t(p.frameRate)));
    }
    // 8. The message.
    FlvMessage* m = FlvMessage::create(uint32_t(length + 1));
    if (!m) return nullptr;
    m->setType(FlvMessage::kVideo);
    m->setTimestamp(cameraTickMs());
    m->append(&first, 1);
    if (length) m->append(output_.data(), uint32_t(length));
    return m;
}

} // namespace coreplayer
