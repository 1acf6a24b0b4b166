/*
 * Turns the body of a bitmap tag into drawable pixels and lets a cache drop and remake them. A
 * character decodes at its first lock, counts the locks that are out and passes each one on to the
 * decoded bitmap it wraps. One mutex guards the source, the pixels and the counts. It is let go
 * before the item is registered, touched or trimmed, because a purge walk holds the cache's lock
 * while it calls back in here. A failed decode is remembered and ends all later attempts.
 */
#include "render/bitmap/BitmapCharacter.h"

#include "render/bitmap/JpegBitmap.h"
#include "render/bitmap/LosslessBitmap.h"
#include "render/bitmap/SBitmapCore.h"
#include "render/raster/BitmapSampler.h"
#include "render/raster/RasterTables.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace coreplayer {

// The pixel limit, the version and badData go only to the JPEG decoder. A lossless image is
// measured against the cache's limit after it is decoded, in CachedBitmapCharacter::lockPixels.
std::unique_ptr<RFillBitmap> decodeBitmapCharacter(int tagCode, const uint8_t* body, size_t length,
                                                   const uint8_t* tables, size_t tablesLength, std::string& error,
                                                   size_t maxPixelBytes, int swfVersion, bool* badData) {
    switch (tagCode) {
    case 20:
    case 36:
        return LosslessBitmap::decode(tagCode, body, length, error);
    case JpegBitmap::kDefineBits:
    case JpegBitmap::kDefineBitsJpeg2:
    case JpegBitmap::kDefineBitsJpeg3:
    case JpegBitmap::kDefineBitsJpeg4:
        return JpegBitmap::decode(tagCode, body, length, tables, tablesLength, error, maxPixelBytes, swfVersion,
                                  badData);
    default:
        error = "not a bitmap tag";
        return nullptr;
    }
}

// Copies row by row because source rows are rowBytes apart while the output is packed, width words
// to a row. The bitmap stays locked during the copy. Width and height are already written when an
// unknown format makes this return false.
bool bitmapWords(RFillBitmap& bitmap, std::vector<uint32_t>& out, int32_t& width, int32_t& height) {
    const SamplerBitmap* p = bitmap.lockPixels();
    if (!p || !p->pixels || p->width <= 0 || p->height <= 0)
        return false;
    width = p->width;
    height = p->height;
    out.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; y++) {
        const uint8_t* row = p->pixels + size_t(y) * size_t(p->rowBytes);
        uint32_t* dst = &out[size_t(y) * size_t(width)];
        switch (p->format) {
        case SamplerBitmap::kPalette:
            for (int32_t x = 0; x < width; x++)
                dst[x] = p->colourTable ? p->colourTable[row[x]] : 0;
            break;
        case SamplerBitmap::kRgb555:
            for (int32_t x = 0; x < width; x++) {
                uint16_t v;
                // The row is a byte pointer, so memcpy reads the 16-bit value without relying on
                // its alignment.
                std::memcpy(&v, row + 2 * x, 2);
                dst[x] = rgb555ToArgb(v);
            }
            break;
        case SamplerBitmap::kArgb:
            std::memcpy(dst, row, size_t(width) * 4);
            break;
        default:
            bitmap.unlockPixels();
            return false;
        }
    }
    bitmap.unlockPixels();
    return true;
}

} // namespace coreplayer

namespace coreplayer {

CachedBitmapCharacter::CachedBitmapCharacter(BitmapCache& cache, const Source& source)
    : BitmapCacheItem(&cache), source_(source) {}

// Leaves the cache here, while the mutex and the overrides that a cache walk calls still exist.
CachedBitmapCharacter::~CachedBitmapCharacter() { unregisterItem(); }

// Only the source changes: pixels already decoded, a remembered failure and a header size already
// read all stay.
void CachedBitmapCharacter::setSource(const Source& source) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = source;
}

bool CachedBitmapCharacter::holdsPixels() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_ != nullptr;
}

// The caller holds mutex_. On success the size, byte count and alpha describe the new pixels; on
// failure failed_ is set and lockPixels gives up at once from then on.
bool CachedBitmapCharacter::decodeLocked() {
    BitmapCache* c = cache();
    size_t room = c ? size_t(std::min<uint64_t>(c->byteLimit(), SIZE_MAX)) : size_t(256) << 20;
    std::string error;
    bool badData = false;
    std::unique_ptr<RFillBitmap> made =
        decodeBitmapCharacter(source_.tagCode, source_.body, source_.length, source_.tables, source_.tablesLength,
                              error, room, source_.swfVersion, &badData);
    const SamplerBitmap* p = made ? made->lockPixels() : nullptr;
    if (!p || !p->pixels) {
        // Damaged data stays damaged, and an image larger than the whole
        // limit never fits: neither is tried again.
        failed_ = true;
        error_ = error.empty() ? "no pixels" : error;
        // Data the player must take as bad content fails the content; this
        // character is never decoded again, so it tells once.
        if (badData && c)
            c->reportBadData();
        return false;
    }
    // The stride counts, not the width: 50 rows of 400 bytes make 20000 bytes.
    bytes_ = uint64_t(p->rowBytes) * uint64_t(std::max(0, p->height));
    width_ = p->width;
    height_ = p->height;
    // This lock served only to read the size. The caller's own lock is taken afterwards by
    // lockPixels, so the wrapped bitmap's locks stay paired.
    made->unlockPixels();
    alpha_ = made->hasAlpha();
    decoded_ = std::move(made);
    decodes_++;
    return true;
}

const SamplerBitmap* CachedBitmapCharacter::lockPixels() {
    const SamplerBitmap* result = nullptr;
    bool fresh = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failed_)
            return nullptr;
        if (!decoded_) {
            if (!decodeLocked())
                return nullptr;
            fresh = true;
        }
        // Counted before the mutex is let go, so a purge that comes in between finds a lock and
        // leaves the pixels alone.
        locks_++;
        result = decoded_->lockPixels();
    }
    // The cache's lock is taken outside this one: a purge walk takes them
    // the other way round.
    if (fresh || !inList()) {
        registerItem();
        if (BitmapCache* c = cache()) {
            // An image larger than the whole limit is refused for good.
            if (byteSize() > c->byteLimit()) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    failed_ = true;
                    error_ = "bitmap larger than the cache's limit";
                }
                // The order matters: purge drops the pixels only when no lock is out, so this
                // call's own lock has to go first.
                unlockPixels();
                unregisterItem();
                purge();
                return nullptr;
            }
            // Room for it comes from the least recently used images; what
            // is still in use stays, and so does this one.
            c->trimToLimit();
        }
    } else {
        touch();
    }
    return result;
}

void CachedBitmapCharacter::unlockPixels() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (locks_ > 0)
        locks_--;
    if (decoded_)
        decoded_->unlockPixels();
}

// Purged pixels count as zero, although bytes_ keeps the last size.
uint64_t CachedBitmapCharacter::byteSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_ ? bytes_ : 0;
}

bool CachedBitmapCharacter::purgeable() {
    std::lock_guard<std::mutex> lock(mutex_);
    return decoded_ && locks_ == 0;
}

void CachedBitmapCharacter::purge() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A lock that came in since the test keeps the pixels.
    if (locks_ == 0)
        decoded_.reset();
}

void CachedBitmapCharacter::prepare() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!decoded_ && !failed_ && scaledState_ == 0) {
            bool alpha = false;
            int32_t w = 0, h = 0;
            // Judged at four bytes a pixel: a 2000 x 1000 header needs 8,000,000 bytes. A size
            // over the limit falls through to the full decode, which records the failure.
            if (JpegBitmap::scaledDecodeSize(source_.tagCode, source_.body, source_.length, w, h, &alpha) &&
                uint64_t(w) * uint64_t(h) * 4 <= (cache() ? cache()->byteLimit() : uint64_t(256) << 20)) {
                scaledState_ = 1;
                scaledWidth_ = width_ = w;
                scaledHeight_ = height_ = h;
                alpha_ = alpha;
                return;
            }
        }
    }
    // Called with the mutex released, because lockPixels takes it again and std::mutex is not
    // recursive.
    rebuild();
}

// Answers false once full pixels are held, since levels can then be made from them. The header is
// read at most once; scaledState_ keeps the outcome.
bool CachedBitmapCharacter::scaledDecodeSize(int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_ || decoded_)
        return false;
    if (scaledState_ == 0)
        scaledState_ = JpegBitmap::scaledDecodeSize(source_.tagCode, source_.body, source_.length, scaledWidth_,
                                                    scaledHeight_)
                           ? 1
                           : 2;
    width = scaledWidth_, height = scaledHeight_;
    return scaledState_ == 1;
}

// The result goes straight to the caller: decoded_, the byte count and decodes_ stay untouched, so
// the full image is still decoded at the first lock.
bool CachedBitmapCharacter::decodeScaled(int factor, std::vector<uint32_t>& words, int32_t& width, int32_t& height) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_)
        return false;
    BitmapCache* c = cache();
    size_t room = c ? size_t(std::min<uint64_t>(c->byteLimit(), SIZE_MAX)) : size_t(256) << 20;
    auto made = JpegBitmap::decodeScaled(source_.tagCode, source_.body, source_.length, factor, room);
    if (!made) {
        scaledState_ = 2; // not asked again: the levels come from the full image
        return false;
    }
    // These pixels belong to made and go with it on return, hence the copy into words.
    const SamplerBitmap& p = made->pixels();
    width = p.width, height = p.height;
    words.resize(size_t(width) * size_t(height));
    std::memcpy(words.data(), p.pixels, words.size() * 4); // rows of width words
    alpha_ = made->hasAlpha();
    return true;
}

// A lock and its unlock leave the pixels decoded, listed in the cache and purgeable.
void CachedBitmapCharacter::rebuild() {
    if (lockPixels())
        unlockPixels();
}

} // namespace coreplayer
