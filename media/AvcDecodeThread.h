#pragma once
// A stream's video decoding (H.264, or the software codecs) on a thread of
// its own. The stream hands over, once a frame, the messages it takes from
// its buffer (in decoding order);
// the thread decodes them beside the main thread while that runs the
// frame's script and draws, and the stream takes the pictures due at the
// next frame. What the thread has decoded when a picture is taken is always
// everything handed over before, so a run shows the same pictures whatever
// the speed of the machine; a message whose picture is due at once (a
// start, a seek, the end) is decoded before the stream takes its picture.
#include "media/PlatformDecoders.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qelmedia {

class AvcDecodeThread {
public:
    // H.264 by default; otherwise the decoder given.
    AvcDecodeThread();
    explicit AvcDecodeThread(std::unique_ptr<QueuedPictureDecoder> decoder);
    ~AvcDecodeThread();
    AvcDecodeThread(const AvcDecodeThread&) = delete;
    AvcDecodeThread& operator=(const AvcDecodeThread&) = delete;

    // One video message for the next batch, decoded at decodeMs, its picture
    // shown at ptsMs.
    void decode(const uint8_t* data, size_t length, int64_t ptsMs, int64_t decodeMs);
    // The pictures held back for reordering come out after the batch.
    void drain();
    // Whether the next batch holds a message decoded at or before t (its
    // picture may be due now), or a drain.
    bool batchNeededBy(double t) const;
    // The next batch goes to the thread.
    void start();
    // Waits until the thread has decoded what was started; then the
    // operations below see the decoder at rest.
    void wait();

    bool take(double t, coreplayer::VideoPicture& out, int64_t* ptsOut = nullptr);
    // A taken picture that has been shown: its storage serves the
    // decoder's next pictures.
    void recycle(coreplayer::VideoPicture&& picture) { decoder_->recycler().give(std::move(picture)); }
    const PictureRecycler& recycler() const { return decoder_->recycler(); }
    // The decoded pictures still to be shown, once the thread is at rest.
    PictureQueue& pictures() {
        wait();
        return decoder_->pictures();
    }
    // Pictures decoded since the last call (of what was started).
    uint64_t newlyDecoded();
    // Decodes what was handed over, then forgets the decoder's pictures and
    // state but its configuration (a seek).
    void flush();
    std::string describe();
    // Messages handed over whose picture was refused (malformed, before a
    // configuration).
    uint64_t refused();

private:
    struct Unit {
        std::vector<uint8_t> bytes;
        int64_t ptsMs = 0, decodeMs = 0;
        bool drain = false;
    };
    void run();

    std::unique_ptr<QueuedPictureDecoder> decoder_;
    std::vector<Unit> next_; // main thread only
    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<Unit> queue_;
    bool busy_ = false, quit_ = false;
    uint64_t counted_ = 0, refused_ = 0;
    std::thread thread_;
};

} // namespace qelmedia
