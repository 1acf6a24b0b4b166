#pragma once
// Video pictures between their makers and the display objects that show
// them. The codec library sits above the player: it implements
// VideoFrameDecoder and VideoDecoderFactory, and the host installs the
// factory at start-up (SWF video characters then decode; without one they
// show nothing). Streams and cameras, also above the player, hand their
// pictures to Video objects through a VideoFeed.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/movie/RenderNode.h"
#include "render/bitmap/SurfacePixels.h"

namespace coreplayer {

class SObject;

// FLV and SWF video codec ids.
enum VideoCodecId : int32_t {
    kVideoCodecRgb = 0, // uncompressed frames of a camera
    kVideoCodecSorenson = 2,
    kVideoCodecScreen = 3,
    kVideoCodecVp6 = 4,
    kVideoCodecVp6Alpha = 5,
    kVideoCodecScreen2 = 6,
    kVideoCodecH264 = 7,
};

// Pictures are never larger than this on either side; a frame that declares
// more is refused.
constexpr int32_t kMaxVideoSide = 32766;

// Makes the ARGB pixels of planes a decoder kept, with the decoder's own
// conversion; false when the planes' terms are not a conversion it knows.
using VideoPlaneConverter = bool (*)(const RenderVideoPlanes& planes, int32_t width, int32_t height, uint32_t* out);

// One decoded picture: premultiplied ARGB words (0xAARRGGBB), `width` words
// per row, top row first. Opaque pictures have alpha 255 throughout.
struct VideoPicture {
    int32_t width = 0;
    int32_t height = 0;
    bool hasAlpha = false;
    // Stale while pixelsPending: argb() makes them from the planes first.
    mutable std::vector<uint32_t> pixels;
    // The pixels are still to be made from the planes (by `convert`): a
    // picture only the GPU renderer shows is never converted on the CPU.
    mutable bool pixelsPending = false;
    VideoPlaneConverter convert = nullptr;
    // The pixels, made from the planes when they are pending (black when
    // they cannot be).
    const std::vector<uint32_t>& argb() const;
    // The planes the pixels were converted from, when the decoder keeps
    // them: they point into the decoder and hold until its next frame (a
    // feed keeps copies of its own), so a copy of the picture must not
    // outlive its maker's next frame.
    RenderVideoPlanes planes;
    // Copies of the planes a picture keeps past its maker's next frame
    // (keepPlanes): `planes` then points into them.
    struct PlaneStore {
        std::vector<uint8_t> bytes;
        std::vector<int16_t> terms;
    };
    std::shared_ptr<const PlaneStore> planeStore;
    // Makes `planes` the picture's own, so that the picture may outlive its
    // maker's next frame with its pixels still pending.
    void keepPlanes();
    // What the picture holds in memory: its pixels and its own planes.
    size_t heldBytes() const { return pixels.size() * 4 + (planeStore ? planeStore->bytes.size() : 0); }

    bool empty() const { return width <= 0 || height <= 0; }
};

// Copies the planes of a width x height picture into `bytes` and `terms`
// (packed rows), giving the planes over the copies (key and version unset).
RenderVideoPlanes copyVideoPlanes(const RenderVideoPlanes& from, int32_t width, int32_t height,
                                  std::vector<uint8_t>& bytes, std::vector<int16_t>& terms);

// A picture as a render pass takes it: its pixels, and its planes when it
// has them. Pixels still to be made from the planes are not made: the
// pixels are null, and the planes make them (through makePixels, handed the
// picture) for whichever renderer first asks, so that a renderer drawing
// the planes never converts on the CPU. The picture must stay as it is
// until the pass is done.
struct VideoHandOver {
    SurfacePixels pixels;
    RenderVideoPlanes planes;
};
VideoHandOver videoHandOver(const VideoPicture& picture,
                            const uint32_t* (*makePixels)(const void* picture) = nullptr);
// The pixels of the picture `picture` points to, made from its planes when
// they are pending (then `made`, when given, goes up by one); safe from
// several bands at once (two objects may show the same picture). What
// videoHandOver's planes make their pixels with by default.
const uint32_t* makeVideoPicturePixels(const void* picture, std::atomic<uint64_t>* made = nullptr);

enum class VideoDecodeResult : int32_t {
    kDecoded = 0,     // the picture holds the new frame
    kNeedKeyFrame,    // an inter frame came before any key frame: skipped
    kBadData,         // malformed or short frame; the picture is unchanged
    kTooLarge,        // the frame declares a size beyond kMaxVideoSide (or zero)
    kUnsupported,     // a codec version or feature this decoder lacks
};
const char* videoDecodeResultName(VideoDecodeResult r);

// The decoder of one video stream or character: frames go in in order, the
// picture reflects the last one decoded.
class VideoFrameDecoder {
public:
    virtual ~VideoFrameDecoder() = default;
    virtual int32_t codecId() const = 0;
    // `data` is one frame's codec payload as a SWF VideoFrame tag holds it:
    // Sorenson, VP6 and screen video data as they are (VP6 with alpha: the
    // 24-bit alpha offset first; screen video from its block size on, with
    // no byte of frame type and codec before it as FLV has).
    virtual VideoDecodeResult decode(const uint8_t* data, size_t length) = 0;
    // True when the payload starts an independently decodable frame.
    virtual bool isKeyFrame(const uint8_t* data, size_t length) const = 0;
    virtual const VideoPicture& picture() const = 0;
    // The last refusal's reason, for logs ("" after a decoded frame).
    virtual const std::string& lastError() const = 0;
    // "Software,Sorenson,Sorenson,," and the like; "" when the decoder has none.
    virtual std::string describe() const = 0;
    // The picture's pixels are made when first asked for (argb()); a decode
    // keeps the planes only. For decoders whose pictures a feed copies at
    // once: after a refused frame the picture's pixels may be lost.
    virtual void setPixelsOnDemand(bool /*on*/) {}
    // Deblocking (0 off, 1 on, 2 strong), from a Video object or character.
    virtual void setDeblocking(int32_t /*level*/) {}
    // Crop of the coded picture to this size (VP6 streams carry it in their
    // adjustment byte); 0 keeps the coded size.
    virtual void setDisplaySize(int32_t /*width*/, int32_t /*height*/) {}
    // Pixels to crop from the right and the bottom of the coded picture (the
    // adjustment byte of VP6 stream messages); -1 each: none known.
    virtual void setAdjustment(int32_t /*right*/, int32_t /*bottom*/) {}
};

class VideoDecoderFactory {
public:
    virtual ~VideoDecoderFactory() = default;
    // A decoder for the codec id, or null when there is none for it.
    virtual std::unique_ptr<VideoFrameDecoder> create(int32_t codecId) = 0;
};

// The installed factory, or null.
VideoDecoderFactory* videoDecoderFactory();
void setVideoDecoderFactory(VideoDecoderFactory* factory);

// The pictures of one source (a stream, a camera) as the Video objects that
// show it see them. The source presents pictures; every viewer holds the
// feed and draws its current picture. Main thread only.
class VideoFeed {
public:
    // Copies a picture in (premultiplied ARGB, rowWords words per row).
    void present(int32_t width, int32_t height, const uint32_t* argb, int32_t rowWords, bool hasAlpha);
    // hardware: the picture comes from a platform decoder. The picture's
    // planes, when it has them, are copied too: the GPU renderer converts
    // them itself.
    void present(const VideoPicture& picture, bool hardware = false);
    // Nothing to show (the source stopped, or the viewer cleared itself).
    void clear();

    const VideoPicture& picture() const { return picture_; }
    // Changes with every present and clear: viewers redraw when it moves.
    uint64_t serial() const { return serial_; }
    // The current picture's pixels as the renderers know them: the same
    // identity, the same pixels.
    RPixelsIdentity identity() const { return {key_.value(), serial_}; }
    // Pictures presented since the feed was made.
    uint32_t framesPresented() const { return frames_; }
    // Whether the latest picture came from a platform decoder.
    bool hardwareDecoded() const { return hardware_; }
    // The codec line of the decoder the pictures come from (its describe
    // text), and whether the source is a stream; the source sets them.
    void setCodecInfo(const std::string& codecInfo, bool stream) {
        if (codecInfo_ != codecInfo) codecInfo_ = codecInfo;
        stream_ = stream;
    }
    const std::string& codecInfo() const { return codecInfo_; }
    bool fromStream() const { return stream_; }

    // The display objects that show the feed: each present and clear marks
    // them changed so that they are drawn again. The video display adds and
    // removes its nodes; a source never needs to.
    void addViewer(SObject* node);
    void removeViewer(SObject* node);
    // Run when a display object lets the feed go (it is given another
    // source or none), once its hold on the feed is dropped: a camera
    // stops for it at once rather than at its next tick.
    void setOnLetGo(std::function<void()> letGo) { onLetGo_ = std::move(letGo); }
    const std::function<void()>& onLetGo() const { return onLetGo_; }

private:
    void touchViewers();

    std::vector<SObject*> viewers_;
    VideoPicture picture_;
    RPixelsKey key_;
    // The copies picture_.planes point into: Y, Cb, Cr and alpha rows
    // packed, and the conversion's terms.
    std::vector<uint8_t> planeBytes_;
    std::vector<int16_t> terms_;
    uint64_t serial_ = 0;
    uint32_t frames_ = 0;
    bool hardware_ = false;
    std::string codecInfo_;
    bool stream_ = false;
    std::function<void()> onLetGo_;
};

// Implemented by the script-side objects that can feed a Video object
// (NetStream, Camera): attachNetStream and attachCamera take the feed of the
// object they are given. Null: nothing to show yet.
class VideoFeedSource {
public:
    virtual ~VideoFeedSource() = default;
    virtual std::shared_ptr<VideoFeed> videoFeed() = 0;
};

} // namespace coreplayer
