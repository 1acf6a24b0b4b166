#include "render/bitmap/LoadedImage.h"

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

namespace coreplayer {

// The image worker: one thread for the process, made at the first job,
// running jobs one at a time in the order queued. A queued job holds its
// image, so the image outlives it whoever else lets go.
class LoadedImage::Worker {
public:
    static Worker& shared() {
        // The cache first, so that it outlives the worker's last images.
        BitmapCache::shared();
        static Worker worker;
        return worker;
    }

    void post(std::shared_ptr<LoadedImage> image) {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(image));
        if (!thread_.joinable())
            thread_ = std::thread([this] { loop(); });
        wake_.notify_one();
    }

    ~Worker() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            // Jobs not begun end now, decoding nothing: their waiters wake.
            for (auto& image : queue_)
                image->finishDecode();
            queue_.clear();
            wake_.notify_one();
        }
        if (thread_.joinable())
            thread_.join();
    }

private:
    Worker() = default;

    void loop() {
        for (;;) {
            std::shared_ptr<LoadedImage> image;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (stop_)
                    return;
                image = std::move(queue_.front());
                queue_.pop_front();
            }
            image->runJob();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<LoadedImage>> queue_;
    bool stop_ = false;
    std::thread thread_;
};

LoadedImage::LoadedImage(BitmapCache& cache, std::vector<uint8_t> bytes, int32_t width, int32_t height,
                         bool hasAlpha, Decoder decoder, size_t maxPixelBytes)
    : BitmapCacheItem(&cache), bytes_(std::move(bytes)), alpha_(hasAlpha), decoder_(decoder),
      maxPixelBytes_(maxPixelBytes) {
    setHeader(kBitmapARGB32, width, height, hasAlpha);
    // Only the decoder knows whether a file that may hold transparency does:
    // asking before the pixels are there decodes them.
    setAlphaProvisional(hasAlpha);
    setRebuilder(this);
}

LoadedImage::~LoadedImage() {
    unregisterItem();
    setRebuilder(nullptr);
}

bool LoadedImage::startBackgroundDecode(const std::shared_ptr<LoadedImage>& image) {
    if (!image || image->decodeQueued())
        return false;
    image->markDecodeQueued();
    Worker::shared().post(image);
    return true;
}

void LoadedImage::runJob() {
    markDecodeRunning();
    if (!cancelled()) {
        ImagePixels pixels;
        const bool ok = decoder_(bytes_.data(), bytes_.size(), pixels, maxPixelBytes_) && pixels.width == width() &&
                        pixels.height == height();
        jobPixels_ = ok ? std::move(pixels) : ImagePixels();
        jobResult_ = ok ? 1 : 2;
    }
    // Clears the queued and running marks under the bitmap's mutex and wakes
    // a lock waiting for the pixels.
    finishDecode();
}

bool LoadedImage::adoptJobResult() {
    const int32_t result = jobResult_;
    jobResult_ = 0;
    if (result == 2)
        failed_.store(true, std::memory_order_release);
    if (result != 1)
        return false;
    ImagePixels pixels = std::move(jobPixels_);
    jobPixels_ = ImagePixels();
    return adopt(pixels);
}

LoadedImage::DecodeState LoadedImage::pollDecode() {
    if (decodeQueued())
        return DecodeState::kPending;
    if (!cancelled() && !holdsPixels())
        adoptJobResult();
    if (holdsPixels())
        return DecodeState::kDecoded;
    return failed() ? DecodeState::kFailed : DecodeState::kPending;
}

bool LoadedImage::adopt(ImagePixels& pixels) {
    // A file larger than the bitmap (an image limited to the player's
    // largest bitmap) gives its top left corner.
    if (pixels.width < width() || pixels.height < height() ||
        pixels.argb.size() != size_t(pixels.width) * size_t(pixels.height))
        return false;
    bool made;
    try {
        made = allocate(kBitmapARGB32, width(), height(), nullptr, false, false);
    } catch (const std::bad_alloc&) {
        made = false;
    }
    if (!made)
        return false;
    // The decoder's answer, when it gives one, beats the header's guess.
    const bool alpha = pixels.hasAlpha >= 0 ? pixels.hasAlpha != 0 : alpha_;
    setHasAlpha(alpha);
    for (int32_t y = 0; y < height(); y++) {
        const uint32_t* from = &pixels.argb[size_t(y) * size_t(pixels.width)];
        uint32_t* to = reinterpret_cast<uint32_t*>(row(y));
        if (alpha) {
            std::memcpy(to, from, size_t(width()) * 4);
        } else {
            for (int32_t x = 0; x < width(); x++)
                to[x] = from[x] | 0xFF000000u;
        }
    }
    decodes_.fetch_add(1, std::memory_order_acq_rel);
    if (inList())
        touch();
    else
        registerItem();
    return true;
}

bool LoadedImage::rebuild(SBitmapCore&) {
    // The queued job is building the pixels: the caller waits for it.
    if (decodeQueued())
        return false;
    if (adoptJobResult())
        return true;
    if (failed() || holdsPixels())
        return holdsPixels();
    ImagePixels pixels;
    if (!decoder_(bytes_.data(), bytes_.size(), pixels, maxPixelBytes_) || !adopt(pixels)) {
        failed_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

bool LoadedImage::decodeNow() {
    lockBits(0);
    const bool ok = holdsPixels();
    unlockBits();
    return ok;
}

uint64_t LoadedImage::byteSize() const {
    return memory() ? uint64_t(rowBytes()) * uint64_t(height()) : 0;
}

bool LoadedImage::purgeable() { return memory() && lockCount() == 0 && !decodeQueued(); }

void LoadedImage::purge() {
    releasePixels(0);
    unregisterItem();
}

} // namespace coreplayer
