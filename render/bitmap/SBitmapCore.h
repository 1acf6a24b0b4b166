#pragma once
// The one pixel container: every bitmap character, every BitmapData and
// every reduced copy is an SBitmapCore. It owns (or borrows from a surface)
// its pixel memory, knows its format and palette, and hands out pixels under
// a lock count. A bitmap whose pixels can be rebuilt (a decoded image that
// the cache purged) carries a rebuilder the first lock calls.
#include "platform/base/PixelMemory.h"
#include "render/bitmap/SurfacePixels.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace coreplayer {

enum BitmapFormat : int32_t {
    kBitmapIndex1 = 0, // 1-bit palette index, most significant bit first
    kBitmapIndex2 = 1, // 2-bit palette index, first pixel in the top two bits
    kBitmapIndex4 = 2, // 4-bit palette index, even x in the high nibble
    kBitmapIndex8 = 3,
    kBitmapRGB555 = 4, // red bits 10-14, green 5-9, blue 0-4, opaque
    kBitmapARGB32 = 5, // premultiplied 0xAARRGGBB
    kBitmapFrame = 6,  // no memory: pixels come from a frame source
};

// One fetched pixel as four channel values 0..255.
struct BitmapChannels {
    uint16_t blue = 0, green = 0, red = 0, alpha = 0;
};

class SBitmapCore;
using BitmapFetchProc = uint32_t (*)(SBitmapCore& bitmap, int32_t x, int32_t y, BitmapChannels& out);

// Rebuilds purged pixels (a decoder, a half-size builder). True when the
// bitmap holds pixels afterwards.
class BitmapRebuilder {
public:
    virtual ~BitmapRebuilder() = default;
    virtual bool rebuild(SBitmapCore& bitmap) = 0;
};

// Pixels of a format-6 bitmap, asked of a video or camera frame.
class BitmapFrameSource {
public:
    virtual ~BitmapFrameSource() = default;
    virtual uint32_t pixelAt(int32_t x, int32_t y) = 0;
};

class SBitmapCoreHandle;

class SBitmapCore {
public:
    SBitmapCore();
    virtual ~SBitmapCore();
    SBitmapCore(const SBitmapCore&) = delete;
    SBitmapCore& operator=(const SBitmapCore&) = delete;

    // Row bytes of a format at a width: bits rounded up to bytes, then to 4
    // (32 with align32). 0 when the width is not positive or too large.
    static int32_t rowBytesFor(int32_t format, int32_t width, bool align32);

    // Allocates uncleared pixels (and the palette for formats 0..3:
    // palette[0] is the count, then the entries). False when the byte size
    // is not positive or beyond 32 bits; no memory is taken then.
    bool allocate(int32_t format, int32_t width, int32_t height, const uint32_t* palette, bool align32,
                  bool noReduction);
    void setFormat(int32_t format);
    // What a header-only decode learns: size, format and alpha, no pixels
    // yet (the first lock decodes them).
    void setHeader(int32_t format, int32_t width, int32_t height, bool hasAlpha);
    void updateFetchRoutine();
    // Shows a surface's 32-bit pixels (borrowed; an empty surface detaches).
    void attachSurface(const SurfacePixels& surface, bool hasAlpha);
    // Frees the pixel memory and palette (deferred while a decode runs).
    void releasePixels(int32_t mode);

    // mode 0 reads, 1 writes. pixels() is valid afterwards unless the image
    // could not be built.
    void lockBits(int32_t mode);
    void unlockBits();
    uint8_t* ensureDecoded();
    uint8_t* pixels() const { return exposed_; }
    // The palette entries (after the count word), none without a palette.
    const uint32_t* getPalette();
    uint32_t paletteCount() const { return palette_ ? palette_[0] : 0; }
    bool hasAlpha();
    void setHasAlpha(bool v) { hasAlpha_ = v; }
    bool alphaProvisional() const { return alphaProvisional_; }
    void setAlphaProvisional(bool v) { alphaProvisional_ = v; }

    // The pixel at (x, y) clamped into the bitmap; decodes when needed.
    uint32_t fetch(int32_t x, int32_t y, BitmapChannels& out) { return fetch_(*this, x, y, out); }
    // Sets the transparent-border flag once (32-bit bitmaps of at most
    // 0x40000 pixels) until a write lock clears it.
    void checkTransparentBorder();
    bool transparentBorder() const { return transparentBorder_; }

    int32_t format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t rowBytes() const { return rowBytes_; }
    int32_t lockCount() const { return lockCount_; }
    bool surfaceBacked() const { return surfaceBacked_; }
    bool holdsPixels() const { return memory_ != nullptr || (surfaceBacked_ && exposed_); }
    bool reductionForbidden() const { return reductionForbidden_; }
    void setReductionForbidden(bool v) { reductionForbidden_ = v; }
    // The pixel memory itself (for decoders filling it), none when absent.
    uint8_t* memory() const { return memory_; }
    uint8_t* row(int32_t y) const { return memory_ + static_cast<intptr_t>(y) * rowBytes_; }

    void setRebuilder(BitmapRebuilder* rebuilder) { rebuilder_ = rebuilder; }
    void setFrameSource(BitmapFrameSource* source) { frameSource_ = source; }
    BitmapFrameSource* frameSource() const { return frameSource_; }

    // Sharing with BitmapData objects.
    SBitmapCoreHandle* acquireHandle();
    void pin() { ++pinCount_; }
    void unpin() { if (pinCount_ > 0) --pinCount_; }
    int32_t pinCount() const { return pinCount_; }
    bool purgeWhenUnused() const { return purgeWhenUnused_; }
    void setPurgeWhenUnused(bool v) { purgeWhenUnused_ = v; }

    // Background decoding: a job marks the bitmap queued, then running;
    // finishDecode clears both, wakes the waiters and carries out a release
    // asked for meanwhile.
    void markDecodeQueued();
    void markDecodeRunning();
    void finishDecode();
    bool decodeQueued();

protected:
    // The GPU copy of the pixels goes stale; nothing at this level.
    virtual void releaseGpuCopy() {}

private:
    friend class SBitmapCoreHandle;
    void freeMemory();

    PixelMemory store_;
    uint8_t* memory_ = nullptr; // store_'s pixels while it holds them
    uint8_t* exposed_ = nullptr;
    uint32_t* palette_ = nullptr; // 257 words: count, entries
    int32_t format_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t rowBytes_ = 0;
    int32_t lockCount_ = 0;
    int32_t pinCount_ = 0;
    BitmapRebuilder* rebuilder_ = nullptr;
    BitmapFrameSource* frameSource_ = nullptr;
    SBitmapCoreHandle* handle_ = nullptr;
    BitmapFetchProc fetch_;

    bool hasAlpha_ = false;
    bool surfaceBacked_ = false;
    bool purgeWhenUnused_ = false;
    bool alphaProvisional_ = false;
    bool reductionForbidden_ = false;
    bool transparentBorder_ = false;
    bool borderChecked_ = false;

    std::recursive_mutex mutex_;
    std::condition_variable_any decoded_;
    bool decodeQueued_ = false;
    bool decodeRunning_ = false;
    bool releasePending_ = false;
    int32_t releaseMode_ = 0;
};

// Shared access to a bitmap that may go away first: the bitmap's own share
// plus one per holder; a destroyed bitmap leaves the handle without one.
class SBitmapCoreHandle {
public:
    SBitmapCore* bitmap() const { return bitmap_; }
    int32_t count() const { return count_; }
    // Drops one share. detachOnly: the bitmap itself is going away.
    static void release(SBitmapCoreHandle* handle, bool detachOnly);

private:
    friend class SBitmapCore;
    SBitmapCore* bitmap_ = nullptr;
    int32_t count_ = 0;
};

} // namespace coreplayer
