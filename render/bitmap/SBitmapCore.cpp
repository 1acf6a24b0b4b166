/*
 * Keeps a bitmap's pixels, either in its own memory or in an attached surface, and reads single
 * pixels through a routine chosen by format. Own pixels may be missing; they are then built on
 * demand by the rebuilder, after waiting for a decode job if one is under way. A lock count
 * decides how long the pixel pointer stays exposed. The decode flags are guarded by a mutex, and a
 * release asked for during a decode is put off until finishDecode. A counted handle lets others
 * refer to a bitmap that may be destroyed before them.
 */
#include "render/bitmap/SBitmapCore.h"

#include "render/raster/RasterTables.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace coreplayer {

namespace {

// Returns the word unchanged, so that a fetch routine can fill the channels and return in one
// step.
uint32_t split(uint32_t word, BitmapChannels& out) {
    out.blue = word & 0xff;
    out.green = (word >> 8) & 0xff;
    out.red = (word >> 16) & 0xff;
    out.alpha = word >> 24;
    return word;
}

// Repeats the edge pixels outwards: at width 10, -3 becomes 0 and 12 becomes 9. The size must not
// be zero, which updateFetchRoutine sees to by choosing fetchEmpty for such bitmaps.
void clampPoint(const SBitmapCore& b, int32_t& x, int32_t& y) {
    x = x < 0 ? 0 : (x >= b.width() ? b.width() - 1 : x);
    y = y < 0 ? 0 : (y >= b.height() ? b.height() - 1 : y);
}

// Pixels or none: a bitmap that holds none is built first.
const uint8_t* fetchRow(SBitmapCore& b, int32_t y) {
    if (!b.holdsPixels())
        b.ensureDecoded();
    // Read afresh rather than from ensureDecoded's result, which is null when no lock is held.
    const uint8_t* base = b.surfaceBacked() ? b.pixels() : b.memory();
    return base ? base + static_cast<intptr_t>(y) * b.rowBytes() : nullptr;
}

uint32_t paletteEntry(SBitmapCore& b, uint32_t index) {
    const uint32_t* palette = b.getPalette();
    // The block holds 256 entries whatever the count; beyond the count it is zero.
    return palette && index < 256 ? palette[index] : 0;
}

template <int Bits>
uint32_t fetchIndexed(SBitmapCore& b, int32_t x, int32_t y, BitmapChannels& out) {
    clampPoint(b, x, y);
    const uint8_t* row = fetchRow(b, y);
    if (!row)
        return split(0, out);
    constexpr int perByte = 8 / Bits;
    uint32_t byte = row[x / perByte];
    // The leftmost pixel sits in the highest bits. With 2 bits and x = 5, the pixel is in byte 1
    // at shift 4.
    int shift = 8 - Bits * (x % perByte + 1);
    return split(paletteEntry(b, (byte >> shift) & ((1u << Bits) - 1)), out);
}

uint32_t fetch8(SBitmapCore& b, int32_t x, int32_t y, BitmapChannels& out) {
    clampPoint(b, x, y);
    const uint8_t* row = fetchRow(b, y);
    return split(row ? paletteEntry(b, row[x]) : 0, out);
}

uint32_t fetch16(SBitmapCore& b, int32_t x, int32_t y, BitmapChannels& out) {
    clampPoint(b, x, y);
    const uint8_t* row = fetchRow(b, y);
    if (!row)
        return split(0, out);
    uint16_t v;
    // Copied bytewise, so the row needs no particular alignment.
    std::memcpy(&v, row + 2 * x, 2);
    return split(rgb555ToArgb(v), out);
}

uint32_t fetch32(SBitmapCore& b, int32_t x, int32_t y, BitmapChannels& out) {
    // On and beyond a transparent ring every request is transparent black.
    if (b.transparentBorder() && (x < 1 || x >= b.width() - 1 || y < 1 || y >= b.height() - 1))
        return split(0, out);
    clampPoint(b, x, y);
    const uint8_t* row = fetchRow(b, y);
    if (!row)
        return split(0, out);
    uint32_t v;
    std::memcpy(&v, row + 4 * x, 4);
    return split(v, out);
}

uint32_t fetchFrame(SBitmapCore& b, int32_t x, int32_t y, BitmapChannels& out) {
    clampPoint(b, x, y);
    BitmapFrameSource* source = b.frameSource();
    return split(source ? source->pixelAt(x, y) : 0, out);
}

// Opaque black, for a bitmap with no size or an unknown format.
uint32_t fetchEmpty(SBitmapCore&, int32_t, int32_t, BitmapChannels& out) { return split(0xff000000u, out); }

// Indexed by format, as is the table below; both must keep the same order.
const BitmapFetchProc kFetch[7] = {fetchIndexed<1>, fetchIndexed<2>, fetchIndexed<4>, fetch8,
                                   fetch16,         fetch32,         fetchFrame};

const int32_t kBitsPerPixel[7] = {1, 2, 4, 8, 16, 32, 32};

} // namespace

SBitmapCore::SBitmapCore() : fetch_(fetchEmpty) {}

// The handle is detached first, so that remaining holders see a null bitmap instead of a dangling
// one.
SBitmapCore::~SBitmapCore() {
    if (handle_)
        SBitmapCoreHandle::release(handle_, true);
    releasePixels(1);
}

// Rounds up to whole bytes, then to 4, then to 32 if asked: 33 one-bit pixels take 5, 8, then 32
// bytes. Returns 0 for a bad format or width, or a row too long for 32 bits.
int32_t SBitmapCore::rowBytesFor(int32_t format, int32_t width, bool align32) {
    if (format < 0 || format > 6 || width <= 0)
        return 0;
    int64_t bytes = (int64_t(width) * kBitsPerPixel[format] + 7) / 8;
    bytes = (bytes + 3) & ~int64_t(3);
    if (align32)
        bytes = (bytes + 31) & ~int64_t(31);
    return bytes > INT32_MAX ? 0 : int32_t(bytes);
}

// Has to follow every change of format or size, or pixels would be read by the wrong routine.
void SBitmapCore::updateFetchRoutine() {
    fetch_ = (width_ <= 0 || height_ <= 0 || format_ < 0 || format_ > 6) ? fetchEmpty : kFetch[format_];
}

void SBitmapCore::setFormat(int32_t format) {
    format_ = format;
    updateFetchRoutine();
}

// Describes the bitmap without allocating anything; the pixels can be built later.
void SBitmapCore::setHeader(int32_t format, int32_t width, int32_t height, bool hasAlpha) {
    format_ = format;
    width_ = width;
    height_ = height;
    hasAlpha_ = hasAlpha;
    updateFetchRoutine();
}

// Starts the bitmap over, dropping pixels, palette and locks. The palette argument holds its count
// in word 0 and must not be this bitmap's own block, which is freed before the argument is read. A
// false return leaves the new header set without pixels, while a failed pixel allocation throws.
bool SBitmapCore::allocate(int32_t format, int32_t width, int32_t height, const uint32_t* palette, bool align32,
                           bool noReduction) {
    freeMemory();
    std::free(palette_);
    palette_ = nullptr;
    lockCount_ = 0;
    exposed_ = nullptr;
    hasAlpha_ = false;
    // A single palette entry that is not fully opaque makes the whole bitmap count as having
    // alpha.
    if (palette && format >= 0 && format <= 3)
        for (uint32_t i = 0; i < palette[0] && i < 256; i++)
            if ((palette[1 + i] >> 24) != 0xff)
                hasAlpha_ = true;
    surfaceBacked_ = false;
    alphaProvisional_ = false;
    reductionForbidden_ = noReduction;
    format_ = format;
    width_ = width;
    height_ = height;
    updateFetchRoutine();
    rowBytes_ = rowBytesFor(format, width, align32);
    if (format == kBitmapFrame)
        return true;
    if (format >= 0 && format <= 3 && palette) {
        // One word for the count and 256 zeroed entries, so an index past the count reads 0.
        palette_ = static_cast<uint32_t*>(std::calloc(257, sizeof(uint32_t)));
        if (!palette_)
            return false;
        uint32_t count = palette[0] > 256 ? 256 : palette[0];
        palette_[0] = count;
        std::memcpy(palette_ + 1, palette + 1, count * sizeof(uint32_t));
    }
    int64_t bytes = int64_t(rowBytes_) * height;
    if (rowBytes_ <= 0 || height <= 0 || bytes <= 0 || bytes > INT32_MAX)
        return false;
    if (!store_.allocate(size_t(bytes), false))
        throw std::bad_alloc();
    memory_ = store_.data();
    releaseGpuCopy();
    return true;
}

void SBitmapCore::attachSurface(const SurfacePixels& surface, bool hasAlpha) {
    freeMemory();
    std::free(palette_);
    palette_ = nullptr;
    reductionForbidden_ = true;
    // The surface stays exposed for good: lockBits and unlockBits leave this count alone. An empty
    // surface gives size 0 and no pointer.
    lockCount_ = 1;
    pinCount_ = 0;
    surfaceBacked_ = true;
    format_ = kBitmapARGB32;
    width_ = surface.empty() ? 0 : surface.width;
    height_ = surface.empty() ? 0 : surface.height;
    rowBytes_ = surface.empty() ? 0 : surface.rowBytes;
    exposed_ = surface.empty() ? nullptr : reinterpret_cast<uint8_t*>(surface.pixels);
    hasAlpha_ = !surface.empty() && hasAlpha;
    transparentBorder_ = borderChecked_ = false;
    updateFetchRoutine();
}

void SBitmapCore::freeMemory() {
    store_.release();
    memory_ = nullptr;
}

void SBitmapCore::releasePixels(int32_t mode) {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // Freeing now would pull the memory from under the decoder, so the request is only noted
        // and finishDecode carries it out.
        if (decodeRunning_) {
            releasePending_ = true;
            releaseMode_ = mode;
            return;
        }
    }
    releaseGpuCopy();
    std::free(palette_);
    palette_ = nullptr;
    // Surface pixels belong to someone else and are not freed here.
    if (surfaceBacked_)
        return;
    if (memory_) {
        exposed_ = nullptr;
        rowBytes_ = 0;
        freeMemory();
    }
}

// Mode 1 is a lock for writing. It also voids the border finding, even when nested, because the
// edge pixels may change.
void SBitmapCore::lockBits(int32_t mode) {
    if (surfaceBacked_) {
        if (mode == 1)
            releaseGpuCopy();
        return;
    }
    if (mode == 1)
        borderChecked_ = transparentBorder_ = false;
    if (format_ == kBitmapFrame)
        return;
    // A nested lock has nothing to do, unless the outer one got no pixels; then it tries again.
    if (lockCount_++ > 0 && exposed_)
        return;
    // Only the outermost lock drops the GPU copy: a write nested in a read
    // lock keeps it.
    if (mode == 1)
        releaseGpuCopy();
    // The count is already raised here, which ensureDecoded needs to expose the pixels.
    ensureDecoded();
    exposed_ = memory_;
}

void SBitmapCore::unlockBits() {
    if (surfaceBacked_ || format_ == kBitmapFrame || lockCount_ <= 0)
        return;
    if (--lockCount_ == 0)
        exposed_ = nullptr;
}

// Builds missing pixels, but returns them only while a lock is held; otherwise the result is null
// even after a successful build.
uint8_t* SBitmapCore::ensureDecoded() {
    if (surfaceBacked_)
        return exposed_;
    // A rebuild allocates afresh, which starts the counts over: the locks
    // and pins held around it stay held.
    const int32_t locks = lockCount_, pins = pinCount_;
    auto rebuild = [&] {
        rebuilder_->rebuild(*this);
        lockCount_ = locks;
        pinCount_ = pins;
    };
    if (!memory_ && rebuilder_)
        rebuild();
    if (!memory_ && rebuilder_) {
        // A queued job may be building it right now: wait, then try once more.
        std::unique_lock<std::recursive_mutex> lock(mutex_);
        // The wait gives up the mutex once, so the caller must not hold it already, or
        // finishDecode could not get in to clear the flags.
        decoded_.wait(lock, [this] { return !decodeQueued_ && !decodeRunning_; });
        lock.unlock();
        // The job may have delivered the pixels during the wait.
        if (!memory_)
            rebuild();
    }
    if (lockCount_ > 0) {
        exposed_ = memory_;
        return exposed_;
    }
    return nullptr;
}

const uint32_t* SBitmapCore::getPalette() {
    // With pixels present, a missing palette is final, and no rebuild is tried.
    if (!palette_ && format_ >= 0 && format_ <= 3 && !memory_)
        ensureDecoded();
    return palette_ ? palette_ + 1 : nullptr;
}

bool SBitmapCore::hasAlpha() {
    // Until the pixels are built, the flag may be only provisional, so they are built to settle
    // it.
    if (!holdsPixels() && alphaProvisional_ && rebuilder_)
        rebuilder_->rebuild(*this);
    return hasAlpha_;
}

// Looks for a fully transparent outer ring, on 32-bit bitmaps of at most 262144 pixels, such as
// 512 x 512. The finding holds until the next write lock, attach or similar reset.
void SBitmapCore::checkTransparentBorder() {
    if (borderChecked_ || format_ != kBitmapARGB32 || int64_t(width_) * height_ > 0x40000 || width_ <= 0 ||
        height_ <= 0)
        return;
    lockBits(0);
    const uint8_t* base = surfaceBacked_ ? exposed_ : memory_;
    // Leaves the check open, so that a later call can repeat it.
    if (!base) {
        unlockBits();
        return;
    }
    auto at = [&](int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, base + static_cast<intptr_t>(y) * rowBytes_ + 4 * x, 4);
        return v;
    };
    bool clear = true;
    for (int32_t x = 0; x < width_ && clear; x++)
        clear = at(x, 0) <= 0xffffff && at(x, height_ - 1) <= 0xffffff;
    for (int32_t y = 0; y < height_ && clear; y++)
        clear = at(0, y) <= 0xffffff && at(width_ - 1, y) <= 0xffffff;
    transparentBorder_ = clear;
    borderChecked_ = true;
    unlockBits();
}

// The count starts at 1 for the bitmap's own reference, so the first caller gets a handle with
// count 2.
SBitmapCoreHandle* SBitmapCore::acquireHandle() {
    if (!handle_) {
        handle_ = new SBitmapCoreHandle();
        handle_->bitmap_ = this;
        handle_->count_ = 1;
    }
    handle_->count_++;
    return handle_;
}

void SBitmapCoreHandle::release(SBitmapCoreHandle* handle, bool detachOnly) {
    if (!handle)
        return;
    int32_t was = handle->count_--;
    if (was >= 2) {
        // Only the bitmap's own reference is left, so pixels marked for purging can go.
        if (handle->count_ == 1 && handle->bitmap_ && handle->bitmap_->purgeWhenUnused_)
            handle->bitmap_->releasePixels(0);
        if (detachOnly && handle->bitmap_) {
            handle->bitmap_->handle_ = nullptr;
            handle->bitmap_ = nullptr;
        }
        return;
    }
    // The link is cut before the delete, so that the bitmap's destructor does not release the
    // handle again. After a detach the pointer is null and only the handle is deleted.
    SBitmapCore* bitmap = handle->bitmap_;
    if (bitmap)
        bitmap->handle_ = nullptr;
    delete handle;
    if (!detachOnly)
        delete bitmap;
}

// From here ensureDecoded waits when its own rebuild yields nothing.
void SBitmapCore::markDecodeQueued() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    decodeQueued_ = true;
}

// From here releasePixels is put off.
void SBitmapCore::markDecodeRunning() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    decodeRunning_ = true;
}

bool SBitmapCore::decodeQueued() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return decodeQueued_;
}

void SBitmapCore::finishDecode() {
    bool release;
    int32_t mode;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        decodeQueued_ = decodeRunning_ = false;
        release = releasePending_;
        mode = releaseMode_;
        releasePending_ = false;
        decoded_.notify_all();
    }
    // Done after the running flag is cleared, or releasePixels would only put itself off again.
    if (release)
        releasePixels(mode);
}

} // namespace coreplayer
