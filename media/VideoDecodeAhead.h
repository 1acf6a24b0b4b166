#pragma once
// The next picture of a stream's software-decoded video (Sorenson, VP6,
// screen video), decoded on a thread of the stream while the main thread
// waits for the frame it is due in. One picture at a time: the decoder's
// picture is that of the last message decoded, and the stream shows it
// before the next is started; the pictures come out as if decoded when due.
#include "player/VideoService.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace qelmedia {

class VideoDecodeAhead {
public:
    VideoDecodeAhead();
    ~VideoDecodeAhead();
    VideoDecodeAhead(const VideoDecodeAhead&) = delete;
    VideoDecodeAhead& operator=(const VideoDecodeAhead&) = delete;

    // Decodes the FLV video message (timestamp `time`, at `position` of its
    // input) with `decoder` on the thread. Nothing while one is under way.
    void start(coreplayer::VideoFrameDecoder* decoder, const uint8_t* data, size_t length, uint32_t time,
               uint64_t position);
    // Whether the message decoded ahead is this one.
    bool holds(const uint8_t* data, size_t length, uint32_t time, uint64_t position) const;
    // Waits for the decode ahead and hands over its result (and forgets it).
    coreplayer::VideoDecodeResult finish();
    // Waits, and forgets what was decoded ahead (the decoder took it: a
    // message decoded ahead and then not shown leaves the decoder past it).
    void cancel();
    bool pending() const { return pending_; }

private:
    void run();

    std::mutex lock_;
    std::condition_variable wake_, done_;
    bool quit_ = false, work_ = false;
    coreplayer::VideoFrameDecoder* decoder_ = nullptr;
    std::vector<uint8_t> bytes_;
    coreplayer::VideoDecodeResult result_ = coreplayer::VideoDecodeResult::kBadData;
    // What was handed over (main thread).
    bool pending_ = false;
    uint32_t time_ = 0;
    uint64_t position_ = 0;
    size_t length_ = 0;
    uint64_t digest_ = 0;
    std::thread thread_;
};

} // namespace qelmedia
