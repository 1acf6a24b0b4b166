#include "media/codecs/VideoDecoder.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/ScreenVideoDecoder.h"
#include "media/codecs/YuvToRgb.h"

#include <new>

namespace coreplayer {

namespace {

// Sorenson pictures: the codec context is remade at every size change.
class SorensonFrameDecoder final : public VideoFrameDecoder {
public:
    int32_t codecId() const override { return kVideoCodecSorenson; }

    VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        H263PictureHeader h;
        int status = H263Decoder::peekHeader(data, length, h);
        if (status) return fail(VideoDecodeResult::kBadData, "bad Sorenson picture header");
        if (h.width > kMaxVideoSide || h.height > kMaxVideoSide || int64_t(h.width) * h.height > kMaxVideoPixels)
            return fail(VideoDecodeResult::kTooLarge, "Sorenson picture too large");
        if (h.type == 3) return fail(VideoDecodeResult::kBadData, "reserved Sorenson picture type");
        if (h.type != 0 && !haveKey_) return fail(VideoDecodeResult::kNeedKeyFrame, "inter picture before a key picture");
        if (codec_.width() != h.width || codec_.height() != h.height) {
            if (h.type != 0) return fail(VideoDecodeResult::kNeedKeyFrame, "inter picture of a new size");
            if (!codec_.create(h.width, h.height)) return fail(VideoDecodeResult::kTooLarge, "no memory for the picture");
        }
        status = codec_.decode(data, length);
        if (status) return fail(VideoDecodeResult::kBadData, "malformed Sorenson picture");
        if (h.type == 0) haveKey_ = true;
        picture_.width = h.width;
        picture_.height = h.height;
        picture_.hasAlpha = false;
        picture_.pixels.resize(size_t(h.width) * size_t(h.height));
        convertYuvPicture(table_, codec_.output(), h.width, h.height, picture_.pixels.data(), h.width);
        error_.clear();
        return VideoDecodeResult::kDecoded;
    }

    bool isKeyFrame(const uint8_t* data, size_t length) const override {
        H263PictureHeader h;
        return H263Decoder::peekHeader(data, length, h) == 0 && h.type == 0;
    }
    const VideoPicture& picture() const override { return picture_; }
    const std::string& lastError() const override { return error_; }
    std::string describe() const override { return "Software,Sorenson,Sorenson,,"; }

    const H263Decoder& codec() const { return codec_; }

private:
    VideoDecodeResult fail(VideoDecodeResult r, const char* why) {
        error_ = why;
        return r;
    }

    H263Decoder codec_;
    YuvToRgbTable table_;
    VideoPicture picture_;
    std::string error_;
    bool haveKey_ = false;
};

class ScreenFrameDecoder final : public VideoFrameDecoder {
public:
    explicit ScreenFrameDecoder(int32_t codec) : codec_(codec) {}
    int32_t codecId() const override { return codec_; }
    VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        const VideoDecodeResult r = blocks_.decodePacket(data, length, picture_);
        error_ = r == VideoDecodeResult::kDecoded ? std::string() : blocks_.lastError();
        return r;
    }
    bool isKeyFrame(const uint8_t* data, size_t length) const override {
        return data && length >= 5 && (data[0] >> 4) == 1;
    }
    const VideoPicture& picture() const override { return picture_; }
    const std::string& lastError() const override { return error_; }
    std::string describe() const override { return ""; }

private:
    int32_t codec_;
    ScreenVideoBlockDecoder blocks_;
    VideoPicture picture_;
    std::string error_;
};

class SoftwareFactory final : public VideoDecoderFactory {
public:
    std::unique_ptr<VideoFrameDecoder> create(int32_t codecId) override { return createVideoFrameDecoder(codecId); }
};

} // namespace

std::unique_ptr<VideoFrameDecoder> createVideoFrameDecoder(int32_t codecId) {
    switch (codecId) {
    case kVideoCodecSorenson: return std::make_unique<SorensonFrameDecoder>();
    case kVideoCodecScreen:
    case kVideoCodecScreen2: return std::make_unique<ScreenFrameDecoder>(codecId);
    default: return nullptr;
    }
}

VideoDecoderFactory& softwareVideoDecoders() {
    static SoftwareFactory factory;
    return factory;
}

VideoDecodeResult decodeFlvVideoMessage(VideoFrameDecoder& decoder, const uint8_t* data, size_t length) {
    if (!data || length < 1) return VideoDecodeResult::kBadData;
    const int32_t type = flvVideoFrameType(data[0]);
    const int32_t codec = flvVideoCodec(data[0]);
    if (type == 0 || type == 5) return VideoDecodeResult::kBadData;
    const int32_t own = decoder.codecId();
    const bool sameFamily = codec == own || ((own == kVideoCodecScreen || own == kVideoCodecScreen2) &&
                                             (codec == kVideoCodecScreen || codec == kVideoCodecScreen2));
    if (!sameFamily) return VideoDecodeResult::kUnsupported;
    switch (codec) {
    case kVideoCodecScreen:
    case kVideoCodecScreen2: return decoder.decode(data, length);
    case kVideoCodecVp6:
    case kVideoCodecVp6Alpha: {
        if (length < 2) return VideoDecodeResult::kBadData;
        // The adjustment byte: pixels to crop from the right and the bottom
        // of the coded size.
        decoder.setAdjustment(data[1] >> 4, data[1] & 15);
        return decoder.decode(data + 2, length - 2);
    }
    default: return decoder.decode(data + 1, length - 1);
    }
}

bool flvVideoMessageIsKey(const uint8_t* data, size_t length) {
    if (!data || length < 1) return false;
    return flvVideoFrameType(data[0]) == 1;
}

} // namespace coreplayer
