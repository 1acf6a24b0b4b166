#pragma once
// H.264 pictures and AAC sound as the platform decodes them. On this host the
// platform's decoders are libavcodec's; they serve only these two codecs,
// which the stream hands to the platform (our own decoders play the rest).
// Both take the payloads of FLV messages as the FLV and MP4 readers make
// them: a video message from its frame-type byte on, an audio message from
// its sound-format byte on.
#include "player/VideoService.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qelmedia {

// The storage of pictures a stream has shown or dropped, for its decoder's
// next pictures: a decoded picture takes its pixels and plane copies from
// here rather than from the allocator (and a picture of the size before
// needs no clearing: the decoder writes every pixel). At most kKept of each
// wait, only of the latest size asked for, so that what waits is no more
// than a picture or two the stream would have freed. Any thread.
class PictureRecycler {
public:
    static constexpr size_t kKept = 1;
    using PlaneStore = coreplayer::VideoPicture::PlaneStore;

    // The picture's storage waits for the next pictures (what another
    // holder still shares is left to it).
    void give(coreplayer::VideoPicture&& picture);
    // Pixel storage for `words` pixels (its contents are stale), or an
    // empty vector.
    std::vector<uint32_t> takePixels(size_t words);
    // Storage for plane copies (stale contents), never shared.
    std::shared_ptr<PlaneStore> takePlanes();

    // Pictures whose storage came from here, and those newly allocated.
    uint64_t reused() const;
    uint64_t made() const;
    // Off: nothing is kept (every picture allocates, as without the
    // recycler); for measuring and for checking the two give the same.
    static void setEnabled(bool on);
    static bool enabled();

private:
    mutable std::mutex lock_;
    std::vector<std::vector<uint32_t>> pixels_;
    std::vector<std::shared_ptr<PlaneStore>> planes_;
    size_t pixelWords_ = 0;
    uint64_t reused_ = 0, made_ = 0;
};

// Decoded pictures waiting for their time, in time order.
class PictureQueue {
public:
    // Never more pictures than this, nor more bytes (the earliest go first).
    static constexpr size_t kMaxQueued = 48;
    static constexpr size_t kMaxQueuedBytes = size_t(256) << 20;

    void push(int64_t ptsMs, coreplayer::VideoPicture&& picture);
    // The latest picture whose time is at or before t: true when one was
    // taken into `out` (those before it are dropped).
    bool take(double t, coreplayer::VideoPicture& out, int64_t* ptsOut = nullptr);
    // Drops the pictures before ms, but the last of them (a seek shows the
    // picture at its time).
    void dropBefore(int64_t ms);
    // Moves every picture into `to`.
    void moveAllTo(PictureQueue& to);
    // The earliest picture's time, or -1 when none waits.
    int64_t nextTime() const { return queue_.empty() ? -1 : queue_.front().first; }
    size_t size() const { return queue_.size(); }
    size_t bytes() const { return bytes_; }
    void clear();
    // Pictures dropped unshown go back to this recycler.
    void setRecycler(PictureRecycler* recycler) { recycler_ = recycler; }

private:
    void popFront();
    void recycle(coreplayer::VideoPicture&& picture);
    std::deque<std::pair<int64_t, coreplayer::VideoPicture>> queue_;
    size_t bytes_ = 0;
    PictureRecycler* recycler_ = nullptr;
};

// A video decoder whose pictures wait in a queue for their times: what a
// stream's decode thread runs.
class QueuedPictureDecoder {
public:
    virtual ~QueuedPictureDecoder() = default;
    // One FLV video message whose picture shows at ptsMs; false when refused.
    virtual bool decode(const uint8_t* data, size_t length, int64_t ptsMs) = 0;
    // The pictures held back for reordering come out (end of stream).
    virtual void drain() {}
    virtual PictureQueue& pictures() = 0;
    // Pictures decoded since the decoder was made.
    virtual uint64_t decoded() const = 0;
    // A seek: the pictures waiting are forgotten.
    virtual void flush() = 0;
    virtual std::string describe() const = 0;
    // Where a shown picture goes back to, for the decoder's next pictures.
    PictureRecycler& recycler() { return recycler_; }

protected:
    PictureRecycler recycler_;
};

// Sorenson, VP6 and screen video through the software decoders: each
// decoded picture is queued with copies of its planes and its pixels still
// to be made (the decoder's own planes hold only until its next frame), or
// with its pixels when the decoder made no planes.
class SoftwarePictureDecoder : public QueuedPictureDecoder {
public:
    explicit SoftwarePictureDecoder(int32_t codec);
    SoftwarePictureDecoder(const SoftwarePictureDecoder&) = delete;
    SoftwarePictureDecoder& operator=(const SoftwarePictureDecoder&) = delete;
    bool decode(const uint8_t* data, size_t length, int64_t ptsMs) override;
    PictureQueue& pictures() override { return queue_; }
    uint64_t decoded() const override { return decoded_; }
    void flush() override { queue_.clear(); }
    std::string describe() const override { return decoder_ ? decoder_->describe() : std::string(); }
    bool usable() const { return decoder_ != nullptr; }

private:
    std::unique_ptr<coreplayer::VideoFrameDecoder> decoder_;
    PictureQueue queue_;
    uint64_t decoded_ = 0;
    bool showing_ = false;
};

class PlatformAvcDecoder : public QueuedPictureDecoder {
public:
    static constexpr size_t kMaxQueued = PictureQueue::kMaxQueued;
    static constexpr size_t kMaxQueuedBytes = PictureQueue::kMaxQueuedBytes;
    // A picture is never larger than an 8K one.
    static constexpr int64_t kMaxPixels = int64_t(8192) * 4320;

    PlatformAvcDecoder();
    ~PlatformAvcDecoder();
    PlatformAvcDecoder(const PlatformAvcDecoder&) = delete;
    PlatformAvcDecoder& operator=(const PlatformAvcDecoder&) = delete;

    // One AVC message (configuration, NAL units or end of sequence) whose
    // picture shows at ptsMs. False when the message is refused (malformed,
    // NAL units before any configuration, a configuration the decoder
    // cannot open); the decoder then goes on with the next message.
    bool decode(const uint8_t* data, size_t length, int64_t ptsMs) override;
    // The same below the FLV framing: a decoder configuration (an
    // AVCDecoderConfigurationRecord, or nothing for Annex B streams), then
    // the coded data of one access unit.
    bool configure(const uint8_t* config, size_t length);
    bool decodeUnit(const uint8_t* data, size_t length, int64_t ptsMs);
    // The pictures still held back for reordering come out (end of stream).
    void drain() override;
    // The latest decoded picture whose time is at or before t: true when
    // one was taken into `out` (those before it are dropped).
    bool take(double t, coreplayer::VideoPicture& out, int64_t* ptsOut = nullptr) {
        return queue_.take(t, out, ptsOut);
    }
    // The pictures waiting for their time.
    PictureQueue& pictures() override { return queue_; }
    size_t queued() const { return queue_.size(); }
    // Forgets the pictures and the decoder's state, keeping the
    // configuration (a seek: the next key frame starts again).
    void flush() override;
    uint64_t decoded() const override { return decoded_; }
    const std::string& lastError() const { return error_; }
    std::string describe() const override { return "Platform,H264,libavcodec,,"; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    PictureQueue queue_;
    uint64_t decoded_ = 0;
    std::string error_;
    void receive();
};

class PlatformAacDecoder {
public:
    PlatformAacDecoder();
    ~PlatformAacDecoder();
    PlatformAacDecoder(const PlatformAacDecoder&) = delete;
    PlatformAacDecoder& operator=(const PlatformAacDecoder&) = delete;

    // One AAC message (its AudioSpecificConfig, or a raw frame): the sound
    // is appended to `out` as 44100 Hz stereo 16-bit frames, interleaved.
    // False when refused (malformed, a frame before any configuration).
    bool decode(const uint8_t* data, size_t length, std::vector<int16_t>& out);
    // The same below the FLV framing: an AudioSpecificConfig (nothing for
    // ADTS streams), then one frame.
    bool configure(const uint8_t* config, size_t length);
    bool decodeFrame(const uint8_t* data, size_t length, std::vector<int16_t>& out);
    // A new start (a seek): the decoder's overlap is forgotten.
    void flush();
    const std::string& lastError() const { return error_; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

} // namespace qelmedia
