// Loaded images: a background job decodes on the image worker and its
// pixels become the bitmap's only in the finish step; a lock during the job
// waits for it; purged pixels decode again to the same words; damaged data
// fails once; a cancelled job decodes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "render/bitmap/BitmapCache.h"
#include "render/bitmap/JPEGDecoder.h"
#include "render/bitmap/LoadedImage.h"
#include "tests/support/JpegWriter.h"

using namespace coreplayer;

namespace {

// The decoder's calls: how many, on which thread, and a gate that holds
// them until the test opens it.
struct DecoderLog {
    // Guards the gate, the count and the thread id, which the decoder writes on whatever thread
    // decodes. The tests read the last two without it only once the job's result is in.
    std::mutex mutex;
    std::condition_variable opened;
    bool gateOpen = true;
    int calls = 0;
    std::thread::id lastThread;

    void close() {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = false;
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = true;
        }
        // Notified after the inner scope has released the mutex, so a woken decoder does not at
        // once block on it again.
        opened.notify_all();
    }
};

DecoderLog& log() {
    // One log for the whole process: a test that closes the gate has to open it again, or decodes
    // of later tests would hang.
    static DecoderLog l;
    return l;
}

bool jpegDecoder(const uint8_t* data, size_t length, ImagePixels& out, size_t maxPixelBytes) {
    DecoderLog& l = log();
    {
        std::unique_lock<std::mutex> lock(l.mutex);
        // Counted before the wait, so a decode held at the gate already shows in the count.
        l.calls++;
        l.lastThread = std::this_thread::get_id();
        // The wait gives up the mutex while it blocks, which lets open() take it; the predicate
        // also covers a gate opened before the decoder got here. The scope then ends, so the
        // decoding itself runs unlocked.
        l.opened.wait(lock, [&] { return l.gateOpen; });
    }
    JPEGDecoder d;
    d.setMaxPixelBytes(maxPixelBytes);
    return d.open(data, length) && d.decode(out);
}

std::vector<uint8_t> jpeg() {
    // The sample depends on column, row and channel, so swapped or shifted pixels show. It wraps
    // at 256: x 23, y 15, c 2 gives 207 + 195 + 140 = 542, stored as 30.
    return qeltest::writeJpeg(24, 16, 3, false, 90, [](int x, int y, int c) { return (x * 9 + y * 13 + c * 70) & 255; });
}

std::shared_ptr<LoadedImage> image(BitmapCache& cache, std::vector<uint8_t> bytes, int32_t w = 24, int32_t h = 16) {
    // Restarts the count, so call this only while no job is running whose decodes are still to be
    // checked.
    log().calls = 0;
    return std::make_shared<LoadedImage>(cache, std::move(bytes), w, h, false, jpegDecoder);
}

// The finish step polled as a frame loop would, for at most ten seconds.
LoadedImage::DecodeState pollUntilEnded(LoadedImage& i) {
    for (int n = 0; n < 10000; n++) {
        LoadedImage::DecodeState s = i.pollDecode();
        if (s != LoadedImage::DecodeState::kPending)
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Still pending after all the polls: the caller's expectation then fails instead of the test
    // hanging.
    return LoadedImage::DecodeState::kPending;
}

std::vector<uint32_t> words(LoadedImage& i) {
    std::vector<uint32_t> out;
    // The lock is what brings the pixels in, by decoding or by waiting for a running job. When
    // that fails pixels() is null and the result stays empty, but the unlock below still runs to
    // balance the count.
    i.lockBits(0);
    if (const uint8_t* p = i.pixels())
        for (int32_t y = 0; y < i.height(); y++) {
            // Steps by rowBytes rather than width * 4, so the copy does not depend on rows being
            // tightly packed.
            const uint8_t* row = p + size_t(y) * size_t(i.rowBytes());
            for (int32_t x = 0; x < i.width(); x++) {
                uint32_t v;
                std::memcpy(&v, row + 4 * x, 4);
                out.push_back(v);
            }
        }
    i.unlockBits();
    return out;
}

// What the codec itself gives, opaque.
std::vector<uint32_t> reference(const std::vector<uint8_t>& bytes) {
    JPEGDecoder d;
    ImagePixels px;
    EXPECT_TRUE(d.open(bytes.data(), bytes.size()) && d.decode(px));
    // The image is made without alpha and its words are expected opaque, so the top byte is
    // forced: 0x00123456 would become 0xFF123456.
    for (uint32_t& v : px.argb)
        v |= 0xFF000000u;
    return px.argb;
}

TEST(LoadedImage, BackgroundJobDecodesOnTheWorkerAndFinishesOnPoll) {
    BitmapCache cache;
    const std::vector<uint8_t> bytes = jpeg();
    auto i = image(cache, bytes);
    EXPECT_EQ(i->width(), 24);
    EXPECT_EQ(i->height(), 16);
    EXPECT_FALSE(i->holdsPixels());
    // Closed before the job starts; otherwise the decode could end before the pending state and
    // the empty cache are checked.
    log().close();
    ASSERT_TRUE(LoadedImage::startBackgroundDecode(i));
    EXPECT_FALSE(LoadedImage::startBackgroundDecode(i)); // one job per image
    EXPECT_EQ(i->pollDecode(), LoadedImage::DecodeState::kPending);
    EXPECT_EQ(cache.itemCount(BitmapCacheItem::kDecodedImage), 0);
    log().open();
    EXPECT_EQ(pollUntilEnded(*i), LoadedImage::DecodeState::kDecoded);
    EXPECT_NE(log().lastThread, std::this_thread::get_id());
    EXPECT_EQ(log().calls, 1);
    EXPECT_EQ(i->decodeCount(), 1);
    EXPECT_TRUE(i->inList());
    EXPECT_EQ(cache.totalBytes(BitmapCacheItem::kDecodedImage), uint64_t(24 * 16 * 4));
    EXPECT_EQ(words(*i), reference(bytes));
    EXPECT_EQ(i->lockCount(), 0);
    // The pixels are still held here, but pixels() hands them out only under a lock, and words()
    // has released its own.
    EXPECT_EQ(i->pixels(), nullptr);
}

TEST(LoadedImage, PurgedPixelsDecodeAgainToTheSameWords) {
    BitmapCache cache;
    const std::vector<uint8_t> bytes = jpeg();
    auto i = image(cache, bytes);
    ASSERT_TRUE(i->decodeNow());
    const std::vector<uint32_t> first = words(*i);
    EXPECT_EQ(first, reference(bytes));
    // Locked pixels stay through a purge of everything.
    i->lockBits(0);
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), 0u);
    EXPECT_TRUE(i->holdsPixels());
    i->unlockBits();
    EXPECT_EQ(cache.purgeOlderThan(BitmapCache::kPurgeAll), uint64_t(24 * 16 * 4));
    EXPECT_FALSE(i->holdsPixels());
    EXPECT_FALSE(i->inList());
    // Nothing is held at this point, so the lock inside words() has to decode from the kept bytes,
    // which raises the count to 2.
    EXPECT_EQ(words(*i), first);
    EXPECT_EQ(i->decodeCount(), 2);
    EXPECT_TRUE(i->inList());
    // A fetch decodes too.
    EXPECT_GT(cache.purgeOlderThan(BitmapCache::kPurgeAll), 0u);
    BitmapChannels c;
    EXPECT_EQ(i->fetch(5, 7, c), first[7 * 24 + 5]);
    EXPECT_EQ(i->decodeCount(), 3);
}

TEST(LoadedImage, ALockDuringTheJobWaitsForItsPixels) {
    BitmapCache cache;
    const std::vector<uint8_t> bytes = jpeg();
    auto i = image(cache, bytes);
    log().close();
    ASSERT_TRUE(LoadedImage::startBackgroundDecode(i));
    // The opening needs a thread of its own because this one blocks inside words() until the gate
    // opens. The 50 ms give the lock time to start waiting first.
    std::thread opener([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log().open();
    });
    EXPECT_EQ(words(*i), reference(bytes));
    opener.join();
    EXPECT_EQ(log().calls, 1); // the job's decode, not a second one
    EXPECT_EQ(i->pollDecode(), LoadedImage::DecodeState::kDecoded);
}

TEST(LoadedImage, DamagedDataFailsOnceAndCancelledJobsDecodeNothing) {
    BitmapCache cache;
    std::vector<uint8_t> bytes = jpeg();
    // The first 40 bytes only, so the data ends long before the picture does.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 40);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t width, height;
    } cases[] = {
        {"cut", cut, 24, 16},
        {"noise", std::vector<uint8_t>(300, 0x5A), 24, 16},
        {"size other than the header's", bytes, 25, 16},
    };
    for (const Case& k : cases) {
        auto i = image(cache, k.bytes, k.width, k.height);
        ASSERT_TRUE(LoadedImage::startBackgroundDecode(i)) << k.what;
        EXPECT_EQ(pollUntilEnded(*i), LoadedImage::DecodeState::kFailed) << k.what;
        EXPECT_TRUE(words(*i).empty()) << k.what;
        // Neither the lock in words() nor this direct call tries again after a failure, which is
        // why the count below is still 1. The third case decodes well as a JPEG and fails only
        // because 25 x 16 was declared for a 24 x 16 picture.
        EXPECT_FALSE(i->decodeNow()) << k.what;
        EXPECT_EQ(log().calls, 1) << k.what;
        EXPECT_EQ(i->lockCount(), 0) << k.what;
        EXPECT_EQ(cache.itemCount(BitmapCacheItem::kDecodedImage), 0) << k.what;
    }
    // A job held up in the worker keeps the next one queued; the queued one
    // is cancelled and decodes nothing.
    auto first = image(cache, bytes);
    auto second = std::make_shared<LoadedImage>(cache, bytes, 24, 16, false, jpegDecoder);
    log().close();
    ASSERT_TRUE(LoadedImage::startBackgroundDecode(first));
    ASSERT_TRUE(LoadedImage::startBackgroundDecode(second));
    // Cancelled while the gate is still shut, so the second job cannot have reached the decoder
    // yet.
    second->cancelDecode();
    log().open();
    EXPECT_EQ(pollUntilEnded(*first), LoadedImage::DecodeState::kDecoded);
    // Waits on the queued flag, not on pollDecode(): a cancelled job goes on reporting kPending,
    // so polling for an end would run through all its tries.
    for (int n = 0; n < 10000 && second->decodeQueued(); n++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(second->decodeQueued());
    EXPECT_EQ(second->pollDecode(), LoadedImage::DecodeState::kPending);
    EXPECT_FALSE(second->holdsPixels());
    EXPECT_EQ(log().calls, 1);
    EXPECT_EQ(second->decodeCount(), 0);
}

} // namespace
