#pragma once
// A loaded image file (JPEG, PNG, GIF, JPEG XR) as a bitmap. The file's bytes
// stay with it and its pixels are decoded from them: on the calling thread at
// the first lock, or ahead of use by a job on the image worker. Decoded
// pixels are a purgeable cache item; a lock after a purge decodes again.
//
// A background job touches only its own record: the worker decodes into it,
// and the pixels become the bitmap's in the finish step on the main thread
// (pollDecode), or in a lock that waited for the job.
#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/ImagePixels.h"
#include "render/bitmap/SBitmapCore.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace coreplayer {

class LoadedImage : public SBitmapCore, public BitmapCacheItem, private BitmapRebuilder {
public:
    // Decodes a whole file into premultiplied words; false when the data is
    // damaged or would need more than maxPixelBytes. It runs on the image
    // worker, so what it knows of its content it holds itself.
    using Decoder = std::function<bool(const uint8_t* data, size_t length, ImagePixels& out, size_t maxPixelBytes)>;
    enum class DecodeState { kPending, kDecoded, kFailed };

    // The header's size and alpha are known; no pixels yet.
    LoadedImage(BitmapCache& cache, std::vector<uint8_t> bytes, int32_t width, int32_t height, bool hasAlpha,
                Decoder decoder, size_t maxPixelBytes = size_t(256) << 20);
    ~LoadedImage() override;

    // Queues the decode on the image worker; false (nothing queued) when a
    // job for this image is queued already.
    static bool startBackgroundDecode(const std::shared_ptr<LoadedImage>& image);
    // The job decodes nothing after it sees the mark, and its result is
    // never taken.
    void cancelDecode() { cancelled_.store(true, std::memory_order_release); }
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // Main thread. Pending while the job is queued or running; once it has
    // ended, its pixels become the bitmap's (registered with the cache).
    DecodeState pollDecode();

    // Decodes now on this thread unless pixels are there; false when the
    // data cannot be decoded (that is remembered: no later retry).
    bool decodeNow();
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // Decodes that produced pixels so far (the first and every one after a
    // purge), wherever they ran.
    int32_t decodeCount() const { return decodes_.load(std::memory_order_acquire); }

    int32_t category() const override { return kDecodedImage; }
    uint64_t byteSize() const override;
    bool purgeable() override;
    void purge() override;

private:
    class Worker;
    bool rebuild(SBitmapCore& bitmap) override;
    // The worker's part of a job.
    void runJob();
    // Takes the decoded words as this bitmap's pixels.
    bool adopt(ImagePixels& pixels);
    bool adoptJobResult();

    const std::vector<uint8_t> bytes_;
    const bool alpha_;
    const Decoder decoder_;
    const size_t maxPixelBytes_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> failed_{false};
    std::atomic<int32_t> decodes_{0};
    // Written by the worker before the job ends (under the bitmap's mutex),
    // read on the main thread after.
    ImagePixels jobPixels_;
    int32_t jobResult_ = 0; // 0 none, 1 decoded, 2 failed
};

} // namespace coreplayer
