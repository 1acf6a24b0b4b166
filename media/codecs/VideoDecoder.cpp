#include "media/codecs/VideoDecoder.h"

#include "media/codecs/H263Decoder.h"
#include "media/codecs/ScreenVideoDecoder.h"
#include "media/codecs/Vp6Decoder.h"
#include "media/codecs/YuvToRgb.h"
#include "player/kit/CpuWorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace coreplayer {

namespace {

// The rows of a tall picture, taken in chunks from one counter by the
// caller and every worker it posted this task to: a worker that starts late
// (still waking, or its processor taken by another process) converts fewer
// chunks and holds nobody up. The pixels do not depend on who converts what.
struct RowChunks final : WorkerTask {
    // Even, so that no chunk starts inside a pair of rows sharing chroma.
    static constexpr int32_t kChunkRows = 16;
    const YuvToRgbTable* table = nullptr;
    YuvPlanes planes;
    int32_t width = 0, height = 0, rowWords = 0;
    uint32_t* out = nullptr;
    std::atomic<int32_t> next{0};
    int32_t chunks() const { return (height + kChunkRows - 1) / kChunkRows; }
    void run() override {
        for (int32_t c; (c = next.fetch_add(1, std::memory_order_relaxed)) < chunks();) {
            const int32_t first = c * kChunkRows;
            convertRows(*table, planes, width, first, std::min(height, first + kChunkRows), out, rowWords);
        }
    }

    static void convertRows(const YuvToRgbTable& t, const YuvPlanes& p, int32_t width, int32_t first, int32_t end,
                            uint32_t* out, int32_t rowWords) {
        // Chroma rows follow from the picture's row numbers: a part may
        // start on an odd row.
        YuvPlanes part = p;
        part.y += intptr_t(first) * p.yStride;
        part.cb += intptr_t(first / 2) * p.cStride;
        part.cr += intptr_t(first / 2) * p.cStride;
        if (p.a) part.a += intptr_t(first) * p.aStride;
        if (first & 1) {
            // The odd first row shares its chroma row with the row above.
            YuvPlanes one = part;
            convertYuvPicture(t, one, width, 1, out + intptr_t(first) * rowWords, rowWords);
            ++first;
            part.y += p.yStride;
            part.cb += p.cStride;
            part.cr += p.cStride;
            if (p.a) part.a += p.aStride;
        }
        if (end > first) convertYuvPicture(t, part, width, end - first, out + intptr_t(first) * rowWords, rowWords);
    }
};

// The decoders' workers, made at the first tall picture and never torn
// down (a worker may be mid-task when the process ends).
BackgroundThreadManager& videoWorkers() {
    static BackgroundThreadManager* pool = new BackgroundThreadManager();
    return *pool;
}

// The picture keeps the planes it was converted from (the GPU renderer
// converts them itself); they stay the decoder's until its next frame.
// Every decoded picture is a new version of the decoder's key. Its pixels
// are converted now, or left to be made on demand.
void keepPlanes(VideoPicture& picture, const YuvPlanes& p, const YuvToRgbTable& table, const RPixelsKey& key,
                uint64_t& version, bool onDemand) {
    picture.planes = RenderVideoPlanes{p.y, p.cb, p.cr, p.a, p.yStride, p.cStride, p.aStride, table.terms(),
                                       key.value(), ++version};
    picture.convert = &convertKeptPlanes;
    picture.pixelsPending = onDemand;
    if (onDemand) return;
    picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
    convertVideoPicture(table, p, picture.width, picture.height, picture.pixels.data(), picture.width);
}

// A refused frame: the picture keeps its pixels only. Pixels still to be
// made are made now from planes the refused frame left alone, and are lost
// (black) when it went into them.
void dropPlanes(VideoPicture& picture, bool planesTouched) {
    if (picture.pixelsPending && planesTouched) picture.convert = nullptr;
    picture.argb();
    picture.planes = RenderVideoPlanes{};
}

// The tables of every colour matrix and range, made at the first use.
const YuvToRgbTable* tableWithTerms(const int16_t* terms) {
    static const std::vector<YuvToRgbTable> tables = [] {
        std::vector<YuvToRgbTable> t;
        for (int32_t matrix = 0; matrix < 4; ++matrix)
            for (bool full : {false, true}) t.emplace_back(matrix, full);
        return t;
    }();
    for (const YuvToRgbTable& t : tables)
        if (std::equal(t.terms(), t.terms() + 5 * 256, terms)) return &t;
    return nullptr;
}

// Sorenson pictures: the codec context is remade at every size change.
class SorensonFrameDecoder final : public VideoFrameDecoder {
public:
    int32_t codecId() const override { return kVideoCodecSorenson; }

    VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        H263PictureHeader h;
        int status = H263Decoder::peekHeader(data, length, h);
        if (status) return fail(VideoDecodeResult::kBadData, "bad Sorenson picture header");
        if (h.width > kMaxVideoSide || h.height > kMaxVideoSide || int64_t(h.width) * h.height > kMaxVideoPixels) {
            // A picture too large to show shows nothing (not the one before).
            picture_ = VideoPicture{};
            return fail(VideoDecodeResult::kTooLarge, "Sorenson picture too large");
        }
        if (h.type == 3) return fail(VideoDecodeResult::kBadData, "reserved Sorenson picture type");
        if (h.type != 0 && !haveKey_) return fail(VideoDecodeResult::kNeedKeyFrame, "inter picture before a key picture");
        if (codec_.width() != h.width || codec_.height() != h.height) {
            if (h.type != 0) return fail(VideoDecodeResult::kNeedKeyFrame, "inter picture of a new size");
            touched_ = true;
            if (!codec_.create(h.width, h.height)) return fail(VideoDecodeResult::kTooLarge, "no memory for the picture");
        }
        touched_ = true;
        status = codec_.decode(data, length);
        if (status) return fail(VideoDecodeResult::kBadData, "malformed Sorenson picture");
        touched_ = false;
        if (h.type == 0) haveKey_ = true;
        picture_.width = h.width;
        picture_.height = h.height;
        picture_.hasAlpha = false;
        keepPlanes(picture_, codec_.output(), table_, key_, version_, onDemand_);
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
    void setPixelsOnDemand(bool on) override { onDemand_ = on; }

private:
    VideoDecodeResult fail(VideoDecodeResult r, const char* why) {
        error_ = why;
        // A refused frame may have left the codec's planes changed or
        // remade: the picture keeps its pixels only.
        dropPlanes(picture_, touched_);
        touched_ = false;
        return r;
    }

    H263Decoder codec_;
    YuvToRgbTable table_;
    VideoPicture picture_;
    RPixelsKey key_;
    uint64_t version_ = 0;
    std::string error_;
    bool haveKey_ = false;
    bool onDemand_ = false;
    bool touched_ = false; // the codec's planes are being changed
};

class ScreenFrameDecoder final : public VideoFrameDecoder {
public:
    explicit ScreenFrameDecoder(int32_t codec) : codec_(codec) {}
    int32_t codecId() const override { return codec_; }
    // The data as a SWF VideoFrame holds it: from the block size on, or
    // (as some writers put it) after a byte of frame type and codec as FLV
    // frames it. The block decoder reads the FLV form: the byte is put back
    // before a bare packet.
    VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        if (!data || length == 0 || length > (size_t(1) << 30)) {
            error_ = "short screen video packet";
            return VideoDecodeResult::kBadData;
        }
        if (framed(data, length)) {
            const VideoDecodeResult r = blocks_.decodePacket(data, length, picture_);
            error_ = r == VideoDecodeResult::kDecoded ? std::string() : blocks_.lastError();
            return r;
        }
        packet_.resize(length + 1);
        packet_[0] = uint8_t(0x10 | codec_);
        std::memcpy(packet_.data() + 1, data, length);
        const VideoDecodeResult r = blocks_.decodePacket(packet_.data(), packet_.size(), picture_);
        error_ = r == VideoDecodeResult::kDecoded ? std::string() : blocks_.lastError();
        return r;
    }
    // A framed key frame, or a bare version 1 frame that codes every block
    // of its picture (a version 2 block may build on the one before).
    bool isKeyFrame(const uint8_t* data, size_t length) const override {
        if (!data || length < 5) return false;
        if (framed(data, length)) return (data[0] >> 4) == 1;
        bool whole = false;
        return codec_ == kVideoCodecScreen && blockChainEnd(data, length, whole) == length && whole;
    }
    const VideoPicture& picture() const override { return picture_; }
    const std::string& lastError() const override { return error_; }
    std::string describe() const override { return ""; }

private:
    // Where the blocks of a bare version 1 packet end (0 when they run
    // past the data); whole when every block is coded.
    static size_t blockChainEnd(const uint8_t* data, size_t length, bool& whole) {
        whole = false;
        if (length < 4) return 0;
        const uint32_t bw = ((data[0] >> 4) + 1) * 16, bh = ((data[2] >> 4) + 1) * 16;
        const uint32_t w = (uint32_t(data[0]) << 8 | data[1]) & 0xFFF, h = (uint32_t(data[2]) << 8 | data[3]) & 0xFFF;
        if (w == 0 || h == 0) return 0;
        const size_t blocks = size_t((w + bw - 1) / bw) * ((h + bh - 1) / bh);
        size_t at = 4;
        whole = true;
        for (size_t b = 0; b < blocks; ++b) {
            if (at + 2 > length) return 0;
            const size_t size = size_t(data[at]) << 8 | data[at + 1];
            whole = whole && size > 0;
            at += 2 + size;
            if (at > length) return 0;
        }
        return at;
    }
    // Whether the packet starts with the FLV byte of frame type and codec:
    // a byte of this codec and a key or inter frame, unless (version 1)
    // only the bare reading fits the blocks to the data.
    bool framed(const uint8_t* data, size_t length) const {
        const int type = data[0] >> 4;
        if (length < 6 || (data[0] & 15) != codec_ || (type != 1 && type != 2)) return false;
        if (codec_ != kVideoCodecScreen) return true;
        bool whole = false;
        return blockChainEnd(data + 1, length - 1, whole) == length - 1 || blockChainEnd(data, length, whole) != length;
    }
    int32_t codec_;
    std::vector<uint8_t> packet_;
    ScreenVideoBlockDecoder blocks_;
    VideoPicture picture_;
    std::string error_;
};

// VP6 pictures, and VP6 with alpha: a second, luma-only decoder reads the
// alpha picture that follows the colour picture (the payload starts with
// the 24-bit length of the colour picture).
class Vp6FrameDecoder final : public VideoFrameDecoder {
public:
    explicit Vp6FrameDecoder(int32_t codec) : codec_(codec) {
        colour_.setMaxPixels(kMaxVideoPixels);
        alpha_.setMaxPixels(kMaxVideoPixels);
        alpha_.setLumaOnly(true);
    }
    int32_t codecId() const override { return codec_; }

    VideoDecodeResult decode(const uint8_t* data, size_t length) override {
        if (!data || length < 1) return fail(VideoDecodeResult::kBadData, "empty VP6 frame");
        const uint8_t* colour = data;
        size_t colourLength = length;
        const uint8_t* alpha = nullptr;
        size_t alphaLength = 0;
        if (codec_ == kVideoCodecVp6Alpha) {
            if (length < 4) return fail(VideoDecodeResult::kBadData, "short VP6 alpha frame");
            const size_t offset = (size_t(data[0]) << 16) | (size_t(data[1]) << 8) | data[2];
            if (offset == 0 || offset >= length - 3) return fail(VideoDecodeResult::kBadData, "VP6 alpha offset past the frame");
            colour = data + 3;
            colourLength = offset;
            alpha = colour + offset;
            alphaLength = length - 3 - offset;
        }
        // Both headers are checked before either picture is decoded, so that
        // a refused message leaves the two decoders in step.
        Vp6Status st = alpha ? alpha_.check(alpha, alphaLength) : Vp6Status::kOk;
        if (st == Vp6Status::kOk) st = colour_.check(colour, colourLength);
        touched_ = st == Vp6Status::kOk;
        if (st == Vp6Status::kOk && alpha) st = alpha_.decode(alpha, alphaLength);
        if (st == Vp6Status::kOk) st = colour_.decode(colour, colourLength);
        switch (st) {
        case Vp6Status::kOk: break;
        case Vp6Status::kBadVersion: return fail(VideoDecodeResult::kUnsupported, "VP6 version above 8");
        case Vp6Status::kReserved: return fail(VideoDecodeResult::kBadData, "VP6 reserved bit set");
        case Vp6Status::kZeroSize: return fail(VideoDecodeResult::kTooLarge, "VP6 picture of zero size");
        case Vp6Status::kNeedKeyFrame: return fail(VideoDecodeResult::kNeedKeyFrame, "VP6 inter frame before a key frame");
        case Vp6Status::kTooLarge: return fail(VideoDecodeResult::kTooLarge, "VP6 picture too large");
        case Vp6Status::kShort: return fail(VideoDecodeResult::kBadData, "short VP6 frame");
        case Vp6Status::kBadOffset: return fail(VideoDecodeResult::kBadData, "VP6 coefficient offset past the frame");
        }
        // The crop is that of the last key picture: an inter picture's
        // adjustment byte does not change the size shown.
        if (!(colour[0] & 0x80)) {
            cropRight_ = right_;
            cropBottom_ = bottom_;
        }
        int32_t w = colour_.width(), hgt = colour_.height();
        if (cropRight_ > 0 && cropRight_ < w) w -= cropRight_;
        if (cropBottom_ > 0 && cropBottom_ < hgt) hgt -= cropBottom_;
        if (displayWidth_ > 0 && displayWidth_ < w) w = displayWidth_;
        if (displayHeight_ > 0 && displayHeight_ < hgt) hgt = displayHeight_;
        // The alpha picture must cover what is shown; a larger one is cut.
        if (alpha && (alpha_.width() < w || alpha_.height() < hgt))
            return fail(VideoDecodeResult::kBadData, "VP6 alpha picture smaller than the picture shown");
        YuvPlanes planes;
        planes.y = colour_.y();
        planes.cb = colour_.u();
        planes.cr = colour_.v();
        planes.yStride = colour_.lumaStride();
        planes.cStride = colour_.chromaStride();
        if (alpha) {
            planes.a = alpha_.y();
            planes.aStride = alpha_.lumaStride();
        }
        touched_ = false;
        picture_.width = w;
        picture_.height = hgt;
        picture_.hasAlpha = alpha != nullptr;
        keepPlanes(picture_, planes, table_, key_, version_, onDemand_);
        error_.clear();
        return VideoDecodeResult::kDecoded;
    }

    bool isKeyFrame(const uint8_t* data, size_t length) const override {
        const size_t skip = codec_ == kVideoCodecVp6Alpha ? 3 : 0;
        return data && length > skip && (data[skip] & 0x80) == 0;
    }
    const VideoPicture& picture() const override { return picture_; }
    const std::string& lastError() const override { return error_; }
    std::string describe() const override { return "Software,VP6,On2,,"; }
    void setPixelsOnDemand(bool on) override { onDemand_ = on; }
    void setAdjustment(int32_t right, int32_t bottom) override {
        right_ = right;
        bottom_ = bottom;
    }
    // A timeline character shows its declared size of the coded picture
    // (VideoFrame tags carry no adjustment byte): the picture is cropped to
    // it, never scaled.
    void setDisplaySize(int32_t width, int32_t height) override {
        displayWidth_ = width;
        displayHeight_ = height;
    }

private:
    VideoDecodeResult fail(VideoDecodeResult r, const char* why) {
        error_ = why;
        // A refused frame may have left the codec's planes changed or
        // remade: the picture keeps its pixels only.
        dropPlanes(picture_, touched_);
        touched_ = false;
        return r;
    }

    int32_t codec_;
    Vp6Decoder colour_, alpha_;
    YuvToRgbTable table_;
    VideoPicture picture_;
    RPixelsKey key_;
    uint64_t version_ = 0;
    std::string error_;
    int32_t right_ = 0, bottom_ = 0, cropRight_ = 0, cropBottom_ = 0;
    int32_t displayWidth_ = 0, displayHeight_ = 0;
    bool onDemand_ = false;
    bool touched_ = false; // the codecs' planes are being changed
};

class SoftwareFactory final : public VideoDecoderFactory {
public:
    std::unique_ptr<VideoFrameDecoder> create(int32_t codecId) override { return createVideoFrameDecoder(codecId); }
};

} // namespace

void convertVideoPicture(const YuvToRgbTable& table, const YuvPlanes& planes, int32_t width, int32_t height,
                         uint32_t* out, int32_t rowWords, BackgroundThreadManager* pool, int32_t maxWorkers) {
    constexpr int32_t kTallRows = 480;
    if (height < kTallRows || maxWorkers <= 0 || !planes.y || !out || width <= 0) {
        convertYuvPicture(table, planes, width, height, out, rowWords);
        return;
    }
    BackgroundThreadManager& workers = pool ? *pool : videoWorkers();
    WorkerThread* claimed[BackgroundThreadManager::kMaxWorkers] = {};
    const int32_t n = workers.acquire(std::min(maxWorkers, BackgroundThreadManager::kMaxWorkers - 1), claimed, false);
    RowChunks task;
    task.table = &table;
    task.planes = planes;
    task.width = width;
    task.height = height;
    task.out = out;
    task.rowWords = rowWords;
    for (int32_t k = 0; k < n; ++k) claimed[k]->post(WorkerThread::kVideoJob, &task);
    task.run();
    for (int32_t k = 0; k < n; ++k) claimed[k]->withdrawOrWait();
}

bool convertKeptPlanes(const RenderVideoPlanes& p, int32_t width, int32_t height, uint32_t* out) {
    const YuvToRgbTable* table = p.terms ? tableWithTerms(p.terms) : nullptr;
    if (!table || !p.valid() || width <= 0 || height <= 0 || !out) return false;
    const YuvPlanes planes{p.y, p.cb, p.cr, p.a, p.yStride, p.cStride, p.aStride};
    convertVideoPicture(*table, planes, width, height, out, width);
    return true;
}

std::unique_ptr<VideoFrameDecoder> createVideoFrameDecoder(int32_t codecId) {
    switch (codecId) {
    case kVideoCodecSorenson: return std::make_unique<SorensonFrameDecoder>();
    case kVideoCodecScreen:
    case kVideoCodecScreen2: return std::make_unique<ScreenFrameDecoder>(codecId);
    case kVideoCodecVp6:
    case kVideoCodecVp6Alpha: return std::make_unique<Vp6FrameDecoder>(codecId);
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
    case kVideoCodecScreen2: return decoder.decode(data, length); // the decoder takes the framed form too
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
